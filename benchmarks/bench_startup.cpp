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
// onboardingIdle leaves the first onboarding step (its intro preview running) alone once
// it has settled and gives the process's CPU over a quiet spell, in percent of one core
// ("idle_pct": the threads alive at its end, at the scheduler's nanosecond resolution;
// "idle_ticks_pct": the process's clock ticks, ended threads included, 0.1 % coarse over
// the spell), and how often its GUI thread woke up ("gui_wakeups_per_s": context switches
// of the main thread); the bare window alike. The spell falls in the preview's first
// round, where each phrase is typed for the first time; "later_idle_pct" is a second
// spell once the round is over.
//
// Needs an X display with the DAMAGE extension, e.g.
//   xvfb-run -a -s "-screen 0 1470x956x24" bin/benchmarks/bench_startup
// QUILLMERE_BENCH_APP=PATH measures another build's executable instead of this tree's.
#include "BenchmarkMain.h"
#include "ProcessCpu.h"
#include "XConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

constexpr int kLaunchTimeoutMs = 30000;
// Long enough for the deferred work after the first paint (device search, page models).
constexpr int kSettleMs = 2000;

constexpr int kIdleMs = 10000;
// The intro preview's first round: eight phrases of two to four words, about 20 s.
constexpr int kFirstRoundMs = 22000;

struct Launch {
    double mappedMs = -1;
    double paintedMs = -1;
    double residentMb = -1;
    double exitedMs = -1;
    double idlePct = -1;
    double idleTicksPct = -1;
    double laterIdlePct = -1;
    double guiWakeupsPerSecond = -1;
};

// What a launch does once its first paint is on the screen.
enum class AfterPaint { settle, quit, idle };

// The times the main thread was switched out, waiting or preempted: each is a wake-up.
double mainThreadSwitches(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    double switches = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    }
    return switches;
}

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
    bool ready() const { return m_x.ready; }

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
        if (result.paintedMs >= 0 && after != AfterPaint::quit) {
            QThread::msleep(kSettleMs);
            result.residentMb = residentMegabytes(process.processId());
        }
        if (result.paintedMs >= 0 && after == AfterPaint::idle) {
            const qint64 pid = process.processId();
            const auto cpuBefore = quillmere::bench::threadCpuMsById(pid);
            const double ticksBefore = quillmere::bench::processTickCpuMs(pid),
                         switchesBefore = mainThreadSwitches(pid);
            QElapsedTimer spell;
            spell.start();
            QThread::msleep(kIdleMs);
            const double seconds = double(spell.nsecsElapsed()) / 1e9;
            result.idlePct = quillmere::bench::cpuMsSince(pid, cpuBefore) / seconds / 10.0;
            result.idleTicksPct = (quillmere::bench::processTickCpuMs(pid) - ticksBefore) / seconds / 10.0;
            result.guiWakeupsPerSecond = (mainThreadSwitches(pid) - switchesBefore) / seconds;
            // Once every phrase has been typed: the lines shown before are put back.
            const qint64 untilRoundDone = qint64(result.paintedMs) + kSettleMs + kFirstRoundMs - clock.elapsed();
            if (untilRoundDone > 0)
                QThread::msleep(untilRoundDone);
            const auto laterBefore = quillmere::bench::threadCpuMsById(pid);
            QElapsedTimer later;
            later.start();
            QThread::msleep(kIdleMs);
            result.laterIdlePct =
                quillmere::bench::cpuMsSince(pid, laterBefore) / (double(later.nsecsElapsed()) / 1e9) / 10.0;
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

    quillmere::bench::XConnection m_x;
    xcb_connection_t *const m_connection = m_x.connection;
    const uint8_t m_damageNotify = m_x.damageNotify;
};

// This tree's executable, or another build's (an earlier commit's, for a before-and-after
// figure).
QString appExecutable()
{
    return qEnvironmentVariableIsEmpty("QUILLMERE_BENCH_APP") ? QStringLiteral(QUILLMERE_APP_EXECUTABLE)
                                                              : qEnvironmentVariable("QUILLMERE_BENCH_APP");
}

