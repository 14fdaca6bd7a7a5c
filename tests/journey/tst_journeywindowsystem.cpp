#include "Journey.h"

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

    // In a Wayland session that offers an X display the application runs on X11 by
    // itself: Qt does not even look for its Wayland plugin.
    void waylandSessionRunsThroughXWayland()
    {
        JourneyApp app(m_screen.server->display(), {QStringLiteral("--force-settings")},
                       {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("WAYLAND_DISPLAY=wayland-quillmere-test"),
                        QStringLiteral("XDG_SESSION_TYPE=wayland")},
                       QProcess::ForwardedOutputChannel);
        QVERIFY(app.waitUntilShown("SettingsShellView"));
        QCOMPARE(app.platformName(), QStringLiteral("xcb"));
        QTRY_VERIFY_WITH_TIMEOUT(!mappedWindowsOf(*m_screen.x, app.pid()).isEmpty(), kLoadedWaitMs);

        app.terminate();
        QVERIFY(app.finishedWith(0));
        const QByteArray errors = app.process().readAllStandardError();
        QVERIFY2(!errors.toLower().contains("wayland"), errors.constData());
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyWindowSystem)
#include "tst_journeywindowsystem.moc"
