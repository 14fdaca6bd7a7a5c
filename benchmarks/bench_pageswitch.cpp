// Page switches in the real settings window, as the user makes them: the built executable
// runs on an X server with 10,000 transcripts and 10,000 vocabulary terms, and each
// switch is a click through the X server (XTest) on the page's sidebar row. It ends at
// the window's last drawing (DAMAGE) before a quiet spell. Beside it runs the floor, a
// bare Qt window that rebuilds a page of as many plain labels as the settings page has
// widgets on the same click (bench_barepage); each iteration switches both, one after the
// other. Per page:
//   cpu_ms      the settings window's GUI-thread CPU from the click to the quiet spell
//   settled_ms  click to the last drawing;  first_draw_ms  click to the first one
//   children_cpu_ms  CPU of child processes that ended meanwhile (the device helper)
//   bare_*      the same for the floor;  *_ratio  application over floor
// all medians over the iterations. idleOnPage gives the CPU of the window at rest on a page. The rows, the page's place
// and its widget count come from the same window built offscreen in this process.
// coldOpen opens a page the first time in a fresh process (its store is made and reads its
// file then): the same click, per iteration a new process; "stretch_ms" is the GUI
// thread's longest stretch from the click to the last drawing, as the stretch probe loaded
// into it (StretchProbe.h) saw it, and "stretch_max_ms" the longest of all iterations;
// "stretch_cpu_ms" and "stretch_cpu_max_ms" the same in the GUI thread's own CPU time.
// A cold open ends at the window's last drawing once the list itself has been painted
// (the probe logs its first paint), not at a quiet spell that may come before it.
//
// Needs an X display with DAMAGE and XTEST, e.g.
//   xvfb-run -a -s "-screen 0 1600x1100x24" bin/benchmarks/bench_pageswitch
// QUILLMERE_BENCH_APP=PATH measures another build's executable instead of this tree's.
#include "BenchmarkMain.h"
#include "ProcessCpu.h"
#include "StretchProbe.h"
#include "TestAppContext.h"
#include "TranscriptBenchmarkData.h"
#include "VocabularyBenchmarkData.h"
#include "XConnection.h"
#include "calibration/CalibrationRunner.h"
#include "components/SettingsSidebarRowView.h"
#include "services/AppState.h"
#include "services/SettingsPages.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/SettingsSidebarView.h"
#include "vocabulary/VocabularyDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace quillmere;
using bench::childrenCpuMs;
using bench::cpuMsSince;
using bench::processTickCpuMs;
using bench::threadCpuMs;
using bench::threadCpuMsById;

namespace {

constexpr int kQuietMs = 300;
constexpr int kSwitchTimeoutMs = 10000;
constexpr int kLaunchSettleMs = 3000;
constexpr QSize kWindowSize{760, 520};

// Where the window puts a page's row and the page, and how many widgets the page has.
struct PageLayout {
    QRect row;
    QRect page;
    int widgets = 0;
};

void runEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::map<SettingsPage, PageLayout> probeLayouts()
{
    AppState appState{false, true, false, std::nullopt, SettingsPage::home, false};
    CalibrationRunner runner;
    testing::TestManagers managers;
    SettingsShellView shell(managers.context(&appState, &runner), LaunchValues());
    shell.resize(kWindowSize);
    shell.show();
    runEventsFor(500);
    std::map<SettingsPage, PageLayout> layouts;
    for (const SettingsPage pageShown : allSettingsPages()) {
        shell.selectSettingsPage(pageShown);
        runEventsFor(1000);
        QWidget *row = shell.sidebarView()->row(pageShown);
        QWidget *page = shell.currentPageView();
        PageLayout layout;
        layout.row = QRect(row->mapTo(&shell, QPoint()), row->size());
        layout.page = QRect(page->mapTo(&shell, QPoint()), page->size()).intersected(shell.rect());
        for (const QWidget *child : page->findChildren<QWidget *>())
            layout.widgets += child->isVisibleTo(page) ? 1 : 0;
        layouts[pageShown] = layout;
    }
    return layouts;
}

const std::map<SettingsPage, PageLayout> &layouts()
{
    static const auto probed = probeLayouts();
    return probed;
}

struct Switch {
    qint64 clickedAtNs = 0;
    double cpuMs = -1;
    double firstDrawMs = -1;
    double settledMs = -1;
    double childrenCpuMs = 0;
};

// One window under test: its process, its top-level window and where that is.
struct Target {
    std::unique_ptr<QProcess> process;
    xcb_window_t window = XCB_NONE;
    QPoint origin;
};

class XServer
{
public:
    bool ready() const
    {
        const xcb_query_extension_reply_t *test =
            m_x.ready ? xcb_get_extension_data(m_connection, &xcb_test_id) : nullptr;
        return test && test->present;
    }
    QSize screenSize() const { return {m_screen->width_in_pixels, m_screen->height_in_pixels}; }

