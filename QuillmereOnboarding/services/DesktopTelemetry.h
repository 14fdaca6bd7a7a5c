#pragma once

#include "platform/BuildConfig.h"
#include "runtime_files/FileWorker.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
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
// queue file that the answer sends or deletes. Lives on the GUI thread; the install
// identifier and the queue file are read and written on its FileWorker, in the order
// asked, so a slow disk never holds up the window; the event itself is made there too
// (the system's name, the versions, the envelope), from what track() took at its moment.
// An event leaves once the worker has given it its identifier. Sends are asynchronous and nothing waits for them or
// reports their failure (without the HTTP module an event is dropped; the module's loader logs why).
class DesktopTelemetry
{
public:
    static constexpr qint64 kMaxPendingBytes = 262144;
    // How long destruction (the quit) gives the file work still to do (FileWorker's rule).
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
    // Hands the worker the events of this turn and waits for its file work, at most
    // `timeoutMs`; true when all of it is done. Sends follow on this thread.
    bool waitForQueuedWrites(int timeoutMs = kQuitWaitMs);

    static QString releaseChannel();
    static QString appVersion();

    // The body of one event: {"events": [event]}, compact; nothing when it cannot be serialised.
    std::optional<QByteArray> makeEventEnvelope(const QString &event, const QVariantMap &properties) const;
    // JSON-safe form of one property value; nothing for a number JSON cannot carry.
    static std::optional<QJsonValue> sanitizeEventProperties(const QVariant &value);
    // Read afresh for every event (on the worker; safe on any thread); a missing or blank
    // file gets a new identifier.
    QString telemetryInstallID() const;

private:
    bool hasConsent() const;
    // No consent and no answer yet: the only time events are kept for later.
    bool awaitsAnswer() const;
    // What an event takes from the moment it is tracked; nothing when its properties
    // cannot be serialised.
    struct CapturedEvent {
        QString name;
        QJsonObject properties;
        QDateTime at;
    };
    static std::optional<CapturedEvent> capture(const QString &event, const QVariantMap &properties);
    // The event without its install identifier, which the worker adds; safe on any thread.
    static QJsonObject eventObject(const CapturedEvent &event, const QString &sessionID);
    enum class Fate { send, queue, none };
    void addToTurn(CapturedEvent event, Fate fate);
    void submitTurn();
    void send(const QByteArray &body);
    struct TurnEvent {
        CapturedEvent event;
        Fate fate;
    };

    const QUrl m_endpoint;
    const QString m_sessionID;
    const QString m_installIDURL;
    const QString m_pendingEventsURL;
    std::optional<bool> m_consentOverride;
    std::function<bool()> m_configurationConsent;
    std::function<bool()> m_consentAnswered;
    const int m_requestTimeoutMs;
    std::unique_ptr<platform::HttpClient> m_network;
    // The events of this turn, handed to the worker in one job when the turn ends: one
    // write of the queue file, and the sends in the order asked.
    QList<TurnEvent> m_turn;
    bool m_turnScheduled = false;
    // Where the worker hands results back.
    std::unique_ptr<QObject> m_context;
    FileWorker m_files;
};

} // namespace quillmere
