#include "Journey.h"
#include "Weston.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

namespace {

// What a window manager and a task bar read of a window.
struct WindowNames {
    xcb_window_t window = XCB_NONE;
    QByteArray wmName;
    QByteArray netWmName;
    QByteArray wmClass; // instance and class, each ended by a NUL
};

// The mapped top-level windows of the process, menus and tooltips too, with their names
// as a window manager reads them now.
QList<WindowNames> mappedWindowsOf(XDisplay &x, qint64 pid)
{
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    const xcb_atom_t netWmName = x.atom("_NET_WM_NAME");
    const xcb_atom_t netWmPid = x.atom("_NET_WM_PID");
    QList<WindowNames> windows;
    for (const xcb_window_t window : x.mappedWindows(true)) {
        const QByteArray owner = x.property(window, netWmPid, XCB_ATOM_CARDINAL);
        if (owner.size() != 4 || *reinterpret_cast<const quint32 *>(owner.constData()) != pid)
            continue;
        windows << WindowNames{window, x.property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING),
                               x.property(window, netWmName, utf8),
                               x.property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)};
    }
    return windows;
}

const QByteArray kName = QByteArrayLiteral("Quillmere");
// The desktop entry's name, then the application's.
const QByteArray kClass = QByteArrayLiteral("com.quillmere.app\0Quillmere\0");

QString describe(const WindowNames &w)
{
    QByteArray wmClass = w.wmClass;
    if (wmClass.endsWith('\0'))
        wmClass.chop(1);
    return QStringLiteral("window 0x%1: WM_NAME \"%2\", _NET_WM_NAME \"%3\", WM_CLASS \"%4\"")
        .arg(w.window, 0, 16)
        .arg(QString::fromLatin1(w.wmName), QString::fromUtf8(w.netWmName),
             QString::fromLatin1(wmClass.replace('\0', "\", \"")));
}

// The process's top-level windows a window manager manages, as they are mapped now.
QList<xcb_window_t> managedWindowsOf(XDisplay &x, qint64 pid)
{
    QList<xcb_window_t> windows;
    for (const WindowNames &w : mappedWindowsOf(x, pid)) {
        if (x.mappedWindows().contains(w.window))
            windows << w.window;
    }
    return windows;
}

