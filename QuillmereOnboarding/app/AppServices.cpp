#include "app/AppServices.h"

#include "platform/CrashReportingClient.h"
#include "runtime_files/SharedPaths.h"

namespace quillmere {

AppServices::AppServices()
    : m_crashReporter(m_configManager, platform::CrashReportingClient::system())
    , m_telemetry(DesktopTelemetry::defaultEndpoint(), DesktopTelemetry::consentOf(m_configManager),
                  DesktopTelemetry::kRequestTimeoutMs, DesktopTelemetry::answeredAtOnboarding())
    , m_updaterManager(paths::updateStateFileURL(), paths::updateRequestFileURL())
{
}

LaunchAtLoginManager::Options AppServices::launchAtLoginOptions()
{
    LaunchAtLoginManager::Options options;
    options.refreshAtCreation = false;
    return options;
}

AppContext AppServices::context()
{
    AppContext context;
    context.telemetry = &m_telemetry;
    context.configManager = &m_configManager;
    context.launchAtLoginManager = &m_launchAtLoginManager;
    context.updaterManager = &m_updaterManager;
    return context;
}

} // namespace quillmere
