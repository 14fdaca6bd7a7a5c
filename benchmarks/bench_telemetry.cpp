// What an event costs the GUI thread when it is not sent: the envelope (with its read
// of the install identifier), and the queue file's read-modify-replace near its cap.
#include "TestSupport.h"
#include "runtime_files/SharedPaths.h"
#include "services/DesktopTelemetry.h"

#include <QDir>
#include <benchmark/benchmark.h>

using quillmere::DesktopTelemetry;

namespace {

const QVariantMap kProperties{{"permission", QStringLiteral("camera")}, {"result", QStringLiteral("granted")}};

DesktopTelemetry &telemetry()
{
    static DesktopTelemetry instance(QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; });
    return instance;
}

void writeQueue(qsizetype size)
{
    quillmere::testing::writeFile(telemetry().pendingEventsURL(), QByteArray(size, 'x'));
}

void BM_MakeEventEnvelope(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(telemetry().makeEventEnvelope(QStringLiteral("permission_result"), kProperties));
}
BENCHMARK(BM_MakeEventEnvelope);

void BM_TrackDropped(benchmark::State &state)
{
    for (auto _ : state)
        telemetry().track(QStringLiteral("settings_opened"), kProperties, false);
}
BENCHMARK(BM_TrackDropped);

// Appends one event to a queue of the given size (the write goes through fsync).
void BM_TrackQueued(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        writeQueue(state.range(0));
        state.ResumeTiming();
        telemetry().track(QStringLiteral("permission_result"), kProperties, true);
    }
}
BENCHMARK(BM_TrackQueued)
    ->Arg(0)
    ->Arg(64 * 1024)
    ->Arg(DesktopTelemetry::kMaxPendingBytes - 1024)
    ->Unit(benchmark::kMicrosecond);

// A full queue: the event is read against the cap and dropped.
void BM_TrackQueuedIntoFullQueue(benchmark::State &state)
{
    writeQueue(DesktopTelemetry::kMaxPendingBytes);
    for (auto _ : state)
        telemetry().track(QStringLiteral("permission_result"), kProperties, true);
}
BENCHMARK(BM_TrackQueuedIntoFullQueue)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    quillmere::testing::isolateEnvironment();
    QDir().mkpath(quillmere::paths::runtimeCacheDirectory());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
