#pragma once

#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillmere::platform {

// What the window system shows of the application: title bars, task bars and the
// desktop entry its windows are grouped under.
struct WindowSystemNames {
    QString displayName;     // the title of every untitled window, and WM_CLASS's class
    QString desktopFileName; // the desktop entry the windows belong to, and WM_CLASS's instance
};

// Qt names every window from these when it makes it: set them before the application
// object exists, so that even the first window is named.
void setWindowSystemNames(const WindowSystemNames &names);

// Whether an X server answers on `display` (as DISPLAY names it): a connection made
// without Qt, so that a dead display logs nothing. One that answered stays open until
// closeXDisplayProbe(): an X server whose last client leaves resets, and refuses the
// connection Qt makes a moment later.
bool xDisplayAnswers(const QString &display);
// Closes the connection xDisplayAnswers() left open; main() calls it once Qt has its own.
void closeXDisplayProbe();

// What to hand Qt ahead of the user's arguments (`arguments` holds the program first):
// - a platform when neither the environment nor the arguments choose one and an X
//   display is named: "xcb", or in a Wayland session "xcb;wayland". The windows then go
//   through XWayland: a window placed on each monitor, kept on top or brought forward is
//   an X11 notion here, which native Wayland does not grant a client. In a Wayland session
//   whose X display does not answer (`displayAnswers` is asked then, and only then) it is
//   "wayland", said in one line of the log, rather than letting Qt fail on xcb before it
//   goes on with Wayland. A user who asks for a platform gets it.
// - "-name" and the instance name whenever X11 is the platform tried first.
QStringList qtPlatformArguments(const QProcessEnvironment &environment, const QStringList &arguments,
                                const QString &instanceName,
                                const std::function<bool(const QString &display)> &displayAnswers = xDisplayAnswers);

// Whether the application can put a window on a screen of its choosing, keep it above
// the others and bring it forward: X11 lets a client do that, native Wayland does not.
// The first "no" says so in the log, once per process.
bool placesWindowsItself();

// Where a window whose frame lies on no screen is to go: the frame's new top-left, the
// frame centred on the primary screen's available area (its top-left corner kept on
// that area). Nothing when the frame meets a screen, or there is no screen.
std::optional<QPoint> framePositionOnAScreen(const QRect &frame);

// From now on, after every change of the screens, each shown top-level window of the
// application whose frame lies on no screen moves onto the primary screen. A
// full-screen window is left to whoever made it so. Calling it again adds nothing.
void keepWindowsOnScreens();

} // namespace quillmere::platform