    // Starts the program and returns once its window has painted and its deferred work
    // had time to run; drawing in it is reported from its creation on.
    Target launch(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &extra = QProcessEnvironment())
    {
        Target target;
        target.process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The reopen socket is per user and lives in the temporary folder: a folder of the
        // run's own keeps other launches of this user from handing it "reopen".
        const QString temporary = testing::isolatedRoot() + QStringLiteral("/tmp");
        QDir().mkpath(temporary);
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(extra);
        target.process->setProcessEnvironment(environment);
        target.process->setStandardOutputFile(QProcess::nullDevice());
        target.process->setStandardErrorFile(QProcess::nullDevice());
        target.process->start(program, arguments);
        QElapsedTimer clock;
        clock.start();
        bool painted = false;
        while (!painted && clock.elapsed() < 30000) {
            waitForEvent(50);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    if (!created->override_redirect)
                        xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                } else if (type == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (!map->override_redirect && target.window == XCB_NONE)
                        target.window = map->window;
                } else if (type == m_damageNotify) {
                    const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                    painted = painted || (target.window != XCB_NONE && damage->drawable == target.window);
                }
                std::free(event);
            }
            xcb_flush(m_connection);
        }
        if (painted)
            waitQuiet(target.window, kLaunchSettleMs, 30000);
        return target;
    }

    void place(Target &target, QPoint at)
    {
        const uint32_t values[] = {uint32_t(at.x()), uint32_t(at.y()), XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_connection, target.window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE, values);
        xcb_flush(m_connection);
        waitQuiet(target.window, kQuietMs, kSwitchTimeoutMs);
        xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, target.window, m_screen->root, 0, 0), nullptr);
        if (reply)
            target.origin = QPoint(reply->dst_x, reply->dst_y);
        std::free(reply);
    }

    // Points at the row, lets the hover settle, then clicks it and waits for the window
    // to draw and fall quiet, and for `arrived` to hold when it is given.
    Switch click(const Target &target, QRect row, const std::function<bool()> &arrived = {})
    {
        const QPoint at = target.origin + row.center();
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root, int16_t(at.x()),
                            int16_t(at.y()), 0);
        xcb_flush(m_connection);
        waitQuiet(target.window, kQuietMs, kSwitchTimeoutMs);

        const qint64 pid = target.process->processId();
        const double cpuBefore = threadCpuMs(pid);
        const double childrenBefore = childrenCpuMs(pid);
        QElapsedTimer clock;
        clock.start();
        const qint64 clickedAt = bench::monotonicNs();
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        const auto [first, last] = waitQuiet(target.window, kQuietMs, kSwitchTimeoutMs, &clock, arrived);
        if (first < 0)
            reportPointer(target, at);
        Switch result;
        result.clickedAtNs = clickedAt;
        result.cpuMs = threadCpuMs(pid) - cpuBefore;
        result.firstDrawMs = first;
        result.settledMs = last;
        result.childrenCpuMs = childrenCpuMs(pid) - childrenBefore;
        return result;
    }

