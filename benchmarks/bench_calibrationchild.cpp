/*
 * Measures end-to-end line throughput from a real python3 child. A script file asks for 100,000
 * stdout lines, and the environment points the run at that script. Each iteration builds a fresh
 * runner, starts it and pumps events until the run has ended. The presenter factory is replaced,
 * so the window always opens without showing anything real.
 */
#include "BenchmarkMain.h"
#include "CalibrationBenchmarkSupport.h"
#include "calibration/CalibrationRunner.h"
#include "calibration/FullscreenPresenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

// Event lines per second from a child that prints 100,000 of them as fast as it can,
// through the readers into the runner, until the run has ended.
void eventLinesFromAChild(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString scriptPath = folder.filePath(QStringLiteral("script.json"));
    QFile script(scriptPath);
    script.open(QIODevice::WriteOnly);
    script.write(R"({"steps":[{"stdout_lines":100000}]})");
    script.close();
    // Set once before any runner exists, and left set for the rest of the process.
    qputenv("QUILLMERE_SOURCE_ROOT", QUILLMERE_FIXTURES);
    qputenv("QUILLMERE_TEST_CALIBRATION_SCRIPT", QFile::encodeName(scriptPath));
    FullscreenPresenter::setFactory([] { return std::make_unique<benchmarks::AlwaysOpenWindow>(); });

    CalibrationLaunch launch;
    launch.pythonPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    launch.modelPath = folder.filePath(QStringLiteral("model.pkl"));
    qint64 lines = 0;
    for (auto _ : state) {
        CalibrationRunner runner;
        QObject::connect(&runner, &CalibrationRunner::stateChanged, &runner, [] {});
        runner.startOrQueue(launch);
        // Waiting for both conditions puts the child's teardown inside the timed part, not only
        // its last line. The 50 ms timeout wakes the loop even when no event arrives.
        while (runner.isBusy() || !isTerminalPhase(runner.state().calibrationPhase))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        lines += 100000;
    }
    state.SetItemsProcessed(lines);
}
// Pinned to three iterations, since each one launches a process that prints 100,000 lines.
BENCHMARK(eventLinesFromAChild)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
