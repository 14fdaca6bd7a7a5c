// Learning from a corrected transcript: the alignment of a 60-word utterance, and the
// whole locked edit against a 10,000-entry vocabulary.
#include "BenchmarkMain.h"
#include "VocabularyBenchmarkData.h"
#include "runtime_files/FileIO.h"
#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
