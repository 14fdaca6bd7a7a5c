// The Monitors & Zones page's switch time in the settings window at 760 by 520: from
// the selection to the page laid out, with one, two and four connected displays.
#include "BenchmarkMain.h"
#include "PlatformDoubles.h"
#include "TestAppContext.h"
#include "calibration/CalibrationRunner.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "services/SettingsPages.h"
#include "settings/shell/SettingsShellView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

void drainEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void selectDevicesPage(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<platform::ScreenDescription> screens;
    for (int i = 0; i < count; ++i)
        screens << platform::ScreenDescription{QStringLiteral("DP-%1").arg(i), QStringLiteral("Display %1").arg(i),
                                               QRectF(1920 * i, 0, 1920, 1080), i == 0};
    testing::ScopedScreens source(screens);

    AppState appState{false, true, false, std::nullopt, SettingsPage::home, false};
    CalibrationRunner runner;
    // "settings_opened" is recorded on each show; without consent nothing is sent.
    DesktopTelemetry telemetry(QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; });
    testing::TestManagers managers;
    managers.telemetry = &telemetry;
    SettingsShellView shell(managers.context(&appState, &runner), LaunchValues());
    shell.resize(760, 520);
    shell.show();
    drainEvents();
    for (auto _ : state) {
        state.PauseTiming();
        shell.selectSettingsPage(SettingsPage::home);
        drainEvents();
        state.ResumeTiming();
        shell.selectSettingsPage(SettingsPage::devices);
        drainEvents();
        benchmark::DoNotOptimize(shell.currentPageView()->geometry());
    }
}
BENCHMARK(selectDevicesPage)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QApplication)
