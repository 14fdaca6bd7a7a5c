#pragma once

#include "runtime_files/ConfigManager.h"
#include "services/AppContext.h"
#include "services/CrashReporter.h"
#include "services/DesktopTelemetry.h"
#include "services/LaunchAtLoginManager.h"
#include "services/UpdaterManager.h"

#include <memory>

namespace quillmere {

class StatsManager;
class TranscriptHistoryManager;
class VocabularyManager;

// The application's services, created in dependency order and destroyed in reverse
// order, so a configuration save still waiting for its delay is written before the
// process ends. It owns the only configuration manager; the screens are handed it (and
// the login-item and update managers and telemetry) through an AppContext. The stores
// of the runtime's files (vocabulary, transcript history, usage figures) are made the first
// time a screen asks for one, so a start reads only the files its first page shows.
class AppServices
{
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    ConfigManager &configManager() { return m_configManager; }
    CrashReporter &crashReporter() { return m_crashReporter; }
    DesktopTelemetry &telemetry() { return m_telemetry; }
    LaunchAtLoginManager &launchAtLoginManager() { return m_launchAtLoginManager; }
    UpdaterManager &updaterManager() { return m_updaterManager; }
    VocabularyManager &vocabularyManager();
    TranscriptHistoryManager &historyManager();
    StatsManager &statsManager();

    // The managers as the screens are handed them; the caller adds the rest.
    AppContext context();

private:
    static LaunchAtLoginManager::Options launchAtLoginOptions();

    // Its normalising rewrite waits for the first window's paint (QuillmereApp).
    ConfigManager m_configManager{ConfigManager::Timing{}, ConfigManager::Normalising::later};
    CrashReporter m_crashReporter;
    DesktopTelemetry m_telemetry;
    // Every screen that shows it refreshes it as it opens.
    LaunchAtLoginManager m_launchAtLoginManager{launchAtLoginOptions()};
    UpdaterManager m_updaterManager;
    std::unique_ptr<VocabularyManager> m_vocabularyManager;
    std::unique_ptr<TranscriptHistoryManager> m_historyManager;
    std::unique_ptr<StatsManager> m_statsManager;
};

} // namespace quillmere
