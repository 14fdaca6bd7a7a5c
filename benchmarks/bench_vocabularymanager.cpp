// The vocabulary manager over a 10,000-entry file: start-up, publication, one edit
// through the lock, and an idle poll tick; and a start that makes the main file again
// from a large backup.
#include "BenchmarkMain.h"
#include "VocabularyBenchmarkData.h"
#include "runtime_files/FileIO.h"
#include "vocabulary/VocabularyManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

VocabularyPaths pathsIn(const QTemporaryDir &dir)
{
    return {dir.filePath("quillmere_vocabulary.json"), dir.filePath("quillmere_vocabulary.backup.json"),
            dir.filePath("quillmere_vocabulary.lock"), dir.filePath("legacy.json"),
            dir.filePath("quillmere_vocabulary.pending.json")};
}

const QByteArray &largeBytes()
{
    static const QByteArray bytes = serializeVocabularyDocument(largeVocabulary(10'000, 0));
    return bytes;
}

VocabularyManager::Timing quiet()
{
    return {std::chrono::hours(1), false};
}

// Up to the first read's publication (the read runs on the manager's worker).
void BM_Construction(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto paths = pathsIn(dir);
    fileio::writeFileAtomically(paths.vocabulary, largeBytes(), mode_t(0600));
    for (auto _ : state) {
        VocabularyManager manager(paths, quiet());
        while (!manager.isLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(manager.entries().size());
    }
}
BENCHMARK(BM_Construction)->Unit(benchmark::kMillisecond);

void BM_Publish(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto paths = pathsIn(dir);
    VocabularyManager manager(paths, quiet());
    const auto document = *decodeVocabularyDocument(largeBytes());
    for (auto _ : state)
        manager.publishVocabularyDocument(document);
}
BENCHMARK(BM_Publish)->Unit(benchmark::kMillisecond);

// What a runtime change costs before the views update: the filter and the sort.
void BM_FilterAndSort(benchmark::State &state)
{
    const auto document = *decodeVocabularyDocument(largeBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(displayedVocabularyEntries(document));
}
BENCHMARK(BM_FilterAndSort)->Unit(benchmark::kMillisecond);

void BM_AddWordThroughLock(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto paths = pathsIn(dir);
    fileio::writeFileAtomically(paths.vocabulary, largeBytes(), mode_t(0600));
    VocabularyManager manager(paths, quiet());
    int i = 0;
    for (auto _ : state) {
        const QStringList words{QStringLiteral("Added%1").arg(i++)};
        if (!awaitOutcome<VocabularyResult<QStringList>>([&](auto done) { manager.addWords(words, nullptr, done); }))
            state.SkipWithError("edit failed");
    }
}
BENCHMARK(BM_AddWordThroughLock)->Unit(benchmark::kMillisecond);

// Edits kept at a quit, each adding a word, replayed at the next start over the
// 10,000-entry file: from the start to the kept file's removal, all under the lock.
void BM_KeptEditsReplay(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto paths = pathsIn(dir);
    QByteArray kept = "{\"edits\": [";
    for (int i = 0; i < state.range(0); ++i)
        kept += QStringLiteral("%1{\"kind\":\"add_words\",\"words\":[\"Kept%2\"]}").arg(i ? "," : "").arg(i).toUtf8();
    kept += "]}";
    for (auto _ : state) {
        state.PauseTiming();
        fileio::writeFileAtomically(paths.vocabulary, largeBytes(), mode_t(0600));
        fileio::writeFileAtomically(paths.pending, kept, mode_t(0600));
        state.ResumeTiming();
        VocabularyManager manager(paths, quiet());
        while (QFile::exists(paths.pending) || manager.pendingEdits() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_KeptEditsReplay)->Arg(1'000)->Arg(12'000)->Unit(benchmark::kMillisecond);

// A start that finds no main file and a backup of 20,000 observed entries (about 20 MB, as
// a runtime that learns for long writes it): up to the first publication of the main file
// made again from the backup.
void BM_RecreateMainFromBackup(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto paths = pathsIn(dir);
    const QByteArray backup = serializeVocabularyDocument(largeVocabulary(0, int(state.range(0))));
    state.counters["backup_MB"] = double(backup.size()) / 1e6;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(paths.vocabulary);
        fileio::writeFileAtomically(paths.backup, backup, mode_t(0600));
        state.ResumeTiming();
        VocabularyManager manager(paths, quiet());
        while (!manager.isLoaded() || !QFile::exists(paths.vocabulary))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_RecreateMainFromBackup)->Arg(20'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_IdlePollTick(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto paths = pathsIn(dir);
    fileio::writeFileAtomically(paths.vocabulary, largeBytes(), mode_t(0600));
    for (auto _ : state)
        benchmark::DoNotOptimize(vocabularyFileMtime(paths.vocabulary));
}
BENCHMARK(BM_IdlePollTick)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
