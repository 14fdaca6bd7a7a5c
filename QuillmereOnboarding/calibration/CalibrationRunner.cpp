#include "calibration/CalibrationRunner.h"

#include "calibration/CalibrationBridge.h"
#include "calibration/CalibrationChildProcess.h"
#include "calibration/CalibrationEvents.h"
#include "calibration/CalibrationHelpers.h"
#include "calibration/FullscreenPresenter.h"
#include "calibration/ZoneLayout.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/RuntimeProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace quillmere {

namespace {

const QString kRuntimeMissingMessage = QStringLiteral(
    "Quillmere's bundled calibration runtime is missing. Reinstall Quillmere and try calibration again.");
const QString kFullscreenFailedMessage =
    QStringLiteral("We couldn't open calibration in fullscreen. Restart calibration to try again.");
const QString kCancelledMessage = QStringLiteral("Calibration cancelled");

const QString kNoFaceMessage =
    QStringLiteral("We can't track your eyes. Make sure you're in a well-lit space, remove sunglasses, and keep your "
                   "eyes clearly visible to the camera.");
const QString kStalledMessage = QStringLiteral("Calibration stalled. Please retry calibration.");
const QString kStoppedMessage = QStringLiteral("Calibration stopped unexpectedly. Please retry calibration.");
const QString kModelBuildStalledMessage = QStringLiteral("Final model build stalled. Please retry calibration.");
const QString kTimedOutMessage = QStringLiteral("Calibration timed out. Please retry calibration.");

// Watchdog limits, in seconds.
constexpr double kNoFaceLimit = 10;
constexpr double kSilenceWithoutBackendLimit = 25;
constexpr double kSilenceLimit = 35;
constexpr double kModelBuildLimit = 12;
constexpr double kTimeoutSlack = 30;

bool isWorkingPhase(CalibrationPhase phase)
{
    return phase == CalibrationPhase::collecting || phase == CalibrationPhase::validating ||
           phase == CalibrationPhase::remediating || phase == CalibrationPhase::training;
}

// A delay in whole milliseconds that a timer takes: never negative, never beyond int.
int timerDelay(double milliseconds)
{
    if (!(milliseconds > 0))
        return 0;
    return milliseconds >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                   : int(std::ceil(milliseconds));
}

// The cancel command of the child's standard input.
const QByteArray kCancelCommand = QByteArrayLiteral("{\"cmd\":\"cancel\"}\n");
// A failure message carries at most this many characters of the child's log.
constexpr int kTailCharacters = 800;

// The last `count` characters as the user sees them (grapheme clusters).
QString lastCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (int taken = 0; taken < count && position > 0; ++taken) {
        const qsizetype previous = finder.toPreviousBoundary();
        position = previous < 0 ? 0 : previous;
    }
    return text.mid(position);
}

// A new run asks for one retry: two attempts, one turn of the event loop apart.
constexpr int kFullscreenRetries = 1;

} // namespace

QStringList headlessCalibrationArguments(const CalibrationLaunch &launch)
{
    QStringList arguments{QStringLiteral("-m"),
                          QStringLiteral("quillmere.core.calibrate_headless"),
                          QStringLiteral("--output"),
                          launch.modelPath,
                          QStringLiteral("--camera"),
                          QString::number(launch.cameraIndex > 0 ? launch.cameraIndex : -1),
                          QStringLiteral("--session-scope"),
                          rawValue(launch.sessionScope)};
    if (auditCalibrationRequested())
        arguments.append(QStringLiteral("--audit-only"));
    if (!launch.targetDisplayIDs.isEmpty())
        arguments << QStringLiteral("--target-display-ids") << launch.targetDisplayIDs.join(QLatin1Char(','));
    if (!launch.connectedDisplays.isEmpty()) {
        arguments << QStringLiteral("--connected-displays-json")
                  << QString::fromUtf8(
                         QJsonDocument(connectedDisplaysJson(launch.connectedDisplays)).toJson(QJsonDocument::Compact));
    }
    if (launch.cameraName && !launch.cameraName->trimmed().isEmpty())
        arguments << QStringLiteral("--camera-name") << *launch.cameraName;
    return arguments;
}

bool isTerminalPhase(CalibrationPhase phase)
{
    return phase == CalibrationPhase::complete || phase == CalibrationPhase::error ||
           phase == CalibrationPhase::cancelled;
}

CalibrationRunner::CalibrationRunner(QObject *parent)
    : CalibrationRunner(Intervals(), Clock(), parent)
{
}

CalibrationRunner::CalibrationRunner(const Intervals &intervals, Clock clock, QObject *parent)
    : QObject(parent)
    , m_intervals(intervals)
    , m_clock(std::move(clock))
    , m_runStartedAt(distantPast())
    , m_runTimeoutBase(distantPast())
    , m_lastProgressAt(distantPast())
    , m_fullscreenController(FullscreenPresenter::make())
    , m_box(std::make_shared<WeakCalibrationRunnerBox>())
{
    m_box->runner = this;
}

CalibrationRunner::~CalibrationRunner()
{
    // The followers end by themselves once told; nothing waits for them here.
    cancelBridgeTasks();
}

QDateTime CalibrationRunner::distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

QDateTime CalibrationRunner::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void CalibrationRunner::setCalibrationPhase(CalibrationPhase value)
{
    publish(m_calibrationPhase, value, &CalibrationRunner::calibrationPhaseChanged);
}

void CalibrationRunner::setFaceDetected(bool value)
{
    publish(m_faceDetected, value, &CalibrationRunner::faceDetectedChanged);
}

void CalibrationRunner::setActiveZone(int value)
{
    publish(m_activeZone, value, &CalibrationRunner::activeZoneChanged);
}

void CalibrationRunner::setZonePhase(ZonePhase value)
{
    publish(m_zonePhase, value, &CalibrationRunner::zonePhaseChanged);
}

