/*
 * Starts or closes the crash-reporting client to match the current consent and DSN, and builds the
 * client's options from the DSN, release channel and app version.
 */
#include "app/CrashReporter.h"

#include "app/AnalyticsConsent.h"
#include "app/DesktopTelemetry.h"
#include "platform/AppInfo.h"

namespace quillmere {

CrashReporter &CrashReporter::shared()
{
    static CrashReporter instance(sharedConfigurationAnalyticsEnabled, platform::CrashReportingClient::system());
    return instance;
}

CrashReporter::CrashReporter(std::function<bool()> consent, platform::CrashReportingClient &client)
    : m_consent(std::move(consent))
    , m_client(client)
{
}

void CrashReporter::refreshCrashReporting()
{
    // An empty consent function counts as no consent.
    const bool consent = m_consent && m_consent();
    const auto dsn = crashReportingDSN();
    if (consent && dsn && !dsn->isEmpty()) {
        // Already started: a later call changes nothing, so a new DSN is not applied until
        // restart.
        if (m_isConfigured)
            return;
        const QString value = *dsn;
        m_client.start([value](platform::CrashReportingOptions &options) {
            configureCrashReportingOptions(options, value);
        });
        m_isConfigured = true;
        return;
    }
    if (m_isConfigured) {
        m_client.close();
        m_isConfigured = false;
    }
}

std::optional<QString> CrashReporter::crashReportingDSN()
{
    const QString fromEnvironment = qEnvironmentVariable(kDSNEnvironmentVariable);
    if (!fromEnvironment.isEmpty()) {
        // A placeholder in the environment disables reporting outright; the information property
        // list is not consulted.
        if (isPlaceholderDSN(fromEnvironment))
            return std::nullopt;
        return fromEnvironment;
    }
    const QVariant fromInfo = platform::AppInfo::main().infoValue(QString::fromLatin1(kDSNInfoKey));
    // Only a string-typed property counts; any other type is treated as no DSN.
    if (fromInfo.typeId() == QMetaType::QString) {
        const QString dsn = fromInfo.toString();
        if (!dsn.isEmpty() && !isPlaceholderDSN(dsn))
            return dsn;
    }
    return std::nullopt;
}

bool CrashReporter::isPlaceholderDSN(const QString &dsn)
{
    // Case and surrounding white space are ignored; an empty or all-white-space value is not a
    // placeholder.
    const QString text = dsn.trimmed().toLower();
    if (text.isEmpty())
        return false;
    return text.contains(QLatin1String("examplepublickey")) || text.contains(QLatin1String("o0.ingest."));
}

void CrashReporter::configureCrashReportingOptions(platform::CrashReportingOptions &options, const QString &dsn)
{
    options.dsn = dsn;
    options.environment = DesktopTelemetry::releaseChannel();
    options.releaseName = QString::fromLatin1(kReleaseNamePrefix) + DesktopTelemetry::appVersion();
    // The client is told not to attach default personal data to reports.
    options.sendDefaultPersonalData = false;
    options.attachStackTraces = true;
}

} // namespace quillmere
