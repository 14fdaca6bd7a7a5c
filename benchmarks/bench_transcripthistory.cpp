// Loading a long transcript history, its decode against a bare parse of the same bytes
// (also with every character outside ASCII escaped), an idle poll tick, a look at a file
// just rewritten with the same bytes, a reload after the runtime appends one entry, and a deletion's re-read and
// rewrite (of 10,000 entries, and of 90,000, whose pretty form passes the reader's cap), with the bytes per entry it
// wrote and whether they read back. The manager works on a worker: a tick and a reload are timed to their result, and a
// deletion by the time the GUI thread spends on it (the request and the delivery of its result), with the whole wait as
// "total_ms"; and a quit while a history of 1,000,000 entries loads. The deletions a quit kept, applied before the
// first list: from the manager's creation to its first list, for histories and kept records of several sizes, as
// "median_ms", with the CPU of every thread as "cpu_ms" (medians of three; one pass over the history costs the same
// whatever the number of records), and whether the rewritten history reads back. The first read in a process of its
// own, as the settings window's first visit to the transcripts page makes it, runs in a child started again from this
// executable: the other figures are taken with the allocator's memory already in use, which a fresh process does not
// have.
#include "BenchmarkMain.h"
#include "TestSupport.h"
#include "platform/QuitRequest.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptPendingDeletions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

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

// As a JSON writer that escapes everything outside ASCII writes it (emoji as two escaped
// surrogates), with such characters in every record's texts.
QByteArray escapedHistoryBytes(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        QJsonObject entry = record(i);
        entry[QStringLiteral("inserted_text")] = QStringLiteral("Dict\u00e9e num\u00e9ro %1 \U0001F600").arg(i);
        entry[QStringLiteral("window_title")] = QStringLiteral("Bo\u00eete de r\u00e9ception");
        array.append(entry);
    }
    return QJsonDocument(array)
        .toJson(QJsonDocument::Compact)
        .replace("\xc3\xa9", "\\u00e9")
        .replace("\xc3\xae", "\\u00ee")
        .replace("\xf0\x9f\x98\x80", "\\ud83d\\ude00");
}

void writeHistory(const QByteArray &bytes)
{
    if (!testing::writeFileMakingFolder(paths::transcriptHistoryFileURL(), bytes))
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

// The floor of a decode: the same bytes parsed by QJsonDocument and nothing more.
void BM_BareParse10000(benchmark::State &state)
{
    const QByteArray bytes = historyBytes(kEntries);
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
}

void BM_Decode10000(benchmark::State &state)
{
    const QByteArray bytes = historyBytes(kEntries);
    for (auto _ : state) {
        std::optional<TranscriptHistory> entries = decodeTranscriptHistory(bytes);
        benchmark::DoNotOptimize(entries);
    }
}

void BM_BareParse10000Escaped(benchmark::State &state)
{
    const QByteArray bytes = escapedHistoryBytes(kEntries);
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
}

void BM_Decode10000Escaped(benchmark::State &state)
{
    const QByteArray bytes = escapedHistoryBytes(kEntries);
    for (auto _ : state) {
        std::optional<TranscriptHistory> entries = decodeTranscriptHistory(bytes);
        benchmark::DoNotOptimize(entries);
    }
}

// The GUI thread's time in event deliveries, added up.
struct Busy {
    static inline double totalMs = 0;
    static inline int depth = 0;
};

class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (Busy::depth > 0)
            return QCoreApplication::notify(receiver, event);
        ++Busy::depth;
        const auto since = std::chrono::steady_clock::now();
        const bool result = QCoreApplication::notify(receiver, event);
        Busy::totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
        --Busy::depth;
        return result;
    }
};