private:
    // Where the pointer went, for a click that drew nothing.
    void reportPointer(const Target &target, QPoint at)
    {
        xcb_query_pointer_reply_t *pointer =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_screen->root), nullptr);
        if (!pointer)
            return;
        qWarning("click at %d,%d drew nothing in window 0x%x: pointer at %d,%d over 0x%x, buttons 0x%x", at.x(), at.y(),
                 target.window, pointer->root_x, pointer->root_y, pointer->child, pointer->mask);
        std::free(pointer);
    }

    void waitForEvent(int ms)
    {
        pollfd wait{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&wait, 1, ms);
    }

    // Reads events until the window has not been drawn in for `quietMs` (and `arrived`,
    // when given, holds); the first and last drawing in it, in `clock`'s milliseconds (-1
    // for none).
    std::pair<double, double> waitQuiet(xcb_window_t window, int quietMs, int timeoutMs,
                                        const QElapsedTimer *clock = nullptr, const std::function<bool()> &arrived = {})
    {
        QElapsedTimer since;
        since.start();
        QElapsedTimer quiet;
        quiet.start();
        double first = -1, last = -1;
        bool hasArrived = !arrived;
        while (since.elapsed() < timeoutMs) {
            if (!hasArrived && arrived()) {
                // Its drawing reaches the X server after this: the quiet spell starts now.
                hasArrived = true;
                quiet.restart();
            }
            if (hasArrived && quiet.elapsed() >= quietMs)
                break;
            waitForEvent(hasArrived ? std::max(1, int(quietMs - quiet.elapsed())) : 10);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                if ((event->response_type & 0x7f) == m_damageNotify && damage->drawable == window) {
                    const double now = clock ? double(clock->nsecsElapsed()) / 1e6 : 0;
                    first = first < 0 ? now : first;
                    last = now;
                    quiet.restart();
                }
                std::free(event);
            }
        }
        return {first, last};
    }

    bench::XConnection m_x;
    xcb_connection_t *const m_connection = m_x.connection;
    xcb_screen_t *const m_screen = m_x.screen;
    const uint8_t m_damageNotify = m_x.damageNotify;
};

XServer &server()
{
    static XServer shared;
    return shared;
}

struct Windows {
    Target app;
    Target floor;
    bool ready = false;
};
bool g_windowsStarted = false;

// Both windows, started once for the whole run: the settings window at the top left, the
// floor to its right (overlapping it only on a narrow screen, and then above it).
Windows &windows()
{
    static Windows both = [] {
        g_windowsStarted = true;
        Windows made;
        const QString app = qEnvironmentVariableIsEmpty("QUILLMERE_BENCH_APP")
                                ? QStringLiteral(QUILLMERE_APP_EXECUTABLE)
                                : qEnvironmentVariable("QUILLMERE_BENCH_APP");
        QStringList floorArguments;
        const PageLayout &any = layouts().begin()->second;
        floorArguments << QStringLiteral("%1,%2,%3,%4")
                              .arg(any.page.x())
                              .arg(any.page.y())
                              .arg(any.page.width())
                              .arg(any.page.height());
        for (const auto &[page, layout] : layouts()) {
            const QRect r = layout.row;
            floorArguments << QStringLiteral("%1,%2,%3,%4=%5")
                                  .arg(r.x())
                                  .arg(r.y())
                                  .arg(r.width())
                                  .arg(r.height())
                                  .arg(layout.widgets);
        }
        made.app = server().launch(app, {QStringLiteral("--force-settings")});
        made.floor = server().launch(QStringLiteral(QUILLMERE_BARE_PAGE_EXECUTABLE), floorArguments);
        if (made.app.window == XCB_NONE || made.floor.window == XCB_NONE)
            return made;
        server().place(made.app, QPoint(0, 0));
        const QSize screen = server().screenSize();
        server().place(made.floor, QPoint(std::max(0, screen.width() - kWindowSize.width()),
                                          std::max(0, std::min(kWindowSize.height() + 10,
                                                               screen.height() - kWindowSize.height()))));
        made.ready = true;
        return made;
    }();
    return both;
}

