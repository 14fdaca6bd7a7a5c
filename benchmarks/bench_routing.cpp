#include "BenchmarkMain.h"
#include "platform/ProcessTable.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/RuntimeProcess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

// One look for the runtime: what every 0.12 s poll of the wait loop costs on top of its
// sleep, on this machine's real process table.
void isRuntimeRunningOnThisMachine(benchmark::State &state)
{
    const auto processes = platform::ProcessTable::system().currentUserProcesses();
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime::isRuntimeRunning());
    state.counters["processes"] = processes ? double(processes->size()) : 0.0;
}
BENCHMARK(isRuntimeRunningOnThisMachine)->Unit(benchmark::kMillisecond);

// The settings window's 0.4 s tick on the GUI thread when the route file has not changed.
void unchangedRouteCheck(benchmark::State &state)
{
    QDir().mkpath(paths::runtimeCacheDirectory());
    QFile route(paths::settingsRouteFileURL());
    route.open(QIODevice::WriteOnly | QIODevice::Truncate);
    route.write("{\"page\": \"models\"}");
    route.close();
    AppState appState(false, true, false, std::nullopt, std::nullopt, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(appState.checkSettingsRoute());
}
BENCHMARK(unchangedRouteCheck)->Unit(benchmark::kMicrosecond);

// Routing at start-up with the onboarding-complete test (configuration, marker, model).
void routingAtCreation(benchmark::State &state)
{
    for (auto _ : state) {
        AppState appState(false, false, false, std::nullopt, std::nullopt, false);
        benchmark::DoNotOptimize(appState.mode());
    }
}
BENCHMARK(routingAtCreation)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
