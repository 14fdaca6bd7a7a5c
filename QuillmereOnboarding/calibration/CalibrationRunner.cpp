/*
 * Drives one calibration run at a time and publishes its state as a whole. A launch resets the
 * run, opens the fullscreen window (with one retry), starts the intro timers, and on the next
 * event-loop turn creates a bridge or child backend. A bridge backend can also be attached to a
 * run that is already going. Backend lines go through the pure reducer, and the runner carries out
 * each step's flags. Two timers can end a run: a watchdog that reschedules itself and a run
 * time-out counted from the run's start. `finishRun` ends a run with an error or cancellation and
 * waits for a busy backend to exit; `endRunCleanup` then starts any queued launch. `completeRun`
 * ends a run with success.
 */
#include "calibration/CalibrationRunner.h"

#include "calibration/CalibrationBackend.h"
#include "calibration/CalibrationBridge.h"
#include "calibration/CalibrationChildProcess.h"
#include "calibration/CalibrationEvents.h"
#include "calibration/CalibrationHelpers.h"
#include "calibration/CalibrationReducer.h"
#include "calibration/FullscreenPresenter.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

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
    // NaN and non-positive delays become 0. Example: 1500.2 ms becomes 1501, and anything at or
    // past `INT_MAX` is capped there.
    if (!(milliseconds > 0))
        return 0;
    return milliseconds >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                   : int(std::ceil(milliseconds));
}

// A new run asks for one retry: two attempts, one turn of the event loop apart.
constexpr int kFullscreenRetries = 1;

} // namespace

CalibrationRunner::CalibrationRunner(QObject *parent)
    : CalibrationRunner(Intervals(), Clock(), parent)
{
}

// `m_runTimeoutBase` starts in the distant past, and the watchdog and time-out stay unscheduled
// until a run resets them.
CalibrationRunner::CalibrationRunner(const Intervals &intervals, Clock clock, QObject *parent)
    : QObject(parent)
    , m_intervals(intervals)
    , m_clock(std::move(clock))
    , m_runTimeoutBase(calibrationDistantPast())
    , m_fullscreenController(FullscreenPresenter::make())
{
}

CalibrationRunner::~CalibrationRunner()
{
    // Disconnects and releases any backend, so no late signal reaches a runner being destroyed.
    dropBackend();
}

void CalibrationRunner::setBackendForTesting(CalibrationBackend *backend)
{
    // A backend set here is used by `launchBackend` instead of creating one.
    m_testBackend = backend;
}

void CalibrationRunner::adoptBackend(CalibrationBackend *backend)
{
    m_backend = backend;
    // All four signals are connected; `dropBackend` removes them together.
    connect(backend, &CalibrationBackend::eventLine, this, &CalibrationRunner::handleCalibrationEvent);
    connect(backend, &CalibrationBackend::trainingStarted, this, &CalibrationRunner::markTrainingStarted);
    connect(backend, &CalibrationBackend::modelSaved, this, &CalibrationRunner::handleModelSaved);
    connect(backend, &CalibrationBackend::finished, this, &CalibrationRunner::handleBackendExit);
}

void CalibrationRunner::dropBackend()
{
    // The member is cleared before release, so `isBusy` is already false for anything `release`
    // triggers.
    CalibrationBackend *backend = m_backend;
    m_backend = nullptr;
    if (!backend)
        return;
    disconnect(backend, nullptr, this, nullptr);
    backend->release();
}

std::optional<QString> CalibrationRunner::bridgeRequestID() const
{
    return m_backend ? m_backend->requestID() : std::nullopt;
}

