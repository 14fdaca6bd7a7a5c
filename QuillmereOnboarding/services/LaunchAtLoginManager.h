#pragma once

#include "platform/LoginItem.h"

#include <QObject>
#include <QString>

#include <optional>

namespace quillmere {

// Whether the runtime's host application opens at login: one login-item file per user
// that runs the launcher on the host application bundle. The published values mirror
// the file system as of the last refresh; instances do not observe each other.
class LaunchAtLoginManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)

public:
    static constexpr const char *kLaunchAgentLabel = "com.quillmere.app.open-at-login";
    static constexpr const char *kLauncherExecutable = "/usr/bin/open";
    static constexpr const char *kRuntimeBundleIdentifier = "com.quillmere.app";
    static constexpr const char *kSystemApplicationPath = "/Applications/Quillmere.app";

    struct Options {
        // The form of the file written; the platform's own by default.
        platform::LoginItemFormat format = platform::nativeLoginItemFormat();
        // Where a system-wide copy of the host application would be.
        QString systemApplicationPath = QString::fromLatin1(kSystemApplicationPath);
        // Off for an instance whose every reader refreshes it first: finding the
        // application to open scans the user's processes.
        bool refreshAtCreation = true;
    };

    explicit LaunchAtLoginManager(QObject *parent = nullptr);
    explicit LaunchAtLoginManager(Options options, QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    bool isAvailable() const { return m_isAvailable; }

    void refreshLaunchAtLogin();
    // The same refresh read on a pool thread, since finding the application scans the
    // user's processes: the values change at a later turn on this object's thread. A quit
    // ends the scan, and then nothing changes. An answer older than a refresh already
    // shown changes nothing.
    void refreshLaunchAtLoginInBackground();
    void enableLaunchAtLogin();
    void disableLaunchAtLogin();

    // The application bundle the login item opens, or nothing when none is found.
    std::optional<QString> resolveLaunchTargetAppURL() const;
    // ~/Library/LaunchAgents/<label>.plist, the macOS form of the file.
    QString launchAgentPlistURL() const;
    // The file this platform's login service reads (launchAgentPlistURL() on macOS).
    QString loginItemFileURL() const;

signals:
    void isEnabledChanged(bool isEnabled);
    void isAvailableChanged(bool isAvailable);

private:
    void setEnabled(bool enabled);
    void setAvailable(bool available);
    void show(quint64 refresh, bool enabled, bool available);

    Options m_options;
    bool m_isEnabled = false;
    bool m_isAvailable = false;
    quint64 m_refreshesStarted = 0;
    quint64 m_refreshShown = 0;
};

} // namespace quillmere