void CalibrationRunner::setSettleDuration(double value)
{
    publish(m_settleDuration, value, &CalibrationRunner::settleDurationChanged);
}

void CalibrationRunner::setCaptureDuration(double value)
{
    publish(m_captureDuration, value, &CalibrationRunner::captureDurationChanged);
}

void CalibrationRunner::setZoneStartTime(const QDateTime &value)
{
    publish(m_zoneStartTime, value, &CalibrationRunner::zoneStartTimeChanged);
}

void CalibrationRunner::setCurrentStep(int value)
{
    publish(m_currentStep, value, &CalibrationRunner::currentStepChanged);
}

void CalibrationRunner::setTotalSteps(int value)
{
    publish(m_totalSteps, value, &CalibrationRunner::totalStepsChanged);
}

void CalibrationRunner::setSecsRemaining(double value)
{
    publish(m_secsRemaining, value, &CalibrationRunner::secsRemainingChanged);
}

void CalibrationRunner::setSecsRemainingBaseTime(const QDateTime &value)
{
    publish(m_secsRemainingBaseTime, value, &CalibrationRunner::secsRemainingBaseTimeChanged);
}

void CalibrationRunner::setTotalSecs(double value)
{
    publish(m_totalSecs, value, &CalibrationRunner::totalSecsChanged);
}

void CalibrationRunner::setProgressFloor(double value)
{
    publish(m_progressFloor, value, &CalibrationRunner::progressFloorChanged);
}

void CalibrationRunner::setRefinementStep(int value)
{
    publish(m_refinementStep, value, &CalibrationRunner::refinementStepChanged);
}

void CalibrationRunner::setRefinementTotalSteps(int value)
{
    publish(m_refinementTotalSteps, value, &CalibrationRunner::refinementTotalStepsChanged);
}

void CalibrationRunner::setPhaseLabel(const QString &value)
{
    publish(m_phaseLabel, value, &CalibrationRunner::phaseLabelChanged);
}

void CalibrationRunner::setNZones(int value)
{
    publish(m_nZones, std::clamp(value, 0, kMaxZones), &CalibrationRunner::nZonesChanged);
}

void CalibrationRunner::setIsProcessRunning(bool value)
{
    publish(m_isProcessRunning, value, &CalibrationRunner::isProcessRunningChanged);
}

void CalibrationRunner::setIsFullscreenPresented(bool value)
{
    publish(m_isFullscreenPresented, value, &CalibrationRunner::isFullscreenPresentedChanged);
}

void CalibrationRunner::setCurrentDisplayID(const std::optional<QString> &value)
{
    publish(m_currentDisplayID, value, &CalibrationRunner::currentDisplayIDChanged);
}

void CalibrationRunner::setCurrentDisplayName(const QString &value)
{
    publish(m_currentDisplayName, value, &CalibrationRunner::currentDisplayNameChanged);
}

void CalibrationRunner::setCurrentDisplayIndex(int value)
{
    publish(m_currentDisplayIndex, value, &CalibrationRunner::currentDisplayIndexChanged);
}

void CalibrationRunner::setCurrentDisplayCount(int value)
{
    publish(m_currentDisplayCount, value, &CalibrationRunner::currentDisplayCountChanged);
}

void CalibrationRunner::setCurrentPhaseKind(const QString &value)
{
    publish(m_currentPhaseKind, value, &CalibrationRunner::currentPhaseKindChanged);
}

void CalibrationRunner::setTransitionMessage(const std::optional<QString> &value)
{
    publish(m_transitionMessage, value, &CalibrationRunner::transitionMessageChanged);
}

void CalibrationRunner::setTargetX(const std::optional<double> &value)
{
    publish(m_targetX, value, &CalibrationRunner::targetXChanged);
}

void CalibrationRunner::setTargetY(const std::optional<double> &value)
{
    publish(m_targetY, value, &CalibrationRunner::targetYChanged);
}

void CalibrationRunner::setDisplayCountConnected(int value)
{
    publish(m_displayCountConnected, value, &CalibrationRunner::displayCountConnectedChanged);
}

void CalibrationRunner::setDisplayCountTargeted(int value)
{
    publish(m_displayCountTargeted, value, &CalibrationRunner::displayCountTargetedChanged);
}

void CalibrationRunner::setSessionScope(CalibrationSessionScope value)
{
    publish(m_sessionScope, value, &CalibrationRunner::sessionScopeChanged);
}

void CalibrationRunner::setLegacyUpgrade(bool value)
{
    publish(m_legacyUpgrade, value, &CalibrationRunner::legacyUpgradeChanged);
}

void CalibrationRunner::setSucceeded(bool value)
{
    publish(m_succeeded, value, &CalibrationRunner::succeededChanged);
}

void CalibrationRunner::setErrorMessage(const std::optional<QString> &value)
{
    publish(m_errorMessage, value, &CalibrationRunner::errorMessageChanged);
}
void CalibrationRunner::startOrQueue(const CalibrationLaunch &launch)
{
    if (!isBusy()) {
        startCalibration(launch);
        return;
    }
    m_pendingLaunch = launch;
    // The queued launch starts in endRunCleanup: within this call when nothing is left
    // running, else when the backend has ended.
    finishRun(PendingTerminalState::cancelled());
}

bool CalibrationRunner::isBusy() const
{
    return m_process || m_bridgeEventsTask || m_bridgeResultTask || m_overrideRunning ||
           m_bridgeRequestID.has_value() || m_backendLaunchWorkItem.isSet() || m_isProcessRunning;
}

