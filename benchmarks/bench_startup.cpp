// Start-up of the built executable against a bare Qt window built in the same tree, as
// the X server sees them: from the start of the process to its first mapped top-level
// window, to the first drawing in that window (the first paint reaching the screen), and
// the resident memory once it has settled. Each iteration launches the bare window and
// the application one after the other (an interleaved pair), so that the load of a
// shared machine weighs on both alike; the ratios of the medians are the figures.
// The whole start-up command is timed apart: from the start of the process to its exit,
// when it is asked to quit (SIGTERM, which both handle through their event loop) as soon
// as its first paint reaches the screen.
//
// Needs an X display with the DAMAGE extension, e.g.
//   xvfb-run -a -s "-screen 0 1470x956x24" bin/benchmarks/bench_startup
// QUILLMERE_BENCH_APP=PATH measures another build's executable instead of this tree's.
#include "BenchmarkMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

constexpr int kLaunchTimeoutMs = 30000;
// Long enough for the deferred work after the first paint (device search, page models).
constexpr int kSettleMs = 2000;

struct Launch {
    double mappedMs = -1;
    double paintedMs = -1;
    double residentMb = -1;
    double exitedMs = -1;
};

// What a launch does once its first paint is on the screen.
enum class AfterPaint { settle, quit };

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

class XServer
{
public:
    XServer()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screens.data->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~XServer()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool ready() const { return m_ready; }

    // One connection for the whole run: xvfb-run's server resets when its last client
    // leaves, and a case that connected after such a reset found no DAMAGE extension.
    static XServer &shared()
    {
        static XServer server;
        return server;
    }

    Launch launch(const QString &program, const QStringList &arguments, AfterPaint after = AfterPaint::settle)
    {
        drainEvents();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const QString temporary = quillmere::testing::isolatedRoot() + QStringLiteral("/tmp");
        QDir().mkpath(temporary);
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());

        Launch result;
        std::vector<uint32_t> damages;
        xcb_window_t mapped = XCB_NONE;
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        const int fd = xcb_get_file_descriptor(m_connection);
        while (result.paintedMs < 0 && clock.elapsed() < kLaunchTimeoutMs) {
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 5);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    // Watched from its creation, so that no drawing after the map is missed.
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    if (!created->override_redirect) {
                        const uint32_t damage = xcb_generate_id(m_connection);
                        xcb_damage_create(m_connection, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                        xcb_flush(m_connection);
                        damages.push_back(damage);
                    }
                } else if (type == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (!map->override_redirect && mapped == XCB_NONE) {
                        mapped = map->window;
                        result.mappedMs = double(clock.nsecsElapsed()) / 1e6;
                    }
                } else if (type == m_damageNotify) {
                    const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                    if (mapped != XCB_NONE && damage->drawable == mapped && result.paintedMs < 0)
                        result.paintedMs = double(clock.nsecsElapsed()) / 1e6;
                }
                std::free(event);
            }
        }
        if (result.paintedMs >= 0 && after == AfterPaint::settle) {
            QThread::msleep(kSettleMs);
            result.residentMb = residentMegabytes(process.processId());
        }
        process.terminate();
        if (process.waitForFinished(10000)) {
            if (result.paintedMs >= 0)
                result.exitedMs = double(clock.nsecsElapsed()) / 1e6;
        } else {
            process.kill();
            process.waitForFinished();
        }
        for (const uint32_t damage : damages)
            xcb_damage_destroy(m_connection, damage);
        xcb_flush(m_connection);
        return result;
    }

private:
    void drainEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    xcb_connection_t *m_connection = nullptr;
    uint8_t m_damageNotify = 0;
    bool m_ready = false;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// This tree's executable, or another build's (an earlier commit's, for a before-and-after
// figure).
QString appExecutable()
{
    return qEnvironmentVariableIsEmpty("QUILLMERE_BENCH_APP") ? QStringLiteral(QUILLMERE_APP_EXECUTABLE)
                                                              : qEnvironmentVariable("QUILLMERE_BENCH_APP");
}

