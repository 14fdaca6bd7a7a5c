#include "platform/WindowSystem.h"

#include "platform/ScreenChanges.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>

#ifdef QUILLMERE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace quillmere::platform {
namespace {

// The platform the user chose on the command line ("-platform" or "--platform", as Qt
// reads it; the last one counts); nothing when none.
std::optional<QString> platformArgument(const QStringList &arguments)
{
    std::optional<QString> chosen;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            chosen = arguments.at(++i);
    }
    return chosen;
}

// The plugin Qt tries first for a choice like "xcb:option=value;offscreen".
QString firstPlugin(const QString &choice)
{
    return choice.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
}

// What native Wayland leaves out has been said in the log.
bool g_nativeWaylandSaid = false;

#ifdef QUILLMERE_HAVE_XCB
xcb_connection_t *g_probe = nullptr;
#endif

} // namespace

bool xDisplayAnswers(const QString &display)
{
#ifdef QUILLMERE_HAVE_XCB
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool answered = !xcb_connection_has_error(connection);
    closeXDisplayProbe();
    if (answered)
        g_probe = connection;
    else
        xcb_disconnect(connection);
    return answered;
#else
    // Qt tries it, and goes on with the next plugin when it does not answer.
    Q_UNUSED(display);
    return true;
#endif
}

void closeXDisplayProbe()
{
#ifdef QUILLMERE_HAVE_XCB
    if (g_probe)
        xcb_disconnect(std::exchange(g_probe, nullptr));
#endif
}

void setWindowSystemNames(const WindowSystemNames &names)
{
    // Qt makes an X11 window's class of the application name.
    QCoreApplication::setApplicationName(names.displayName);
    QGuiApplication::setApplicationDisplayName(names.displayName);
    QGuiApplication::setDesktopFileName(names.desktopFileName);
}

QStringList qtPlatformArguments(const QProcessEnvironment &environment, const QStringList &arguments,
                                const QString &instanceName,
                                const std::function<bool(const QString &display)> &displayAnswers)
{
    // Qt takes an empty variable for an unset one.
    std::optional<QString> chosen = platformArgument(arguments);
    if (!chosen && !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));

    QStringList options;
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    if (!chosen && !display.isEmpty()) {
        // A Wayland session may name an X display that is gone (XWayland not started, a
        // stale variable): then Wayland, without Qt's messages of a failed xcb. Should the
        // display go between the question and Qt's own connection, Qt still tries Wayland
        // next instead of aborting.
        const bool waylandSession = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
                                    environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
        if (!waylandSession) {
            chosen = QStringLiteral("xcb");
        } else if (displayAnswers(display)) {
            chosen = QStringLiteral("xcb;wayland");
        } else {
            chosen = QStringLiteral("wayland");
            g_nativeWaylandSaid = true;
            qInfo().noquote() << QStringLiteral(
                                     "No X server answers on DISPLAY=%1: running on native Wayland, where moving the "
                                     "calibration to a chosen monitor, keeping it on top and bringing a window forward "
                                     "are not available; the compositor places the windows.")
                                     .arg(display);
        }
        options << QStringLiteral("-platform") << *chosen;
    }
    if (chosen && firstPlugin(*chosen) == QLatin1String("xcb") && !instanceName.isEmpty())
        options << QStringLiteral("-name") << instanceName;
    return options;
}

bool placesWindowsItself()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    static const bool said = [] {
        if (g_nativeWaylandSaid)
            return true;
        qInfo().noquote() << "Running on native Wayland: moving the calibration to a chosen monitor, keeping it on top "
                             "and bringing a window forward need X11 (start with QT_QPA_PLATFORM=xcb); the compositor "
                             "places the windows.";
        return true;
    }();
    Q_UNUSED(said);
    return false;
}

std::optional<QPoint> framePositionOnAScreen(const QRect &frame)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (std::any_of(screens.cbegin(), screens.cend(),
                    [&frame](const QScreen *screen) { return screen->geometry().intersects(frame); }))
        return std::nullopt;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    const QRect area = primary->availableGeometry();
    return QPoint(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                  area.y() + std::max(0, (area.height() - frame.height()) / 2));
}

void keepWindowsOnScreens()
{
    static bool kept = false;
    if (kept || !qGuiApp)
        return;
    kept = true;
    QObject::connect(&ScreenChanges::instance(), &ScreenChanges::changed, qGuiApp, [] {
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            const Qt::WindowType type = window->type();
            if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog) ||
                (window->windowStates() & (Qt::WindowFullScreen | Qt::WindowMinimized)))
                continue;
            if (const auto position = framePositionOnAScreen(window->frameGeometry()))
                window->setFramePosition(*position);
        }
    });
}

} // namespace quillmere::platform