void CalibrationRunner::startCalibration(const CalibrationLaunch &launch)
{
    m_pendingLaunch.reset();
    if (launch.pythonPath.trimmed().isEmpty()) {
        // Through "none" first, so that a retry refused for the same reason is still
        // seen as a change by the card waiting on it.
        setErrorMessage(std::nullopt);
        finishRun(PendingTerminalState::error(kRuntimeMissingMessage));
        return;
    }
    resetForRun(launch.modelPath);
    setDisplayCountConnected(int(launch.connectedDisplays.size()));
    setDisplayCountTargeted(launch.targetDisplayIDs.isEmpty() ? m_displayCountConnected
                                                              : int(launch.targetDisplayIDs.size()));
    const double estimate = calibrationDurationEstimate(m_displayCountTargeted);
    setTotalSecs(estimate);
    setSecsRemaining(estimate);
    setSecsRemainingBaseTime(now());
    // The time-out leaves room for the run's own estimate.
    scheduleRunTimeout();
    setLegacyUpgrade(launch.legacyUpgrade);
    applyInitialDisplay(launch);
    presentFullscreenAndLaunch(kFullscreenRetries, launch);
}

void CalibrationRunner::resetForRun(const std::optional<QString> &modelPath)
{
    m_fullscreenRetryWorkItem.clear();
    m_backendLaunchWorkItem.clear();
    m_bridgeGraceWorkItem.clear();
    cancelBridgeTasks();
    m_settleTimer.cancel();
    m_completionWatchdog.cancel();
    m_runTimeoutWorkItem.cancel();
    m_introTimer.clear();
    m_introGateTimer.clear();

    m_pendingTerminalState.reset();

    setIsFullscreenPresented(false);
    setErrorMessage(std::nullopt);
    setSucceeded(false);
    setCalibrationPhase(CalibrationPhase::intro);

    const QDateTime start = now();
    m_introGate = true;
    m_runStartedAt = start;
    m_runTimeoutBase = start;
    m_hasReceivedRuntimeStartEvent = false;
    m_runModelURL =
        modelPath && !modelPath->isEmpty() ? std::optional<QString>(QDir::cleanPath(*modelPath)) : std::nullopt;
    m_trainingStartedAt.reset();
    m_lastProgressAt = start;
    m_reachedCollectionOrLater = false;

    setFaceDetected(false);
    setActiveZone(-1);
    setZonePhase(ZonePhase::idle);
    setSettleDuration(0.0);
    setCaptureDuration(0.0);
    setZoneStartTime(distantPast());
    setCurrentStep(0);
    setTotalSteps(0);
    setSecsRemaining(0.0);
    setSecsRemainingBaseTime(distantPast());
    setTotalSecs(0.0);
    setProgressFloor(0.0);
    setRefinementStep(0);
    setRefinementTotalSteps(0);
    setPhaseLabel(QString());
    setCurrentDisplayID(std::nullopt);
    setCurrentDisplayName(QString());
    setCurrentDisplayIndex(0);
    setCurrentDisplayCount(0);
    setCurrentPhaseKind(QString());
    setTransitionMessage(std::nullopt);
    setTargetX(std::nullopt);
    setTargetY(std::nullopt);
    setDisplayCountConnected(0);
    setDisplayCountTargeted(0);
    setSessionScope(CalibrationSessionScope::fullMultiDisplay);
    setLegacyUpgrade(false);
    scheduleWatchdog();
    scheduleRunTimeout();
}

void CalibrationRunner::applyInitialDisplay(const CalibrationLaunch &launch)
{
    QList<CalibrationConnectedDisplay> displays;
    if (!launch.targetDisplayIDs.isEmpty()) {
        for (const CalibrationConnectedDisplay &display : launch.connectedDisplays) {
            if (launch.targetDisplayIDs.contains(display.displayID))
                displays.append(display);
        }
    }
    if (displays.isEmpty())
        displays = launch.connectedDisplays;
    if (displays.isEmpty())
        return;
    setCurrentDisplayID(displays.first().displayID);
    setCurrentDisplayName(displays.first().displayName);
    setCurrentDisplayIndex(1);
    setCurrentDisplayCount(int(displays.size()));
    setCurrentPhaseKind(QStringLiteral("collect"));
}

void CalibrationRunner::installCancelHandler()
{
    m_fullscreenController->setOnCancel([runner = QPointer<CalibrationRunner>(this)] {
        if (runner)
            runner->cancelWithMessage();
    });
}

void CalibrationRunner::presentFullscreenAndLaunch(int retriesLeft, const CalibrationLaunch &launch)
{
    retryFullscreenPresentation(retriesLeft, [this, launch](bool opened) { scheduleBackendLaunch(opened, launch); });
}

void CalibrationRunner::retryFullscreenPresentation(int retriesLeft, std::function<void(bool)> completion)
{
    m_fullscreenRetryWorkItem.cancel();
    installCancelHandler();
    const bool opened = m_fullscreenController->presentFullscreenWindow(this, m_currentDisplayID);
    setIsFullscreenPresented(opened);
    if (opened) {
        completion(true);
        return;
    }
    if (retriesLeft > 0) {
        m_fullscreenRetryWorkItem.schedule(
            0, [this, retriesLeft, completion] { retryFullscreenPresentation(retriesLeft - 1, completion); });
        return;
    }
    completion(false);
}

void CalibrationRunner::scheduleBackendLaunch(bool windowOpened, const CalibrationLaunch &launch)
{
    if (!windowOpened) {
        finishRun(PendingTerminalState::error(kFullscreenFailedMessage));
        return;
    }
    scheduleIntroEnd();
    m_backendLaunchWorkItem.schedule(0, [this, launch] { launchBackend(launch); });
}

void CalibrationRunner::launchBackend(const CalibrationLaunch &launch)
{
    if (m_pendingTerminalState)
        return;
    m_backendLaunchWorkItem.clear();
    if (m_backendOverride) {
        m_overrideRunning = true;
        m_backendOverride->launch(*this, launch);
        if (m_overrideRunning)
            setIsProcessRunning(true);
        return;
    }
    if (runtimeAppExecutable(launch.pythonPath)) {
        launchViaBridge(launch);
        return;
    }
    launchHeadlessProcess(launch);
}

