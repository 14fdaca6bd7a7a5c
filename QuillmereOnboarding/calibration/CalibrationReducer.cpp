/*
 * Applies the runtime's parsed event lines to a copied run and judges a run for the watchdog,
 * without timers or side effects. `apply` copies the run, holds runs already complete or
 * cancelled, stamps start and progress times, copies display fields, then branches on the event
 * kind. It returns a `CalibrationStep`: the runner stores the new run and then acts on the step's
 * flags (re-arm the time-out, start the settle timer, complete, finish). `applyTrainingMarker`,
 * `endedRun` and `completedRun` build the run for the other ways a stage can change.
 * `watchdogVerdict` turns elapsed times, model presence and backend presence into one verdict,
 * checked in a fixed order.
 */
#include "calibration/CalibrationReducer.h"

#include "calibration/CalibrationHelpers.h"
#include "calibration/ZoneLayout.h"

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

using Kind = CalibrationEvent::Kind;

// The text a runtime cancel line finishes the run with; the runner uses the same text when the
// user cancels.
const QString kCancelledMessage = QStringLiteral("Calibration cancelled");
// The watchdog fails with this when face detection has lasted past its limit since the runtime's
// start and no face was seen.
const QString kNoFaceMessage =
    QStringLiteral("We can't track your eyes. Make sure you're in a well-lit space, remove sunglasses, and keep your "
                   "eyes clearly visible to the camera.");
const QString kStalledMessage = QStringLiteral("Calibration stalled. Please retry calibration.");
const QString kStoppedMessage = QStringLiteral("Calibration stopped unexpectedly. Please retry calibration.");
const QString kModelBuildStalledMessage = QStringLiteral("Final model build stalled. Please retry calibration.");

// Watchdog limits, in seconds.
constexpr double kNoFaceLimit = 10;
// Silence fails sooner when no backend is left, and without ending a backend; silence while one
// still exists fails later and also ends it.
constexpr double kSilenceWithoutBackendLimit = 25;
constexpr double kSilenceLimit = 35;
// Counted from when training started, not from the last line, so model building can fail even
// while lines keep arriving.
constexpr double kModelBuildLimit = 12;

// Negative when `to` comes before `from`. From the distant-past default the result is very large,
// which is why the checks below also test state set by real events.
double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// The phases in which the runtime should keep sending lines. Intro, face detection and the
// terminal phases are left out, so the overall-stall and busy-silence checks skip them.
bool isWorkingPhase(CalibrationPhase phase)
{
    return phase == CalibrationPhase::collecting || phase == CalibrationPhase::validating ||
           phase == CalibrationPhase::remediating || phase == CalibrationPhase::training;
}

QString collectingLabel(const CalibrationRunState &state)
{
    return state.currentPhaseKind == QLatin1String("bridge") ? QStringLiteral("Between-Screen Check")
                                                             : QStringLiteral("Calibrating");
}

// The introduction holds the phase; the rest of an event still applies.
void setPhaseFromEvent(CalibrationRun &run, CalibrationPhase phase)
{
    if (!run.tracking.introGate)
        run.state.calibrationPhase = phase;
}

// No transition message, improvement pass or target.
void clearPass(CalibrationRunState &state)
{
    state.transitionMessage.reset();
    state.refinementStep = 0;
    state.refinementTotalSteps = 0;
    state.targetX.reset();
    state.targetY.reset();
}

void clearTarget(CalibrationRunState &state)
{
    // -1 means no target. `releaseIntroGate` reads a zone of 0 or more as a target already shown.
    state.activeZone = -1;
    state.zonePhase = ZonePhase::idle;
    clearPass(state);
}

void applyDisplayFields(CalibrationRunState &state, const CalibrationEvent &event)
{
    // Only fields that the line carries overwrite the state, so a line without display data keeps
    // the last display.
    if (event.displayID)
        state.currentDisplayID = *event.displayID;
    if (event.displayName)
        state.currentDisplayName = *event.displayName;
    if (event.displayIndex)
        state.currentDisplayIndex = *event.displayIndex;
    if (event.displayCount)
        state.currentDisplayCount = *event.displayCount;
    if (event.phaseKind)
        state.currentPhaseKind = *event.phaseKind;
}

