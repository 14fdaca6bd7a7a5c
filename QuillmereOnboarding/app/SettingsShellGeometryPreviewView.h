#pragma once

#include "services/SettingsPages.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillmere {

class AppState;
class CalibrationRunner;
class ConfigManager;
class LaunchAtLoginManager;
class StatsManager;
class TranscriptHistoryManager;
class UpdaterManager;
class VocabularyManager;

// A fixed 760 by 520 picture of the settings window drawn entirely by itself: a mock
// titlebar, the sidebar panel and one real page, or the onboarding gaze-setup step. It
// owns managers of its own, apart from the application's: its configuration is changed in
// memory only and never saved.
class SettingsShellGeometryPreviewView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kCanvasSize{760, 520};
    static constexpr int kTitleBarHeight = 56;
    static constexpr int kSidebarWidth = 200;

    SettingsShellGeometryPreviewView(std::unique_ptr<AppState> appState, std::unique_ptr<ConfigManager> configManager,
                                     const QString &previewModelPath, SettingsPage previewPage, bool showsGazeSetup,
                                     QWidget *parent = nullptr);
    ~SettingsShellGeometryPreviewView() override;

    ConfigManager *configManager() const { return m_configManager.get(); }
    QString previewModelPath() const { return m_previewModelPath; }
    QWidget *content() const { return m_content; }
    // The vocabulary store, once the page shown has asked for it.
    VocabularyManager *vocabularyManager() const { return m_vocabularyManager.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ConfigManager> m_configManager;
    std::unique_ptr<CalibrationRunner> m_runner;
    std::unique_ptr<UpdaterManager> m_updaterManager;
    std::unique_ptr<LaunchAtLoginManager> m_launchAtLoginManager;
    std::unique_ptr<VocabularyManager> m_vocabularyManager;
    std::unique_ptr<TranscriptHistoryManager> m_historyManager;
    std::unique_ptr<StatsManager> m_statsManager;
    QString m_previewModelPath;
    bool m_showsGazeSetup;
    QWidget *m_content = nullptr;
};

// Prepares the fixture folder and the in-memory configuration, then builds the view
// for QUILLMERE_PREVIEW_PAGE (home unless a known raw value) or, when
// QUILLMERE_PREVIEW_GAZE_SETUP is exactly "1", the gaze-setup step.
std::unique_ptr<SettingsShellGeometryPreviewView> makeShellGeometryPreview();

// The preview rendered at scale 2 (1520 by 1040), without showing it on screen.
std::optional<QImage> renderShellGeometryPreview();

} // namespace quillmere