void CalibrationRunner::launchViaBridge(const CalibrationLaunch &launch)
{
    const QString requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_bridgeRequestID = requestID;
    cancelBridgeTasks();

    const auto fail = [this](const QString &description) {
        m_bridgeRequestID.reset();
        finishRun(PendingTerminalState::error(QStringLiteral("Failed to launch calibration: ") + description));
    };
    const QString folder = paths::runtimeCacheDirectory();
    if (!fileio::ensureDirectory(folder)) {
        // The system's own words for why the folder cannot be made.
        const int error = ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? 0 : errno;
        fail(QString::fromLocal8Bit(std::strerror(error ? error : EEXIST)));
        return;
    }
    QFile::remove(paths::calibrationEventsFileURL());
    QFile::remove(paths::calibrationResultFileURL());

    const QByteArray request =
        bridge::requestBytes(bridge::startRequest(launch, requestID, now(), auditCalibrationRequested()));
    QString error;
    if (!fileio::writeFileAtomically(paths::calibrationRequestFileURL(), request, mode_t(0600), &error)) {
        fail(error);
        return;
    }
    setIsProcessRunning(true);
    startBridgeEventsTask();
    startBridgeResultTask(requestID);
}

void CalibrationRunner::startBridgeEventsTask()
{
    m_bridgeEventsTask =
        CalibrationBridgeFollower::followEvents(m_box, paths::calibrationEventsFileURL(), m_intervals.bridgePoll);
}

void CalibrationRunner::startBridgeResultTask(const QString &requestID)
{
    m_bridgeResultTask = CalibrationBridgeFollower::followResult(m_box, paths::calibrationResultFileURL(), requestID,
                                                                 m_intervals.bridgePoll);
}

void CalibrationRunner::handleBridgeResult(const QJsonObject &result)
{
    const auto trimmedText = [&result](const char *key) -> std::optional<QString> {
        const QJsonValue value = result.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString().trimmed()) : std::nullopt;
    };
    const auto code = eventfields::integer(result, QStringLiteral("exit_code"));
    // Both texts reach the failure message: the error's start, the tail's end.
    std::optional<QString> error = trimmedText("error");
    if (error)
        error = cappedEventText(*error);
    std::optional<QString> tail = trimmedText("stderr_tail");
    if (tail)
        tail = lastCharacters(tail->right(8 * kTailCharacters), kTailCharacters);
    finishFromExitCode(code.value_or(1), error, tail);
}

void CalibrationRunner::finishFromExitCode(int exitCode, const std::optional<QString> &error,
                                           const std::optional<QString> &tail)
{
    m_bridgeGraceWorkItem.clear();
    setIsProcessRunning(false);
    if (m_pendingLaunch || m_pendingTerminalState) {
        endRunCleanup();
        return;
    }
    cancelBridgeTasks();
    m_bridgeRequestID.reset();
    if (isTerminalPhase(m_calibrationPhase))
        return;
    if (exitCode == 0) {
        completeRun(true);
        return;
    }
    QString message = QStringLiteral("Calibration exited with code %1").arg(exitCode);
    const std::optional<QString> detail = error && !error->isEmpty() ? error : tail;
    if (detail && !detail->isEmpty())
        message += QStringLiteral("\n\n") + *detail;
    finishRun(PendingTerminalState::error(message));
}

void CalibrationRunner::attachToBridgeRun(const std::optional<QString> &modelPath, const QString &requestID)
{
    resetForRun(modelPath);
    m_bridgeRequestID = requestID;
    setIsProcessRunning(true);
    presentFullscreenForBridge(kFullscreenRetries, requestID);
}

void CalibrationRunner::presentFullscreenForBridge(int retriesLeft, const QString &requestID)
{
    retryFullscreenPresentation(retriesLeft,
                                [this, requestID](bool opened) { attachBridgeAfterFullscreen(opened, requestID); });
}

void CalibrationRunner::attachBridgeAfterFullscreen(bool windowOpened, const QString &requestID)
{
    if (!windowOpened) {
        finishRun(PendingTerminalState::error(kFullscreenFailedMessage));
        return;
    }
    cancelBridgeTasks();
    startBridgeEventsTask();
    startBridgeResultTask(requestID);
    scheduleIntroEnd();
}

void CalibrationRunner::launchHeadlessProcess(const CalibrationLaunch &launch)
{
    auto *child = new CalibrationChildProcess(m_intervals.killAfterTerminate, this);
    QProcessEnvironment environment =
        runtime::sanitizedRuntimeEnvironment(QProcessEnvironment::systemEnvironment(), launch.pythonPath);
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    environment = runtime::injectRuntimeSourceRoot(environment, launch.pythonPath);

    // A child the runner let go of (its run completed) no longer drives any run.
    const QPointer<CalibrationChildProcess> current(child);
    connect(child, &CalibrationChildProcess::eventLine, this, [this, current](const QString &line) {
        if (current && m_process == current)
            handleCalibrationEvent(line);
    });
    connect(child, &CalibrationChildProcess::trainingMarker, this, [this, current] {
        if (current && m_process == current)
            markTrainingStarted();
    });
    connect(child, &CalibrationChildProcess::modelSavedMarker, this, [this, current] {
        if (current && m_process == current)
            handleModelSaved();
    });
    connect(child, &CalibrationChildProcess::exited, this, [this, child](int status, const QString &tail) {
        if (m_process != child)
            return;
        if (m_calibrationPhase != CalibrationPhase::complete && m_calibrationPhase != CalibrationPhase::cancelled &&
            status != 0 && !tail.isEmpty()) {
            const QByteArray diagnostic = "[CalibrationRunner] stderr (tail):\n" + tail.toUtf8() + '\n';
            std::fwrite(diagnostic.constData(), 1, size_t(diagnostic.size()), stdout);
            std::fflush(stdout);
        }
        handleProcessExit(status, tail);
    });

    m_process = child;
    if (!child->start(launch.pythonPath, headlessCalibrationArguments(launch), environment)) {
        const QString error = child->errorString();
        m_process = nullptr;
        child->deleteLater();
        finishRun(PendingTerminalState::error(error));
        return;
    }
    setIsProcessRunning(true);
}

