// The settings window: showing it with the home page, and a page switch up to the new
// page's first complete layout at 760 by 520. Page issues read their page's figure here.
#include "TestAppContext.h"
#include "calibration/CalibrationRunner.h"
#include "runtime_files/SharedInstance.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "services/SettingsPages.h"
#include "settings/shell/SettingsShellView.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

struct Scene {
    AppState appState{false, true, false, std::nullopt, SettingsPage::home, false};
    CalibrationRunner runner;
    testing::TestManagers managers;
};

void drainEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void showWindowWithHome(benchmark::State &state)
{
    Scene scene;
    for (auto _ : state) {
        SettingsShellView shell(scene.managers.context(&scene.appState, &scene.runner), LaunchValues());
        shell.resize(760, 520);
        shell.show();
        drainEvents();
        benchmark::DoNotOptimize(shell.currentPageView()->geometry());
    }
}
BENCHMARK(showWindowWithHome)->Unit(benchmark::kMillisecond);

// From the selection to the page laid out in the window: the old page leaves, the new
// one is built and the layouts settle.
void selectPage(benchmark::State &state)
{
    const auto page = static_cast<SettingsPage>(state.range(0));
    state.SetLabel(settingsPageRawValue(page).toStdString());
    Scene scene;
    SettingsShellView shell(scene.managers.context(&scene.appState, &scene.runner), LaunchValues());
    shell.resize(760, 520);
    shell.show();
    drainEvents();
    const SettingsPage other = page == SettingsPage::home ? SettingsPage::about : SettingsPage::home;
    for (auto _ : state) {
        state.PauseTiming();
        shell.selectSettingsPage(other);
        drainEvents();
        state.ResumeTiming();
        shell.selectSettingsPage(page);
        drainEvents();
        benchmark::DoNotOptimize(shell.currentPageView()->geometry());
    }
}
BENCHMARK(selectPage)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUILLMERE_USER_DATA_DIR"})
        qputenv(name, QFile::encodeName(scratch.path() + QLatin1Char('/') + QLatin1String(name)));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "settings_opened" is recorded on each show; without consent nothing is sent.
    DesktopTelemetry telemetry(QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; });
    ScopedSharedInstance<DesktopTelemetry> telemetryInForce(telemetry);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
