/*
 * Drives the onboarding's logic. beginOnboardingCalibration starts the tracking, sets the step to
 * calibration and launches the runner on a later event-loop pass. Outcomes arrive by three paths:
 * the runner's state changes, its completed signal, and a file-watch tick that checks the model, a
 * stopped run and stalls. All of these lead to handleCalibrationSuccess, which acts once per
 * tracking, then returns to setup and shows the analytics prompt. completeAnalyticsPrompt saves
 * the answers; after the save, finishOnboarding writes the marker if it succeeded, sends the
 * completed event and shows the settings window.
 */
#include "onboarding/OnboardingFlow.h"

#include "calibration/CalibrationHelpers.h"
#include "platform/ApplicationActivation.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileChangeWatch.h"
#include "services/AnalyticsChoice.h"
#include "services/CalibrationConnectedDisplay.h"
#include "services/DesktopTelemetry.h"
#include "services/LaunchAtLoginManager.h"
#include "services/RuntimeProcess.h"

#include <QDir>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace quillmere {
namespace {

// The calibration case and any value outside the enum both reach the return after the switch.
QString stepName(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::setup:
        return QStringLiteral("setup");
    case OnboardingStep::configuration:
        return QStringLiteral("configuration");
    case OnboardingStep::calibration:
        break;
    }
    return QStringLiteral("calibration");
}

// Only integer types count: a double 2.0 or the string "2" returns false and triggers the fallback
// in calibrationEventProperties.
bool isPositiveInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong() > 0;
    default:
        return false;
    }
}

} // namespace

OnboardingFlow::OnboardingFlow(AppState *appState, CalibrationRunner *runner, ConfigManager *configManager,
                               LaunchAtLoginManager *launchAtLogin, DesktopTelemetry *telemetry, Options options,
                               QObject *parent)
    : QObject(parent)
    , m_appState(appState)
    , m_runner(runner)
    , m_configManager(configManager)
    , m_launchAtLogin(launchAtLogin)
    , m_telemetry(telemetry)
    , m_options(std::move(options))
    , m_calibrationPhaseStartedAt(calibrationDistantPast())
{
    // The model is a file, or a folder through its manifest.
    const QString model = m_options.launch.modelPath;
    // Example: "/m/cal" watches "/m/cal" and "/m/cal/manifest.json". An empty path watches
    // nothing.
    const QStringList modelFiles =
        model.isEmpty() ? QStringList() : QStringList{model, QDir(model).filePath(QStringLiteral("manifest.json"))};
    m_supervision =
        new FileChangeWatch(modelFiles, std::chrono::milliseconds(m_options.supervisionIntervalMs), true, this);
    // The watch's changed signal is the supervision tick that runs all three checks.
    connect(m_supervision, &FileChangeWatch::changed, this, &OnboardingFlow::supervisionTick);

    if (m_runner) {
        connect(m_runner, &CalibrationRunner::stateChanged, this, &OnboardingFlow::followRunner);
        connect(m_runner, &CalibrationRunner::completed, this, [this] {
            // A completion counts only between beginCalibrationTracking and the run's outcome;
            // after a cancel or finish it is ignored.
            if (m_awaitsRunCompletion)
                handleCalibrationSuccess();
        });
    }
    if (m_appState) {
        // Each step change sends a viewed event and may also start or stop the watch.
        connect(m_appState, &AppState::stepChanged, this, &OnboardingFlow::trackOnboardingStepViewed);
        connect(m_appState, &AppState::stepChanged, this, &OnboardingFlow::updateSupervision);
    }
}

OnboardingFlow::~OnboardingFlow()
{
    // A quit while Done's answers are being saved: the save ends first, and the marker
    // follows only when it landed, as it would have had the application lived on.
    if (!m_isSavingAnswers || !m_configManager)
        return;
    // Removes the single-shot handler from completeAnalyticsPrompt, so finishOnboarding, with its
    // settings window and runtime launch, does not run during destruction.
    disconnect(m_configManager, &ConfigManager::saveFinished, this, nullptr);
    bool saved = false;
    // This connection has no context object and captures a local by reference. It is disconnected
    // right after the flush, before `saved` goes out of scope.
    const QMetaObject::Connection ended =
        connect(m_configManager, &ConfigManager::saveFinished, [&saved](bool succeeded) { saved = succeeded; });
    m_configManager->finishQueuedSaves();
    disconnect(ended);
    // `saved` stays false unless saveFinished(true) arrives during the flush, so the marker is
    // written only for a confirmed save.
    if (saved)
        markOnboardingComplete();
}