void CalibrationRunner::markTrainingStarted()
{
    m_lastProgressAt = now();
    m_reachedCollectionOrLater = true;
    if (isTerminalPhase(m_calibrationPhase))
        return;
    if (!m_introGate)
        setCalibrationPhase(CalibrationPhase::training);
    m_trainingStartedAt = now();
    setActiveZone(-1);
    setZonePhase(ZonePhase::idle);
}

void CalibrationRunner::handleModelSaved()
{
    if (!isTerminalPhase(m_calibrationPhase))
        completeRun(false);
}

void CalibrationRunner::scheduleIntroEnd()
{
    m_introTimer.schedule(m_intervals.intro, [this] { endIntro(); });
}

void CalibrationRunner::endIntro()
{
    if (!m_introGate || m_calibrationPhase != CalibrationPhase::intro)
        return;
    setCalibrationPhase(CalibrationPhase::faceDetection);
    m_introGateTimer.schedule(m_intervals.introGate, [this] { releaseIntroGate(); });
}

void CalibrationRunner::releaseIntroGate()
{
    if (m_introGate)
        m_introGate = false;
    if (m_calibrationPhase == CalibrationPhase::faceDetection && m_activeZone >= 0)
        setCalibrationPhase(CalibrationPhase::collecting);
}

void CalibrationRunner::scheduleWatchdog()
{
    m_completionWatchdog.schedule(m_intervals.watchdog, [this] { watchdogTick(); });
}

double CalibrationRunner::runTimeoutSeconds() const
{
    return std::max(m_intervals.runTimeout / 1000.0, overallStallLimit(m_totalSecs) + kTimeoutSlack);
}

void CalibrationRunner::scheduleRunTimeout()
{
    // Counted from the run's start, also when re-armed for a longer estimate.
    const double remaining = runTimeoutSeconds() * 1000.0 - double(m_runTimeoutBase.msecsTo(now()));
    m_runTimeoutWorkItem.schedule(timerDelay(remaining), [this] { runTimedOut(); });
}

double CalibrationRunner::secondsSince(const QDateTime &moment) const
{
    return double(moment.msecsTo(now())) / 1000.0;
}

bool CalibrationRunner::modelWrittenDuringRun() const
{
    return m_runModelURL && calibrationModelWrittenSince(*m_runModelURL, m_runStartedAt);
}

void CalibrationRunner::watchdogTick()
{
    if (isTerminalPhase(m_calibrationPhase))
        return;
    if (m_hasReceivedRuntimeStartEvent && m_calibrationPhase == CalibrationPhase::faceDetection && !m_faceDetected &&
        secondsSince(m_runStartedAt) > kNoFaceLimit) {
        finishRun(PendingTerminalState::error(kNoFaceMessage));
        return;
    }
    const bool modelWritten = modelWrittenDuringRun();
    if (modelWritten) {
        completeRun(false);
        return;
    }
    const double sinceProgress = secondsSince(m_lastProgressAt);
    const double sinceStart = secondsSince(m_runStartedAt);
    const bool working = isWorkingPhase(m_calibrationPhase);
    if (working && m_reachedCollectionOrLater && sinceStart > overallStallLimit(m_totalSecs)) {
        finishRun(PendingTerminalState::error(kStalledMessage));
        return;
    }
    if (sinceProgress > kSilenceWithoutBackendLimit && !isBusy()) {
        finishRun(PendingTerminalState::error(kStoppedMessage));
        return;
    }
    if (sinceProgress > kSilenceLimit && working && isBusy()) {
        terminateBackend();
        finishRun(PendingTerminalState::error(kStalledMessage));
        return;
    }
    if (m_calibrationPhase == CalibrationPhase::training && m_trainingStartedAt &&
        secondsSince(*m_trainingStartedAt) > kModelBuildLimit) {
        terminateBackend();
        finishRun(PendingTerminalState::error(kModelBuildStalledMessage));
        return;
    }
    scheduleWatchdog();
}

void CalibrationRunner::runTimedOut()
{
    if (isTerminalPhase(m_calibrationPhase))
        return;
    if (double(m_runTimeoutBase.msecsTo(now())) < runTimeoutSeconds() * 1000.0) {
        // Re-armed for a longer estimate after this call was due.
        scheduleRunTimeout();
        return;
    }
    if (modelWrittenDuringRun()) {
        completeRun(false);
        return;
    }
    terminateBackend();
    finishRun(PendingTerminalState::error(kTimedOutMessage));
}

void CalibrationRunner::finishRun(const PendingTerminalState &state)
{
    m_pendingTerminalState = state;
    m_fullscreenRetryWorkItem.clear();
    m_backendLaunchWorkItem.clear();
    m_settleTimer.cancel();
    m_completionWatchdog.cancel();
    m_runTimeoutWorkItem.cancel();
    m_introTimer.cancel();
    m_introGateTimer.cancel();

    m_trainingStartedAt.reset();
    m_reachedCollectionOrLater = false;
    m_introGate = false;

    clearTarget();

    setCalibrationPhase(state.kind == PendingTerminalState::Kind::error ? CalibrationPhase::error
                                                                        : CalibrationPhase::cancelled);
    setErrorMessage(state.message);
    dismissFullscreen();
    sendCancel();
    if (m_bridgeRequestID) {
        // The runtime owes a result only for a run it accepted: one that never read the
        // request, or is gone, must not keep the runner busy for good.
        m_bridgeGraceWorkItem.schedule(m_intervals.bridgeResultGrace, [this] {
            cancelBridgeTasks();
            m_bridgeRequestID.reset();
            endRunCleanup();
        });
    }
    if (isBusy())
        return;
    endRunCleanup();
}

