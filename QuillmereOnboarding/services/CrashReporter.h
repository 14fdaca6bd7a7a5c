#pragma once

#include "platform/CrashReportingClient.h"

#include <QMetaObject>
#include <QString>

#include <optional>

namespace quillmere {

class ConfigManager;

// Runs the crash-reporting client only while the user's analytics consent is on and a
// DSN is configured. The DSN is a secret of the build: it is never logged or shown.
class CrashReporter
{
public:
    static constexpr const char *kDSNEnvironmentVariable = "QUILLMERE_CRASH_REPORTS_DSN";
    static constexpr const char *kDSNInfoKey = "QuillmereCrashReportsDSN";
    static constexpr const char *kReleaseNamePrefix = "quillmere@";

    // The consent is `analytics_enabled` of what `consentSource`, the application's
    // configuration manager, publishes. Besides the refreshes asked for, one runs at the
    // start of every update of that manager, and one whenever that value changes there,
    // so that consent withdrawn in the file by another process stops reporting once the
    // manager takes it in.
    CrashReporter(ConfigManager &consentSource, platform::CrashReportingClient &client);
    ~CrashReporter();
    CrashReporter(const CrashReporter &) = delete;
    CrashReporter &operator=(const CrashReporter &) = delete;

    // Starts the client when consent and a DSN are there and it is not running; closes
    // it when either is missing. A changed DSN or channel takes effect in a new process.
    void refreshCrashReporting();
    bool isConfigured() const { return m_isConfigured; }

    // The environment's DSN, else the information property list's; placeholders and
    // empty values count as none. The environment's value is used exactly as set.
    static std::optional<QString> crashReportingDSN();
    // Whether the DSN is the client's documentation example.
    static bool isPlaceholderDSN(const QString &dsn);
    static void configureCrashReportingOptions(platform::CrashReportingOptions &options, const QString &dsn);

private:
    ConfigManager &m_consentSource;
    platform::CrashReportingClient &m_client;
    bool m_isConfigured = false;
    bool m_publishedConsent = false;
    QMetaObject::Connection m_consentWatch;
    QMetaObject::Connection m_updateWatch;
};

} // namespace quillmere
