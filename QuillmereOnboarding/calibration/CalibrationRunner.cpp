#include "calibration/CalibrationRunner.h"

#include "calibration/CalibrationBridge.h"
#include "calibration/CalibrationChildProcess.h"
#include "calibration/CalibrationEvents.h"
#include "calibration/CalibrationHelpers.h"
#include "calibration/CalibrationReducer.h"
#include "calibration/FullscreenPresenter.h"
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
const QString kTimedOutMessage = QStringLiteral("Calibration timed out. Please retry calibration.");

// The run time-out leaves this much beyond the stall limit, in seconds.
constexpr double kTimeoutSlack = 30;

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

CalibrationRunner::CalibrationRunner(QObject *parent)
    : CalibrationRunner(Intervals(), Clock(), parent)
{
}

CalibrationRunner::CalibrationRunner(const Intervals &intervals, Clock clock, QObject *parent)
    : QObject(parent)
    , m_intervals(intervals)
    , m_clock(std::move(clock))
    , m_runTimeoutBase(calibrationDistantPast())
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

QDateTime CalibrationRunner::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void CalibrationRunner::publishState()
{
    if (m_run.state == m_published)
        return;
    // Taken before the signal: a receiver may change the state again.
    const CalibrationRunState previous = std::exchange(m_published, m_run.state);
    emit stateChanged(previous);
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
           m_bridgeRequestID.has_value() || m_backendLaunchWorkItem.isSet() || m_run.state.isProcessRunning;
}

void CalibrationRunner::startCalibration(const CalibrationLaunch &launch)
{
    m_pendingLaunch.reset();
    if (launch.pythonPath.trimmed().isEmpty()) {
        // Through "none" first, so that a retry refused for the same reason is still
        // seen as a change by the card waiting on it.
        m_run.state.errorMessage.reset();
        publishState();
        finishRun(PendingTerminalState::error(kRuntimeMissingMessage));
        return;
    }
    resetForRun(launch.modelPath);
    CalibrationRunState &state = m_run.state;
    state.displayCountConnected = int(launch.connectedDisplays.size());
    state.displayCountTargeted =
        launch.targetDisplayIDs.isEmpty() ? state.displayCountConnected : int(launch.targetDisplayIDs.size());
    const double estimate = calibrationDurationEstimate(state.displayCountTargeted);
    state.totalSecs = estimate;
    state.secsRemaining = estimate;
    state.secsRemainingBaseTime = now();
    // The time-out leaves room for the run's own estimate.
    scheduleRunTimeout();
    state.legacyUpgrade = launch.legacyUpgrade;
    applyInitialDisplay(launch);
    presentFullscreenAndLaunch(kFullscreenRetries, launch);
    publishState();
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

    const QDateTime start = now();
    // A backend still winding down stays counted, and the zone count stays until the
    // runtime sends its own.
    const CalibrationRunState previous = m_run.state;
    m_run = CalibrationRun();
    m_run.state.calibrationPhase = CalibrationPhase::intro;
    m_run.state.isProcessRunning = previous.isProcessRunning;
    m_run.state.nZones = previous.nZones;
    m_run.tracking.introGate = true;
    m_run.tracking.runStartedAt = start;
    m_run.tracking.lastProgressAt = start;
    m_runTimeoutBase = start;
    m_runModelURL =
        modelPath && !modelPath->isEmpty() ? std::optional<QString>(QDir::cleanPath(*modelPath)) : std::nullopt;
    scheduleWatchdog();
    scheduleRunTimeout();
    publishState();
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
    CalibrationRunState &state = m_run.state;
    state.currentDisplayID = displays.first().displayID;
    state.currentDisplayName = displays.first().displayName;
    state.currentDisplayIndex = 1;
    state.currentDisplayCount = int(displays.size());
    state.currentPhaseKind = QStringLiteral("collect");
}

void CalibrationRunner::setProcessRunning(bool running)
{
    m_run.state.isProcessRunning = running;
    publishState();
}