void CalibrationRunner::clearTarget()
{
    setActiveZone(-1);
    setZonePhase(ZonePhase::idle);
    setTransitionMessage(std::nullopt);
    setRefinementStep(0);
    setRefinementTotalSteps(0);
    setTargetX(std::nullopt);
    setTargetY(std::nullopt);
}

void CalibrationRunner::failRun(const QString &message)
{
    if (isTerminalPhase(m_calibrationPhase))
        return;
    finishRun(PendingTerminalState::error(message));
}

void CalibrationRunner::cancelWithMessage()
{
    finishRun(PendingTerminalState::cancelled(kCancelledMessage));
}

void CalibrationRunner::completeRun(bool overrideError)
{
    if (m_calibrationPhase == CalibrationPhase::complete || m_calibrationPhase == CalibrationPhase::cancelled)
        return;
    if (m_calibrationPhase == CalibrationPhase::error && !overrideError)
        return;

    m_introGate = false;
    m_fullscreenRetryWorkItem.clear();
    m_backendLaunchWorkItem.clear();
    m_introTimer.cancel();
    m_introGateTimer.cancel();

    m_pendingLaunch.reset();
    m_pendingTerminalState.reset();

    setCalibrationPhase(CalibrationPhase::complete);
    clearTarget();
    setErrorMessage(std::nullopt);
    setSucceeded(true);

    m_completionWatchdog.cancel();
    m_runTimeoutWorkItem.cancel();
    m_trainingStartedAt.reset();
    m_reachedCollectionOrLater = false;

    m_bridgeGraceWorkItem.clear();
    cancelBridgeTasks();
    m_bridgeRequestID.reset();

    terminateBackend();
    m_process = nullptr;
    m_overrideRunning = false;
    setIsProcessRunning(false);

    dismissFullscreen();
    if (onComplete)
        onComplete();
}

void CalibrationRunner::endRunCleanup()
{
    m_bridgeGraceWorkItem.clear();
    cancelBridgeTasks();
    m_bridgeRequestID.reset();
    m_process = nullptr;
    m_overrideRunning = false;
    setIsProcessRunning(false);
    setIsFullscreenPresented(false);
    std::optional<CalibrationLaunch> launch = std::exchange(m_pendingLaunch, std::nullopt);
    m_pendingTerminalState.reset();
    if (launch)
        startCalibration(*launch);
}

void CalibrationRunner::cancelBridgeTasks()
{
    if (m_bridgeEventsTask)
        m_bridgeEventsTask->cancel();
    if (m_bridgeResultTask)
        m_bridgeResultTask->cancel();
    m_bridgeEventsTask = nullptr;
    m_bridgeResultTask = nullptr;
}

void CalibrationRunner::sendCancel()
{
    if (m_bridgeRequestID) {
        // Ignored when it cannot be written: the grace period still ends the run.
        fileio::writeFileAtomically(paths::calibrationRequestFileURL(),
                                    bridge::requestBytes(bridge::cancelRequest(*m_bridgeRequestID, now())),
                                    mode_t(0600));
    }
    if (m_overrideRunning && m_backendOverride)
        m_backendOverride->cancel();
    if (CalibrationChildProcess *child = m_process) {
        child->write(kCancelCommand);
        // The child taken now, not whichever runs a second later.
        QTimer::singleShot(m_intervals.cancelTerminate, child, [child] { child->terminate(); });
    }
}

void CalibrationRunner::terminateBackend()
{
    if (m_overrideRunning && m_backendOverride)
        m_backendOverride->terminate();
    if (m_process)
        m_process->terminate();
}

void CalibrationRunner::handleProcessExit(int status, const QString &tail)
{
    m_process = nullptr;
    m_overrideRunning = false;
    setIsProcessRunning(false);
    if (m_pendingLaunch || m_pendingTerminalState) {
        endRunCleanup();
        return;
    }
    if (isTerminalPhase(m_calibrationPhase))
        return;
    if (status == 0) {
        completeRun(false);
        return;
    }
    QString message = QStringLiteral("Calibration exited with code %1").arg(status);
    if (!tail.isEmpty())
        message += QStringLiteral("\n\n") + lastCharacters(tail, kTailCharacters);
    finishRun(PendingTerminalState::error(message));
}

void CalibrationRunner::dismissFullscreen()
{
    m_settleTimer.cancel();
    m_fullscreenController->setOnCancel(nullptr);
    m_fullscreenController->restoreWindow();
    setIsFullscreenPresented(false);
}

void CalibrationRunner::reopenFullscreenIfRunning()
{
    if (!m_isProcessRunning || m_fullscreenController->isFullscreen() || isTerminalPhase(m_calibrationPhase))
        return;
    installCancelHandler();
    setIsFullscreenPresented(m_fullscreenController->presentFullscreenWindow(this, m_currentDisplayID));
}

QString CalibrationRunner::collectingLabel() const
{
    return m_currentPhaseKind == QLatin1String("bridge") ? QStringLiteral("Between-Screen Check")
                                                         : QStringLiteral("Calibrating");
}

void CalibrationRunner::setPhaseFromEvent(CalibrationPhase phase)
{
    // The introduction holds the phase; the rest of an event still applies.
    if (!m_introGate)
        setCalibrationPhase(phase);
}

