#pragma once

#include "calibration/CalibrationRunner.h"
#include "services/AppState.h"
#include "services/LaunchOptions.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quillmere {

class ConfigManager;
class DesktopTelemetry;
class FileChangeWatch;
class LaunchAtLoginManager;

// What the onboarding does behind its views: moves between the steps, starts and
// supervises the first calibration, sends the onboarding's usage events (one outcome
// per run), applies the answers of the last prompt and finishes onboarding.
class OnboardingFlow : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSupervisionIntervalMs = 500;
    static constexpr double kRuntimeWaitSeconds = 4;
    // The supervision's limits, in seconds.
    static constexpr double kStoppedAfter = 2;
    static constexpr double kTrainingLimit = 8;
    static constexpr const char *kStoppedMessage = "Calibration stopped unexpectedly. Please retry calibration.";
    static constexpr const char *kStalledMessage = "Calibration stalled. Please retry calibration.";

    struct Options {
        LaunchValues launch;
        std::function<QDateTime()> clock; // empty: the wall clock
        int supervisionIntervalMs = kSupervisionIntervalMs;
    };

    // Without `telemetry` no usage events are recorded.
    OnboardingFlow(AppState *appState, CalibrationRunner *runner, ConfigManager *configManager,
                   LaunchAtLoginManager *launchAtLogin, DesktopTelemetry *telemetry, Options options,
                   QObject *parent = nullptr);
    ~OnboardingFlow() override;

    const Options &options() const { return m_options; }
    QDateTime now() const;

    bool didHandleCalibrationCompletion() const { return m_didHandleCalibrationCompletion; }
    bool showAnalyticsOptIn() const { return m_showAnalyticsOptIn; }
    bool keepSettingsBackdropVisible() const { return m_keepSettingsBackdropVisible; }
    bool openAtLoginEnabled() const { return m_openAtLoginEnabled; }
    void setOpenAtLoginEnabled(bool enabled);

    void setOnboardingStep(OnboardingStep step);
    void beginOnboardingCalibration(const QStringList &displayIDs);
    void beginCalibrationTracking();
    void launchOnboardingCalibration(const QStringList &displayIDs);
    std::optional<QString> resolvedCalibrationCameraName() const;
    void handleCalibrationSuccess();
    // The runner's completion counts from the start of a run's tracking until its outcome.
    bool awaitsRunCompletion() const { return m_awaitsRunCompletion; }
    void handleCalibrationPhaseChange(CalibrationPhase phase);
    void trackCalibrationFailure(const std::optional<QString> &message);
    void handleCalibrationCancel();
    QVariantMap calibrationEventProperties() const;
    void trackOnboardingStepViewed(OnboardingStep step);
    void handleOnboardingAppear();

    // The supervision: one tick runs the three checks in order. It follows the model
    // through its file watch, so that a model written is taken at once; the watch's
    // poll is the tick of the time limits. `running` says the view is on screen; the
    // watch runs only while the step is calibration, the one step its checks act on,
    // so the other steps have no tick waking the process twice a second.
    void setSupervisionRunning(bool running);
    bool isSupervisionRunning() const;
    void supervisionTick();
    void checkModelFileUpdated();
    void checkCalibrationStopped();
    void checkCalibrationStalled();
    // A model file, or a calibration folder through its manifest, that is not empty and
    // was written at or after `since` minus 2 seconds.
    bool isModelFileFresh(const QDateTime &since) const;

    void setAnalyticsPromptVisible(bool visible);
    // The prompt's analytics switch: the published configuration, edited in place.
    bool analyticsEnabled() const;
    void setAnalyticsEnabled(bool enabled);
    // Done on the prompt: saves the answers, and finishes once the configuration holding
    // them is on disk, so that the marker never stands beside an answer not yet saved.
    void completeAnalyticsPrompt();
    // Writes the onboarding marker (not when `answersSaved` is false: onboarding is then
    // offered again) and shows the settings window.
    void finishOnboarding(bool answersSaved = true);
    void showSettingsWindow();

signals:
    void analyticsPromptVisibleChanged(bool visible);
    void backdropChanged();

private:
    bool supervisionApplies() const;
    void updateSupervision();
    void followRunner(const CalibrationRunState &previous);
    double secondsSince(const QDateTime &from) const;
    bool modelReadySinceStart() const;
    void track(const char *event, const QVariantMap &properties, bool queue);

    QPointer<AppState> m_appState;
    QPointer<CalibrationRunner> m_runner;
    QPointer<ConfigManager> m_configManager;
    QPointer<LaunchAtLoginManager> m_launchAtLogin;
    DesktopTelemetry *m_telemetry = nullptr;
    Options m_options;

    bool m_didFinishOnboarding = false;
    bool m_isSavingAnswers = false;
    bool m_didHandleCalibrationCompletion = false;
    bool m_showAnalyticsOptIn = false;
    bool m_keepSettingsBackdropVisible = false;
    bool m_openAtLoginEnabled = false;
    std::optional<QDateTime> m_calibrationStartedAt;
    QDateTime m_calibrationPhaseStartedAt;
    bool m_didTrackCalibrationTerminalEvent = false;
    bool m_didApplyPreviewOverride = false;
    bool m_awaitsRunCompletion = false;
    FileChangeWatch *m_supervision = nullptr;
    bool m_supervisionWanted = false;
};

} // namespace quillmere