template<typename Done>
void waitFor(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void waitLoaded(const TranscriptHistoryManager &manager)
{
    waitFor([&] { return manager.isLoaded() && !manager.isReading(); });
}

// Until the history's last change lies far enough back that its stamp alone proves it
// unchanged, and the manager has looked at it since.
void waitSettled(TranscriptHistoryManager &manager)
{
    while (!fileio::currentStamp(paths::transcriptHistoryFileURL()).value_or(fileio::FileStamp{}).settled)
        std::this_thread::sleep_for(100ms);
    manager.reloadHistoryIfChanged();
    waitFor([&] { return !manager.isReading(); });
}

void BM_IdlePollTick(benchmark::State &state)
{
    writeHistory(historyBytes(kEntries));
    TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
    waitLoaded(manager);
    waitSettled(manager);
    for (auto _ : state) {
        manager.reloadHistoryIfChanged();
        waitFor([&] { return !manager.isReading(); });
    }
}

// A look at a history of `state.range(0)` entries just rewritten with the same bytes, as
// every look within 2 s of a write is: the file is read and its digest compared; nothing
// is decoded.
void BM_LookAtAYoungUnchangedFile(benchmark::State &state)
{
    const QByteArray bytes = historyBytes(int(state.range(0)));
    writeHistory(bytes);
    TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
    waitLoaded(manager);
    int published = 0;
    QObject::connect(&manager, &TranscriptHistoryManager::entriesChanged, [&published] { ++published; });
    for (auto _ : state) {
        state.PauseTiming();
        // Replaced, so that no look catches it half written; the watch's look goes first.
        fileio::writeFileAtomically(paths::transcriptHistoryFileURL(), bytes);
        manager.reloadHistoryIfChanged();
        QCoreApplication::processEvents();
        waitFor([&] { return !manager.isReading(); });
        state.ResumeTiming();
        manager.reloadHistoryIfChanged();
        waitFor([&] { return !manager.isReading(); });
    }
    if (published != 0)
        state.SkipWithError("unchanged bytes were published again");
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void BM_ReloadAfterAppend(benchmark::State &state)
{
    const QByteArray base = historyBytes(kEntries);
    writeHistory(base);
    TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
    waitLoaded(manager);
    int next = kEntries;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray appended = base;
        appended.chop(1);
        appended += ',' + QJsonDocument(record(next++)).toJson(QJsonDocument::Compact) + ']';
        writeHistory(appended);
        state.ResumeTiming();
        // The watch may ask first; either way the reload is timed to its result.
        manager.reloadHistoryIfChanged();
        waitFor([&] { return manager.entries().size() == kEntries + 1 && !manager.isReading(); });
    }
    state.counters["entries"] = double(manager.entries().size());
}

void BM_DeleteOne(benchmark::State &state)
{
    const int entries = int(state.range(0));
    const QByteArray base = historyBytes(entries);
    double totalMs = 0;
    for (auto _ : state) {
        writeHistory(base);
        TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
        waitLoaded(manager);
        const TranscriptHistoryEntry victim = manager.entries().at(entries / 2);
        QCoreApplication::processEvents();
        Busy::totalMs = 0;
        const auto since = std::chrono::steady_clock::now();
        bool done = false;
        manager.deleteHistoryEntry(victim, [&](const TranscriptDeletionResult &result) { done = result.deleted; });
        const double requestMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
        waitFor([&] { return done; });
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
        state.SetIterationTime((requestMs + Busy::totalMs) / 1000.0);
    }
    state.counters["total_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    // What the deletion wrote, and whether the next start reads it.
    const QString path = paths::transcriptHistoryFileURL();
    state.counters["bytes_per_entry"] = double(QFileInfo(path).size()) / double(entries - 1);
    state.counters["reads_back"] = readTranscriptHistoryFile(path).has_value() ? 1 : 0;
}

// A quit while the manager's worker decodes 1,000,000 short entries (within the reader's
// size cap): from the quit
// request to the worker's end (the application waits for it before the process ends).
void BM_QuitDuringLoadOf1000000(benchmark::State &state)
{
    {
        QJsonArray array;
        for (int i = 0; i < 1'000'000; ++i)
            array.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                     {QStringLiteral("inserted_text"), QStringLiteral("x")}});
        writeHistory(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    for (auto _ : state) {
        auto manager = std::make_unique<TranscriptHistoryManager>(paths::transcriptHistoryFileURL(), kNoPoll);
        // Well into the decode.
        std::this_thread::sleep_for(300ms);
        const auto since = std::chrono::steady_clock::now();
        platform::setQuitRequested();
        manager.reset();
        QThreadPool::globalInstance()->waitForDone();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
        platform::clearQuitRequested();
        QCoreApplication::processEvents();
    }
}

double processCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Until `done`, idle in the event loop between looks, so that the CPU taken meanwhile is
// the manager's own.
template<typename Done>
void waitIdle(Done done)
{
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start();
    if (!done())
        loop.exec();
}

// A history of `state.range(0)` entries and `state.range(1)` deletions kept at the last
// quit, spread evenly over it (none: no kept file, a plain first read), from the manager's
// creation to its first list.
void BM_ApplyKeptDeletions(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int kept = int(state.range(1));
    const QByteArray bytes = historyBytes(count);
    const TranscriptHistory entries = *decodeTranscriptHistory(bytes);
    TranscriptHistory doomed;
    for (int i = 0; i < kept; ++i)
        doomed.append(entries.at(qsizetype(i) * count / kept));
    const QString pending = pendingTranscriptDeletionsPath(paths::transcriptHistoryFileURL());
    std::vector<double> cpu;
    std::vector<double> wall;
    for (auto _ : state) {
        state.PauseTiming();
        writeHistory(bytes);
        QFile::remove(pending);
        QString error;
        if (kept > 0 && !keepPendingTranscriptDeletions(pending, doomed, &error))
            qFatal("cannot keep the deletions: %s", qPrintable(error));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const double cpuBefore = processCpuMs();
        const auto since = std::chrono::steady_clock::now();
        TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
        waitIdle([&] { return manager.isLoaded() && !manager.isReading(); });
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count());
        state.SetIterationTime(wall.back() / 1000.0);
        cpu.push_back(processCpuMs() - cpuBefore);
        if (manager.entries().size() != count - kept || QFile::exists(pending)) {
            state.SkipWithError("the kept deletions were not applied");
            return;
        }
    }
    state.counters["median_ms"] = bench::median(wall);
    state.counters["cpu_ms"] = bench::median(cpu);
    // The rewrite reads back within the reader's cap (its form is longer than these records').
    state.counters["readable"] = fileio::read(paths::transcriptHistoryFileURL(), fileio::kDocumentFile) ? 1 : 0;
}

constexpr const char *kFirstReadFlag = "--first-read";

long minorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The child: a manager from its creation to its first list; prints the milliseconds and
// the page faults taken meanwhile.
int firstReadInThisProcess(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long faultsBefore = minorFaults();
    const auto since = std::chrono::steady_clock::now();
    TranscriptHistoryManager manager(paths::transcriptHistoryFileURL(), kNoPoll);
    // Idle in the event loop, as the window's thread is: a polling wait would take a core
    // from the worker.
    QEventLoop loop;
    QObject::connect(&manager, &TranscriptHistoryManager::entriesChanged, &loop, &QEventLoop::quit);
    if (!manager.isLoaded())
        loop.exec();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
    if (manager.entries().size() != kEntries)
        return 1;
    std::printf("%f %ld\n", ms, minorFaults() - faultsBefore);
    return 0;
}

void BM_FirstReadInFreshProcess(benchmark::State &state)
{
    writeHistory(historyBytes(kEntries));
    std::vector<double> faults;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFirstReadFlag)});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            state.SkipWithError("the child did not read the history");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        state.SetIterationTime(figures.value(0).toDouble() / 1000.0);
        faults.push_back(figures.value(1).toDouble());
    }
    state.counters["faults"] = bench::median(faults);
}

BENCHMARK(BM_Load10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstReadInFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_QuitDuringLoadOf1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BareParse10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse10000Escaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode10000Escaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdlePollTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookAtAYoungUnchangedFile)->Unit(benchmark::kMillisecond)->Arg(kEntries)->Arg(150000);
BENCHMARK(BM_ReloadAfterAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteOne)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(kEntries)->Arg(90000);
BENCHMARK(BM_ApplyKeptDeletions)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Args({10000, 50})
    ->Args({10000, 500})
    ->Args({25000, 500})
    ->Args({50000, 0})
    ->Args({50000, 50})
    ->Args({50000, 500})
    ->Args({50000, 5000})
    ->Args({100000, 50})
    ->Args({100000, 500});

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], kFirstReadFlag) == 0)
        return firstReadInThisProcess(argc, argv);
    return quillmere::bench::runBenchmarks<TimedApplication>(argc, argv);
}