// Interleaved pairs: the bare window, then the application, once per iteration, after one
// unmeasured pair (the files are in the page cache for every measured one, and the
// application has made its folders). Nothing when a launch did not reach `done`.
std::vector<std::pair<Launch, Launch>> launchPairs(benchmark::State &state, const QStringList &arguments,
                                                   AfterPaint after)
{
    XServer &server = XServer::shared();
    if (!server.ready()) {
        state.SkipWithError("needs an X display with the DAMAGE extension (run it under xvfb-run)");
        return {};
    }
    const QString app = appExecutable();
    const QString bare = QStringLiteral(QUILLMERE_BARE_WINDOW_EXECUTABLE);
    const auto done = [after](const Launch &launch) {
        return after == AfterPaint::quit   ? launch.exitedMs >= 0
               : after == AfterPaint::idle ? launch.idlePct >= 0
                                           : launch.paintedMs >= 0;
    };
    server.launch(bare, {}, after);
    server.launch(app, arguments, after);

    std::vector<std::pair<Launch, Launch>> pairs;
    for (auto _ : state) {
        const Launch floor = server.launch(bare, {}, after);
        const Launch launch = server.launch(app, arguments, after);
        if (!done(floor) || !done(launch)) {
            state.SkipWithError(after == AfterPaint::quit
                                    ? "a window did not paint, or its process did not exit, within the time limit"
                                    : "a window did not map and paint within the time limit");
            return {};
        }
        state.SetIterationTime((after == AfterPaint::quit ? launch.exitedMs : launch.paintedMs) / 1000.0);
        pairs.emplace_back(floor, launch);
    }
    return pairs;
}

// The median of one figure over the bare windows' or the application's launches.
double medianOf(const std::vector<std::pair<Launch, Launch>> &pairs, bool application, double (*figure)(const Launch &))
{
    std::vector<double> values;
    for (const auto &[floor, launch] : pairs)
        values.push_back(figure(application ? launch : floor));
    return quillmere::bench::median(std::move(values));
}

void startUp(benchmark::State &state, const QStringList &arguments)
{
    const auto pairs = launchPairs(state, arguments, AfterPaint::settle);
    if (pairs.empty())
        return;
    const auto mapped = [](const Launch &l) { return l.mappedMs; };
    const auto painted = [](const Launch &l) { return l.paintedMs; };
    const auto resident = [](const Launch &l) { return l.residentMb; };
    const double appMapped = medianOf(pairs, true, mapped), bareMapped = medianOf(pairs, false, mapped);
    const double appPainted = medianOf(pairs, true, painted), barePainted = medianOf(pairs, false, painted);
    const double appMemory = medianOf(pairs, true, resident), bareMemory = medianOf(pairs, false, resident);
    state.counters["mapped_ms"] = appMapped;
    state.counters["painted_ms"] = appPainted;
    state.counters["rss_mb"] = appMemory;
    state.counters["bare_mapped_ms"] = bareMapped;
    state.counters["bare_painted_ms"] = barePainted;
    state.counters["bare_rss_mb"] = bareMemory;
    state.counters["mapped_ratio"] = appMapped / bareMapped;
    state.counters["painted_ratio"] = appPainted / barePainted;
    state.counters["rss_ratio"] = appMemory / bareMemory;
}

// From the start of the process to its exit, quitting at its first paint.
void startUpCommand(benchmark::State &state, const QStringList &arguments)
{
    const auto pairs = launchPairs(state, arguments, AfterPaint::quit);
    if (pairs.empty())
        return;
    const auto exited = [](const Launch &l) { return l.exitedMs; };
    const auto quit = [](const Launch &l) { return l.exitedMs - l.paintedMs; };
    const double appExited = medianOf(pairs, true, exited), bareExited = medianOf(pairs, false, exited);
    state.counters["command_ms"] = appExited;
    state.counters["bare_command_ms"] = bareExited;
    state.counters["command_ratio"] = appExited / bareExited;
    // Of it, from the first paint to the exit.
    state.counters["quit_ms"] = medianOf(pairs, true, quit);
    state.counters["bare_quit_ms"] = medianOf(pairs, false, quit);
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

void onboardingCommand(benchmark::State &state)
{
    startUpCommand(state, {QStringLiteral("--force-onboarding")});
}
BENCHMARK(onboardingCommand)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// The first onboarding step at rest: its intro preview types on about twice a second.
void onboardingIdle(benchmark::State &state)
{
    const auto pairs = launchPairs(state, {QStringLiteral("--force-onboarding")}, AfterPaint::idle);
    if (pairs.empty())
        return;
    const auto idle = [](const Launch &l) { return l.idlePct; };
    const auto wakeups = [](const Launch &l) { return l.guiWakeupsPerSecond; };
    state.counters["idle_pct"] = medianOf(pairs, true, idle);
    state.counters["idle_ticks_pct"] = medianOf(pairs, true, [](const Launch &l) { return l.idleTicksPct; });
    state.counters["later_idle_pct"] = medianOf(pairs, true, [](const Launch &l) { return l.laterIdlePct; });
    state.counters["gui_wakeups_per_s"] = medianOf(pairs, true, wakeups);
    state.counters["bare_idle_pct"] = medianOf(pairs, false, idle);
    state.counters["bare_gui_wakeups_per_s"] = medianOf(pairs, false, wakeups);
}
BENCHMARK(onboardingIdle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
