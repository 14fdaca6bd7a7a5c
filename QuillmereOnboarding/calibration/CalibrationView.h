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
// caller keeps, and reports each start it makes and a cancel.
class CalibrationView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompletionDelayMs = 800;
    static constexpr int kFadeMs = 200;

    enum class Panel { ready, calibrating, done, failed };

    // Runs 0.8 s after the done panel appears and is never cancelled, not even when the
    // card is gone by then, which a signal of the card could not do: it must hold what
    // it uses weakly.
    using Completion = std::function<void()>;
    // Asked each time the ready panel appears, not before: a caller's answer may be
    // spent by asking. Empty counts as yes.
    using AutoStart = std::function<bool()>;

    // `launch` gives the Python executable, camera and model path of every run.
    CalibrationView(Completion onComplete, const LaunchValues &launch, bool writesOnboardingFlag,
                    AutoStart shouldAutoStart, CalibrationRunner *runner, CalibrationStageBinding *stage,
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

signals:
    // Each start this card makes, before the stage changes.
    void retryStarting();
    // "Back" on the failure panel.
    void cancelRequested();

private:
    void applyStage(const CalibrationStage &stage);
    void cardAppeared();
    void scheduleAppearance();
    void panelAppeared();
    void updateCalibratingTexts();

    Completion m_onComplete;
    LaunchValues m_launch;
    bool m_writesOnboardingFlag;
    AutoStart m_shouldAutoStart;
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
