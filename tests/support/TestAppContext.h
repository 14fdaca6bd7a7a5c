#pragma once

#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppContext.h"
#include "services/LaunchAtLoginManager.h"
#include "services/LaunchOptions.h"
#include "services/UpdaterManager.h"

namespace quillmere::testing {

// The managers the application's services own, made by a test for the screens it
// builds; crash reporting and telemetry stay the test's own business: a test that wants
// events recorded sets `telemetry`.
struct TestManagers {
    DesktopTelemetry *telemetry = nullptr;
    ConfigManager configManager;
    LaunchAtLoginManager launchAtLoginManager;
    UpdaterManager updaterManager{paths::updateStateFileURL(), paths::updateRequestFileURL()};

    AppContext context(AppState *appState = nullptr, CalibrationRunner *runner = nullptr,
                       PermissionManager *permissions = nullptr)
    {
        AppContext context;
        context.appState = appState;
        context.configManager = &configManager;
        context.launchAtLoginManager = &launchAtLoginManager;
        context.updaterManager = &updaterManager;
        context.runner = runner;
        context.permissions = permissions;
        context.telemetry = telemetry;
        return context;
    }
};

// Launch values with the four a calibration starts with.
inline LaunchValues launchValues(const QString &pythonPath, int cameraIndex = 0, const QString &cameraName = {},
                                 const QString &modelPath = {})
{
    LaunchValues values;
    values.pythonPath = pythonPath;
    values.cameraIndex = cameraIndex;
    values.cameraName = cameraName;
    values.modelPath = modelPath;
    return values;
}

} // namespace quillmere::testing