// The comparison uses `previous` against the live state: phase first, then error, then success. A
// phase of complete together with succeeded still handles success once, because of its guard.
void OnboardingFlow::followRunner(const CalibrationRunState &previous)
{
    // Read afresh after each step: each may move the onboarding on.
    if (m_runner->state().calibrationPhase != previous.calibrationPhase)
        handleCalibrationPhaseChange(m_runner->state().calibrationPhase);
    if (m_runner->state().errorMessage != previous.errorMessage)
        trackCalibrationFailure(m_runner->state().errorMessage);
    if (m_runner->state().succeeded != previous.succeeded && m_runner->state().succeeded)
        handleCalibrationSuccess();
}

QDateTime OnboardingFlow::now() const
{
    // A clock in Options replaces the UTC wall clock.
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

double OnboardingFlow::secondsSince(const QDateTime &from) const
{
    // Example: from 10:00:00.000 to 10:00:02.500 gives 2.5.
    return from.msecsTo(now()) / 1000.0;
}

void OnboardingFlow::track(const char *event, const QVariantMap &properties, bool queue)
{
    if (m_telemetry)
        m_telemetry->track(QString::fromLatin1(event), properties, queue);
}

void OnboardingFlow::setOpenAtLoginEnabled(bool enabled)
{
    m_openAtLoginEnabled = enabled;
}

void OnboardingFlow::setOnboardingStep(OnboardingStep step)
{
    if (m_appState)
        m_appState->setStep(step);
}

void OnboardingFlow::beginOnboardingCalibration(const QStringList &displayIDs)
{
    // Tracking and the stage are set before the step, so anything reacting to the step change
    // already sees a started run in the calibrating stage.
    beginCalibrationTracking();
    if (m_appState) {
        m_appState->setCalibrationStage(CalibrationStage::calibrating());
        m_appState->setStep(OnboardingStep::calibration);
    }
    // The runner starts only on a later event-loop pass, after this call and the step change have
    // returned.
    QMetaObject::invokeMethod(
        this, [this, displayIDs] { launchOnboardingCalibration(displayIDs); }, Qt::QueuedConnection);
}

void OnboardingFlow::beginCalibrationTracking()
{
    m_didHandleCalibrationCompletion = false;
    m_didTrackCalibrationTerminalEvent = false;
    m_calibrationStartedAt = now();
    m_calibrationPhaseStartedAt = *m_calibrationStartedAt;
    track(telemetry_events::kCalibrationStarted, calibrationEventProperties(), true);
    // Without a runner there is no completion to await.
    m_awaitsRunCompletion = m_runner != nullptr;
}

void OnboardingFlow::launchOnboardingCalibration(const QStringList &displayIDs)
{
    if (!m_runner)
        return;
    CalibrationLaunch launch;
    launch.pythonPath = m_options.launch.pythonPath;
    launch.cameraIndex = m_options.launch.cameraIndex;
    launch.modelPath = m_options.launch.modelPath;
    launch.cameraName = resolvedCalibrationCameraName();
    launch.sessionScope = CalibrationSessionScope::fullMultiDisplay;
    launch.targetDisplayIDs = displayIDs;
    launch.connectedDisplays = connectedCalibrationDisplays();
    launch.legacyUpgrade = false;
    m_runner->startOrQueue(launch);
}

std::optional<QString> OnboardingFlow::resolvedCalibrationCameraName() const
{
    return resolvedLaunchCameraName(m_options.launch.cameraName,
                                    m_configManager ? m_configManager->config().camera_name : QString());
}

void OnboardingFlow::handleCalibrationSuccess()
{
    // Runs once per tracking; beginCalibrationTracking clears the flag.
    if (m_didHandleCalibrationCompletion)
        return;
    m_didHandleCalibrationCompletion = true;
    if (!m_didTrackCalibrationTerminalEvent) {
        m_didTrackCalibrationTerminalEvent = true;
        QVariantMap properties = calibrationEventProperties();
        properties.insert(QStringLiteral("duration_seconds"),
                          m_calibrationStartedAt ? qint64(std::trunc(secondsSince(*m_calibrationStartedAt))) : 0);
        track(telemetry_events::kCalibrationSucceeded, properties, true);
    }
    m_awaitsRunCompletion = false;
    if (!m_appState)
        return;
    m_appState->setStep(OnboardingStep::setup);
    // Only the calibrating stage moves to done; any other stage is left as it is.
    if (m_appState->calibrationStage() == CalibrationStage::calibrating())
        m_appState->setCalibrationStage(CalibrationStage::done());
    // Outside onboarding mode, success finishes at once, with no prompt.
    if (m_appState->mode() != AppMode::onboarding) {
        finishOnboarding();
        return;
    }
    if (m_launchAtLogin)
        m_launchAtLogin->refreshLaunchAtLogin();
    // The prompt opens with open-at-login preselected.
    setOpenAtLoginEnabled(true);
    setAnalyticsPromptVisible(true);
}

void OnboardingFlow::handleCalibrationPhaseChange(CalibrationPhase phase)
{
    // Every phase change restarts the phase timer that the training limit measures.
    m_calibrationPhaseStartedAt = now();
    if (phase == CalibrationPhase::complete)
        handleCalibrationSuccess();
}

void OnboardingFlow::trackCalibrationFailure(const std::optional<QString> &message)
{
    // An empty message, or an outcome already sent for this run, sends nothing.
    if (!message || m_didTrackCalibrationTerminalEvent)
        return;
    m_didTrackCalibrationTerminalEvent = true;
    QVariantMap properties = calibrationEventProperties();
    properties.insert(QStringLiteral("error"), *message);
    track(telemetry_events::kCalibrationFailed, properties, true);
}

void OnboardingFlow::handleCalibrationCancel()
{
    if (!m_didTrackCalibrationTerminalEvent) {
        m_didTrackCalibrationTerminalEvent = true;
        // The cancel event carries only the flow, not the run's properties.
        track(telemetry_events::kCalibrationCanceled, {{QStringLiteral("flow"), QStringLiteral("onboarding")}}, true);
    }
    m_awaitsRunCompletion = false;
    setOnboardingStep(OnboardingStep::setup);
}

QVariantMap OnboardingFlow::calibrationEventProperties() const
{
    QVariantMap properties = m_runner ? calibrationTelemetryProperties(m_runner->state()) : QVariantMap();
    // When the runner gives no positive connected count, for example when there is no runner or it
    // reports 0, the values are filled to match the full multi-display launch. With 2 displays
    // connected, both counts become 2.
    if (!isPositiveInteger(properties.value(QStringLiteral("display_count_connected")))) {
        const qint64 n = connectedCalibrationDisplays().size();
        properties.insert(QStringLiteral("display_count_connected"), n);
        properties.insert(QStringLiteral("display_count_targeted"), n);
        properties.insert(QStringLiteral("session_scope"), QStringLiteral("full_multi_display"));
        properties.insert(QStringLiteral("bridge_pass_required"), true);
    }
    // Set last, so it overrides any flow value the runner supplied.
    properties.insert(QStringLiteral("flow"), QStringLiteral("onboarding"));
    return properties;
}

void OnboardingFlow::trackOnboardingStepViewed(OnboardingStep step)
{
    track(telemetry_events::kOnboardingStepViewed,
          {{QStringLiteral("step"), stepName(step)}, {QStringLiteral("mode"), QStringLiteral("onboarding")}}, true);
}

void OnboardingFlow::handleOnboardingAppear()
{
    if (m_appState)
        trackOnboardingStepViewed(m_appState->step());
    // The preview shows the prompt once per flow without calibrating.
    if (m_options.launch.forceAnalyticsPromptPreview && !m_didApplyPreviewOverride) {
        m_didApplyPreviewOverride = true;
        setOnboardingStep(OnboardingStep::setup);
        if (m_launchAtLogin)
            m_launchAtLogin->refreshLaunchAtLogin();
        setOpenAtLoginEnabled(true);
        setAnalyticsPromptVisible(true);
    }
}

// ---- supervision

void OnboardingFlow::setSupervisionRunning(bool running)
{
    m_supervisionWanted = running;
    updateSupervision();
}

void OnboardingFlow::updateSupervision()
{
    const bool run = m_supervisionWanted && m_appState && m_appState->step() == OnboardingStep::calibration;
    // Starts or stops the watch only when its state must change.
    if (run == m_supervision->isActive())
        return;
    if (run)
        m_supervision->start();
    else
        m_supervision->stop();
}

bool OnboardingFlow::isSupervisionRunning() const
{
    return m_supervision->isActive();
}

void OnboardingFlow::supervisionTick()
{
    // The fresh-model check runs first, so within one tick a written model wins over a stop or
    // stall failure.
    checkModelFileUpdated();
    checkCalibrationStopped();
    checkCalibrationStalled();
}

bool OnboardingFlow::supervisionApplies() const
{
    // Checks stop acting once success is handled, the stage leaves calibrating or tracking never
    // began.
    return m_appState && m_runner && m_appState->step() == OnboardingStep::calibration &&
           !m_didHandleCalibrationCompletion && m_appState->calibrationStage() == CalibrationStage::calibrating() &&
           m_calibrationStartedAt.has_value();
}

bool OnboardingFlow::isModelFileFresh(const QDateTime &since) const
{
    return calibrationModelWrittenSince(m_options.launch.modelPath, since);
}

bool OnboardingFlow::modelReadySinceStart() const
{
    // One rule for both tests: a folder counts only through a fresh, non-empty manifest.
    return m_calibrationStartedAt && isModelFileFresh(*m_calibrationStartedAt);
}

void OnboardingFlow::checkModelFileUpdated()
{
    if (!supervisionApplies())
        return;
    if (modelReadySinceStart())
        handleCalibrationSuccess();
}

void OnboardingFlow::checkCalibrationStopped()
{
    if (!supervisionApplies())
        return;
    // This needs more than 2 s since the start and no active run. The launch is queued, so no run
    // is expected at once. At 2.5 s with no run, a fresh model counts as success; otherwise the
    // run fails.
    if (secondsSince(*m_calibrationStartedAt) > kStoppedAfter && !m_runner->hasActiveRun()) {
        if (modelReadySinceStart())
            handleCalibrationSuccess();
        else
            m_runner->failRun(QString::fromLatin1(kStoppedMessage));
    }
}

void OnboardingFlow::checkCalibrationStalled()
{
    if (!supervisionApplies())
        return;
    // Takes a success shown in the runner's state even if no signal delivered it.
    if (m_runner->state().succeeded || m_runner->state().calibrationPhase == CalibrationPhase::complete) {
        handleCalibrationSuccess();
        return;
    }
    const CalibrationPhase phase = m_runner->state().calibrationPhase;
    const double inPhase = secondsSince(m_calibrationPhaseStartedAt);
    // After 8 s in training: success if the model is fresh; failure only if the process has ended.
    // While the process runs, this tick returns without checking the overall limit.
    if (phase == CalibrationPhase::training && inPhase > kTrainingLimit) {
        if (modelReadySinceStart())
            handleCalibrationSuccess();
        else if (!m_runner->state().isProcessRunning)
            m_runner->failRun(QString::fromLatin1(kStoppedMessage));
        return;
    }
    const bool working = phase == CalibrationPhase::collecting || phase == CalibrationPhase::validating ||
                         phase == CalibrationPhase::remediating || phase == CalibrationPhase::training;
    // Phases other than these four are never timed out here.
    if (!working)
        return;
    // The overall limit is derived from the run's totalSecs and measured from the tracking start,
    // not the phase start.
    if (secondsSince(*m_calibrationStartedAt) > overallStallLimit(m_runner->state().totalSecs)) {
        if (modelReadySinceStart())
            handleCalibrationSuccess();
        else
            m_runner->failRun(QString::fromLatin1(kStalledMessage));
    }
}

// ---- the prompt and the end

void OnboardingFlow::setAnalyticsPromptVisible(bool visible)
{
    // The signal is emitted only on an actual change.
    if (m_showAnalyticsOptIn == visible)
        return;
    m_showAnalyticsOptIn = visible;
    emit analyticsPromptVisibleChanged(visible);
}

bool OnboardingFlow::analyticsEnabled() const
{
    // False without a configuration manager.
    return m_configManager && m_configManager->config().analytics_enabled;
}

void OnboardingFlow::setAnalyticsEnabled(bool enabled)
{
    if (m_configManager)
        m_configManager->editConfig([enabled](QuillmereAppConfig &config) { config.analytics_enabled = enabled; });
}

void OnboardingFlow::completeAnalyticsPrompt()
{
    // A second Done, while the answers save or after finishing, is ignored.
    if (m_isSavingAnswers || m_didFinishOnboarding)
        return;
    if (m_configManager) {
        // The handler is connected before the save is started below, so that save's saveFinished
        // is not missed.
        m_isSavingAnswers = true;
        // A launch that finds the marker takes the file's analytics answer for the user's.
        connect(
            m_configManager, &ConfigManager::saveFinished, this,
            [this](bool saved) {
                m_isSavingAnswers = false;
                if (!saved)
                    qWarning("Onboarding: the answers could not be saved; onboarding comes again at the next launch.");
                // When the save failed, finishing still sends the completed event and shows
                // settings, but writes no marker.
                finishOnboarding(saved);
            },
            Qt::SingleShotConnection);
    }
    // The switch has already put the answer in the configuration; this saves it.
    recordAnalyticsChoice(m_configManager, m_telemetry, analyticsEnabled(), QueuedEventsOnYes::send);
    if (m_launchAtLogin) {
        const bool noTarget = !m_launchAtLogin->isAvailable() && !m_launchAtLogin->isEnabled();
        // The only case skipped is asking to enable with nothing available or enabled; disabling
        // always runs. An unavailable target that is already enabled is still applied.
        if (!(noTarget && m_openAtLoginEnabled)) {
            if (m_openAtLoginEnabled)
                m_launchAtLogin->enableLaunchAtLogin();
            else
                m_launchAtLogin->disableLaunchAtLogin();
            m_launchAtLogin->refreshLaunchAtLogin();
        }
    }
    m_keepSettingsBackdropVisible = true;
    emit backdropChanged();
    setAnalyticsPromptVisible(false);
    // With no configuration manager there is no save to wait for, so finishing happens now with
    // the marker written.
    if (!m_configManager)
        finishOnboarding();
}

void OnboardingFlow::finishOnboarding(bool answersSaved)
{
    // Finishes once per flow, whichever path calls first.
    if (m_didFinishOnboarding)
        return;
    m_didFinishOnboarding = true;
    m_awaitsRunCompletion = false;
    if (answersSaved)
        markOnboardingComplete();
    track(telemetry_events::kOnboardingCompleted,
          {{QStringLiteral("analytics_enabled"), analyticsEnabled()},
           {QStringLiteral("open_at_login_enabled"), m_launchAtLogin && m_launchAtLogin->isEnabled()}},
          false);
    // When launched by Quillmere, settings show at once; otherwise they show from the callback of
    // the asynchronous runtime launch.
    if (m_options.launch.launchedByQuillmere) {
        showSettingsWindow();
        return;
    }
    // The result is not used: the settings window comes either way.
    runtime::launchRuntimeAndWaitAsync(m_options.launch.pythonPath, kRuntimeWaitSeconds, this,
                                       [this](bool) { showSettingsWindow(); });
}

void OnboardingFlow::showSettingsWindow()
{
    if (m_appState) {
        m_appState->setMode(AppMode::settings);
        m_appState->setSelectedPage(SettingsPage::home);
    }
    // Activates the application and brings its windows forward, so settings appear in front after
    // onboarding.
    auto &activation = platform::ApplicationActivation::system();
    activation.activate();
    activation.bringEveryWindowForward();
}

} // namespace quillmere
