#pragma once

#include "calibration/CalibrationRunner.h"
#include "runtime_files/FileChangeWatch.h"
#include "services/AppContext.h"
#include "services/AppState.h"
#include "services/LaunchOptions.h"
#include "settings/shell/TitlebarUpdateButtonInputs.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace quillmere {

class ConfigManager;
class LaunchAtLoginManager;
class SettingsSidebarView;
class TitlebarSidebarToggleInstaller;
class TitlebarUpdateButtonInstaller;
class UpdaterManager;
class WindowChromeInsetProbeView;

// The content of the settings window: the sidebar column on the left, the selected
// page in a scrolling detail area on the right, a gradient behind both. It hands the
// pages the application's managers it was given, reloading them as it opens. Once shown it
// looks at the settings route file at once and then every route poll, and records
// "settings_opened" each time it comes on screen and on every page change.
class SettingsShellView : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSidebarToggleDuration{170};
    static constexpr double kLabelRevealRatioOnExpand = 0.64;
    static constexpr int kSidebarRowLeadingInset = 14;
    static constexpr qreal kInitialWindowChromeTopInset = 30;

    // Sidebar geometry: compact, then expanded.
    static constexpr qreal kCompactPanelWidth = 50;
    static constexpr qreal kExpandedPanelWidth = 194;
    static constexpr qreal kCompactColumnWidth = 60;
    static constexpr qreal kExpandedColumnWidth = 212;
    static constexpr qreal kPanelLeadingSpace = 12;
    static constexpr qreal kCompactSidebarRightEdge = 62;
    static constexpr qreal kExpandedSidebarRightEdge = 206;

    static constexpr int kDetailHorizontalInset = 22;
    static constexpr int kDetailBottomInset = 20;

    // Tests shorten the durations.
    struct Options {
        std::chrono::milliseconds sidebarToggleDuration = kSidebarToggleDuration;
        // The route file is watched; this poll is only the fallback.
        std::chrono::milliseconds routePollInterval = FileChangeWatch::kFallbackInterval;
        // Off, the chrome inset is only what setWindowChromeTopInset() sets.
        bool readsWindowChromeInset = true;
    };

    // The context's managers are used, never owned; it needs the configuration, update
    // and login-item managers.
    SettingsShellView(const AppContext &context, const LaunchValues &launch, QWidget *parent = nullptr);
    SettingsShellView(const AppContext &context, const LaunchValues &launch, Options options,
                      QWidget *parent = nullptr);
    ~SettingsShellView() override;

    AppState *appState() const { return m_appState; }
    CalibrationRunner *runner() const { return m_runner; }
    QString pythonPath() const { return m_launch.pythonPath; }
    int cameraIndex() const { return m_launch.cameraIndex; }
    QString cameraName() const { return m_launch.cameraName; }
    QString modelPath() const { return m_launch.modelPath; }

    ConfigManager *configManager() const { return m_context.configManager; }
    UpdaterManager *updaterManager() const { return m_context.updaterManager; }
    LaunchAtLoginManager *launchAtLoginManager() const { return m_context.launchAtLoginManager; }

    // The titlebar's chrome overlap; the detail and sidebar insets follow from it.
    qreal windowChromeTopInset() const { return m_windowChromeTopInset; }
    void setWindowChromeTopInset(qreal inset);
    qreal detailTopInset() const;
    qreal sidebarTopInset() const;

    bool isSidebarCompact() const { return m_isSidebarCompact; }
    bool showsSidebarLabels() const { return m_showsSidebarLabels; }
    // The right edge of the sidebar panel for the titlebar toggle: 62 or 206.
    qreal sidebarRightEdge() const;
    // The column's current width, animated between 60 and 212.
    qreal sidebarColumnWidth() const;

    void selectSettingsPage(SettingsPage page);
    // Expands or collapses the sidebar: labels go at once when collapsing and come back
    // part-way through the widening when expanding.
    void toggleSettingsSidebar();
    void performUpdateAction();
    TitlebarUpdateButtonInputs updateButtonInputs() const;

    SettingsSidebarView *sidebarView() const { return m_sidebar; }
    QScrollArea *detailScrollArea() const { return m_detailScroll; }
    // The selected page's view; a new one each time a page is selected.
    QWidget *currentPageView() const { return m_pageView; }
    TitlebarSidebarToggleInstaller *sidebarToggleInstaller() const { return m_toggleInstaller.get(); }
    TitlebarUpdateButtonInstaller *updateButtonInstaller() const { return m_updateInstaller.get(); }

signals:
    void sidebarCompactChanged(bool compact);
    void updateButtonInputsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void shellOnAppear();
    void trackSettingsOpened(SettingsPage page, const QString &source);
    void checkRoute();
    void showSelectedPage();
    void leadIntoPage();
    void refreshLaunchAtLoginOnce();
    void onSelectedPageChanged(SettingsPage page);
    void setShowsSidebarLabels(bool shows);
    void setSidebarCompact(bool compact);
    void animateSidebarTo(qreal expansion);
    void layoutShell();
    // The window's Tab stops as they read: the sidebar's toggle and rows, the titlebar's
    // other controls, then the page.
    QList<QWidget *> tabStops() const;
    // Hands the current inputs to the titlebar controls and remeasures the chrome.
    void updateTitlebar();

    QPointer<AppState> m_appState;
    QPointer<CalibrationRunner> m_runner;
    AppContext m_context;
    LaunchValues m_launch;
    bool m_isSidebarCompact = false;
    bool m_showsSidebarLabels = true;
    bool m_launchAtLoginRefreshed = false;
    QTimer m_labelRevealTimer;
    qreal m_windowChromeTopInset = kInitialWindowChromeTopInset;
    Options m_options;
    FileChangeWatch *m_routeWatch = nullptr;

    // 0 compact, 1 expanded; animated by the toggle.
    qreal m_sidebarExpansion = 1;
    QVariantAnimation *m_sidebarAnimation = nullptr;
    SettingsSidebarView *m_sidebar = nullptr;
    QScrollArea *m_detailScroll = nullptr;
    QWidget *m_detailContent = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QWidget *m_pageView = nullptr;
    WindowChromeInsetProbeView *m_insetProbe = nullptr;
    std::unique_ptr<TitlebarSidebarToggleInstaller> m_toggleInstaller;
    std::unique_ptr<TitlebarUpdateButtonInstaller> m_updateInstaller;
};

} // namespace quillmere
