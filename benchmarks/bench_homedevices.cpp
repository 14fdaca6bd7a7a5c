// The usage figures' file watch and poll, and the calibration snapshot load the home and
// devices pages run on the GUI thread at every screen change.
#include "BenchmarkMain.h"
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationRunner.h"
#include "calibration/PageCalibrationLaunch.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "settings/home/StatsManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace quillmere;
using namespace std::chrono_literals;

// An external rewrite of the stats file until the manager has published it.
static void BM_StatsRewriteThroughWatch(benchmark::State &state)
{
    StatsManager manager(StatsManager::Timing{std::chrono::hours(1)});
    qint64 words = 0;
    for (auto _ : state) {
        // Each iteration writes a count one higher than the last, so the wait below cannot be met
        // by a value left over from the previous iteration.
        ++words;
        const QByteArray bytes = "{\"words_transcribed\": " + QByteArray::number(words) + "}";
        // The atomic write replaces the file whole, so the manager sees either the old or the new
        // document.
        fileio::writeFileAtomically(manager.statsURL(), bytes);
        // Spins the event loop, blocking up to 100 ms per pass for events, until the manager
        // reports the new count; the timed span therefore covers noticing the change, reading the
        // file and parsing it.
        while (manager.stats().words_transcribed != words)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
}
BENCHMARK(BM_StatsRewriteThroughWatch)->Unit(benchmark::kMicrosecond);

static void BM_StatsIdlePollTick(benchmark::State &state)
{
    StatsManager manager(StatsManager::Timing{std::chrono::hours(1)});
    // One poll before the loop, so the timed polls all find a file that nothing rewrites between
    // them.
    manager.pollStatsFile();
    for (auto _ : state)
        manager.pollStatsFile();
}
BENCHMARK(BM_StatsIdlePollTick)->Unit(benchmark::kMicrosecond);

// A calibration folder whose manifest names every connected display.
static void BM_RefreshCalibrationSnapshot(benchmark::State &state)
{
    // The number of displays, 2 or 8 from the registration below.
    const int count = int(state.range(0));
    QList<platform::ScreenDescription> screens;
    // Displays sit side by side 1920 px apart (display 2 starts at x 3840), and only the first is
    // primary.
    for (int i = 0; i < count; ++i)
        screens << platform::ScreenDescription{QStringLiteral("DP-%1").arg(i), QStringLiteral("Display %1").arg(i),
                                               QRectF(1920 * i, 0, 1920, 1080), i == 0};
    testing::ScopedScreens source(screens);

    const QString folder = testing::isolatedRoot() + QStringLiteral("/bench-calibration");
    fileio::ensureDirectory(folder);
    QJsonArray displays;
    // Builds the manifest from what connectedCalibrationDisplays() reports for the screens above,
    // so its ids and geometry are the ones that function gives.
    for (const CalibrationConnectedDisplay &display : connectedCalibrationDisplays())
        displays.append(QJsonObject{{"display_id", display.displayID},
                                    {"display_name", display.displayName},
                                    {"origin_x", display.originX},
                                    {"origin_y", display.originY},
                                    {"width_px", display.widthPx},
                                    {"height_px", display.heightPx},
                                    {"is_primary", display.isPrimary},
                                    {"calibrated_at", "2026-01-02T03:04:05Z"}});
    // displays.first() needs at least one display; both registered arguments give two or more.
    const QJsonObject manifest{{"version", 2},
                               {"created_at", "2026-01-02T03:04:05Z"},
                               {"updated_at", "2026-01-02T03:04:05Z"},
                               {"session_scope", "full_multi_display"},
                               {"primary_display_id", displays.first().toObject().value("display_id")},
                               {"camera_name", "Camera"},
                               {"per_display_zone_count", 8},
                               {"bridge_pass_required", false},
                               {"displays", displays}};
    fileio::writeFileAtomically(folder + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson());

    ConfigManager manager(ConfigManager::Timing{std::chrono::hours(1), 0ms});
    // Points calibration_path at the folder that holds the manifest written above.
    manager.editConfig([&](QuillmereAppConfig &c) { c.calibration_path = folder; });
    CalibrationRunner runner;
    // The page is built once, and the loop times repeated refreshes on it.
    PageCalibrationLaunch page(manager, runner, {}, {});
    for (auto _ : state)
        page.refreshCalibrationSnapshot();
    // Checks the last snapshot holds one status per display; any other count flags the run as an
    // error instead of reporting its times.
    if (page.calibrationSnapshot().statuses.size() != count)
        state.SkipWithError("unexpected snapshot");
}
// Runs with 2 and 8 displays to show how the refresh cost grows with the count.
BENCHMARK(BM_RefreshCalibrationSnapshot)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

QUILLMERE_BENCHMARK_MAIN(QGuiApplication)
