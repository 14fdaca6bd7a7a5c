#pragma once

#include <functional>

namespace quillmere {

class AppState;
class CalibrationRunner;
class ConfigManager;
class DesktopTelemetry;
class LaunchAtLoginManager;
class PermissionManager;
class StatsManager;
class TranscriptHistoryManager;
class UpdaterManager;
class VocabularyManager;

// A store its owner makes the first time it is asked for, and keeps from then on.
template<typename T>
using MadeOnFirstUse = std::function<T *()>;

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
    // The stores of the runtime's files, each read once by its owner and followed from
    // then on: a page that comes back shows what they hold. Made on first use, so a
    // start that shows none of their pages reads none of their files.
    MadeOnFirstUse<VocabularyManager> vocabularyManager = {};
    MadeOnFirstUse<TranscriptHistoryManager> historyManager = {};
    MadeOnFirstUse<StatsManager> statsManager = {};
};

} // namespace quillmere
