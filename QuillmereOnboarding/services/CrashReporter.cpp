/*
 * Keeps the crash-reporting client running only while analytics consent is on and a usable DSN is
 * found, driven by the configuration manager's signals. The constructor records the current
 * consent but starts nothing. The client starts on the first refresh, whether asked for or run at
 * the start of an update, and later consent changes start or close it.
 */
#include "services/CrashReporter.h"

#include "platform/AppInfo.h"
#include "runtime_files/ConfigManager.h"
#include "services/DesktopTelemetry.h"

namespace quillmere {
CrashReporter::CrashReporter(ConfigManager &consentSource, platform::CrashReportingClient &client)
    : m_consentSource(consentSource)
    , m_client(client)
    , m_publishedConsent(consentSource.config().analytics_enabled)
{
    // m_publishedConsent holds the value read at construction, so this watch refreshes only on a
    // real flip, not on every configChanged.
    m_consentWatch = QObject::connect(&consentSource, &ConfigManager::configChanged, &consentSource, [this] {
        const bool consent = m_consentSource.config().analytics_enabled;
        if (consent == m_publishedConsent)
            return;
        m_publishedConsent = consent;
        refreshCrashReporting();
    });
    // Every configuration update starts with a refresh.
    m_updateWatch = QObject::connect(&consentSource, &ConfigManager::updateStarted, &consentSource,
                                     [this] { refreshCrashReporting(); });
}

CrashReporter::~CrashReporter()
{
    // The lambdas capture this while the manager is their context object, so they must be cut here
    // or they would outlive this object.
    QObject::disconnect(m_consentWatch);
    QObject::disconnect(m_updateWatch);
}

void CrashReporter::refreshCrashReporting()
{
    // The consent source publishes a choice as it is made, before its save lands.
    const bool consent = m_consentSource.config().analytics_enabled;
    const auto dsn = crashReportingDSN();
    if (consent && dsn && !dsn->isEmpty()) {
        // Already running: a different DSN is not applied to the started client.
        if (m_isConfigured)
            return;
        const QString value = *dsn;
        m_client.start(
            [value](platform::CrashReportingOptions &options) { configureCrashReportingOptions(options, value); });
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
        // A placeholder in the environment turns reporting off outright rather than falling back
        // to the information property list.
        if (isPlaceholderDSN(fromEnvironment))
            return std::nullopt;
        return fromEnvironment;
    }
    const QVariant fromInfo = platform::AppInfo::system().infoValue(QString::fromLatin1(kDSNInfoKey));
    // A property of any type other than a string is ignored.
    if (fromInfo.typeId() == QMetaType::QString) {
        const QString dsn = fromInfo.toString();
        if (!dsn.isEmpty() && !isPlaceholderDSN(dsn))
            return dsn;
    }
    return std::nullopt;
}

bool CrashReporter::isPlaceholderDSN(const QString &dsn)
{
    const QString text = dsn.trimmed().toLower();
    if (text.isEmpty())
        return false;
    return text.contains(QLatin1String("examplepublickey")) || text.contains(QLatin1String("o0.ingest."));
}

void CrashReporter::configureCrashReportingOptions(platform::CrashReportingOptions &options, const QString &dsn)
{
    options.dsn = dsn;
    options.environment = DesktopTelemetry::releaseChannel();
    // The prefix is joined to the version with no separator added.
    options.releaseName = QString::fromLatin1(kReleaseNamePrefix) + DesktopTelemetry::appVersion();
    options.sendDefaultPersonalData = false;
    options.attachStackTraces = true;
}

} // namespace quillmere
