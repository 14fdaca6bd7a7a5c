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

// The test's own connection to the X server, reading the windows' properties as a
// window manager does.
class XProperties
{
public:
    explicit XProperties(const QString &display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_utf8 = atom("UTF8_STRING");
        m_netWmName = atom("_NET_WM_NAME");
        m_netWmPid = atom("_NET_WM_PID");
    }
    ~XProperties() { xcb_disconnect(m_connection); }

    // The mapped top-level windows of the process, with their names as they are now.
    QList<WindowNames> mappedWindowsOf(qint64 pid)
    {
        QList<WindowNames> windows;
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return windows;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            const QByteArray owner = property(children[i], m_netWmPid, XCB_ATOM_CARDINAL);
            if (!mapped || owner.size() != 4 || *reinterpret_cast<const quint32 *>(owner.constData()) != pid)
                continue;
            windows << WindowNames{children[i], property(children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING),
                                   property(children[i], m_netWmName, m_utf8),
                                   property(children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)};
        }
        std::free(tree);
        return windows;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply && reply->type == type)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
};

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
class TestJourneyWindowSystem : public QObject
{
    Q_OBJECT

    JourneyScreen m_screen;

private slots:
    void initTestCase()
    {
        const QString missing = m_screen.start();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
    void cleanupTestCase() { m_screen.stop(); }
    void init() { startAsNewUser(); }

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
        XProperties x(m_screen.server->display());
        JourneyApp app(m_screen.server->display(), arguments,
                       {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script});

        // Every window the application maps, as first seen, and once the launch settles.
        QSet<xcb_window_t> seen;
        const auto checkNewWindows = [&] {
            const QList<WindowNames> windows = x.mappedWindowsOf(app.pid());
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
        const QList<WindowNames> settled = x.mappedWindowsOf(app.pid());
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
        XProperties x(m_screen.server->display());
        QTRY_VERIFY_WITH_TIMEOUT(!x.mappedWindowsOf(app.pid()).isEmpty(), kLoadedWaitMs);

        app.terminate();
        QVERIFY(app.finishedWith(0));
        const QByteArray errors = app.process().readAllStandardError();
        QVERIFY2(!errors.toLower().contains("wayland"), errors.constData());
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyWindowSystem)
#include "tst_journeywindowsystem.moc"