QDateTime CalibrationRunner::now() const
{
    // An injected clock replaces the system clock.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void CalibrationRunner::publishState()
{
    // Equal states emit nothing, so repeated calls with no change are free.
    if (m_run.state == m_published)
        return;
    // Taken before the signal: a receiver may change the state again.
    const CalibrationRunState previous = std::exchange(m_published, m_run.state);
    emit stateChanged(previous);
}

void CalibrationRunner::startOrQueue(const CalibrationLaunch &launch)
{
    // Starts at once when nothing runs. Otherwise the launch is queued and the current run
    // cancelled.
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
    // A scheduled backend launch counts as busy even before a backend exists.
    return m_backend || m_backendLaunchWorkItem.isSet() || m_run.state.isProcessRunning;
}

void CalibrationRunner::startCalibration(const CalibrationLaunch &launch)
{
    // Starting makes any queued launch obsolete.
    m_pendingLaunch.reset();
    if (launch.pythonPath.trimmed().isEmpty()) {
        // Through "none" first, so that a retry refused for the same reason is still
        // seen as a change by the card waiting on it.
        m_run.state.errorMessage.reset();
        publishState();
        finishRun(PendingTerminalState::error(kRuntimeMissingMessage));
        return;
    }
    // Resets first, so the estimate and displays below overwrite the fresh run.
    resetForRun(launch.modelPath);
    CalibrationRunState &state = m_run.state;
    state.displayCountConnected = int(launch.connectedDisplays.size());
    // No target list means every connected display is targeted.
    state.displayCountTargeted =
        launch.targetDisplayIDs.isEmpty() ? state.displayCountConnected : int(launch.targetDisplayIDs.size());
    // The launch estimate holds until the runtime's init line replaces it.
    const double estimate = calibrationDurationEstimate(state.displayCountTargeted);
    state.totalSecs = estimate;
    state.secsRemaining = estimate;
    state.secsRemainingBaseTime = now();
    // The time-out leaves room for the run's own estimate.
    scheduleRunTimeout();
    state.legacyUpgrade = launch.legacyUpgrade;
    // Sets the first display before presentation, since the fullscreen window opens on
    // `currentDisplayID`.
    applyInitialDisplay(launch);
    // Fullscreen comes before the backend. Failing both attempts ends the run before any backend
    // exists.
    presentFullscreenAndLaunch(kFullscreenRetries, launch);
    // Publishes the launch fields set since the reset published the intro state.
    publishState();
}

void CalibrationRunner::resetForRun(const std::optional<QString> &modelPath)
{
    m_fullscreenRetryWorkItem.clear();
    m_backendLaunchWorkItem.clear();
    // A new run lets go of whatever ran before it.
    dropBackend();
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
    // Fresh run in the intro phase with the gate up, so runtime lines cannot move the phase until
    // the intro has played.
    m_run = CalibrationRun();
    m_run.state.calibrationPhase = CalibrationPhase::intro;
    m_run.state.isProcessRunning = previous.isProcessRunning;
    m_run.state.nZones = previous.nZones;
    m_run.tracking.introGate = true;
    m_run.tracking.runStartedAt = start;
    m_run.tracking.lastProgressAt = start;
    m_runTimeoutBase = start;
    // Only a non-empty path is kept, cleaned; without one the model check never reports a written
    // model.
    m_runModelURL =
        modelPath && !modelPath->isEmpty() ? std::optional<QString>(QDir::cleanPath(*modelPath)) : std::nullopt;
    // Watchdog and time-out start at the reset, before any backend exists.
    scheduleWatchdog();
    scheduleRunTimeout();
    publishState();
}

void CalibrationRunner::applyInitialDisplay(const CalibrationLaunch &launch)
{
    QList<CalibrationConnectedDisplay> displays;
    // Keeps connected displays named in the targets, in connection order.
    if (!launch.targetDisplayIDs.isEmpty()) {
        for (const CalibrationConnectedDisplay &display : launch.connectedDisplays) {
            if (launch.targetDisplayIDs.contains(display.displayID))
                displays.append(display);
        }
    }
    // No target matched: the first connected display is used.
    if (displays.isEmpty())
        displays = launch.connectedDisplays;
    // No displays at all: the display fields stay empty.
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

// `dismissFullscreen` removes this connection, so each new presentation installs it again.
void CalibrationRunner::installCancelHandler()
{
    // Installed again on each presentation: one connection, however many.
    connect(m_fullscreenController.get(), &FullscreenPresenter::cancelRequested, this,
            &CalibrationRunner::cancelWithMessage, Qt::UniqueConnection);
}

void CalibrationRunner::presentFullscreenAndLaunch(int retriesLeft, const CalibrationLaunch &launch)
{
    retryFullscreenPresentation(retriesLeft, [this, launch](bool opened) { scheduleBackendLaunch(opened, launch); });
}

// With one retry, the first failure schedules a second attempt on the next loop turn, and a second
// failure calls `completion(false)`.
void CalibrationRunner::retryFullscreenPresentation(int retriesLeft, std::function<void(bool)> completion)
{
    // Drops any pending retry, so only one chain of attempts runs.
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
    // The intro timer starts when the window opens, running alongside the backend's start.
    scheduleIntroEnd();
    // The backend starts one loop turn after the window opened; until then this item keeps the
    // runner busy.
    m_backendLaunchWorkItem.schedule(0, [this, launch] { launchBackend(launch); });
}

void CalibrationRunner::launchBackend(const CalibrationLaunch &launch)
{
    // The run ended while this launch waited, so no backend is started for it.
    if (m_pendingTerminalState)
        return;
    m_backendLaunchWorkItem.clear();
    CalibrationBackend *backend = m_testBackend;
    // A test backend is used first. Otherwise the kind of runtime chosen from the Python path
    // picks a bridge backend or a child process.
    if (!backend && runtimeAppExecutable(launch.pythonPath))
        backend = new CalibrationBridgeBackend([this] { return now(); }, m_intervals.bridgePoll,
                                               m_intervals.bridgeResultGrace, this);
    else if (!backend)
        backend = new CalibrationChildBackend(m_intervals.cancelTerminate, m_intervals.killAfterTerminate, this);
    adoptBackend(backend);
    QString error;
    // A start failure drops the backend and ends the run with the backend's own error text.
    if (!backend->start(launch, &error)) {
        dropBackend();
        finishRun(PendingTerminalState::error(error));
        return;
    }
    // A double may have ended its run already.
    if (m_backend == backend)
        setProcessRunning(true);
}

void CalibrationRunner::handleBackendExit(const CalibrationBackendExit &exit)
{
    const CalibrationPhase phase = m_run.state.calibrationPhase;
    // The stderr tail is written to stdout only for runs not already complete or cancelled that
    // exited nonzero with a log.
    if (phase != CalibrationPhase::complete && phase != CalibrationPhase::cancelled && exit.status != 0 &&
        !exit.log.isEmpty()) {
        const QByteArray diagnostic = "[CalibrationRunner] stderr (tail):\n" + exit.log.toUtf8() + '\n';
        std::fwrite(diagnostic.constData(), 1, size_t(diagnostic.size()), stdout);
        std::fflush(stdout);
    }
    dropBackend();
    setProcessRunning(false);
    // A queued launch or an ending the application started was waiting for this exit, so the
    // cleanup is run.
    if (m_pendingLaunch || m_pendingTerminalState) {
        endRunCleanup();
        return;
    }
    // A run the reducer or watchdog already ended ignores the exit status.
    if (isTerminalPhase(m_run.state.calibrationPhase))
        return;
    // A clean exit counts as success unless the run is in error; `completeRun(false)` does not
    // override an error.
    if (exit.status == 0) {
        completeRun(false);
        return;
    }
    // Example: status 2 with detail "no camera" gives "Calibration exited with code 2" and then
    // the detail after a blank line.
    QString message = QStringLiteral("Calibration exited with code %1").arg(exit.status);
    if (exit.detail && !exit.detail->isEmpty())
        message += QStringLiteral("\n\n") + *exit.detail;
    finishRun(PendingTerminalState::error(message));
}

void CalibrationRunner::attachToBridgeRun(const std::optional<QString> &modelPath, const QString &requestID)
{
    resetForRun(modelPath);
    auto *backend = new CalibrationBridgeBackend([this] { return now(); }, m_intervals.bridgePoll,
                                                 m_intervals.bridgeResultGrace, this);
    // Attached before it is adopted and before the window opens; it only starts following the run
    // once the window is up.
    backend->attach(requestID);
    adoptBackend(backend);
    // Marked running at once: the runtime already runs this request.
    setProcessRunning(true);
    // Failing to open fullscreen here ends the run with the same error as a fresh launch.
    retryFullscreenPresentation(kFullscreenRetries, [this](bool opened) { attachBridgeAfterFullscreen(opened); });
}

void CalibrationRunner::attachBridgeAfterFullscreen(bool windowOpened)
{
    if (!windowOpened) {
        finishRun(PendingTerminalState::error(kFullscreenFailedMessage));
        return;
    }
    // Only a bridge backend follows. A backend of another kind leaves this a no-op.
    if (auto *bridge = qobject_cast<CalibrationBridgeBackend *>(m_backend.data()))
        bridge->follow();
    scheduleIntroEnd();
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
    // Ignored if the gate was already released or the phase has moved, for example to an ending.
    if (!m_run.tracking.introGate || m_run.state.calibrationPhase != CalibrationPhase::intro)
        return;
    m_run.state.calibrationPhase = CalibrationPhase::faceDetection;
    publishState();
    // The gate stays up for a further interval after face detection shows, so the intro's look
    // holds briefly.
    m_introGateTimer.schedule(m_intervals.introGate, [this] { releaseIntroGate(); });
}

void CalibrationRunner::releaseIntroGate()
{
    m_run.tracking.introGate = false;
    // Zone lines that came during the gate set a zone but not the phase, so a shown target moves
    // the run straight to collecting.
    if (m_run.state.calibrationPhase == CalibrationPhase::faceDetection && m_run.state.activeZone >= 0)
        m_run.state.calibrationPhase = CalibrationPhase::collecting;
    publishState();
}

void CalibrationRunner::scheduleWatchdog()
{
    // Single-shot: `watchdogTick` schedules the next tick only while the verdict is keepWatching.
    m_completionWatchdog.schedule(m_intervals.watchdog, [this] { watchdogTick(); });
}

double CalibrationRunner::runTimeoutSeconds() const
{
    // Example: a stall limit of 200 s gives a time-out of 230 s, unless the configured interval is
    // longer.
    return std::max(m_intervals.runTimeout / 1000.0, overallStallLimit(m_run.state.totalSecs) + kTimeoutSlack);
}

void CalibrationRunner::scheduleRunTimeout()
{
    // Counted from the run's start, also when re-armed for a longer estimate.
    const double remaining = runTimeoutSeconds() * 1000.0 - double(m_runTimeoutBase.msecsTo(now()));
    // Example: a 230 s time-out armed 100 s after the run started fires after 130000 ms; an
    // overdue time-out fires at once.
    m_runTimeoutWorkItem.schedule(timerDelay(remaining), [this] { runTimedOut(); });
}

bool CalibrationRunner::modelWrittenDuringRun() const
{
    // Only a model written since this run started counts.
    return m_runModelURL && calibrationModelWrittenSince(*m_runModelURL, m_run.tracking.runStartedAt);
}

void CalibrationRunner::watchdogTick()
{
    if (isTerminalPhase(m_run.state.calibrationPhase))
        return;
    // Busy here covers a pending launch and a backend still winding down, not only a live backend.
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
        // A stuck backend is ended before the failure is recorded.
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
    // The estimate may have grown after this timer was armed, so the deadline is checked again.
    if (double(m_runTimeoutBase.msecsTo(now())) < runTimeoutSeconds() * 1000.0) {
        // Re-armed for a longer estimate after this call was due.
        scheduleRunTimeout();
        return;
    }
    // A model written in time turns the time-out into a success.
    if (modelWrittenDuringRun()) {
        completeRun(false);
        return;
    }
    terminateBackend();
    finishRun(PendingTerminalState::error(kTimedOutMessage));
}

void CalibrationRunner::finishRun(const PendingTerminalState &state)
{
    // Set first: event lines and a pending backend launch see it and stop.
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
    // Asks the backend to stop; its exit later runs `endRunCleanup`.
    if (m_backend)
        m_backend->cancel();
    // A backend still winding down defers cleanup and any queued launch until `handleBackendExit`.
    if (isBusy())
        return;
    endRunCleanup();
}

void CalibrationRunner::failRun(const QString &message)
{
    // Unlike `finishRun`, a run that already ended is left as it is.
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
    // An error phase is overridden only when the runtime itself reported completion.
    if (phase == CalibrationPhase::error && !overrideError)
        return;

    m_fullscreenRetryWorkItem.clear();
    m_backendLaunchWorkItem.clear();
    m_introTimer.cancel();
    m_introGateTimer.cancel();

    // Success drops any queued launch and any ending waiting on the backend.
    m_pendingLaunch.reset();
    m_pendingTerminalState.reset();

    m_run = completedRun(m_run);
    m_completionWatchdog.cancel();
    m_runTimeoutWorkItem.cancel();
    publishState();

    // The backend is ended and released at once, without waiting for it to exit.
    terminateBackend();
    dropBackend();
    setProcessRunning(false);

    dismissFullscreen();
    // Emitted last, after the state is published and the window is restored.
    emit completed();
}

void CalibrationRunner::endRunCleanup()
{
    dropBackend();
    m_run.state.isProcessRunning = false;
    m_run.state.isFullscreenPresented = false;
    publishState();
    // Taken out before `startCalibration`, so the queued launch runs only once.
    std::optional<CalibrationLaunch> launch = std::exchange(m_pendingLaunch, std::nullopt);
    m_pendingTerminalState.reset();
    if (launch)
        startCalibration(*launch);
}

void CalibrationRunner::terminateBackend()
{
    if (m_backend)
        m_backend->terminate();
}

void CalibrationRunner::dismissFullscreen()
{
    m_settleTimer.cancel();
    // Cancel requests no longer reach the runner until the next presentation installs the handler
    // again.
    disconnect(m_fullscreenController.get(), &FullscreenPresenter::cancelRequested, this,
               &CalibrationRunner::cancelWithMessage);
    m_fullscreenController->restoreWindow();
    setFullscreenPresented(false);
}

void CalibrationRunner::reopenFullscreenIfRunning()
{
    // Reopens only while a backend runs, the window is not already fullscreen, and the run has not
    // ended.
    if (!m_run.state.isProcessRunning || m_fullscreenController->isFullscreen() ||
        isTerminalPhase(m_run.state.calibrationPhase))
        return;
    installCancelHandler();
    setFullscreenPresented(m_fullscreenController->presentFullscreenWindow(this, m_run.state.currentDisplayID));
}

void CalibrationRunner::handleCalibrationEvent(const QString &line)
{
    const std::optional<CalibrationEvent> event = parseCalibrationEvent(line);
    // Unparsable lines are dropped, and so is every line once the application has started ending
    // the run.
    if (!event || m_pendingTerminalState)
        return;
    const CalibrationStep step = apply(m_run, *event, now());
    if (step.ignored)
        return;
    m_run = step.run;
    // The window follows the display named by the latest line.
    if (m_fullscreenController->isFullscreen())
        m_fullscreenController->moveToDisplay(m_run.state.currentDisplayID);
    if (step.rearmRunTimeout)
        scheduleRunTimeout();
    if (step.settleSeconds)
        startSettleTimer(*step.settleSeconds);
    // Completion wins over an ending in the same step, and it overrides an error phase.
    if (step.complete)
        completeRun(true);
    else if (step.finish)
        finishRun(*step.finish);
    // Publishes even after `completeRun` or `finishRun`, which have published already; equal
    // states emit nothing.
    publishState();
}

void CalibrationRunner::startSettleTimer(double seconds)
{
    // Example: a settle of 0.8 s moves the zone to capture after 800 ms, unless a new target
    // restarts the timer first.
    m_settleTimer.schedule(timerDelay(seconds * 1000.0), [this] {
        m_run.state.zonePhase = ZonePhase::capture;
        publishState();
    });
}

} // namespace quillmere