// The process's windows in the window manager's client list (framed ones included).
QList<xcb_window_t> clientWindowsOf(XDisplay &x, qint64 pid)
{
    const QByteArray list = x.property(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const xcb_atom_t netWmPid = x.atom("_NET_WM_PID");
    QList<xcb_window_t> windows;
    for (qsizetype i = 0; i + 4 <= list.size(); i += 4) {
        const xcb_window_t window = *reinterpret_cast<const quint32 *>(list.constData() + i);
        const QByteArray owner = x.property(window, netWmPid, XCB_ATOM_CARDINAL);
        if (owner.size() == 4 && *reinterpret_cast<const quint32 *>(owner.constData()) == pid)
            windows << window;
    }
    return windows;
}

// ICCCM's WM_STATE of a window: 1 normal, 3 iconic; 0 when it has none.
quint32 wmState(XDisplay &x, xcb_window_t window)
{
    const QByteArray state = x.property(window, x.atom("WM_STATE"), x.atom("WM_STATE"));
    return state.size() >= 4 ? *reinterpret_cast<const quint32 *>(state.constData()) : 0;
}

bool isMaximised(XDisplay &x, xcb_window_t window)
{
    const QList<xcb_atom_t> states = x.atoms(window, "_NET_WM_STATE");
    return states.contains(x.atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           states.contains(x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// openbox on the test's X server; ended with the object.
class WindowManager
{
public:
    explicit WindowManager(const QString &display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    }
    ~WindowManager()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // It manages the screen: it has named its check window on the root window.
    bool waitUntilUp(XDisplay &x)
    {
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (x.property(x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty()) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

private:
    QProcess m_process;
};

// A display number no X server answers on, as a stale DISPLAY names.
QString staleDisplay()
{
    for (int number = 4000; number < 4100; ++number) {
        const QString display = QStringLiteral(":%1").arg(number);
        xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
        const bool answered = !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        if (!answered)
            return display;
    }
    return QString();
}

// The connections made to the X server on `display`, taken by it or still waiting for it
// to take them: the server's ends of them, from the kernel's table (its listening sockets
// left out), so that the test need not connect.
int connectionsTo(const QString &display)
{
    const QByteArray socket = "/tmp/.X11-unix/X" + display.mid(1).toLatin1();
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    // Num RefCount Protocol Flags Type St Inode Path; flags 00010000: listening.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && (fields.at(7) == socket || fields.at(7) == '@' + socket) &&
            fields.at(3) != "00010000")
            ++count;
    }
    return count;
}

} // namespace

// What the window system is told about the application: its platform, and the names
// a window manager's title bar and a task bar show for its windows.
class TestJourneyWindowSystem : public JourneyTestCase
{
    Q_OBJECT

private slots:
    // Each window is named from the moment it is mapped, through the launch mode's
    // screens: the first step, the settings window, the calibration's full-screen window.
    void everyWindowIsNamedQuillmere_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("view"); // what the window shows once the launch settles
        QTest::newRow("first launch") << QStringList{} << QByteArray("SetupView");
        QTest::newRow("settings") << QStringList{QStringLiteral("--force-settings")} << QByteArray("SettingsShellView");
        QTest::newRow("calibration only")
            << QStringList{QStringLiteral("--calibration-only")} << QByteArray("FullscreenCalibrationView");
    }

    void everyWindowIsNamedQuillmere()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, view);
        // A run that stays on its first target until the test ends.
        const QString script = writeCalibrationScript(
            {step("stdout", QStringLiteral("{\"type\":\"zone_capture\"}\n")), step("sleep", 30), step("exit", 0)});
        JourneyApp app(m_screen.server->display(), arguments,
                       {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script});

        // Every window the application maps, as first seen, and once the launch settles.
        QSet<xcb_window_t> seen;
        const auto checkNewWindows = [&] {
            const QList<WindowNames> windows = mappedWindowsOf(*m_screen.x, app.pid());
            for (const WindowNames &w : windows) {
                if (seen.contains(w.window))
                    continue;
                seen.insert(w.window);
                QVERIFY2(w.wmName == kName && w.netWmName == kName && w.wmClass == kClass, qPrintable(describe(w)));
            }
        };
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (seen.isEmpty() && !deadline.hasExpired() && app.isRunning()) {
            checkNewWindows();
            if (QTest::currentTestFailed())
                return;
            QTest::qWait(10);
        }
        QVERIFY2(!seen.isEmpty(), "the application mapped no window");
        QVERIFY(app.waitUntilShown(view.constData()));
        checkNewWindows();
        if (QTest::currentTestFailed())
            return;
        // Named as they are now, too: nothing renamed them after their first map.
        const QList<WindowNames> settled = mappedWindowsOf(*m_screen.x, app.pid());
        QVERIFY(!settled.isEmpty());
        for (const WindowNames &w : settled)
            QVERIFY2(w.wmName == kName && w.netWmName == kName && w.wmClass == kClass, qPrintable(describe(w)));

        app.terminate();
        QVERIFY(app.finishedWith(arguments.contains(QStringLiteral("--calibration-only")) ? 1 : 0));
    }

    // Without a window manager the application places its sheets itself: the report sheet
    // opens over the settings window, inside the window's frame where the window is on the
    // screen, and whole on the screen wherever the window is (moved there by the test, as a
    // user's window manager would have put it).
    void sheetOpensOverItsWindow_data()
    {
        QTest::addColumn<QPoint>("windowAt");
        QTest::newRow("window at the top of the screen") << QPoint(355, 0);
        QTest::newRow("window lower") << QPoint(355, 200);
        QTest::newRow("window past the bottom edge") << QPoint(355, 600);
    }

    void sheetOpensOverItsWindow()
    {
        QFETCH(QPoint, windowAt);
        const QJsonObject transcript{
            {QStringLiteral("id"), QStringLiteral("placed")},
            {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
            {QStringLiteral("inserted_text"), QStringLiteral("where does the sheet go")},
            {QStringLiteral("app_name"), QStringLiteral("Notes")},
            {QStringLiteral("window_title"), QStringLiteral("Draft")},
            {QStringLiteral("audio_relative_path"), QStringLiteral("day/clip.wav")},
            {QStringLiteral("audio_duration_ms"), 2400}};
        QVERIFY(
            writeFileMakingFolder(paths::transcriptHistoryFileURL(), QJsonDocument(QJsonArray{transcript}).toJson()));
        QVERIFY(writeFileMakingFolder(paths::transcriptAudioDirectoryURL() + QStringLiteral("/day/clip.wav"),
                                      QByteArrayLiteral("RIFF clip")));
        XDisplay &x = *m_screen.x;
        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("transcripts")});
        QVERIFY(app.waitFor("QAbstractButton", QStringLiteral("Report transcript")));
        QList<xcb_window_t> windows;
        QTRY_VERIFY_WITH_TIMEOUT((windows = x.mappedWindows(), windows.size() == 1), kLoadedWaitMs);
        const xcb_window_t settings = windows.constFirst();
        QCOMPARE(x.size(settings), QSize(760, 520));
        x.move(settings, windowAt);
        const QRect windowFrame = x.frame(settings);
        QCOMPARE(windowFrame.topLeft(), windowAt);
        // The application knows where its window is now.
        std::optional<Widget> report;
        QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
            const auto shell =
                std::find_if(list.cbegin(), list.cend(), [](const Widget &w) { return w.is("SettingsShellView"); });
            const auto button = std::find_if(list.cbegin(), list.cend(), [](const Widget &w) {
                return w.is("QAbstractButton") && w.reads(QStringLiteral("Report transcript"));
            });
            if (shell == list.cend() || button == list.cend() || shell->frame.topLeft() != windowAt)
                return false;
            report = *button;
            return true;
        }));
        const QRect screen(0, 0, 1470, 956);
        QVERIFY(screen.contains(report->rect));
        x.click(report->centre());

        xcb_window_t sheet = XCB_NONE;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const xcb_window_t window : x.mappedWindows()) {
                    if (window != settings && x.size(window) == QSize(544, 488))
                        sheet = window;
                }
                return sheet != XCB_NONE;
            }(),
            kLoadedWaitMs);
        QVERIFY(app.waitUntilShown("TranscriptFeedbackComposerView"));
        const QRect sheetFrame = x.frame(sheet);
        const auto describe = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const QString where =
            QStringLiteral("sheet at %1, window at %2").arg(describe(sheetFrame), describe(windowFrame));
        qInfo().noquote() << where;
        QVERIFY2(screen.contains(sheetFrame), qPrintable(where));
        if (screen.contains(windowFrame))
            QVERIFY2(windowFrame.contains(sheetFrame), qPrintable(where));
        // Its title and clip chip show on the screen.
        for (const QString &label : {QStringLiteral("Submit Feedback"), QStringLiteral("2.4s")}) {
            const std::optional<Widget> shown = app.waitFor("QWidget", label, false);
            QVERIFY2(shown, qPrintable(label));
            QVERIFY2(screen.contains(shown->rect), qPrintable(label + QStringLiteral(": ") + where));
        }

        app.terminate();
        QVERIFY(app.finishedWith(0));
    }

    // In a Wayland session that offers an X display the application runs on X11 by
    // itself: Qt does not even look for its Wayland plugin. So it does on an X server with
    // no other client (as `xvfb-run` starts one from a Wayland desktop's terminal), which
    // resets, or ends with -terminate, when its last client leaves: asking it whether it
    // answers must not leave it without a client before Qt has connected, or the
    // application runs on the compositor instead of the display it was given. The test
    // connects to that server only once the application runs.
    void waylandSessionRunsThroughXWayland_data()
    {
        QTest::addColumn<bool>("ownServer"); // else the test's server, with the test connected
        QTest::addColumn<QStringList>("serverArguments");
        QTest::newRow("the test's X server") << false << QStringList();
        QTest::newRow("an X server with no other client, reset when its last client leaves") << true << QStringList();
        QTest::newRow("an X server with no other client, ended when its last client leaves")
            << true << QStringList{QStringLiteral("-terminate")};
    }

    void waylandSessionRunsThroughXWayland()
    {
        QFETCH(bool, ownServer);
        QFETCH(QStringList, serverArguments);
        QString display = m_screen.server->display();
        QString waylandDisplay = QStringLiteral("wayland-quillmere-test");
        std::optional<Weston> weston;
        std::optional<XServer> server;
        if (ownServer) {
            // A live compositor, for the application to fall back on as Qt does.
            weston.emplace(isolatedRoot() + QStringLiteral("/weston"));
            QString why;
            const Weston::Outcome outcome = weston->start(&why);
            if (outcome == Weston::Outcome::cannotRun)
                QSKIP(qPrintable(why));
            QVERIFY2(outcome == Weston::Outcome::up, qPrintable(why));
            waylandDisplay = weston->socket();
            server.emplace(serverArguments);
            display = server->display();
            QVERIFY(!display.isEmpty());
        }
        JourneyApp app(display, {QStringLiteral("--force-settings")},
                       {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("WAYLAND_DISPLAY=") + waylandDisplay,
                        QStringLiteral("XDG_SESSION_TYPE=wayland")},
                       QProcess::ForwardedOutputChannel);
        QVERIFY(app.waitUntilShown("SettingsShellView"));
        QCOMPARE(app.platformName(), QStringLiteral("xcb"));
        std::optional<XDisplay> own;
        if (ownServer)
            own.emplace(display);
        XDisplay &x = ownServer ? *own : *m_screen.x;
        QTRY_VERIFY_WITH_TIMEOUT(!mappedWindowsOf(x, app.pid()).isEmpty(), kLoadedWaitMs);

        app.terminate();
        QVERIFY(app.finishedWith(0));
        const QByteArray errors = app.process().readAllStandardError();
        QVERIFY2(!errors.contains("could not connect to display"), errors.constData());
        QVERIFY2(!errors.toLower().contains("wayland"), errors.constData());
    }

    // A display that takes the connection and never answers (its X server stopped) holds
    // the start before any window, in the question a Wayland session asks it or in Qt's
    // own connection: a quit signal still ends the process, at once and with status 0.
    void quitWhileTheDisplayDoesNotAnswer_data()
    {
        QTest::addColumn<QStringList>("session");
        QTest::addColumn<int>("signalNumber");
        const QStringList x11{QStringLiteral("QT_QPA_PLATFORM=xcb")};
        const QStringList wayland{QStringLiteral("QT_QPA_PLATFORM"),
                                  QStringLiteral("WAYLAND_DISPLAY=wayland-quillmere-test"),
                                  QStringLiteral("XDG_SESSION_TYPE=wayland")};
        QTest::newRow("SIGTERM in Qt's connection") << x11 << SIGTERM;
        QTest::newRow("SIGTERM in a Wayland session's question") << wayland << SIGTERM;
        QTest::newRow("SIGHUP in a Wayland session's question") << wayland << SIGHUP;
    }

    void quitWhileTheDisplayDoesNotAnswer()
    {
        QFETCH(QStringList, session);
        QFETCH(int, signalNumber);
        XServer server;
        QVERIFY(!server.display().isEmpty());
        const pid_t xPid = pid_t(server.processId());
        QCOMPARE(::kill(xPid, SIGSTOP), 0);
        // Going again before it is ended, whatever the outcome.
        const auto resume = qScopeGuard([xPid] { ::kill(xPid, SIGCONT); });
        std::optional<ScopedHangUpDisposition> hangUp;
        hangUp.emplace(false);
        JourneyApp app(server.display(), {QStringLiteral("--force-settings")}, session, QProcess::SeparateChannels);
        hangUp.reset();
        QTRY_VERIFY_WITH_TIMEOUT(connectionsTo(server.display()) > 0 || !app.isRunning(), kLoadedWaitMs);
        QVERIFY(app.isRunning());

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(app.pid()), signalNumber);
        // Generous: the application waits a second for a display that might still answer.
        const bool ended = app.process().waitForFinished(20000);
        qInfo() << "ended:" << ended << "after" << sinceSignal.elapsed() << "ms";
        QVERIFY(ended);
        QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process().exitCode(), 0);
        const QByteArray errors = app.process().readAllStandardError();
        QVERIFY2(errors.contains("Asked to quit while the display still did not answer"), errors.constData());
    }

    // In a Wayland session whose X display is gone (XWayland not started, a stale
    // variable), the application comes up on Wayland rather than aborting. Nothing reads
    // like a failure: Qt's xcb plugin is never tried, neither by the start nor by a second
    // launch that hands over to it, and one line of the application's own says why.
    void waylandSessionWithAStaleDisplayStarts()
    {
        Weston weston(isolatedRoot() + QStringLiteral("/weston"));
        QString why;
        const Weston::Outcome outcome = weston.start(&why);
        if (outcome == Weston::Outcome::cannotRun)
            QSKIP(qPrintable(why));
        QVERIFY2(outcome == Weston::Outcome::up, qPrintable(why));
        const QString stale = staleDisplay();
        QVERIFY(!stale.isEmpty());

        const QStringList session{QStringLiteral("WAYLAND_DISPLAY=") + weston.socket(),
                                  QStringLiteral("XDG_SESSION_TYPE=wayland")};
        JourneyApp app(stale, {QStringLiteral("--force-settings")},
                       QStringList{QStringLiteral("QT_QPA_PLATFORM")} + session, QProcess::ForwardedOutputChannel);
        QVERIFY(app.waitUntilShown("SettingsShellView"));
        QCOMPARE(app.platformName(), QStringLiteral("wayland"));
        // A bare launch, as a desktop entry starts it, hands over to the running one.
        AppProcess second({}, QStringList{QStringLiteral("DISPLAY=") + stale} + session, false);
        QVERIFY(second.finishedWith(0));
        const QByteArray secondErrors = second.process().readAllStandardError();
        app.terminate();
        QVERIFY(app.finishedWith(0));
        const QByteArray firstErrors = app.process().readAllStandardError();

        for (const QByteArray &errors : {firstErrors, secondErrors}) {
            QVERIFY2(!errors.contains("could not connect to display"), errors.constData());
            QVERIFY2(!errors.contains("Could not load the Qt platform plugin"), errors.constData());
            const QList<QByteArray> lines = errors.split('\n');
            const auto aboutWayland = std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
                return line.toLower().contains("wayland");
            });
            QVERIFY2(aboutWayland <= 1, errors.constData());
        }
        QVERIFY2(firstErrors.contains("No X server answers on DISPLAY=" + stale.toLatin1()), firstErrors.constData());
    }

    // A user who asks for native Wayland gets a calibration that runs to its end, and is
    // told once what needs X11.
    void calibrationOnNativeWaylandRunsToItsEnd()
    {
        Weston weston(isolatedRoot() + QStringLiteral("/weston"));
        QString why;
        const Weston::Outcome outcome = weston.start(&why);
        if (outcome == Weston::Outcome::cannotRun)
            QSKIP(qPrintable(why));
        QVERIFY2(outcome == Weston::Outcome::up, qPrintable(why));

        // A target on every display the run calibrates, each moving the window there.
        const QString target = QStringLiteral(
            R"({"type":"zone_start","zone":0,"step":{display_index},"total_steps":{display_count},"settle":0.2,)"
            R"("capture":0.2,"target_x":0.5,"target_y":0.5,"phase_kind":"collect","display_id":"{display_id}",)"
            R"("display_name":"{display_name}","display_index":{display_index},"display_count":{display_count}})"
            "\n");
        const QString script =
            writeCalibrationScript({step("stdout", QStringLiteral("{\"type\":\"face_status\",\"detected\":true}\n")),
                                    step("per_display", QJsonArray{step("stdout", target), step("sleep", 0.5)}),
                                    step("write_model", true), step("exit", 0)});
        JourneyApp app(QString(), {QStringLiteral("--calibration-only")},
                       {QStringLiteral("DISPLAY"), QStringLiteral("QT_QPA_PLATFORM=wayland"),
                        QStringLiteral("WAYLAND_DISPLAY=") + weston.socket(),
                        QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script},
                       QProcess::ForwardedOutputChannel);
        QVERIFY(app.waitUntilShown("FullscreenCalibrationView"));
        QCOMPARE(app.platformName(), QStringLiteral("wayland"));
        // The calibration-only window ends the process once the run is done.
        QVERIFY(app.finishedWith(0));
        const QByteArray errors = app.process().readAllStandardError();
        QCOMPARE(errors.count("need X11"), 1);
    }

    // An application the runtime started keeps its windows out of the task bar, also once
    // a calibration has made its window again; one the user started does not.
    void runtimeLaunchedWindowsSkipTheTaskbar_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<bool>("skips");
        const QString launched = QStringLiteral("--launched-by-quillmere");
        QTest::newRow("first step") << QStringList{launched} << QByteArray("SetupView") << true;
        QTest::newRow("calibration made the window again")
            << QStringList{QStringLiteral("--calibration-only"), launched} << QByteArray("FullscreenCalibrationView")
            << true;
        QTest::newRow("started by the user")
            << QStringList{QStringLiteral("--calibration-only")} << QByteArray("FullscreenCalibrationView") << false;
    }

    void runtimeLaunchedWindowsSkipTheTaskbar()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, view);
        QFETCH(bool, skips);
        // A run that stays on its first target until the test ends.
        const QString script = writeCalibrationScript(
            {step("stdout", QStringLiteral("{\"type\":\"zone_capture\"}\n")), step("sleep", 30), step("exit", 0)});
        JourneyApp app(m_screen.server->display(), arguments,
                       {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script});
        QVERIFY(app.waitUntilShown(view.constData()));
        // The window as it is once the view is in it: covering the screen for a calibration.
        const bool calibrating = view == "FullscreenCalibrationView";
        QList<xcb_window_t> windows;
        QTRY_VERIFY_WITH_TIMEOUT(
            (windows = managedWindowsOf(*m_screen.x, app.pid()),
             windows.size() == 1 && (!calibrating || m_screen.x->size(windows.first()) == QSize(1470, 956))),
            kLoadedWaitMs);
        const QList<xcb_atom_t> states = m_screen.x->atoms(windows.first(), "_NET_WM_STATE");
        QCOMPARE(states.contains(m_screen.x->atom("_NET_WM_STATE_SKIP_TASKBAR")), skips);
        QCOMPARE(states.contains(m_screen.x->atom("_NET_WM_STATE_SKIP_PAGER")), skips);

        app.terminate();
        QVERIFY(app.finishedWith(arguments.contains(QStringLiteral("--calibration-only")) ? 1 : 0));
    }

    // A window the user minimised comes back on a second launch as it was before: a
    // maximised one maximised.
    void reopenBringsBackTheStateBeforeMinimising_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("maximised") << true;
        QTest::newRow("normal") << false;
    }

    void reopenBringsBackTheStateBeforeMinimising()
    {
        QFETCH(bool, maximised);
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            QSKIP("openbox is not installed here (scripts/bootstrap installs it)");
        XDisplay &x = *m_screen.x;
        WindowManager manager(m_screen.server->display());
        QVERIFY(manager.waitUntilUp(x));
        JourneyApp app(m_screen.server->display(), {QStringLiteral("--force-settings")});
        QVERIFY(app.waitUntilShown("SettingsShellView"));
        QList<xcb_window_t> windows;
        QTRY_VERIFY_WITH_TIMEOUT((windows = clientWindowsOf(x, app.pid()), windows.size() == 1), kLoadedWaitMs);
        const xcb_window_t window = windows.first();
        QTRY_COMPARE_WITH_TIMEOUT(wmState(x, window), 1u, kLoadedWaitMs);

        const quint32 add = 1, fromApplication = 1, iconic = 3;
        if (maximised) {
            x.askWindowManager(
                window, "_NET_WM_STATE",
                {add, x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), fromApplication});
            QTRY_VERIFY_WITH_TIMEOUT(isMaximised(x, window), kLoadedWaitMs);
        }
        x.askWindowManager(window, "WM_CHANGE_STATE", {iconic});
        QTRY_COMPARE_WITH_TIMEOUT(wmState(x, window), iconic, kLoadedWaitMs);

        // A bare launch hands over to the running application.
        AppProcess second({}, {});
        QVERIFY(second.finishedWith(0));
        QTRY_COMPARE_WITH_TIMEOUT(wmState(x, window), 1u, kLoadedWaitMs);
        // The window manager handles requests in order: once it has handled one sent now,
        // it has handled those the application sent to bring the window back.
        x.askWindowManager(window, "_NET_WM_STATE", {add, x.atom("_NET_WM_STATE_ABOVE"), 0, fromApplication});
        QTRY_VERIFY_WITH_TIMEOUT(x.atoms(window, "_NET_WM_STATE").contains(x.atom("_NET_WM_STATE_ABOVE")),
                                 kLoadedWaitMs);
        QCOMPARE(isMaximised(x, window), maximised);
        QCOMPARE(clientWindowsOf(x, app.pid()), QList<xcb_window_t>{window});

        app.terminate();
        QVERIFY(app.finishedWith(0));
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyWindowSystem)
#include "tst_journeywindowsystem.moc"
