#pragma once

namespace quillmere {

class AppState;
class CalibrationRunner;
class ConfigManager;
class DesktopTelemetry;
class LaunchAtLoginManager;
class PermissionManager;
class UpdaterManager;

// What every screen and settings page is handed, none of it owned: the application's
// one configuration manager and the other state the screens share. `AppServices` owns
// the managers, `QuillmereApp` the routing state, `RootView` the runner and the
// permissions; each outlives the screens. A test fills in its own.
struct AppContext {
    AppState *appState = nullptr;
    ConfigManager *configManager = nullptr;
    LaunchAtLoginManager *launchAtLoginManager = nullptr;
    UpdaterManager *updaterManager = nullptr;
    CalibrationRunner *runner = nullptr;
    PermissionManager *permissions = nullptr;
    DesktopTelemetry *telemetry = nullptr; // none: no usage events
};

} // namespace quillmere
