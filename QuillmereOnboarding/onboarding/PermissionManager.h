#pragma once

#include "runtime_files/PermissionState.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quillmere {

class DesktopTelemetry;
class FileChangeWatch;

namespace platform {
class AppInfo;
}

// The permission names of the request file, the state file's keys and usage events.
namespace permission_names {
inline constexpr const char *kCamera = "camera";
inline constexpr const char *kMicrophone = "microphone";
inline constexpr const char *kAccessibility = "accessibility";
} // namespace permission_names

inline constexpr int kPermissionPollIntervalMs = 1000;
// When the re-activation steps after a system prompt run.
inline constexpr int kBringToFrontDelaysMs[] = {80, 220, 420};
// How long after a settings pane opened the application's windows step back.
inline constexpr int kPushBackDelayMs = 80;

// The camera, microphone and accessibility permissions. The root view owns one and
// hands it to the onboarding flow. Either the runtime owns the permissions (states
// come from its state file, prompts are asked for through the request file) or the
// application asks the system itself; the mode is decided afresh at every use.
class PermissionManager : public QObject
{
    Q_OBJECT

public:
    // Who runs the refresh of a new manager: the constructor, or its owner once nothing
    // has yet read the states (the window's first paint need not wait for it).
    enum class FirstRefresh { atCreation, byOwner };

    // Refreshes once before returning, unless `firstRefresh` leaves it to the owner.
    // Without `telemetry` no prompts or results are recorded.
    explicit PermissionManager(DesktopTelemetry *telemetry = nullptr, QObject *parent = nullptr,
                               int pollIntervalMs = kPermissionPollIntervalMs,
                               FirstRefresh firstRefresh = FirstRefresh::atCreation);
    ~PermissionManager() override;

    PermissionState cameraState() const { return m_cameraState; }
    PermissionState micState() const { return m_micState; }
    PermissionState accessibilityState() const { return m_accessibilityState; }
    bool cameraGranted() const { return m_cameraGranted; }
    bool micGranted() const { return m_micGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool allPermissionsGranted() const;
    // Whether the last refresh found the runtime owning the permissions. Without it the
    // accessibility permission, which only the runtime grants, cannot be had.
    bool isRuntimeOwned() const { return m_runtimeOwned; }

    // The last state reported in telemetry, per permission name.
    QHash<QString, PermissionState> lastTrackedStates() const { return m_lastTrackedStates; }
    // Whether the state poll runs: the runtime's state file followed through its watch,
    // whose poll also asks again at each interval what no file says (the mode, and in
    // direct mode the system's answers).
    bool isPolling() const;

    void refreshPermissions();
    // The same refresh with the mode decided on a pool thread, since it scans the user's
    // processes: the states change at a later turn on this object's thread, and `done`
    // runs then. A quit ends the scan, and then neither happens. An answer older than a
    // refresh already shown leaves the states as they are.
    void refreshPermissionsInBackground(std::function<void()> done = {});
    void requestCameraAccess();
    void requestMicrophoneAccess();
    // Asked in both modes and whatever the current state.
    void requestAccessibilityAccess();

signals:
    void cameraStateChanged(quillmere::PermissionState state);
    void cameraGrantedChanged(bool granted);
    // Once per refresh or answer, after any of the signals above.
    void permissionsChanged();

private:
    enum class Capture { camera, microphone };
    void requestCaptureAccess(Capture capture);
    void setCaptureState(Capture capture, PermissionState state, bool granted);
    void setAccessibility(PermissionState state);
    // The states in the mode decided by refresh number `refresh`.
    void readStates(quint64 refresh, bool runtimeOwned);
    void startPermissionPolling();
    void pollTick();
    void trackPermissionResult(const QString &permission, PermissionState state);
    // Queued until the user answers the analytics question.
    void trackEvent(const char *event, const QVariantMap &properties);

    PermissionState m_cameraState = PermissionState::notDetermined;
    PermissionState m_micState = PermissionState::notDetermined;
    PermissionState m_accessibilityState = PermissionState::notDetermined;
    bool m_cameraGranted = false;
    bool m_micGranted = false;
    bool m_accessibilityGranted = false;
    bool m_runtimeOwned = false;
    quint64 m_refreshesStarted = 0;
    quint64 m_refreshShown = 0;
    DesktopTelemetry *m_telemetry = nullptr;
    FileChangeWatch *m_stateWatch;
    QHash<QString, PermissionState> m_lastTrackedStates;
};

// Whether the runtime owns the permissions: the process was launched by the runtime
// ("--launched-by-quillmere" as a whole argument), the bundle sits inside the host
// application, or the runtime runs in either form (runtime::isRuntimeRunning, with the
// host as one more application).
bool isRuntimeOwnedPermissionFlow();
bool isRuntimeOwnedPermissionFlow(const QStringList &arguments, const platform::AppInfo &mainBundle);

// The state file's value for `permission`, read from `path`. Any problem with the file
// reads as notDetermined.
PermissionState permissionStateFromFile(const QString &path, const QString &permission);
inline PermissionState parsePermissionState(const QString &text)
{
    return permissionStateFromText(text);
}

// Asks the runtime for a prompt by replacing its request file. A failure is dropped.
void writePermissionRequest(const QString &permission);

// Brings the application back to the front three times after a system prompt.
void bringAppToFrontAfterPrompt();

// Opens the first of `urls` that opens; with `pushOwnWindowsBack`, the application's
// windows then step back behind the system settings.
void openPrivacySettings(const QStringList &urls, bool pushOwnWindowsBack);

// The settings panes of each permission, in the order they are tried.
namespace privacy_settings {
QStringList microphoneURLs();
QStringList cameraURLs();
QStringList accessibilityURLs();
} // namespace privacy_settings

} // namespace quillmere
