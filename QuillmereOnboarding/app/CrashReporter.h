#pragma once

#include "platform/CrashReportingClient.h"

#include <QString>

#include <functional>
#include <optional>

namespace quillmere {

// Runs the crash-reporting client only while the user's analytics consent is on and a
// DSN is configured. The DSN is a secret of the build: it is never logged or shown.
class CrashReporter
{
public:
    static constexpr const char *kDSNEnvironmentVariable = "QUILLMERE_CRASH_REPORTS_DSN";
    static constexpr const char *kDSNInfoKey = "QuillmereCrashReportsDSN";
    static constexpr const char *kReleaseNamePrefix = "quillmere@";

    // The process's instance: consent from the shared configuration, the system client.
    static CrashReporter &shared();

    CrashReporter(std::function<bool()> consent, platform::CrashReportingClient &client);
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
    std::function<bool()> m_consent;
    platform::CrashReportingClient &m_client;
    bool m_isConfigured = false;
};

} // namespace quillmere
