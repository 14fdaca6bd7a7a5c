// What an event costs the GUI thread when it is not sent: the event without its install
// identifier, and handing it to the file worker, whose read of the identifier and
// read-modify-replace of the queue file are not timed. The whole envelope, identifier
// read included, as the worker makes it, is timed apart.
#include "TestSupport.h"
#include "runtime_files/SharedPaths.h"
#include "services/DesktopTelemetry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <memory>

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

// Queues one event with a queue file of the given size. The turn that hands it to the
// worker, and the write, run untimed.
void BM_TrackQueued(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        telemetry().waitForQueuedWrites();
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

// A full queue: the worker reads the event against the cap and drops it.
void BM_TrackQueuedIntoFullQueue(benchmark::State &state)
{
    telemetry().waitForQueuedWrites();
    writeQueue(DesktopTelemetry::kMaxPendingBytes);
    for (auto _ : state) {
        telemetry().track(QStringLiteral("permission_result"), kProperties, true);
        state.PauseTiming();
        QCoreApplication::processEvents();
        telemetry().waitForQueuedWrites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrackQueuedIntoFullQueue)->Unit(benchmark::kMicrosecond);

// What start-up pays before the onboarding window maps when the user has not answered
// the analytics question: app launched and three permission results, all queued. A
// fresh instance each round; its destruction (the quit, which writes what is queued)
// is not timed. CPU time is the benchmark thread's, the GUI thread's in the product.
void BM_FourQueuedTracksBeforeAnswer(benchmark::State &state)
{
    const QString queue = telemetry().pendingEventsURL();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(queue);
        auto instance =
            std::make_unique<DesktopTelemetry>(QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; });
        state.ResumeTiming();
        instance->track(QStringLiteral("app_launched"), {}, true);
        for (const char *permission : {"accessibility", "camera", "microphone"})
            instance->track(QStringLiteral("permission_result"),
                            {{"permission", QString::fromLatin1(permission)}, {"result", QStringLiteral("granted")}},
                            true);
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FourQueuedTracksBeforeAnswer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    quillmere::testing::isolateEnvironment();
    QDir().mkpath(quillmere::paths::runtimeCacheDirectory());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
