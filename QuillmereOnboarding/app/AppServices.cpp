/*
 * Builds the application's services around one configuration manager, which is declared first so
 * the crash reporter and telemetry can be handed it in the constructor's initialiser list. The
 * vocabulary, transcript history and usage stores are made on the first call to their accessor and
 * kept after that. context() hands out pointers and lambdas that capture this, so an AppContext
 * must not outlive its AppServices.
 */
#include "app/AppServices.h"

#include "platform/CrashReportingClient.h"
#include "runtime_files/SharedPaths.h"
#include "settings/home/StatsManager.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "vocabulary/VocabularyManager.h"

namespace quillmere {

AppServices::AppServices()
    : m_crashReporter(m_configManager, platform::CrashReportingClient::system())
    , m_telemetry(DesktopTelemetry::defaultEndpoint(), DesktopTelemetry::consentOf(m_configManager),
                  DesktopTelemetry::kRequestTimeoutMs, DesktopTelemetry::answeredAtOnboarding())
    , m_updaterManager(paths::updateStateFileURL(), paths::updateRequestFileURL())
{
}

AppServices::~AppServices() = default;

VocabularyManager &AppServices::vocabularyManager()
{
    // Made on the first call; every later call returns the same object.
    if (!m_vocabularyManager)
        m_vocabularyManager = std::make_unique<VocabularyManager>();
    return *m_vocabularyManager;
}

TranscriptHistoryManager &AppServices::historyManager()
{
    if (!m_historyManager)
        m_historyManager = std::make_unique<TranscriptHistoryManager>();
    return *m_historyManager;
}

StatsManager &AppServices::statsManager()
{
    if (!m_statsManager)
        m_statsManager = std::make_unique<StatsManager>();
    return *m_statsManager;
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
    // Lambdas rather than pointers, so a store is still made only when a screen first asks for it.
    context.vocabularyManager = [this] { return &vocabularyManager(); };
    context.historyManager = [this] { return &historyManager(); };
    context.statsManager = [this] { return &statsManager(); };
    return context;
}

} // namespace quillmere