void CalibrationRunner::setFullscreenPresented(bool presented)
{
    m_run.state.isFullscreenPresented = presented;
    publishState();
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
    const bool opened = m_fullscreenController->presentFullscreenWindow(this, m_run.state.currentDisplayID);
    setFullscreenPresented(opened);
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
            setProcessRunning(true);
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
    setProcessRunning(true);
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
    setProcessRunning(false);
    if (m_pendingLaunch || m_pendingTerminalState) {
        endRunCleanup();
        return;
    }
    cancelBridgeTasks();
    m_bridgeRequestID.reset();
    if (isTerminalPhase(m_run.state.calibrationPhase))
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
    setProcessRunning(true);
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
        const CalibrationPhase phase = m_run.state.calibrationPhase;
        if (phase != CalibrationPhase::complete && phase != CalibrationPhase::cancelled && status != 0 &&
            !tail.isEmpty()) {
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
    setProcessRunning(true);
}

void CalibrationRunner::markTrainingStarted()
{
    m_run = applyTrainingMarker(m_run, now());
    publishState();
}

void CalibrationRunner::handleModelSaved()
{
    if (!isTerminalPhase(m_run.state.calibrationPhase))
        completeRun(false);
}

void CalibrationRunner::scheduleIntroEnd()
{
    m_introTimer.schedule(m_intervals.intro, [this] { endIntro(); });
}

void CalibrationRunner::endIntro()
{
    if (!m_run.tracking.introGate || m_run.state.calibrationPhase != CalibrationPhase::intro)
        return;
    m_run.state.calibrationPhase = CalibrationPhase::faceDetection;
    publishState();
    m_introGateTimer.schedule(m_intervals.introGate, [this] { releaseIntroGate(); });
}

void CalibrationRunner::releaseIntroGate()
{
    m_run.tracking.introGate = false;
    if (m_run.state.calibrationPhase == CalibrationPhase::faceDetection && m_run.state.activeZone >= 0)
        m_run.state.calibrationPhase = CalibrationPhase::collecting;
    publishState();
}

void CalibrationRunner::scheduleWatchdog()
{
    m_completionWatchdog.schedule(m_intervals.watchdog, [this] { watchdogTick(); });
}

double CalibrationRunner::runTimeoutSeconds() const
{
    return std::max(m_intervals.runTimeout / 1000.0, overallStallLimit(m_run.state.totalSecs) + kTimeoutSlack);
}

void CalibrationRunner::scheduleRunTimeout()
{
    // Counted from the run's start, also when re-armed for a longer estimate.
    const double remaining = runTimeoutSeconds() * 1000.0 - double(m_runTimeoutBase.msecsTo(now()));
    m_runTimeoutWorkItem.schedule(timerDelay(remaining), [this] { runTimedOut(); });
}

bool CalibrationRunner::modelWrittenDuringRun() const
{
    return m_runModelURL && calibrationModelWrittenSince(*m_runModelURL, m_run.tracking.runStartedAt);
}

void CalibrationRunner::watchdogTick()
{
    if (isTerminalPhase(m_run.state.calibrationPhase))
        return;
    const WatchdogVerdict verdict = watchdogVerdict(m_run, now(), modelWrittenDuringRun(), isBusy());
    switch (verdict.kind) {
    case WatchdogVerdict::Kind::stop:
        return;
    case WatchdogVerdict::Kind::keepWatching:
        scheduleWatchdog();
        return;
    case WatchdogVerdict::Kind::complete:
        completeRun(false);
        return;
    case WatchdogVerdict::Kind::fail:
        if (verdict.terminateBackend)
            terminateBackend();
        finishRun(PendingTerminalState::error(verdict.message));
        return;
    }
}

void CalibrationRunner::runTimedOut()
{
    if (isTerminalPhase(m_run.state.calibrationPhase))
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

    m_run = endedRun(m_run, state);
    publishState();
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

void CalibrationRunner::failRun(const QString &message)
{
    if (isTerminalPhase(m_run.state.calibrationPhase))
        return;
    finishRun(PendingTerminalState::error(message));
}

void CalibrationRunner::cancelWithMessage()
{
    finishRun(PendingTerminalState::cancelled(kCancelledMessage));
}

void CalibrationRunner::completeRun(bool overrideError)
{
    const CalibrationPhase phase = m_run.state.calibrationPhase;
    if (phase == CalibrationPhase::complete || phase == CalibrationPhase::cancelled)
        return;
    if (phase == CalibrationPhase::error && !overrideError)
        return;

    m_fullscreenRetryWorkItem.clear();
    m_backendLaunchWorkItem.clear();
    m_introTimer.cancel();
    m_introGateTimer.cancel();

    m_pendingLaunch.reset();
    m_pendingTerminalState.reset();

    m_run = completedRun(m_run);
    m_completionWatchdog.cancel();
    m_runTimeoutWorkItem.cancel();
    publishState();

    m_bridgeGraceWorkItem.clear();
    cancelBridgeTasks();
    m_bridgeRequestID.reset();

    terminateBackend();
    m_process = nullptr;
    m_overrideRunning = false;
    setProcessRunning(false);

    dismissFullscreen();
    emit completed();
}

void CalibrationRunner::endRunCleanup()
{
    m_bridgeGraceWorkItem.clear();
    cancelBridgeTasks();
    m_bridgeRequestID.reset();
    m_process = nullptr;
    m_overrideRunning = false;
    m_run.state.isProcessRunning = false;
    m_run.state.isFullscreenPresented = false;
    publishState();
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
    setProcessRunning(false);
    if (m_pendingLaunch || m_pendingTerminalState) {
        endRunCleanup();
        return;
    }
    if (isTerminalPhase(m_run.state.calibrationPhase))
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
    setFullscreenPresented(false);
}

void CalibrationRunner::reopenFullscreenIfRunning()
{
    if (!m_run.state.isProcessRunning || m_fullscreenController->isFullscreen() ||
        isTerminalPhase(m_run.state.calibrationPhase))
        return;
    installCancelHandler();
    setFullscreenPresented(m_fullscreenController->presentFullscreenWindow(this, m_run.state.currentDisplayID));
}

void CalibrationRunner::handleCalibrationEvent(const QString &line)
{
    const std::optional<CalibrationEvent> event = parseCalibrationEvent(line);
    if (!event || m_pendingTerminalState)
        return;
    const CalibrationStep step = apply(m_run, *event, now());
    if (step.ignored)
        return;
    m_run = step.run;
    if (m_fullscreenController->isFullscreen())
        m_fullscreenController->moveToDisplay(m_run.state.currentDisplayID);
    if (step.rearmRunTimeout)
        scheduleRunTimeout();
    if (step.settleSeconds)
        startSettleTimer(*step.settleSeconds);
    if (step.complete)
        completeRun(true);
    else if (step.finish)
        finishRun(*step.finish);
    publishState();
}

void CalibrationRunner::startSettleTimer(double seconds)
{
    m_settleTimer.schedule(timerDelay(seconds * 1000.0), [this] {
        m_run.state.zonePhase = ZonePhase::capture;
        publishState();
    });
}

} // namespace quillmere
