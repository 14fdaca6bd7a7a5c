#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

// What to hand Qt ahead of the user's arguments (`arguments` holds the program first):
// - "-platform xcb" when neither the environment nor the arguments choose a platform and
//   an X display is there. In a Wayland session the windows then go through XWayland:
//   a window placed on each monitor, kept on top or brought forward is an X11 notion
//   here, which native Wayland does not grant a client. A user who asks for "wayland"
//   gets it.
// - "-name" and the instance name whenever the windows will be X11 ones.
QStringList qtPlatformArguments(const QProcessEnvironment &environment, const QStringList &arguments,
                                const QString &instanceName);

} // namespace quillmere::platform
