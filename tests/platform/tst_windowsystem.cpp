#include "TestSupport.h"
#include "platform/WindowSystem.h"

using namespace quillmere::platform;

class TestWindowSystem : public QObject
{
    Q_OBJECT

private slots:
    // The options handed to Qt for each session a user may start the application in.
    void platformOptions_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value pairs
        QTest::addColumn<QStringList>("arguments");   // after the program
        QTest::addColumn<QStringList>("options");

        const QStringList x11{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-name"),
                              QStringLiteral("com.quillmere.app")};
        // X11 first; Wayland when the X display does not answer.
        const QStringList x11ThenWayland{QStringLiteral("-platform"), QStringLiteral("xcb;wayland"),
                                         QStringLiteral("-name"), QStringLiteral("com.quillmere.app")};
        const QStringList nameOnly{QStringLiteral("-name"), QStringLiteral("com.quillmere.app")};
        QTest::newRow("X11 session") << QStringList{"DISPLAY=:0"} << QStringList{} << x11;
        QTest::newRow("X11 session that says so")
            << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << QStringList{} << x11;
        QTest::newRow("Wayland session with XWayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << QStringList{}
            << x11ThenWayland;
        QTest::newRow("Wayland compositor without a session type")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"} << QStringList{} << x11ThenWayland;
        QTest::newRow("Wayland session type without WAYLAND_DISPLAY")
            << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=wayland"} << QStringList{} << x11ThenWayland;
        // Qt takes an empty variable for an unset one.
        QTest::newRow("empty QT_QPA_PLATFORM") << QStringList{"DISPLAY=:0", "QT_QPA_PLATFORM="} << QStringList{} << x11;
        QTest::newRow("the user asks for Wayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"} << QStringList{}
            << QStringList{};
        QTest::newRow("the user asks for Wayland on the command line")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"}
            << QStringList{"--force-settings", "-platform", "wayland"} << QStringList{};
        QTest::newRow("the user asks for xcb")
            << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:0"} << QStringList{} << nameOnly;
        QTest::newRow("the user asks for xcb in a Wayland session")
            << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"} << QStringList{}
            << nameOnly;
        QTest::newRow("the user's own list, Wayland first") << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"}
                                                            << QStringList{"-platform", "wayland;xcb"} << QStringList{};
        QTest::newRow("xcb with options, then a fallback")
            << QStringList{"QT_QPA_PLATFORM=xcb:nograb;offscreen", "DISPLAY=:0"} << QStringList{} << nameOnly;
        QTest::newRow("xcb on the command line overrides the environment")
            << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"} << QStringList{"--platform", "xcb"} << nameOnly;
        QTest::newRow("offscreen") << QStringList{"QT_QPA_PLATFORM=offscreen", "DISPLAY=:0"} << QStringList{}
                                   << QStringList{};
        // Qt's own choice stands, and so does its message when it finds no display.
        QTest::newRow("Wayland without XWayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList{} << QStringList{};
        QTest::newRow("no display at all") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("-platform as the last argument has no value")
            << QStringList{"DISPLAY=:0"} << QStringList{"-platform"} << x11;
    }

    void platformOptions()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, options);
        QProcessEnvironment env;
        for (const QString &pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QCOMPARE(qtPlatformArguments(env, QStringList{QStringLiteral("/opt/q/quillmere-onboarding")} + arguments,
                                     QStringLiteral("com.quillmere.app")),
                 options);
    }
};

QUILLMERE_TEST_MAIN(TestWindowSystem)
#include "tst_windowsystem.moc"