void pageSwitch(benchmark::State &state)
{
    const auto page = static_cast<SettingsPage>(state.range(0));
    state.SetLabel(settingsPageRawValue(page).toStdString());
    if (!server().ready()) {
        state.SkipWithError("needs an X display with the DAMAGE and XTEST extensions (run it under xvfb-run)");
        return;
    }
    Windows &both = windows();
    if (!both.ready) {
        state.SkipWithError("a window did not map and paint within the time limit");
        return;
    }
    const SettingsPage other = page == SettingsPage::home ? SettingsPage::about : SettingsPage::home;
    const QRect row = layouts().at(page).row, otherRow = layouts().at(other).row;
    std::vector<double> cpu, settled, firstDraw, children, bareCpu, bareSettled;
    for (auto _ : state) {
        server().click(both.app, otherRow);
        const Switch app = server().click(both.app, row);
        server().click(both.floor, otherRow);
        const Switch floor = server().click(both.floor, row);
        if (app.settledMs < 0 || floor.settledMs < 0) {
            state.SkipWithError(app.settledMs < 0 ? "a click in the settings window drew nothing"
                                                  : "a click in the floor drew nothing");
            return;
        }
        state.SetIterationTime(app.settledMs / 1000.0);
        cpu.push_back(app.cpuMs);
        settled.push_back(app.settledMs);
        firstDraw.push_back(app.firstDrawMs);
        children.push_back(app.childrenCpuMs);
        bareCpu.push_back(floor.cpuMs);
        bareSettled.push_back(floor.settledMs);
    }
    using bench::median;
    state.counters["cpu_ms"] = median(cpu);
    state.counters["settled_ms"] = median(settled);
    state.counters["first_draw_ms"] = median(firstDraw);
    state.counters["children_cpu_ms"] = median(children);
    state.counters["bare_cpu_ms"] = median(bareCpu);
    state.counters["bare_settled_ms"] = median(bareSettled);
    state.counters["cpu_ratio"] = median(cpu) / median(bareCpu);
    state.counters["settled_ratio"] = median(settled) / median(bareSettled);
    state.counters["widgets"] = layouts().at(page).widgets;
}
BENCHMARK(pageSwitch)->DenseRange(0, 6)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// What the settings window spends while it shows a page and nothing happens, all its
// threads counted, in percent of one core ("idle_pct" by the threads' own counters,
// "idle_ticks_pct" by the process's tick counter, which keeps what ended threads spent),
// measured over kIdleMs after the page has settled; the floor's over the same spell.
constexpr int kIdleMs = 15000;

void idleOnPage(benchmark::State &state)
{
    const auto page = static_cast<SettingsPage>(state.range(0));
    state.SetLabel(settingsPageRawValue(page).toStdString());
    if (!server().ready() || !windows().ready) {
        state.SkipWithError("needs an X display with the DAMAGE and XTEST extensions (run it under xvfb-run)");
        return;
    }
    Windows &both = windows();
    server().click(both.app, layouts().at(page).row);
    server().click(both.floor, layouts().at(page).row);
    std::vector<double> idle, idleTicks, bareIdle;
    for (auto _ : state) {
        const qint64 app = both.app.process->processId(), floor = both.floor.process->processId();
        const auto appBefore = threadCpuMsById(app), floorBefore = threadCpuMsById(floor);
        const double appTicksBefore = processTickCpuMs(app);
        QElapsedTimer clock;
        clock.start();
        QThread::msleep(kIdleMs);
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        idle.push_back(100.0 * cpuMsSince(app, appBefore) / elapsed);
        idleTicks.push_back(100.0 * (processTickCpuMs(app) - appTicksBefore) / elapsed);
        bareIdle.push_back(100.0 * cpuMsSince(floor, floorBefore) / elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["idle_pct"] = bench::median(idle);
    state.counters["idle_ticks_pct"] = bench::median(idleTicks);
    state.counters["bare_idle_pct"] = bench::median(bareIdle);
}
BENCHMARK(idleOnPage)
    ->Arg(int(SettingsPage::home))
    ->Arg(int(SettingsPage::transcripts))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void stop(Target &target)
{
    if (!target.process)
        return;
    target.process->terminate();
    if (!target.process->waitForFinished(10000))
        target.process->kill();
    target.process->waitForFinished();
}

void stopWindows()
{
    stop(windows().app);
    stop(windows().floor);
}

// The longest stretch the probe logged that overlaps [from, from + ms], in wall time and
// in the GUI thread's CPU time (the most one stretch took).
std::pair<double, double> longestStretchMs(const QString &log, qint64 fromNs, double ms)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {-1, -1};
    const qint64 toNs = fromNs + qint64(ms * 1e6);
    double longest = 0, longestCpu = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3)
            continue;
        const qint64 start = fields[0].toLongLong(), length = fields[1].toLongLong();
        if (start < toNs && start + length > fromNs) {
            longest = std::max(longest, double(length) / 1e6);
            longestCpu = std::max(longestCpu, fields[2].toDouble() / 1e6);
        }
    }
    return {longest, longestCpu};
}