void applyInit(CalibrationStep &step, const CalibrationEvent &event, const QDateTime &now)
{
    CalibrationRunState &state = step.run.state;
    setPhaseFromEvent(step.run, CalibrationPhase::faceDetection);
    // A missing count becomes 8. The value is clamped to 0..kMaxZones, so a negative count becomes
    // 0.
    state.nZones = std::clamp(event.nZones.value_or(8), 0, kMaxZones);
    state.totalSteps = event.totalSteps.value_or(24);
    const double previousTotal = state.totalSecs;
    // A missing total becomes 0. That turns off the progress floor until a target start raises the
    // total again.
    state.totalSecs = event.totalSecs.value_or(0.0);
    state.displayCountConnected = event.displayCountConnected.value_or(0);
    state.displayCountTargeted = event.displayCountTargeted.value_or(0);
    if (event.sessionScope)
        state.sessionScope = *event.sessionScope;
    // The countdown starts over from the new total at this moment, and the floor drops to 0 with
    // it.
    state.secsRemaining = state.totalSecs;
    state.secsRemainingBaseTime = now;
    state.progressFloor = 0.0;
    clearPass(state);
    // Only a changed total re-arms the runner's time-out. An init that repeats the total already
    // set leaves the armed timer alone; an init without a total, after a nonzero launch estimate,
    // counts as a change.
    step.rearmRunTimeout = state.totalSecs != previousTotal;
}

void applyDisplayTransition(CalibrationRun &run, const CalibrationEvent &event)
{
    CalibrationRunState &state = run.state;
    setPhaseFromEvent(run, CalibrationPhase::collecting);
    clearTarget(state);
    // The message is trimmed. A transition line without a message clears any earlier one.
    state.transitionMessage = event.message ? std::optional<QString>(event.message->trimmed()) : std::nullopt;
    state.phaseLabel = collectingLabel(state);
}

void raiseProgressFloor(CalibrationRunState &state, const QDateTime &now)
{
    // No floor while the total is unknown, which also avoids dividing by zero.
    if (!(state.totalSecs > 0))
        return;
    // Example: total 100 s, 60 s remaining as of the base time, 10 s later gives 50 s remaining.
    // The fraction is 0.5, and the floor only rises to it.
    const double remaining = std::max(state.secsRemaining - secondsBetween(state.secsRemainingBaseTime, now), 0.0);
    const double fraction = std::clamp(1.0 - remaining / state.totalSecs, 0.0, 1.0);
    state.progressFloor = std::max(state.progressFloor, fraction);
}

// When the target appeared: the runtime's own time when it is recent, else now.
QDateTime eventStartDate(const CalibrationEvent &event, const QDateTime &now)
{
    if (!event.startedAtUnix)
        return now;
    const double age = double(now.toMSecsSinceEpoch()) / 1000.0 - *event.startedAtUnix;
    // The runtime's start time is used only when it is 0 to under 10 s old. Example: 3 s old is
    // used; 12 s old, or 1 s in the future, gives now.
    if (age >= 0 && age < 10)
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*event.startedAtUnix * 1000.0)), Qt::UTC);
    return now;
}

// A zone, check or remedy start: its phase, step, label and timings come first.
void applyTargetStart(CalibrationStep &step, const CalibrationEvent &event, const QDateTime &now, const QString &label,
                      double settle, double capture)
{
    CalibrationRunState &state = step.run.state;
    // A missing zone or step becomes 0, so a target line always leaves a zone of 0 or more.
    state.activeZone = event.zone.value_or(0);
    state.currentStep = event.step.value_or(0);
    if (event.totalSteps)
        state.totalSteps = *event.totalSteps;
    state.phaseLabel = label;
    // The line's own durations win. The kind-specific defaults come from the callers in
    // `applyKind`.
    state.settleDuration = event.settle.value_or(settle);
    state.captureDuration = event.capture.value_or(capture);
    // A target after training means training is over, so the model-build clock stops.
    step.run.tracking.trainingStartedAt.reset();
    step.run.tracking.reachedCollectionOrLater = true;

    // The floor is raised from the old countdown before the new remaining time replaces it, so
    // shown progress does not fall back when the runtime revises its estimate.
    raiseProgressFloor(state, now);
    state.secsRemaining = event.secsRemaining.value_or(0.0);
    // The total grows to at least the elapsed time plus the time remaining. Example: run started
    // 40 s ago with 70 s remaining gives a total of at least 110 s. It never shrinks here.
    state.totalSecs = std::max(state.totalSecs, state.secsRemaining +
                                                    std::max(0.0, secondsBetween(step.run.tracking.runStartedAt, now)));
    state.secsRemainingBaseTime = now;
    state.refinementStep = event.refinementStep.value_or(0);
    state.refinementTotalSteps = event.refinementTotalSteps.value_or(0);
    state.zonePhase = ZonePhase::settle;
    state.zoneStartTime = eventStartDate(event, now);
    state.transitionMessage.reset();
    // A remedy has no target of its own.
    const bool readsTarget = event.kind != Kind::remedyStart;
    state.targetX = readsTarget ? event.targetX : std::nullopt;
    state.targetY = readsTarget ? event.targetY : std::nullopt;
    // The runner starts its settle timer from this. When the timer fires it moves the zone to
    // capture.
    step.settleSeconds = state.settleDuration;
}

