/*
 * Tests qtPlatformArguments, which takes a process environment, the command line (program path
 * first), an application name and a callback that probes an X display, and returns the options to
 * hand Qt. The rows cover X11 sessions, Wayland sessions with and without a working X display,
 * user choices made through QT_QPA_PLATFORM or -platform/--platform, and no display at all. The
 * probe records every display it is asked about, so each row also fixes whether probing happens
 * and with which display.
 */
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
        QTest::addColumn<bool>("asksDisplay"); // whether the X display is asked to answer

        // Forces xcb and names the application; expected wherever X is the session and nothing
        // marks Wayland.
        const QStringList x11{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-name"),
                              QStringLiteral("com.quillmere.app")};
        // X11 first; Wayland when the X display does not answer.
        const QStringList x11ThenWayland{QStringLiteral("-platform"), QStringLiteral("xcb;wayland"),
                                         QStringLiteral("-name"), QStringLiteral("com.quillmere.app")};
        // Once the user has already chosen xcb, only -name is added, leaving their platform text,
        // options and fallbacks untouched.
        const QStringList nameOnly{QStringLiteral("-name"), QStringLiteral("com.quillmere.app")};
        // DISPLAY alone gives no Wayland hint, so no probe is made.
        QTest::newRow("X11 session") << QStringList{"DISPLAY=:0"} << QStringList{} << x11 << false;
        QTest::newRow("X11 session that says so")
            << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << QStringList{} << x11 << false;
        // The probe of :0 answers, so xcb is tried first with Wayland as the fallback.
        QTest::newRow("Wayland session with XWayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << QStringList{}
            << x11ThenWayland << true;
        // Qt would fail on xcb, and say so, before going on with Wayland.
        QTest::newRow("Wayland session whose X display does not answer")
            << QStringList{"DISPLAY=:9", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << QStringList{}
            << QStringList{QStringLiteral("-platform"), QStringLiteral("wayland")} << true;
        // WAYLAND_DISPLAY alone marks a Wayland session and triggers the probe.
        QTest::newRow("Wayland compositor without a session type")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"} << QStringList{} << x11ThenWayland << true;
        // XDG_SESSION_TYPE=wayland alone is also enough to probe and add the fallback.
        QTest::newRow("Wayland session type without WAYLAND_DISPLAY")
            << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=wayland"} << QStringList{} << x11ThenWayland << true;
        // Qt takes an empty variable for an unset one.
        QTest::newRow("empty QT_QPA_PLATFORM")
            << QStringList{"DISPLAY=:0", "QT_QPA_PLATFORM="} << QStringList{} << x11 << false;
        // An explicit non-xcb choice gets no options at all, not even -name, and no probe.
        QTest::newRow("the user asks for Wayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"} << QStringList{}
            << QStringList{} << false;
        // The unrelated --force-settings is passed over while scanning for -platform.
        QTest::newRow("the user asks for Wayland on the command line")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"}
            << QStringList{"--force-settings", "-platform", "wayland"} << QStringList{} << false;
        QTest::newRow("the user asks for xcb")
            << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:0"} << QStringList{} << nameOnly << false;
        QTest::newRow("the user asks for xcb in a Wayland session")
            << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"} << QStringList{}
            << nameOnly << false;
        // The first entry of the user's list decides; here it is wayland, so nothing is added.
        QTest::newRow("the user's own list, Wayland first")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"} << QStringList{"-platform", "wayland;xcb"}
            << QStringList{} << false;
        // The first entry is xcb with its own options, so only the name is added.
        QTest::newRow("xcb with options, then a fallback")
            << QStringList{"QT_QPA_PLATFORM=xcb:nograb;offscreen", "DISPLAY=:0"} << QStringList{} << nameOnly << false;
        // The command line wins over QT_QPA_PLATFORM, and the double-dash spelling is accepted.
        QTest::newRow("xcb on the command line overrides the environment")
            << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"} << QStringList{"--platform", "xcb"} << nameOnly
            << false;
        QTest::newRow("offscreen") << QStringList{"QT_QPA_PLATFORM=offscreen", "DISPLAY=:0"} << QStringList{}
                                   << QStringList{} << false;
        // Qt's own choice stands, and so does its message when it finds no display.
        QTest::newRow("Wayland without XWayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList{} << QStringList{} << false;
        QTest::newRow("no display at all") << QStringList{} << QStringList{} << QStringList{} << false;
        // A trailing -platform with no value is treated as if absent, so the normal X11 options
        // follow.
        QTest::newRow("-platform as the last argument has no value")
            << QStringList{"DISPLAY=:0"} << QStringList{"-platform"} << x11 << false;
    }

    // Each NAME=value pair is split at its first '=': section(0,0) is the name and section(1) is
    // the rest, so a value keeping '=' survives. The program path is put in front of the
    // arguments.
    void platformOptions()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, options);
        QFETCH(bool, asksDisplay);
        QProcessEnvironment env;
        for (const QString &pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        // An X server answers on :0 and on no other display.
        QStringList asked;
        // Fake probe: it appends the display it was given and answers only for ":0".
        const auto answers = [&asked](const QString &display) {
            asked << display;
            return display == QLatin1String(":0");
        };
        QCOMPARE(qtPlatformArguments(env, QStringList{QStringLiteral("/opt/q/quillmere-onboarding")} + arguments,
                                     QStringLiteral("com.quillmere.app"), answers),
                 options);
        // When a probe is expected, it must be made exactly once, with DISPLAY's value.
        QCOMPARE(asked, asksDisplay ? QStringList{env.value(QStringLiteral("DISPLAY"))} : QStringList{});
    }
};

QUILLMERE_TEST_MAIN(TestWindowSystem)
#include "tst_windowsystem.moc"