void CalibrationRunner::handleCalibrationEvent(const QString &line)
{
    const std::optional<QJsonObject> parsed = parseCalibrationEventLine(line);
    if (!parsed || parsed->isEmpty())
        return;
    const QJsonObject &event = *parsed;
    const std::optional<QString> type = eventfields::string(event, QStringLiteral("type"));
    if (!type || m_pendingTerminalState)
        return;
    // Lines still buffered after a run ended (a runtime stopped after saving its model)
    // must not turn a success into a failure or move the phase out of the end.
    if (m_calibrationPhase == CalibrationPhase::complete || m_calibrationPhase == CalibrationPhase::cancelled)
        return;

    noteRuntimeStartEvent(*type);
    m_lastProgressAt = now();
    applyDisplayFields(event);

    const auto resets = [this] {
        setTransitionMessage(std::nullopt);
        setRefinementStep(0);
        setRefinementTotalSteps(0);
        setTargetX(std::nullopt);
        setTargetY(std::nullopt);
    };
    const auto readStep = [this, &event] {
        setActiveZone(eventfields::integer(event, QStringLiteral("zone")).value_or(0));
        setCurrentStep(eventfields::integer(event, QStringLiteral("step")).value_or(0));
        if (const auto total = eventfields::integer(event, QStringLiteral("total_steps")))
            setTotalSteps(*total);
    };
    const QString &kind = *type;

    if (kind == QLatin1String("init")) {
        setPhaseFromEvent(CalibrationPhase::faceDetection);
        setNZones(eventfields::integer(event, QStringLiteral("n_zones")).value_or(8));
        setTotalSteps(eventfields::integer(event, QStringLiteral("total_steps")).value_or(24));
        const double previousTotal = m_totalSecs;
        setTotalSecs(eventfields::number(event, QStringLiteral("total_secs")).value_or(0.0));
        setDisplayCountConnected(eventfields::integer(event, QStringLiteral("display_count_connected")).value_or(0));
        setDisplayCountTargeted(eventfields::integer(event, QStringLiteral("display_count_targeted")).value_or(0));
        if (const auto raw = eventfields::string(event, QStringLiteral("session_scope"))) {
            if (const auto scope = parseSessionScope(*raw))
                setSessionScope(*scope);
        }
        setSecsRemaining(m_totalSecs);
        setSecsRemainingBaseTime(now());
        setProgressFloor(0.0);
        resets();
        if (m_totalSecs != previousTotal)
            scheduleRunTimeout();
    } else if (kind == QLatin1String("face_check")) {
        setPhaseFromEvent(CalibrationPhase::faceDetection);
        setFaceDetected(false);
        resets();
    } else if (kind == QLatin1String("face_status")) {
        setFaceDetected(eventfields::boolean(event, QStringLiteral("detected")).value_or(false));
    } else if (kind == QLatin1String("face_ready")) {
        setFaceDetected(true);
    } else if (kind == QLatin1String("display_transition")) {
        setPhaseFromEvent(CalibrationPhase::collecting);
        const auto message = eventfields::string(event, QStringLiteral("message"));
        setTransitionMessage(message ? std::optional<QString>(message->trimmed()) : std::nullopt);
        setActiveZone(-1);
        setZonePhase(ZonePhase::idle);
        setTargetX(std::nullopt);
        setTargetY(std::nullopt);
        setRefinementStep(0);
        setRefinementTotalSteps(0);
        setPhaseLabel(collectingLabel());
    } else if (kind == QLatin1String("zone_start")) {
        setPhaseFromEvent(CalibrationPhase::collecting);
        readStep();
        setPhaseLabel(eventfields::string(event, QStringLiteral("phase")).value_or(collectingLabel()));
        setSettleDuration(eventfields::number(event, QStringLiteral("settle")).value_or(0.8));
        setCaptureDuration(eventfields::number(event, QStringLiteral("capture")).value_or(1.5));
        m_trainingStartedAt.reset();
        m_reachedCollectionOrLater = true;
        applyZoneStartSteps(event, true);
    } else if (kind == QLatin1String("validate_start")) {
        setPhaseFromEvent(CalibrationPhase::validating);
        readStep();
        setPhaseLabel(
            eventfields::string(event, QStringLiteral("phase")).value_or(QStringLiteral("Checking Accuracy")));
        setSettleDuration(eventfields::number(event, QStringLiteral("settle")).value_or(0.6));
        setCaptureDuration(eventfields::number(event, QStringLiteral("hold")).value_or(1.2));
        m_trainingStartedAt.reset();
        m_reachedCollectionOrLater = true;
        applyZoneStartSteps(event, true);
    } else if (kind == QLatin1String("remedy_start")) {
        setPhaseFromEvent(CalibrationPhase::remediating);
        readStep();
        setSettleDuration(eventfields::number(event, QStringLiteral("settle")).value_or(0.6));
        setCaptureDuration(eventfields::number(event, QStringLiteral("capture")).value_or(1.2));
        setPhaseLabel(QStringLiteral("Improving Accuracy"));
        m_trainingStartedAt.reset();
        m_reachedCollectionOrLater = true;
        applyZoneStartSteps(event, false);
    } else if (kind == QLatin1String("zone_capture") || kind == QLatin1String("validate_capture") ||
               kind == QLatin1String("remedy_capture")) {
        setZonePhase(ZonePhase::capture);
    } else if (kind == QLatin1String("zone_done")) {
        setZonePhase(ZonePhase::idle);
        setTargetX(std::nullopt);
        setTargetY(std::nullopt);
    } else if (kind == QLatin1String("validate_done") || kind == QLatin1String("remedy_done")) {
        setZonePhase(ZonePhase::idle);
    } else if (kind == QLatin1String("training") || kind == QLatin1String("retrain")) {
        setPhaseFromEvent(CalibrationPhase::training);
        m_trainingStartedAt = now();
        m_reachedCollectionOrLater = true;
        setActiveZone(-1);
        setPhaseLabel(QStringLiteral("Refining Model"));
        setZonePhase(ZonePhase::idle);
        resets();
    } else if (kind == QLatin1String("complete")) {
        m_trainingStartedAt.reset();
        resets();
        completeRun(true);
    } else if (kind == QLatin1String("error")) {
        m_trainingStartedAt.reset();
        resets();
        finishRun(PendingTerminalState::error(
            eventfields::string(event, QStringLiteral("message")).value_or(QStringLiteral("Unknown error"))));
    } else if (kind == QLatin1String("cancelled")) {
        m_trainingStartedAt.reset();
        resets();
        finishRun(PendingTerminalState::cancelled(kCancelledMessage));
    }
}

