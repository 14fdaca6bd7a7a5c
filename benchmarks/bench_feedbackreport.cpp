// The word diff of long reports and the preparation of a report with a large clip.
#include "BenchmarkMain.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptFeedbackPayload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

QStringList words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("word%1").arg(i % 997));
    return list;
}

// 10,000 words with every `every`-th word replaced.
void wordDiff(benchmark::State &state, int every)
{
    const QStringList typed = words(10000);
    QStringList corrected = typed;
    // The loop starts at index 0: every = 1000 changes 10 words, and every = 10 changes 1,000; the
    // index suffix makes each replacement unique.
    for (qsizetype i = 0; i < corrected.size(); i += every)
        corrected[i] = QStringLiteral("changed%1").arg(i);
    const QString a = typed.join(u' ');
    const QString b = corrected.join(u' ');
    qsizetype changes = 0;
    for (auto _ : state) {
        const auto diff = computeWordDiff(a, b);
        // This keeps the size of the last diff, reported as the changes counter; it counts diff
        // entries, not replaced words.
        changes = diff.size();
        benchmark::DoNotOptimize(diff);
    }
    state.counters["changes"] = double(changes);
}

void BM_WordDiff10000_FewChanges(benchmark::State &state)
{
    wordDiff(state, 1000);
}

void BM_WordDiff10000_ManyChanges(benchmark::State &state)
{
    wordDiff(state, 10);
}

void BM_PrepareWith10MBClip(benchmark::State &state)
{
    QDir().mkpath(paths::transcriptAudioDirectoryURL());
    QFile clip(paths::transcriptAudioDirectoryURL() + QStringLiteral("/clip.wav"));
    // 10 << 20 is 10,485,760 bytes; a short write ends the process instead of timing a smaller
    // clip.
    if (!clip.open(QIODevice::WriteOnly) || clip.write(QByteArray(10 << 20, 'x')) != (10 << 20))
        qFatal("cannot write the clip");
    clip.close();
    TranscriptHistoryEntry entry;
    entry.id = QStringLiteral("ENTRY");
    entry.inserted_text = words(200).join(u' ');
    entry.audio_relative_path = QStringLiteral("clip.wav");
    // The draft text has ten more words than the entry's 200, so the report carries a small diff
    // alongside the clip.
    const feedbackDraft draft{words(210).join(u' '), QStringLiteral("notes"), true, true};
    for (auto _ : state) {
        auto request = prepareFeedbackRequest(entry, draft);
        benchmark::DoNotOptimize(request);
    }
}

BENCHMARK(BM_WordDiff10000_FewChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordDiff10000_ManyChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareWith10MBClip)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
