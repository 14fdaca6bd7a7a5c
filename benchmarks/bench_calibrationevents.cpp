/*
 * Times how a runner parses and applies calibration event lines in the middle of a run, with no
 * child process. An idle backend that starts and then stays silent sits behind the runner. A
 * presenter that reports itself fullscreen stands in for the window. One benchmark repeats a
 * single zone start line. The other feeds a 10,000-line burst that cycles through four event
 * kinds.
 */
#include "BenchmarkMain.h"
#include "CalibrationBenchmarkSupport.h"
#include "calibration/CalibrationRunner.h"
#include "calibration/FullscreenPresenter.h"

#include <QCoreApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

// A zone start that carries timing, target and all display fields, so the parse covers more than
// the bare type.
const QString kZoneStart = QStringLiteral(
    R"({"type":"zone_start","zone":3,"phase":"Calibrating","step":4,"total_steps":24,"settle":0.8,"capture":1.5,)"
    R"("target_x":0.25,"target_y":0.75,"secs_remaining":37.5,"started_at_unix":1765000000.5,)"
    R"("display_id":"2077749241","display_name":"DELL U2720Q","display_index":2,"display_count":3,)"
    R"("phase_kind":"collect"})");

// A runner in a run, its backend launched.
struct RunningRunner {
    RunningRunner()
    {
        // Fullscreen is true, so each event line also asks the window to move, as the presenter's
        // contract describes.
        FullscreenPresenter::setFactory([] { return std::make_unique<benchmarks::AlwaysOpenWindow>(true); });
        runner = std::make_unique<CalibrationRunner>();
        // This must come before startOrQueue, so the launch reaches the idle backend instead of
        // starting a real process.
        runner->setBackendForTesting(&backend);
        CalibrationLaunch launch;
        launch.pythonPath = QStringLiteral("/usr/bin/python3");
        launch.modelPath = QStringLiteral("/nonexistent/model.pkl");
        runner->startOrQueue(launch);
        // One pass delivers the events the start posted, before any timed line arrives.
        QCoreApplication::processEvents();
    }
    // Declared before `runner`, so the runner is destroyed first and never outlives the backend it
    // points to.
    benchmarks::IdleBackend backend;
    std::unique_ptr<CalibrationRunner> runner;
};

// Parsing and applying one zone start that carries display fields.
void oneZoneStartLine(benchmark::State &state)
{
    RunningRunner running;
    for (auto _ : state)
        running.runner->handleCalibrationEvent(kZoneStart);
}
BENCHMARK(oneZoneStartLine)->Unit(benchmark::kMicrosecond);

// A stream of 10,000 lines of the kinds a run sends, as one burst.
void tenThousandLineStream(benchmark::State &state)
{
    QStringList lines;
    const QStringList kinds{kZoneStart, QStringLiteral(R"({"type":"zone_capture"})"),
                            QStringLiteral(R"({"type":"face_status","detected":true})"),
                            QStringLiteral(R"({"type":"zone_done"})")};
    // Cycles zone_start, zone_capture, face_status and zone_done, giving 2,500 lines of each kind.
    for (int index = 0; index < 10000; ++index)
        lines.append(kinds.at(index % kinds.size()));
    RunningRunner running;
    for (auto _ : state) {
        for (const QString &line : std::as_const(lines))
            running.runner->handleCalibrationEvent(line);
    }
    // Counts lines, so the reported rate is lines per second rather than bursts.
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(tenThousandLineStream)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
