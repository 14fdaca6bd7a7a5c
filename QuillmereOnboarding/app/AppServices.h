#pragma once

#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedInstance.h"
#include "services/CrashReporter.h"
#include "services/DesktopTelemetry.h"

namespace quillmere {

// The process-wide services, created in dependency order and put in force for as long
// as this object lives; destroyed in reverse order, so a configuration save still
// waiting for its delay is written before the process ends.
class AppServices
{
public:
    AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    ConfigManager &configManager() { return m_configManager; }
    CrashReporter &crashReporter() { return m_crashReporter; }
    DesktopTelemetry &telemetry() { return m_telemetry; }

private:
    ConfigManager m_configManager;
    ScopedSharedInstance<ConfigManager> m_configManagerInForce{m_configManager};
    CrashReporter m_crashReporter;
    ScopedSharedInstance<CrashReporter> m_crashReporterInForce{m_crashReporter};
    DesktopTelemetry m_telemetry;
    ScopedSharedInstance<DesktopTelemetry> m_telemetryInForce{m_telemetry};
};

} // namespace quillmere
