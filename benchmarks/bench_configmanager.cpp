// How fast a ConfigManager sees the runtime's rewrite of the configuration file, with
// the file watch and with the poll alone, and what one idle poll tick costs.
#include "BenchmarkMain.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/QuillmereAppConfig.h"
#include "runtime_files/SharedPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// The runtime's rewrite: the whole object, replaced atomically.
void rewriteVoterWindow(qint64 value)
{
    auto document = json::parseObject(*fileio::readFile(paths::configFileURL())).value_or(QJsonObject{});
    document.insert(QStringLiteral("voter_window"), value);
    fileio::writeFileAtomically(paths::configFileURL(), serializeConfigJSON(document), mode_t(0600));
}

// Runs the event loop until `done` holds; false after `limit`.
template<typename Predicate>
bool spinUntil(Predicate done, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void externalChangeToPublished(benchmark::State &state, ConfigManager::Timing timing)
{
    ConfigManager manager(timing);
    qint64 value = 1000;
    for (auto _ : state) {
        ++value;
        // Untimed: rewrites land at random points of the poll's cycle, as the runtime's do.
        const auto offset = std::chrono::milliseconds(
            QRandomGenerator::global()->bounded(int(std::min<qint64>(timing.pollInterval.count(), 500))));
        spinUntil([] { return false; }, offset);
        const auto start = std::chrono::steady_clock::now();
        rewriteVoterWindow(value);
        if (!spinUntil([&] { return manager.config().voter_window == value; }, 5s)) {
            state.SkipWithError("change not published within 5 s");
            break;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

void BM_ExternalChangeToPublished_Watch(benchmark::State &state)
{
    // The real poll runs too; the watch is what answers first.
    externalChangeToPublished(state, ConfigManager::Timing{});
}

void BM_ExternalChangeToPublished_PollOnly(benchmark::State &state)
{
    // At the half-second poll the manager had before it watched the files.
    ConfigManager::Timing timing;
    timing.pollInterval = std::chrono::milliseconds(500);
    timing.watchFile = false;
    externalChangeToPublished(state, timing);
}

// One idle tick from start to the applied result: four reads on the worker, the
// comparison with the last bytes and the state rules on this thread.
void BM_IdlePollTick(benchmark::State &state)
{
    ConfigManager manager(ConfigManager::Timing{1h, 120ms, true});
    for (auto _ : state) {
        manager.pollConfigFiles();
        spinUntil([&] { return !manager.isPollingFiles(); }, 5s);
    }
}

// The worker's share of an idle tick: the four file reads alone.
void BM_IdlePollReads(benchmark::State &state)
{
    for (auto _ : state) {
        ConfigPollingSnapshot snapshot = readPollingSnapshot(paths::configFileURL());
        benchmark::DoNotOptimize(snapshot);
    }
}

// An idle tick with a 20 MB configuration (a runtime that keeps a large object of its
// own in the file): what the tick costs when nothing changed.
void BM_IdlePollTick_20MB(benchmark::State &state)
{
    const QString path = paths::configFileURL();
    fileio::ensureDirectory(QFileInfo(path).absolutePath());
    QJsonObject bulk;
    const QString filler(1000, QLatin1Char('x'));
    for (int i = 0; i < 20 * 1000; ++i)
        bulk.insert(QStringLiteral("key_%1").arg(i), filler);
    // A file that needs no normalising, so that nothing rewrites it.
    QJsonObject document = encodePersistableConfig(defaultConfig());
    document.insert(QStringLiteral("runtime_cache"), bulk);
    fileio::writeFileAtomically(path, serializeConfigJSON(document), mode_t(0600));
    {
        ConfigManager manager(ConfigManager::Timing{1h, 120ms, true});
        // Idle: last written a minute ago.
        const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0);
        // The first tick reads the file once; the idle ticks follow.
        manager.pollConfigFiles();
        spinUntil([&] { return !manager.isPollingFiles(); }, 5s);
        for (auto _ : state) {
            manager.pollConfigFiles();
            spinUntil([&] { return !manager.isPollingFiles(); }, 5s);
        }
    }
    QFile::remove(path);
}

// What making the manager costs the thread that makes it (the GUI thread at start-up):
// the locked normalising read, or the plain read that leaves it for later (the locked
// read then runs on the save queue); with a file that needs no rewrite, and with one
// that does (an outdated residency version, written again before each one).
void construction(benchmark::State &state, ConfigManager::Normalising normalising, bool outdated)
{
    const QString path = paths::configFileURL();
    fileio::ensureDirectory(QFileInfo(path).absolutePath());
    QJsonObject document = encodePersistableConfig(defaultConfig());
    if (outdated)
        document.insert(QStringLiteral("whisper_residency_policy_version"), 2);
    const QByteArray bytes = serializeConfigJSON(document);
    for (auto _ : state) {
        fileio::writeFileAtomically(path, bytes, mode_t(0600));
        QElapsedTimer timer;
        timer.start();
        auto manager = std::make_unique<ConfigManager>(ConfigManager::Timing{1h, 120ms}, normalising);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Untimed: the end, which makes the normalising read left for later.
        manager.reset();
    }
    QFile::remove(path);
}

BENCHMARK_CAPTURE(construction, normalising, ConfigManager::Normalising::atConstruction, false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(construction, normalisingLater, ConfigManager::Normalising::later, false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(construction, normalisingOutdated, ConfigManager::Normalising::atConstruction, true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(construction, normalisingLaterOutdated, ConfigManager::Normalising::later, true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

BENCHMARK(BM_ExternalChangeToPublished_Watch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ExternalChangeToPublished_PollOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_IdlePollTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdlePollReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdlePollTick_20MB)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
