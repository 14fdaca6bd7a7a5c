#pragma once

#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppContext.h"
#include "services/LaunchAtLoginManager.h"
#include "services/LaunchOptions.h"
#include "services/UpdaterManager.h"
#include "settings/home/StatsManager.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "vocabulary/VocabularyManager.h"

#include <memory>

namespace quillmere::testing {

// The managers the application's services own, made by a test for the screens it
// builds; crash reporting and telemetry stay the test's own business: a test that wants
// events recorded sets `telemetry`. The stores of the runtime's files are made when a page
// first asks for one, as the application makes them.
struct TestManagers {
    DesktopTelemetry *telemetry = nullptr;
    ConfigManager configManager;
    LaunchAtLoginManager launchAtLoginManager;
    UpdaterManager updaterManager{paths::updateStateFileURL(), paths::updateRequestFileURL()};
    std::unique_ptr<VocabularyManager> vocabularyManager;
    std::unique_ptr<TranscriptHistoryManager> historyManager;
    std::unique_ptr<StatsManager> statsManager;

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
        context.vocabularyManager = [this] { return madeOnce(vocabularyManager); };
        context.historyManager = [this] { return madeOnce(historyManager); };
        context.statsManager = [this] { return madeOnce(statsManager); };
        return context;
    }

    template<typename T>
    static T *madeOnce(std::unique_ptr<T> &store)
    {
        if (!store)
            store = std::make_unique<T>();
        return store.get();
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
