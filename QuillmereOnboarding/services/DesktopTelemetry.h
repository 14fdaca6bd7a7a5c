#pragma once

#include "platform/BuildConfig.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {
class ConfigManager;
}
namespace quillmere::platform {
class HttpClient;
}

namespace quillmere {

// The usage events, with the callers that record them.
namespace telemetry_events {
inline constexpr const char *kAppLaunched = "app_launched";               // start-up
inline constexpr const char *kPermissionPrompted = "permission_prompted"; // onboarding
inline constexpr const char *kPermissionResult = "permission_result";     // onboarding
inline constexpr const char *kOnboardingStepViewed = "onboarding_step_viewed";
inline constexpr const char *kCalibrationStarted = "calibration_started";
inline constexpr const char *kCalibrationSucceeded = "calibration_succeeded";
inline constexpr const char *kCalibrationFailed = "calibration_failed";
inline constexpr const char *kCalibrationCanceled = "calibration_canceled";
inline constexpr const char *kOnboardingCompleted = "onboarding_completed";
inline constexpr const char *kSettingsOpened = "settings_opened"; // settings window
} // namespace telemetry_events

// Anonymous usage events, sent only with the user's analytics consent. Without it an
// event is dropped or, when the caller asks and the user has not answered yet, kept in a
// queue file that the answer sends or deletes. Lives on the GUI thread; the queue file is
// read and written on a worker of its own, in the order asked, so a slow disk never holds
// up the window. Sends are asynchronous and nothing waits for them or reports their
// failure (without the HTTP module an event is dropped; the module's loader logs why).
class DesktopTelemetry
{
public:
    static constexpr qint64 kMaxPendingBytes = 262144;
    // How long destruction (the quit) waits for the queue file's writes still to do.
    static constexpr int kQuitWaitMs = 2000;
    static constexpr int kRequestTimeoutMs = 10000;
    static constexpr const char *kEndpointPath = "/events";
    static constexpr const char *kReleaseChannelVariable = "QUILLMERE_RELEASE_CHANNEL";
    static constexpr const char *kDefaultReleaseChannel = "public-beta";
    static constexpr const char *kDefaultAppVersion = build::kProjectVersion;

    // https://<build's analytics host>/events
    static QUrl defaultEndpoint();
    // `analytics_enabled` of what `configuration` publishes at the moment of asking.
    static std::function<bool()> consentOf(const ConfigManager &configuration);
    // Whether the user has answered the analytics question in this launch or an earlier
    // one: the card that asks it ends onboarding, which leaves its marker behind.
    static std::function<bool()> answeredAtOnboarding();

    // Consent, when no override is set, comes from `configurationConsent`; none given
    // means no consent. Without consent, `consentAnswered` says whether that is a
    // refusal (nothing is queued) or no answer yet; none given means no answer yet.
    // consentOf() and answeredAtOnboarding() are the application's.
    explicit DesktopTelemetry(QUrl endpoint = defaultEndpoint(), std::function<bool()> configurationConsent = {},
                              int requestTimeoutMs = kRequestTimeoutMs, std::function<bool()> consentAnswered = {});
    ~DesktopTelemetry();
    DesktopTelemetry(const DesktopTelemetry &) = delete;
    DesktopTelemetry &operator=(const DesktopTelemetry &) = delete;

    QUrl endpoint() const { return m_endpoint; }
    QString sessionID() const { return m_sessionID; }
    QString installIDURL() const { return m_installIDURL; }
    QString pendingEventsURL() const { return m_pendingEventsURL; }

    // The user's explicit choice; once set it decides for the rest of the process.
    std::optional<bool> consentOverride() const { return m_consentOverride; }
    void setConsentOverride(std::optional<bool> consent) { m_consentOverride = consent; }

    void track(const QString &event, const QVariantMap &properties, bool queueWithoutConsent);
    // Sends every queued event in file order, then deletes the queue file. Events sent
    // meanwhile leave after them.
    void flushPendingEvents();
    void discardPendingEvents();
    // Hands the worker the events queued in this turn and waits for the queue file's
    // work, at most `timeoutMs`; true when all of it is done. The quit does this.
    bool waitForQueuedWrites(int timeoutMs = kQuitWaitMs);

    static QString releaseChannel();
    static QString appVersion();

    // The body of one event: {"events": [event]}, compact; nothing when it cannot be serialised.
    std::optional<QByteArray> makeEventEnvelope(const QString &event, const QVariantMap &properties) const;
    // JSON-safe form of one property value; nothing for a number JSON cannot carry.
    static std::optional<QJsonValue> sanitizeEventProperties(const QVariant &value);
    // Read afresh for every event; a missing or blank file gets a new identifier.
    QString telemetryInstallID() const;

private:
    bool hasConsent() const;
    // No consent and no answer yet: the only time events are kept for later.
    bool awaitsAnswer() const;
    void postEvents(const QByteArray &body);
    void send(const QByteArray &body);
    void queuePendingEvent(const QByteArray &body);
    void submitQueuedLines();
    void sendFlushedEvents(const QList<QByteArray> &lines);
    struct Receiver;

    const QUrl m_endpoint;
    const QString m_sessionID;
    const QString m_installIDURL;
    const QString m_pendingEventsURL;
    std::optional<bool> m_consentOverride;
    std::function<bool()> m_configurationConsent;
    std::function<bool()> m_consentAnswered;
    const int m_requestTimeoutMs;
    std::unique_ptr<platform::HttpClient> m_network;
    // Lines queued in this turn, appended in one write when the turn ends.
    QList<QByteArray> m_queuedLines;
    // Flushes whose events have not come back from the worker yet, and the events sent
    // meanwhile, held so that they leave after the flushed ones.
    int m_flushesInFlight = 0;
    QList<QByteArray> m_heldSends;
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<Receiver> m_receiver;
    QThreadPool m_fileQueue;
};

} // namespace quillmere