void applyTraining(CalibrationRun &run, const QDateTime &now)
{
    setPhaseFromEvent(run, CalibrationPhase::training);
    // Starts the clock that the watchdog compares with the model-build limit.
    run.tracking.trainingStartedAt = now;
    run.tracking.reachedCollectionOrLater = true;
    run.state.phaseLabel = QStringLiteral("Refining Model");
    clearTarget(run.state);
}

// What each kind does after the fields every line carries.
void applyKind(CalibrationStep &step, const CalibrationEvent &event, const QDateTime &now)
{
    CalibrationRun &run = step.run;
    CalibrationRunState &state = run.state;
    switch (event.kind) {
    case Kind::init:
        applyInit(step, event, now);
        break;
    case Kind::faceCheck:
        setPhaseFromEvent(run, CalibrationPhase::faceDetection);
        // A new face check forgets any earlier detection, so the no-face limit can trip again.
        state.faceDetected = false;
        clearPass(state);
        break;
    case Kind::faceStatus:
        // A status line without the flag counts as no face.
        state.faceDetected = event.detected.value_or(false);
        break;
    case Kind::faceReady:
        state.faceDetected = true;
        break;
    case Kind::displayTransition:
        applyDisplayTransition(run, event);
        break;
    case Kind::zoneStart:
        setPhaseFromEvent(run, CalibrationPhase::collecting);
        // A label given on the line replaces the default one.
        applyTargetStart(step, event, now, event.phase.value_or(collectingLabel(state)), 0.8, 1.5);
        break;
    case Kind::validateStart:
        setPhaseFromEvent(run, CalibrationPhase::validating);
        applyTargetStart(step, event, now, event.phase.value_or(QStringLiteral("Checking Accuracy")), 0.6, 1.2);
        break;
    case Kind::remedyStart:
        setPhaseFromEvent(run, CalibrationPhase::remediating);
        applyTargetStart(step, event, now, QStringLiteral("Improving Accuracy"), 0.6, 1.2);
        break;
    case Kind::capture:
        state.zonePhase = ZonePhase::capture;
        break;
    case Kind::zoneDone:
        state.zonePhase = ZonePhase::idle;
        // A finished zone clears its target. A finished check only goes idle and keeps its
        // coordinates.
        state.targetX.reset();
        state.targetY.reset();
        break;
    case Kind::checkDone:
        state.zonePhase = ZonePhase::idle;
        break;
    case Kind::training:
        applyTraining(run, now);
        break;
    case Kind::complete:
        run.tracking.trainingStartedAt.reset();
        clearPass(state);
        // The runner completes the run itself, overriding an error phase.
        step.complete = true;
        break;
    case Kind::error:
        run.tracking.trainingStartedAt.reset();
        clearPass(state);
        // A runtime error without a message still ends the run, with a generic text.
        step.finish = PendingTerminalState::error(event.message.value_or(QStringLiteral("Unknown error")));
        break;
    case Kind::cancelled:
        run.tracking.trainingStartedAt.reset();
        clearPass(state);
        step.finish = PendingTerminalState::cancelled(kCancelledMessage);
        break;
    case Kind::other:
        break;
    }
}

} // namespace

CalibrationStep apply(const CalibrationRun &run, const CalibrationEvent &event, const QDateTime &now)
{
    CalibrationStep step;
    step.run = run;
    // Lines still buffered after a run ended (a runtime stopped after saving its model)
    // must not turn a success into a failure or move the phase out of the end.
    const CalibrationPhase phase = run.state.calibrationPhase;
    // Only complete and cancelled runs are held. A run in the error phase still takes lines, so a
    // later complete line can still reach the runner.
    if (phase == CalibrationPhase::complete || phase == CalibrationPhase::cancelled) {
        step.ignored = true;
        return step;
    }
    CalibrationRunTracking &tracking = step.run.tracking;
    // Only the first start-marked line moves the start time; later ones keep it, so the no-face
    // and stall clocks are not restarted.
    if (event.marksRuntimeStart && !tracking.hasReceivedRuntimeStartEvent) {
        tracking.runStartedAt = now;
        tracking.hasReceivedRuntimeStartEvent = true;
    }
    // Every accepted line counts as progress for the silence checks, whatever its kind, including
    // unknown ones.
    tracking.lastProgressAt = now;
    applyDisplayFields(step.run.state, event);
    applyKind(step, event, now);
    return step;
}

