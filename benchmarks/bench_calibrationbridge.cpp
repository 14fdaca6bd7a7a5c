#include "BenchmarkMain.h"
#include "CalibrationBenchmarkSupport.h"
#include "calibration/CalibrationBridge.h"
#include "calibration/CalibrationRunner.h"
#include "calibration/FullscreenPresenter.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

QByteArray eventLine(int number)
{
    return "{\"type\":\"note\",\"display_name\":\"L" + QByteArray::number(number) + "\"}\n";
}

// One idle cycle of the events follower on a 10 MB file already read: a seek to the
// end and an empty read, never a re-read.
void idleCycleOnATenMegabyteFile(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("events.jsonl"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray line = eventLine(1);
    for (qint64 written = 0; written < 10 * 1024 * 1024; written += line.size())
        file.write(line);
    file.close();
    bridge::EventsFileReader reader;
    reader.poll(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.poll(path));
    state.counters["offset_MB"] = double(reader.offset()) / (1024.0 * 1024.0);
}
BENCHMARK(idleCycleOnATenMegabyteFile)->Unit(benchmark::kMicrosecond);

// 10,000 lines appended at once, handed on one at a time through the follower thread
// into a runner on this thread, until the last one was applied.
void handOnTenThousandLines(benchmark::State &state)
{
    FullscreenPresenter::setFactory([] { return std::make_unique<benchmarks::AlwaysOpenWindow>(); });
    CalibrationRunner::Intervals intervals;
    intervals.bridgePoll = 5;
    CalibrationRunner runner(intervals, {});
    QByteArray burst;
    for (int number = 1; number <= 10000; ++number)
        burst += eventLine(number);
    fileio::ensureDirectory(paths::runtimeCacheDirectory());
    for (auto _ : state) {
        QFile::remove(paths::calibrationEventsFileURL());
        runner.attachToBridgeRun(std::nullopt, QStringLiteral("BENCH"));
        QFile file(paths::calibrationEventsFileURL());
        file.open(QIODevice::WriteOnly);
        file.write(burst);
        file.close();
        while (runner.state().currentDisplayName != QLatin1String("L10000"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        state.PauseTiming();
        runner.finishFromExitCode(0, std::nullopt, std::nullopt);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(handOnTenThousandLines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
