// Cost of one search of the capture devices through Qt Multimedia, the work of the
// capture-device helper process: the first search of a process (which starts Qt's media
// backend, as every helper run does) and a later one.
#include "BenchmarkMain.h"
#include "platform/QtCaptureDevices.h"
#include "services/DeviceDiscovery.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace quillmere;

// Measured once: only the first search of a process pays for the backend's start.
static void BM_FirstSearch(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(discoverCaptureDevices(platform::QtCaptureDevices()));
}
BENCHMARK(BM_FirstSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_LaterSearch(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(discoverCaptureDevices(platform::QtCaptureDevices()));
}
BENCHMARK(BM_LaterSearch)->Unit(benchmark::kMicrosecond);

QUILLMERE_BENCHMARK_MAIN(QGuiApplication)