CalibrationRun applyTrainingMarker(const CalibrationRun &run, const QDateTime &now)
{
    // Progress and collection are recorded even for an ended run; only the phase change and the
    // training clock are skipped then.
    CalibrationRun next = run;
    next.tracking.lastProgressAt = now;
    next.tracking.reachedCollectionOrLater = true;
    if (isTerminalPhase(next.state.calibrationPhase))
        return next;
    setPhaseFromEvent(next, CalibrationPhase::training);
    next.tracking.trainingStartedAt = now;
    // The target is dropped, but its coordinates and pass fields stay.
    next.state.activeZone = -1;
    next.state.zonePhase = ZonePhase::idle;
    return next;
}

CalibrationRun endedRun(const CalibrationRun &run, const PendingTerminalState &ending)
{
    CalibrationRun next = run;
    next.tracking.trainingStartedAt.reset();
    // Dropping the gate lets the next run's phase writes through. Dropping the collection flag
    // keeps the overall-stall check off.
    next.tracking.reachedCollectionOrLater = false;
    next.tracking.introGate = false;
    clearTarget(next.state);
    next.state.calibrationPhase =
        ending.kind == PendingTerminalState::Kind::error ? CalibrationPhase::error : CalibrationPhase::cancelled;
    // A cancellation without a message clears any earlier error text.
    next.state.errorMessage = ending.message;
    return next;
}

CalibrationRun completedRun(const CalibrationRun &run)
{
    CalibrationRun next = run;
    next.tracking.introGate = false;
    next.tracking.trainingStartedAt.reset();
    next.tracking.reachedCollectionOrLater = false;
    next.state.calibrationPhase = CalibrationPhase::complete;
    clearTarget(next.state);
    next.state.errorMessage.reset();
    // Only this path sets `succeeded`. `endedRun` does not reset it.
    next.state.succeeded = true;
    return next;
}

namespace {

WatchdogVerdict verdict(WatchdogVerdict::Kind kind, const QString &message = QString(), bool terminate = false)
{
    return {kind, message, terminate};
}

} // namespace

WatchdogVerdict watchdogVerdict(const CalibrationRun &run, const QDateTime &now, bool modelWritten, bool backendBusy)
{
    using Verdict = WatchdogVerdict::Kind;
    const CalibrationRunState &state = run.state;
    const CalibrationRunTracking &tracking = run.tracking;
    // Any terminal phase stops the watchdog before anything else is checked.
    if (isTerminalPhase(state.calibrationPhase))
        return verdict(Verdict::stop);
    const double sinceStart = secondsBetween(tracking.runStartedAt, now);
    // The no-face limit counts only from the runtime's own start line, not from the reset of the
    // run, and only while no face has been seen.
    if (tracking.hasReceivedRuntimeStartEvent && state.calibrationPhase == CalibrationPhase::faceDetection &&
        !state.faceDetected && sinceStart > kNoFaceLimit)
        return verdict(Verdict::fail, kNoFaceMessage);
    // A written model outranks every stall check below it, but not the no-face failure above it.
    if (modelWritten)
        return verdict(Verdict::complete);
    const double sinceProgress = secondsBetween(tracking.lastProgressAt, now);
    const bool working = isWorkingPhase(state.calibrationPhase);
    // The overall limit applies only after a target or training has been reached, and only in a
    // working phase.
    if (working && tracking.reachedCollectionOrLater && sinceStart > overallStallLimit(state.totalSecs))
        return verdict(Verdict::fail, kStalledMessage);
    // Example: 26 s without a line and no backend left fails as stopped, whatever the phase.
    if (sinceProgress > kSilenceWithoutBackendLimit && !backendBusy)
        return verdict(Verdict::fail, kStoppedMessage);
    // Example: 36 s without a line, a backend still present and a working phase fails as stalled
    // and asks the runner to end the backend.
    if (sinceProgress > kSilenceLimit && working && backendBusy)
        return verdict(Verdict::fail, kStalledMessage, true);
    // Training alone is timed from its start. Past the build limit, the backend is ended too.
    if (state.calibrationPhase == CalibrationPhase::training && tracking.trainingStartedAt &&
        secondsBetween(*tracking.trainingStartedAt, now) > kModelBuildLimit)
        return verdict(Verdict::fail, kModelBuildStalledMessage, true);
    return verdict(Verdict::keepWatching);
}

} // namespace quillmere
