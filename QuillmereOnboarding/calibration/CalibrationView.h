#pragma once

#include "calibration/CalibrationRunner.h"
#include "calibration/CalibrationStageBinding.h"
#include "services/LaunchOptions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace quillmere {

class CalibrationFailureStateView;
class ConfigManager;
class ViewAppearance;

// The calibration step inside the ordinary window: while the run itself is fullscreen,
// this card says whether it is being prepared, running, complete or why it failed. It
// starts runs on the shared runner, mirrors the runner's outcome into the stage its
// caller keeps, and reports completion and cancellation through two actions.
class CalibrationView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompletionDelayMs = 800;
    static constexpr int kFadeMs = 200;

    enum class Panel { ready, calibrating, done, failed };

    // `onComplete` runs 0.8 s after the done panel appears and is never cancelled, so
    // it must hold what it uses weakly. `shouldAutoStart` empty counts as yes.
    // `launch` gives the Python executable, camera and model path of every run.
    CalibrationView(std::function<void()> onComplete, std::function<void()> onCancel, const LaunchValues &launch,
                    bool writesOnboardingFlag, std::function<void()> onRetryStart,
                    std::function<bool()> shouldAutoStart, CalibrationRunner *runner, CalibrationStageBinding *stage,
                    ConfigManager *configManager, int completionDelayMs = kCompletionDelayMs,
                    QWidget *parent = nullptr);

    CalibrationStage stage() const;
    Panel currentPanel() const;

    void startCalibrationFromView();
    // The trimmed camera name given, else the configured one, else none.
    std::optional<QString> resolvedCameraName() const;
    void syncStageWithRunner();
    // Mirrors what the runner's last step changed into the stage and the texts.
    void followRunner(const CalibrationRunState &previous);
    void completeCalibrationView();

    // What the panels show, for tests and previews.
    QString readyText() const;
    QStringList calibratingTexts() const;
    CalibrationFailureStateView *failureView() const { return m_failure; }

    static Panel panelFor(const CalibrationStage &stage);

private:
    void applyStage(const CalibrationStage &stage);
    void cardAppeared();
    void scheduleAppearance();
    void panelAppeared();
    void updateCalibratingTexts();

    std::function<void()> m_onComplete;
    std::function<void()> m_onCancel;
    LaunchValues m_launch;
    bool m_writesOnboardingFlag;
    std::function<void()> m_onRetryStart;
    std::function<bool()> m_shouldAutoStart;
    QPointer<CalibrationRunner> m_runner;
    QPointer<CalibrationStageBinding> m_stage;
    QPointer<ConfigManager> m_configManager;
    int m_completionDelayMs;

    QStackedWidget *m_panels;
    QLabel *m_readyLabel = nullptr;
    QLabel *m_runningText = nullptr;
    QWidget *m_openingBlock = nullptr;
    QLabel *m_openingTitle = nullptr;
    QLabel *m_openingBody = nullptr;
    QWidget *m_failedHolder = nullptr;
    CalibrationFailureStateView *m_failure = nullptr;
    std::optional<Panel> m_shownPanel;
    ViewAppearance *m_appearance = nullptr;
    bool m_appearanceQueued = false;
};

} // namespace quillmere
