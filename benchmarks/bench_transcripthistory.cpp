// Loading a long transcript history, an idle poll tick, a reload after the runtime
// appends one entry, and a deletion's re-read and rewrite.
#include "BenchmarkMain.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptHistoryManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

constexpr int kEntries = 10000;
constexpr auto kNoPoll = std::chrono::milliseconds(1h);

QJsonObject record(int i)
{
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("ENTRY-%1").arg(i)},
        {QStringLiteral("created_at"), QStringLiteral("2025-03-04T10:20:30.250Z")},
        {QStringLiteral("inserted_text"), QStringLiteral("Dictated sentence number %1, of an ordinary length.").arg(i)},
        {QStringLiteral("recognized_text"), QStringLiteral("dictated sentence number %1 of an ordinary length").arg(i)},
        {QStringLiteral("app_name"), QStringLiteral("Mail")},
        {QStringLiteral("window_title"), QStringLiteral("Inbox")},
        {QStringLiteral("audio_relative_path"), QStringLiteral("clip-%1.wav").arg(i)},
        {QStringLiteral("audio_duration_ms"), 2300},
        {QStringLiteral("context_name_candidates"), QJsonArray{QStringLiteral("Ann"), QStringLiteral("Bo")}},
    };
}

QByteArray historyBytes(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(record(i));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void writeHistory(const QByteArray &bytes)
{
    QDir().mkpath(paths::runtimeCacheDirectory());
    QFile file(paths::transcriptHistoryFileURL());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the history");
}

void BM_Load10000(benchmark::State &state)
{
    writeHistory(historyBytes(kEntries));
    for (auto _ : state) {
        TranscriptHistory entries = loadTranscriptHistory(paths::transcriptHistoryFileURL());
        benchmark::DoNotOptimize(entries);
    }
}

void BM_IdlePollTick(benchmark::State &state)
{
    writeHistory(historyBytes(kEntries));
    TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
    for (auto _ : state)
        manager.reloadHistoryIfChanged();
}

void BM_ReloadAfterAppend(benchmark::State &state)
{
    const QByteArray base = historyBytes(kEntries);
    writeHistory(base);
    TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
    int next = kEntries;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray appended = base;
        appended.chop(1);
        appended += ',' + QJsonDocument(record(next++)).toJson(QJsonDocument::Compact) + ']';
        writeHistory(appended);
        state.ResumeTiming();
        manager.reloadHistoryIfChanged();
    }
    state.counters["entries"] = double(manager.entries().size());
}

void BM_DeleteOne(benchmark::State &state)
{
    const QByteArray base = historyBytes(kEntries);
    for (auto _ : state) {
        state.PauseTiming();
        writeHistory(base);
        TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
        const TranscriptHistoryEntry victim = manager.entries().at(kEntries / 2);
        state.ResumeTiming();
        const TranscriptDeletionResult result = manager.deleteHistoryEntry(victim);
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_Load10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdlePollTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReloadAfterAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteOne)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