void CalibrationRunner::noteRuntimeStartEvent(const QString &type)
{
    static const QStringList startTypes{QStringLiteral("init"), QStringLiteral("face_check"),
                                        QStringLiteral("face_status"), QStringLiteral("face_ready"),
                                        QStringLiteral("zone_start")};
    if (m_hasReceivedRuntimeStartEvent || !startTypes.contains(type))
        return;
    m_runStartedAt = now();
    m_lastProgressAt = m_runStartedAt;
    m_hasReceivedRuntimeStartEvent = true;
}

void CalibrationRunner::applyDisplayFields(const QJsonObject &event)
{
    if (const auto id = eventfields::textForm(event, QStringLiteral("display_id")))
        setCurrentDisplayID(*id);
    if (const auto name = eventfields::string(event, QStringLiteral("display_name")))
        setCurrentDisplayName(*name);
    if (const auto index = eventfields::integer(event, QStringLiteral("display_index")))
        setCurrentDisplayIndex(*index);
    if (const auto count = eventfields::integer(event, QStringLiteral("display_count")))
        setCurrentDisplayCount(*count);
    if (const auto kind = eventfields::string(event, QStringLiteral("phase_kind")))
        setCurrentPhaseKind(*kind);
    if (m_fullscreenController->isFullscreen())
        m_fullscreenController->moveToDisplay(m_currentDisplayID);
}

void CalibrationRunner::applyTargetFields(const QJsonObject &event)
{
    setTargetX(eventfields::number(event, QStringLiteral("target_x")));
    setTargetY(eventfields::number(event, QStringLiteral("target_y")));
}

void CalibrationRunner::raiseProgressFloor()
{
    if (!(m_totalSecs > 0))
        return;
    const double remaining = std::max(m_secsRemaining - secondsSince(m_secsRemainingBaseTime), 0.0);
    const double fraction = std::clamp(1.0 - remaining / m_totalSecs, 0.0, 1.0);
    setProgressFloor(std::max(m_progressFloor, fraction));
}

void CalibrationRunner::applySecsRemaining(const QJsonObject &event)
{
    raiseProgressFloor();
    setSecsRemaining(eventfields::lenientNumber(event, QStringLiteral("secs_remaining")).value_or(0.0));
    setTotalSecs(std::max(m_totalSecs, m_secsRemaining + std::max(0.0, secondsSince(m_runStartedAt))));
    setSecsRemainingBaseTime(now());
}

void CalibrationRunner::applyRefinementFields(const QJsonObject &event)
{
    setRefinementStep(eventfields::lenientInteger(event, QStringLiteral("refinement_step")).value_or(0));
    setRefinementTotalSteps(eventfields::lenientInteger(event, QStringLiteral("refinement_total_steps")).value_or(0));
}

QDateTime CalibrationRunner::eventStartDate(const QJsonObject &event) const
{
    const QDateTime current = now();
    const auto started = eventfields::lenientNumber(event, QStringLiteral("started_at_unix"));
    if (!started)
        return current;
    const double age = double(current.toMSecsSinceEpoch()) / 1000.0 - *started;
    if (age >= 0 && age < 10)
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*started * 1000.0)), Qt::UTC);
    return current;
}

void CalibrationRunner::startSettleTimer(double seconds)
{
    m_settleTimer.schedule(timerDelay(seconds * 1000.0), [this] { setZonePhase(ZonePhase::capture); });
}

void CalibrationRunner::applyZoneStartSteps(const QJsonObject &event, bool readTarget)
{
    applySecsRemaining(event);
    applyRefinementFields(event);
    setZonePhase(ZonePhase::settle);
    setZoneStartTime(eventStartDate(event));
    setTransitionMessage(std::nullopt);
    if (readTarget) {
        applyTargetFields(event);
    } else {
        setTargetX(std::nullopt);
        setTargetY(std::nullopt);
    }
    startSettleTimer(m_settleDuration);
}

QString CalibrationRunner::currentDisplayLabel() const
{
    const QString name = m_currentDisplayName.trimmed();
    const int index = std::max(m_currentDisplayIndex, 1);
    const int count = m_currentDisplayCount;
    if (count >= 2) {
        const QString position = QStringLiteral("%1/%2").arg(index).arg(count);
        return name.isEmpty() ? position : position + QStringLiteral(" \u00B7 ") + name;
    }
    return name;
}

QString CalibrationRunner::refinementProgressLabel() const
{
    const QString label = currentDisplayLabel().trimmed();
    if (m_refinementStep > 0 && m_refinementTotalSteps > 0) {
        QString text = QStringLiteral("Improvement %1 of %2").arg(m_refinementStep).arg(m_refinementTotalSteps);
        if (!label.isEmpty())
            text += QStringLiteral(" \u00B7 ") + label;
        return text;
    }
    return label;
}

QVariantMap CalibrationRunner::calibrationTelemetryProperties() const
{
    return {
        {QStringLiteral("display_count_connected"), m_displayCountConnected},
        {QStringLiteral("display_count_targeted"), m_displayCountTargeted},
        {QStringLiteral("session_scope"), rawValue(m_sessionScope)},
        {QStringLiteral("legacy_upgrade"), m_legacyUpgrade},
        {QStringLiteral("bridge_pass_required"), m_displayCountConnected > 1},
    };
}

} // namespace quillmere
