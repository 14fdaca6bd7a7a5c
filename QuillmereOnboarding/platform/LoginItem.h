#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A per-user item that opens a program at login: one file per label. On macOS it is a
// LaunchAgent property list in ~/Library/LaunchAgents; on Linux an XDG autostart entry
// in $XDG_CONFIG_HOME/autostart carrying the same label and program arguments.
namespace quillmere::platform {

enum class LoginItemFormat { launchAgent, xdgAutostart };

// The form this platform's login service reads.
LoginItemFormat nativeLoginItemFormat();

// The folder of the login items of the current user, read from the environment at
// every call (HOME, XDG_CONFIG_HOME).
QString loginItemFolder(LoginItemFormat format);
QString loginItemPath(LoginItemFormat format, const QString &label);

// The file's bytes; nothing when they cannot be serialised.
std::optional<QByteArray> loginItemContents(LoginItemFormat format, const QString &label,
                                            const QStringList &programArguments);

// The LaunchAgent dictionary: the label and program arguments, run at load, not kept
// alive, limited to the graphical login session.
std::optional<QByteArray> launchAgentPropertyList(const QString &label, const QStringList &programArguments);

// An autostart entry whose Exec line runs the program arguments.
QByteArray autostartDesktopEntry(const QString &label, const QStringList &programArguments);

// The value of an Exec key for these arguments, quoted and escaped by the Desktop
// Entry rules so that each argument reaches the program unchanged.
QString desktopEntryExecValue(const QStringList &arguments);

} // namespace quillmere::platform
