#pragma once

#include "calibration/CalibrationRunner.h"
#include "onboarding/OnboardingFlow.h"
#include "onboarding/PermissionManager.h"
#include "services/AppContext.h"
#include "services/AppState.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <memory>

namespace quillmere {

class AnalyticsOptInPromptView;
class ConfigManager;
class LaunchAtLoginManager;
class SetupView;

// The content of the onboarding window: the current step on a gradient, and after the
// first calibration the last prompt over a dimmed settings window. What happens behind
// it lives in its OnboardingFlow.
class OnboardingContainerView : public QWidget
{
    Q_OBJECT

public:
    // The context's managers are used, never owned; it needs the configuration and
    // login-item managers (and the update manager for the settings backdrop).
    OnboardingContainerView(const AppContext &context, const LaunchValues &launch, QWidget *parent = nullptr);
    // Tests give the supervision a clock and shorter intervals.
    OnboardingContainerView(const AppContext &context, OnboardingFlow::Options options, QWidget *parent = nullptr);
    ~OnboardingContainerView() override;

    AppState *appState() const { return m_appState; }
    PermissionManager *permissions() const { return m_permissions; }
    CalibrationRunner *runner() const { return m_runner; }
    QString pythonPath() const { return m_flow->options().launch.pythonPath; }
    int cameraIndex() const { return m_flow->options().launch.cameraIndex; }
    QString cameraName() const { return m_flow->options().launch.cameraName; }
    QString modelPath() const { return m_flow->options().launch.modelPath; }
    bool forceAnalyticsPromptPreview() const { return m_flow->options().launch.forceAnalyticsPromptPreview; }
    bool launchedByQuillmere() const { return m_flow->options().launch.launchedByQuillmere; }

    OnboardingFlow *flow() const { return m_flow; }
    ConfigManager *configManager() const { return m_context.configManager; }
    LaunchAtLoginManager *launchAtLoginManager() const { return m_context.launchAtLoginManager; }
    // The step's view, or the settings backdrop.
    QWidget *content() const { return m_content; }
    AnalyticsOptInPromptView *prompt() const { return m_prompt; }
    bool isContentDimmed() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildContent();
    void openAtFooter(SetupView *setup);
    // Focus rests on the step itself, which takes no Tab stop: the window's first focus
    // lands there rather than on the first control, so the first Tab rings that control.
    void restFocusOnStep();
    QWidget *makeStepContent();
    void updatePrompt();
    void placeOverlay();

    QPointer<AppState> m_appState;
    QPointer<PermissionManager> m_permissions;
    QPointer<CalibrationRunner> m_runner;
    AppContext m_context;
    OnboardingFlow *m_flow = nullptr;
    QWidget *m_contentHolder = nullptr;
    QWidget *m_content = nullptr;
    // Holds a step's content (none for the settings backdrop).
    QPointer<QScrollArea> m_stepScroll;
    bool m_contentIsBackdrop = false;
    QWidget *m_overlay = nullptr;
    AnalyticsOptInPromptView *m_prompt = nullptr;
};

} // namespace quillmere
