/*
 * Tracks the camera, microphone and accessibility permissions for the onboarding screens. It reads
 * them either from the runtime's JSON state file or from the system's capture authorization, and
 * each refresh decides that mode anew from the launch arguments, the bundle's location and the
 * running processes. Refreshes are numbered as they start, and readStates drops any answer older
 * than one already shown, so a slow background scan cannot overwrite newer states. Requests go to
 * the runtime by atomically replacing its request file and then polling the state file, or
 * straight to the system in direct mode. Each change is reported once to telemetry, and after a
 * system prompt is answered the application is pulled back to the front on timers.
 */
#include "onboarding/PermissionManager.h"

#include "platform/AppInfo.h"
#include "platform/ApplicationActivation.h"
#include "platform/CaptureAuthorization.h"
#include "platform/QuitRequest.h"
#include "platform/RunningApplications.h"
#include "platform/UrlOpener.h"
#include "runtime_files/FileChangeWatch.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"
#include "services/DesktopTelemetry.h"
#include "services/HostDetection.h"
#include "services/RuntimeProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QWindow>

namespace quillmere {
namespace {

// Matched against whole arguments only, since QStringList::contains compares entire strings; an
// argument such as "--launched-by-quillmere=1" would not count.
constexpr const char *kLaunchedByQuillmereFlag = "--launched-by-quillmere";

// Maps the system's capture status one to one onto PermissionState; a value outside the four known
// cases reads as denied.
PermissionState fromAuthorization(platform::CaptureAuthorizationStatus status)
{
    switch (status) {
    case platform::CaptureAuthorizationStatus::notDetermined:
        return PermissionState::notDetermined;
    case platform::CaptureAuthorizationStatus::restricted:
        return PermissionState::restricted;
    case platform::CaptureAuthorizationStatus::denied:
        return PermissionState::denied;
    case platform::CaptureAuthorizationStatus::authorized:
        return PermissionState::granted;
    }
    return PermissionState::denied;
}

// One re-activation attempt. It picks the key window, else the first visible window, else the
// first window at all, and does nothing when the application is already active with that key
// window chosen.
void bringToFrontStep()
{
    auto &activation = platform::ApplicationActivation::system();
    QWindow *key = activation.keyWindow();
    QWindow *chosen = key;
    if (!chosen) {
        const auto windows = activation.windows();
        for (QWindow *window : windows) {
            if (window->isVisible()) {
                chosen = window;
                break;
            }
        }
        if (!chosen && !windows.isEmpty())
            chosen = windows.first();
    }
    // With no key window, key is null, so a chosen window never equals it and activation runs even
    // if the application is already active.
    if (activation.isActive() && chosen && chosen == key)
        return;
    activation.activate();
    if (chosen)
        activation.bringForward(chosen);
}

// Sends this application's windows back, then activates the system settings application. It tries
// the older bundle identifier before the newer one and stops at the first that is running; if
// neither runs, only the push-back happens.
void pushOwnWindowsBack()
{
    platform::ApplicationActivation::system().sendWindowsBack();
    const auto &running = platform::RunningApplications::system();
    for (const char *identifier : {"com.apple.systempreferences", "com.apple.SystemSettings"}) {
        const auto found = running.withBundleIdentifier(QString::fromLatin1(identifier));
        if (!found.isEmpty()) {
            platform::ApplicationActivation::system().activateApplication(found.first());
            return;
        }
    }
}

} // namespace

// ---- module operations

bool isRuntimeOwnedPermissionFlow(const QStringList &arguments, const platform::AppInfo &mainBundle)
{
    // The checks run cheapest first: the argument, then the bundle path, and only then the process
    // scan.
    if (arguments.contains(QLatin1String(kLaunchedByQuillmereFlag)))
        return true;
    const QString bundlePath = mainBundle.bundlePath();
    if (host::isEmbeddedInHostApp(bundlePath))
        return true;
    // The runtime running in either form (the same rule that decides whether to start
    // it), with the host application as one more packaged form.
    QStringList hostIdentifiers;
    // A blank or whitespace-only host identifier is dropped, so an empty list is passed rather
    // than one holding an empty name.
    if (const auto hostIdentifier = host::hostBundleIdentifier(bundlePath)) {
        const QString trimmed = hostIdentifier->trimmed();
        if (!trimmed.isEmpty())
            hostIdentifiers << trimmed;
    }
    return runtime::isRuntimeRunning(hostIdentifiers);
}

bool isRuntimeOwnedPermissionFlow()
{
    return isRuntimeOwnedPermissionFlow(QCoreApplication::arguments(), platform::AppInfo::system());
}

// Reads the key "<permission>_state", e.g. "camera_state" for "camera". A missing or unreadable
// file, invalid JSON or a non-string value each yields notDetermined; the string itself goes
// through parsePermissionState.
PermissionState permissionStateFromFile(const QString &path, const QString &permission)
{
    const auto bytes = fileio::readFile(path, fileio::kRuntimeStateFile);
    if (!bytes)
        return PermissionState::notDetermined;
    const auto object = json::parseObject(*bytes);
    if (!object)
        return PermissionState::notDetermined;
    const QJsonValue value = object->value(permission + QStringLiteral("_state"));
    if (!value.isString())
        return PermissionState::notDetermined;
    return parsePermissionState(value.toString());
}

void writePermissionRequest(const QString &permission)
{
    QJsonObject request;
    // A fresh uppercase UUID without braces, so each write carries a new identifier even for the
    // same permission.
    request.insert(QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    request.insert(QStringLiteral("permission"), permission);
    // True only when the permission is accessibility; camera and microphone requests carry false.
    request.insert(QStringLiteral("request_accessibility"),
                   permission == QLatin1String(permission_names::kAccessibility));
    request.insert(QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const QString path = paths::permissionsRequestFileURL();
    // The parent directory is created first so the atomic write has a place to land; mode 0600
    // leaves the file readable and writable by its owner only.
    fileio::ensureDirectory(QFileInfo(path).path());
    fileio::writeFileAtomically(path, bytes, mode_t(0600));
}

void bringAppToFrontAfterPrompt()
{
    // Without an application object there is nothing to own the timers, so no attempt is
    // scheduled.
    QObject *context = QCoreApplication::instance();
    if (!context)
        return;
    // Each delay is measured from now, not from the previous step: the steps run at 80, 220 and
    // 420 ms, and the timers go away with the application object.
    for (int delay : kBringToFrontDelaysMs)
        QTimer::singleShot(delay, context, bringToFrontStep);
}

void openPrivacySettings(const QStringList &urls, bool pushOwnWindowsBackAfterwards)
{
    for (const QString &text : urls) {
        // Strict parsing plus the scheme check skip malformed or relative entries. A failed open
        // moves on to the next URL, and if none opens nothing happens.
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        if (!platform::UrlOpener::system().openUrl(url))
            continue;
        // The push-back runs once, kPushBackDelayMs (80 ms) later, and only after a successful
        // open.
        if (pushOwnWindowsBackAfterwards) {
            if (QObject *context = QCoreApplication::instance())
                QTimer::singleShot(kPushBackDelayMs, context, pushOwnWindowsBack);
        }
        return;
    }
}

namespace privacy_settings {
namespace {
// The anchored pane comes first, then the bare privacy pane as a fallback for when the anchored
// URL fails to open.
QStringList paneURLs(const char *anchor)
{
    return {QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") + QLatin1String(anchor),
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security")};
}
} // namespace

QStringList microphoneURLs()
{
    return paneURLs("Privacy_Microphone");
}

QStringList cameraURLs()
{
    return paneURLs("Privacy_Camera");
}

QStringList accessibilityURLs()
{
    return paneURLs("Privacy_Accessibility");
}
} // namespace privacy_settings

// ---- the manager

PermissionManager::PermissionManager(DesktopTelemetry *telemetry, QObject *parent, int pollIntervalMs,
                                     FirstRefresh firstRefresh)
    : QObject(parent)
    , m_telemetry(telemetry)
    , m_stateWatch(new FileChangeWatch({paths::permissionsStateFileURL()}, std::chrono::milliseconds(pollIntervalMs),
                                       true, this))
{
    // Each change the watch reports starts a background refresh through pollTick.
    connect(m_stateWatch, &FileChangeWatch::changed, this, &PermissionManager::pollTick);
    // With byOwner the states stay at their notDetermined defaults until the owner refreshes.
    if (firstRefresh == FirstRefresh::atCreation)
        refreshPermissions();
}

PermissionManager::~PermissionManager()
{
    // Stopped explicitly here; the watch itself is deleted later as this object's child.
    m_stateWatch->stop();
}

bool PermissionManager::allPermissionsGranted() const
{
    return m_cameraGranted && m_micGranted && m_accessibilityGranted;
}

bool PermissionManager::isPolling() const
{
    return m_stateWatch->isActive();
}

void PermissionManager::setCaptureState(Capture capture, PermissionState state, bool granted)
{
    // Only the camera emits its own state and granted signals, each only on a real change. The
    // microphone's values reach listeners solely through permissionsChanged, which callers emit
    // after this.
    if (capture == Capture::camera) {
        if (m_cameraState != state) {
            m_cameraState = state;
            emit cameraStateChanged(state);
        }
        if (m_cameraGranted != granted) {
            m_cameraGranted = granted;
            emit cameraGrantedChanged(granted);
        }
    } else {
        m_micState = state;
        m_micGranted = granted;
    }
}

void PermissionManager::setAccessibility(PermissionState state)
{
    m_accessibilityState = state;
    // Granted only for the granted state; restricted, denied and notDetermined all count as not
    // granted.
    m_accessibilityGranted = state == PermissionState::granted;
}

namespace {

// Deciding the mode scans the user's processes: once per refresh, for all three reads.
// A quit stops the scan, whose partial answer the caller then does not show.
bool scanForRuntimeOwnedFlow(const QStringList &arguments, const platform::AppInfo &bundle)
{
    // The quit-stop object is scoped to exactly this one check.
    const platform::ScansStopOnQuit scansStop;
    return isRuntimeOwnedPermissionFlow(arguments, bundle);
}

} // namespace

void PermissionManager::refreshPermissions()
{
    // The states only serve a window that is about to go.
    if (platform::quitRequested())
        return;
    // Numbered before the scan. Any background refresh started earlier and still pending has a
    // lower number, so it is dropped when its answer arrives.
    const quint64 refresh = ++m_refreshesStarted;
    const bool runtimeOwned = scanForRuntimeOwnedFlow(QCoreApplication::arguments(), platform::AppInfo::system());
    // A quit may have cut the scan short, so its answer is thrown away rather than shown.
    if (platform::quitRequested())
        return;
    readStates(refresh, runtimeOwned);
}

void PermissionManager::refreshPermissionsInBackground(std::function<void()> done)
{
    if (platform::quitRequested())
        return;
    // Taken on the calling thread, so the numbers follow the order in which refreshes were asked
    // for, not the order in which scans finish.
    const quint64 refresh = ++m_refreshesStarted;
    // The pool thread touches only its copies; the answer is checked on this thread,
    // where this object is deleted.
    QThreadPool::globalInstance()->start([guard = QPointer<PermissionManager>(this), refresh,
                                          arguments = QCoreApplication::arguments(),
                                          bundle = platform::AppInfo::system(), done = std::move(done)] {
        // Runs on a pool thread with copies of the arguments and bundle info; the QPointer is only
        // carried along here, never dereferenced.
        const bool runtimeOwned = scanForRuntimeOwnedFlow(arguments, bundle);
        QCoreApplication *app = QCoreApplication::instance();
        if (platform::quitRequested() || !app)
            return;
        // Queued to the application object, so the reply runs on the application's thread. If the
        // manager was deleted in the meantime, the guard is null and nothing happens.
        QMetaObject::invokeMethod(
            app,
            [guard, refresh, runtimeOwned, done] {
                if (!guard || platform::quitRequested())
                    return;
                guard->readStates(refresh, runtimeOwned);
                // done runs whenever readStates was called, even if readStates dropped the answer
                // as stale.
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

void PermissionManager::readStates(quint64 refresh, bool runtimeOwned)
{
    // Equal numbers pass. Example: refreshes 5 and 6 start and 6 is shown first; when 5 arrives, 5
    // < 6, so it is dropped, and a later 7 is still shown.
    if (refresh < m_refreshShown)
        return;
    m_refreshShown = refresh;
    // Kept to spot a capture state leaving notDetermined, which marks an answered system prompt.
    const PermissionState previousCamera = m_cameraState;
    const PermissionState previousMic = m_micState;
    auto &authorization = platform::CaptureAuthorization::system();
    // In direct mode this yields nullopt, so the system's answer is used instead; value_or still
    // evaluates the system status in both modes.
    const auto runtimeState = [runtimeOwned](const char *permission) -> std::optional<PermissionState> {
        if (!runtimeOwned)
            return std::nullopt;
        return permissionStateFromFile(paths::permissionsStateFileURL(), QString::fromLatin1(permission));
    };

    const PermissionState camera =
        runtimeState(permission_names::kCamera)
            .value_or(fromAuthorization(authorization.status(platform::CaptureMediaType::video)));
    const PermissionState mic =
        runtimeState(permission_names::kMicrophone)
            .value_or(fromAuthorization(authorization.status(platform::CaptureMediaType::audio)));
    // Accessibility has no system fallback: outside runtime mode it always reads notDetermined.
    const PermissionState accessibility =
        runtimeState(permission_names::kAccessibility).value_or(PermissionState::notDetermined);

    setCaptureState(Capture::camera, camera, camera == PermissionState::granted);
    setCaptureState(Capture::microphone, mic, mic == PermissionState::granted);
    setAccessibility(accessibility);
    m_runtimeOwned = runtimeOwned;
    emit permissionsChanged();

    // Reported on every refresh, but trackPermissionResult sends only states that differ from the
    // last one sent.
    trackPermissionResult(QString::fromLatin1(permission_names::kCamera), camera);
    trackPermissionResult(QString::fromLatin1(permission_names::kMicrophone), mic);
    trackPermissionResult(QString::fromLatin1(permission_names::kAccessibility), accessibility);

    // In runtime mode the runtime shows the prompts, so the application is not pulled forward.
    if (!runtimeOwned) {
        if (previousCamera == PermissionState::notDetermined && camera != PermissionState::notDetermined)
            bringAppToFrontAfterPrompt();
        if (previousMic == PermissionState::notDetermined && mic != PermissionState::notDetermined)
            bringAppToFrontAfterPrompt();
    }
}

void PermissionManager::requestCameraAccess()
{
    requestCaptureAccess(Capture::camera);
}

void PermissionManager::requestMicrophoneAccess()
{
    requestCaptureAccess(Capture::microphone);
}

void PermissionManager::requestCaptureAccess(Capture capture)
{
    const bool camera = capture == Capture::camera;
    // Anything but notDetermined means the request does nothing here.
    if ((camera ? m_cameraState : m_micState) != PermissionState::notDetermined)
        return;
    const QString name = QString::fromLatin1(camera ? permission_names::kCamera : permission_names::kMicrophone);
    trackEvent(telemetry_events::kPermissionPrompted, {{QStringLiteral("permission"), name}});

    // The mode is decided afresh with a synchronous process scan, not taken from the last refresh.
    if (isRuntimeOwnedPermissionFlow()) {
        writePermissionRequest(name);
        refreshPermissions();
        // The poll picks up the runtime's answer as its state file changes.
        startPermissionPolling();
        return;
    }
    // The callback runs with this object as context and bypasses the refresh numbering: it sets
    // the state directly from the system's yes or no.
    platform::CaptureAuthorization::system().requestAccess(
        camera ? platform::CaptureMediaType::video : platform::CaptureMediaType::audio, this,
        [this, capture, name](bool granted) {
            const PermissionState state = granted ? PermissionState::granted : PermissionState::denied;
            setCaptureState(capture, state, granted);
            emit permissionsChanged();
            trackPermissionResult(name, state);
        });
}

void PermissionManager::requestAccessibilityAccess()
{
    // Unlike camera and microphone, there is no state check and no mode check: the request always
    // goes to the runtime's request file.
    const QString name = QString::fromLatin1(permission_names::kAccessibility);
    trackEvent(telemetry_events::kPermissionPrompted, {{QStringLiteral("permission"), name}});
    writePermissionRequest(name);
    refreshPermissions();
    startPermissionPolling();
}

void PermissionManager::startPermissionPolling()
{
    // start() restarts a running poll, which replaces it.
    m_stateWatch->start();
}

void PermissionManager::pollTick()
{
    // Once all three are granted the poll stops; the next request starts it again.
    refreshPermissionsInBackground([this] {
        if (allPermissionsGranted())
            m_stateWatch->stop();
    });
}

void PermissionManager::trackEvent(const char *event, const QVariantMap &properties)
{
    // Without a telemetry service nothing is recorded.
    if (m_telemetry)
        m_telemetry->track(QString::fromLatin1(event), properties, true);
}

void PermissionManager::trackPermissionResult(const QString &permission, PermissionState state)
{
    // Example: the first camera result is always sent, and repeated notDetermined reads then send
    // nothing; a change to granted sends one event and becomes the new last state.
    const auto found = m_lastTrackedStates.constFind(permission);
    if (found != m_lastTrackedStates.constEnd() && *found == state)
        return;
    m_lastTrackedStates.insert(permission, state);
    trackEvent(telemetry_events::kPermissionResult,
               {{QStringLiteral("permission"), permission}, {QStringLiteral("result"), permissionStateText(state)}});
}

} // namespace quillmere