void coldOpen(benchmark::State &state)
{
    const auto page = static_cast<SettingsPage>(state.range(0));
    state.SetLabel(settingsPageRawValue(page).toStdString());
    if (!server().ready()) {
        state.SkipWithError("needs an X display with the DAMAGE and XTEST extensions (run it under xvfb-run)");
        return;
    }
    const QString app = qEnvironmentVariableIsEmpty("QUILLMERE_BENCH_APP")
                            ? QStringLiteral(QUILLMERE_APP_EXECUTABLE)
                            : qEnvironmentVariable("QUILLMERE_BENCH_APP");
    const QString log = testing::isolatedRoot() + QStringLiteral("/stretches.log");
    QProcessEnvironment probe;
    probe.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("quillmerestretchprobe"));
    probe.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QUILLMERE_STRETCH_PROBE_PLUGINS));
    probe.insert(QStringLiteral("QUILLMERE_STRETCH_LOG"), log);
    // The open ends when the list has been drawn and the window is quiet after it.
    probe.insert(QStringLiteral("QUILLMERE_STRETCH_DRAWN"),
                 QStringLiteral("quillmere::VocabularyEntryListView,quillmere::TranscriptDayListView"));
    const auto listDrawn = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("drawn ");
    };
    const QRect row = layouts().at(page).row;
    std::vector<double> cpu, settled, firstDraw, stretch, stretchCpu;
    for (auto _ : state) {
        QFile::remove(log);
        Target target = server().launch(app, {QStringLiteral("--force-settings")}, probe);
        if (target.window == XCB_NONE) {
            stop(target);
            state.SkipWithError("the settings window did not map and paint within the time limit");
            return;
        }
        server().place(target, QPoint(0, 0));
        const Switch open = server().click(target, row, listDrawn);
        stop(target);
        if (open.settledMs < 0) {
            state.SkipWithError("the click drew nothing");
            return;
        }
        state.SetIterationTime(open.settledMs / 1000.0);
        cpu.push_back(open.cpuMs);
        settled.push_back(open.settledMs);
        firstDraw.push_back(open.firstDrawMs);
        const auto [wall, ownCpu] = longestStretchMs(log, open.clickedAtNs, open.settledMs);
        stretch.push_back(wall);
        stretchCpu.push_back(ownCpu);
    }
    using bench::median;
    state.counters["cpu_ms"] = median(cpu);
    state.counters["settled_ms"] = median(settled);
    state.counters["settled_min_ms"] = *std::min_element(settled.begin(), settled.end());
    state.counters["settled_max_ms"] = *std::max_element(settled.begin(), settled.end());
    state.counters["first_draw_ms"] = median(firstDraw);
    state.counters["stretch_ms"] = median(stretch);
    state.counters["stretch_max_ms"] = *std::max_element(stretch.begin(), stretch.end());
    state.counters["stretch_cpu_ms"] = median(stretchCpu);
    state.counters["stretch_cpu_max_ms"] = *std::max_element(stretchCpu.begin(), stretchCpu.end());
}
BENCHMARK(coldOpen)
    ->Arg(int(SettingsPage::vocabulary))
    ->Arg(int(SettingsPage::transcripts))
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    testing::isolateEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::writeHistory(bench::history(10'000));
    QDir().mkpath(paths::userDataDirectory());
    if (!fileio::writeFileAtomically(paths::vocabularyFileURL(),
                                     serializeVocabularyDocument(largeVocabulary(10'000, 0)), mode_t(0600)))
        qFatal("cannot write the vocabulary");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_windowsStarted)
        stopWindows();
    return 0;
}
