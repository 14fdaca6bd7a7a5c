// Learning from a corrected transcript: the alignment of a 60-word utterance, and the
// whole locked edit against a 10,000-entry vocabulary; and the same learning by a manager
// made for it, as the first report of a fresh process learns (its vocabulary not read yet),
// with the GUI thread's longest stretch meanwhile ("stretch_ms", median; "stretch_max_ms"),
// in wall time and in the GUI thread's own CPU time ("stretch_cpu_ms", "stretch_cpu_max_ms").
#include "BenchmarkMain.h"
#include "StretchProbe.h"
#include "VocabularyBenchmarkData.h"
#include "runtime_files/FileIO.h"
#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quillmere;

namespace {

const QString kRecognized = QStringLiteral(
    "hey jon thanks for the update on the kuber nets migration I looked at the work tree and the read me "
    "and I think we should run the a p i test again before friday so that dana and the rest of the team can "
    "review the type script changes and ping me in slack if anything breaks during the deploy to staging ok");
const QString kCorrected = QStringLiteral(
    "Hey John, thanks for the update on the Kubernetes migration. I looked at the worktree and the README "
    "and I think we should run the API test again before Friday so that Dana and the rest of the team can "
    "review the TypeScript changes, and ping me in Slack if anything breaks during the deploy to staging. OK");

void BM_Align60Words(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(alignFeedbackReplacements(kRecognized, kCorrected, QStringLiteral("Slack Dana")));
}
BENCHMARK(BM_Align60Words)->Unit(benchmark::kMillisecond);

void BM_LearnAgainst10000Entries(benchmark::State &state)
{
    QTemporaryDir dir;
    const VocabularyPaths paths{dir.filePath("v.json"), dir.filePath("v.backup.json"), dir.filePath("v.lock"),
                                dir.filePath("legacy.json"), dir.filePath("v.pending.json")};
    fileio::writeFileAtomically(paths.vocabulary, serializeVocabularyDocument(largeVocabulary(10'000, 0)),
                                mode_t(0600));
    VocabularyManager manager(paths, {std::chrono::hours(1), false});
    for (auto _ : state) {
        // From the call to the saved and published outcome.
        const auto learned = awaitOutcome<VocabularyResult<QStringList>>([&](auto done) {
            manager.learnFromTranscriptFeedback(kRecognized, kCorrected, QStringLiteral("Slack Dana"), "Slack", nullptr,
                                                done);
        });
        if (!learned || learned.value().isEmpty())
            state.SkipWithError("nothing learned");
    }
}
BENCHMARK(BM_LearnAgainst10000Entries)->Unit(benchmark::kMillisecond);

void BM_LearnInAFreshManager(benchmark::State &state)
{
    QTemporaryDir dir;
    const VocabularyPaths paths{dir.filePath("v.json"), dir.filePath("v.backup.json"), dir.filePath("v.lock"),
                                dir.filePath("legacy.json"), dir.filePath("v.pending.json")};
    const QByteArray bytes = serializeVocabularyDocument(largeVocabulary(10'000, 0));
    bench::StretchProbe probe;
    std::vector<double> stretches, stretchesCpu;
    for (auto _ : state) {
        state.PauseTiming();
        fileio::writeFileAtomically(paths.vocabulary, bytes, mode_t(0600));
        QCoreApplication::processEvents();
        probe.reset();
        state.ResumeTiming();
        // From the manager's making to the saved and published outcome.
        auto manager =
            std::make_unique<VocabularyManager>(paths, VocabularyManager::Timing{std::chrono::hours(1), false});
        const auto learned = awaitOutcome<VocabularyResult<QStringList>>([&](auto done) {
            manager->learnFromTranscriptFeedback(kRecognized, kCorrected, QStringLiteral("Slack Dana"), "Slack",
                                                 nullptr, done);
        });
        state.PauseTiming();
        stretches.push_back(probe.longestMs());
        stretchesCpu.push_back(probe.longestCpuMs());
        if (!learned || learned.value().isEmpty())
            state.SkipWithError("nothing learned");
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["stretch_ms"] = bench::median(stretches);
    state.counters["stretch_max_ms"] = *std::max_element(stretches.begin(), stretches.end());
    state.counters["stretch_cpu_ms"] = bench::median(stretchesCpu);
    state.counters["stretch_cpu_max_ms"] = *std::max_element(stretchesCpu.begin(), stretchesCpu.end());
}
BENCHMARK(BM_LearnInAFreshManager)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