void startUp(benchmark::State &state, const QStringList &arguments)
{
    XServer &server = XServer::shared();
    if (!server.ready()) {
        state.SkipWithError("needs an X display with the DAMAGE extension (run it under xvfb-run)");
        return;
    }
    const QString app = appExecutable();
    const QString bare = QStringLiteral(QUILLMERE_BARE_WINDOW_EXECUTABLE);
    // One pair first, unmeasured: the files are in the page cache for every measured one,
    // and the application has made its folders.
    server.launch(bare, {});
    server.launch(app, arguments);

    std::vector<double> appMapped, appPainted, appMemory, bareMapped, barePainted, bareMemory;
    for (auto _ : state) {
        const Launch floor = server.launch(bare, {});
        const Launch launch = server.launch(app, arguments);
        if (floor.paintedMs < 0 || launch.paintedMs < 0) {
            state.SkipWithError("a window did not map and paint within the time limit");
            return;
        }
        state.SetIterationTime(launch.paintedMs / 1000.0);
        bareMapped.push_back(floor.mappedMs);
        barePainted.push_back(floor.paintedMs);
        bareMemory.push_back(floor.residentMb);
        appMapped.push_back(launch.mappedMs);
        appPainted.push_back(launch.paintedMs);
        appMemory.push_back(launch.residentMb);
    }
    state.counters["mapped_ms"] = median(appMapped);
    state.counters["painted_ms"] = median(appPainted);
    state.counters["rss_mb"] = median(appMemory);
    state.counters["bare_mapped_ms"] = median(bareMapped);
    state.counters["bare_painted_ms"] = median(barePainted);
    state.counters["bare_rss_mb"] = median(bareMemory);
    state.counters["mapped_ratio"] = median(appMapped) / median(bareMapped);
    state.counters["painted_ratio"] = median(appPainted) / median(barePainted);
    state.counters["rss_ratio"] = median(appMemory) / median(bareMemory);
}

// From the start of the process to its exit, quitting at its first paint.
void startUpCommand(benchmark::State &state, const QStringList &arguments)
{
    XServer &server = XServer::shared();
    if (!server.ready()) {
        state.SkipWithError("needs an X display with the DAMAGE extension (run it under xvfb-run)");
        return;
    }
    const QString app = appExecutable();
    const QString bare = QStringLiteral(QUILLMERE_BARE_WINDOW_EXECUTABLE);
    server.launch(bare, {}, AfterPaint::quit);
    server.launch(app, arguments, AfterPaint::quit);

    std::vector<double> appExited, bareExited, appQuit, bareQuit;
    for (auto _ : state) {
        const Launch floor = server.launch(bare, {}, AfterPaint::quit);
        const Launch launch = server.launch(app, arguments, AfterPaint::quit);
        if (floor.exitedMs < 0 || launch.exitedMs < 0) {
            state.SkipWithError("a window did not paint, or its process did not exit, within the time limit");
            return;
        }
        state.SetIterationTime(launch.exitedMs / 1000.0);
        bareExited.push_back(floor.exitedMs);
        appExited.push_back(launch.exitedMs);
        bareQuit.push_back(floor.exitedMs - floor.paintedMs);
        appQuit.push_back(launch.exitedMs - launch.paintedMs);
    }
    state.counters["command_ms"] = median(appExited);
    state.counters["bare_command_ms"] = median(bareExited);
    state.counters["command_ratio"] = median(appExited) / median(bareExited);
    // Of it, from the first paint to the exit.
    state.counters["quit_ms"] = median(appQuit);
    state.counters["bare_quit_ms"] = median(bareQuit);
}

void settingsWindow(benchmark::State &state)
{
    startUp(state, {QStringLiteral("--force-settings")});
}
BENCHMARK(settingsWindow)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void onboardingWindow(benchmark::State &state)
{
    startUp(state, {QStringLiteral("--force-onboarding")});
}
BENCHMARK(onboardingWindow)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void settingsCommand(benchmark::State &state)
{
    startUpCommand(state, {QStringLiteral("--force-settings")});
}
BENCHMARK(settingsCommand)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
