#include "app/AppServices.h"

#include "platform/CrashReportingClient.h"

namespace quillmere {

AppServices::AppServices()
    : m_crashReporter(m_configManager, platform::CrashReportingClient::system())
    , m_telemetry(DesktopTelemetry::defaultEndpoint(), DesktopTelemetry::consentOf(m_configManager))
{
}

} // namespace quillmere
