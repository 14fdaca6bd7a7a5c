// The event reducer and the watchdog's verdict as plain functions: a run before, one
// event line (or one moment for the watchdog), and exactly what changes.
#include "TestSupport.h"
#include "calibration/CalibrationReducer.h"

#include <QTest>

using namespace quillmere;

namespace {

// A fixed UTC start, so snapshot times become small second counts: kStart.addSecs(10) reads as
// 10.0.
const QDateTime kStart = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
// Every row's event arrives 20 s after the run started.
const QDateTime kNow = kStart.addSecs(20);

// Indexed by the phase's integer value, so the order must follow CalibrationPhase with cancelled
// last; the watchdog loop counts up to cancelled.
QString phaseName(CalibrationPhase phase)
{
    static const char *names[] = {"idle",        "intro",    "faceDetection", "collecting", "validating",
                                  "remediating", "training", "complete",      "error",      "cancelled"};
    return QString::fromLatin1(names[int(phase)]);
}

// A time as seconds after the run's start, "past" for the distant past.
QVariant time(const QDateTime &moment)
{
    // Unset stamps show as "past" instead of a huge negative second count.
    if (moment == calibrationDistantPast())
        return QStringLiteral("past");
    return double(kStart.msecsTo(moment)) / 1000.0;
}

// An empty optional becomes an invalid QVariant, which is why expected rows write QVariant() for a
// cleared target or message.
template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Every field of a run as plain values; doubles to the millisecond.
QVariantMap snapshot(const CalibrationRun &run)
{
    const CalibrationRunState &s = run.state;
    const CalibrationRunTracking &t = run.tracking;
    // progressFloor is rounded to three places so expected values such as 0.524 compare exactly;
    // other doubles are compared as they are.
    const auto rounded = [](double value) { return std::round(value * 1000.0) / 1000.0; };
    return {
        {"phase", phaseName(s.calibrationPhase)},
        {"faceDetected", s.faceDetected},
        {"activeZone", s.activeZone},
        {"zonePhase", QStringList{"idle", "settle", "capture"}.at(int(s.zonePhase))},
        {"settleDuration", s.settleDuration},
        {"captureDuration", s.captureDuration},
        {"zoneStartTime", time(s.zoneStartTime)},
        {"currentStep", s.currentStep},
        {"totalSteps", s.totalSteps},
        {"secsRemaining", s.secsRemaining},
        {"secsRemainingBaseTime", time(s.secsRemainingBaseTime)},
        {"totalSecs", s.totalSecs},
        {"progressFloor", rounded(s.progressFloor)},
        {"refinementStep", s.refinementStep},
        {"refinementTotalSteps", s.refinementTotalSteps},
        {"phaseLabel", s.phaseLabel},
        {"nZones", s.nZones},
        {"currentDisplayID", orNull(s.currentDisplayID)},
        {"currentDisplayName", s.currentDisplayName},
        {"currentDisplayIndex", s.currentDisplayIndex},
        {"currentDisplayCount", s.currentDisplayCount},
        {"currentPhaseKind", s.currentPhaseKind},
        {"transitionMessage", orNull(s.transitionMessage)},
        {"targetX", orNull(s.targetX)},
        {"targetY", orNull(s.targetY)},
        {"displayCountConnected", s.displayCountConnected},
        {"displayCountTargeted", s.displayCountTargeted},
        {"sessionScope", rawValue(s.sessionScope)},
        {"succeeded", s.succeeded},
        {"errorMessage", orNull(s.errorMessage)},
        {"introGate", t.introGate},
        {"runStartedAt", time(t.runStartedAt)},
        {"lastProgressAt", time(t.lastProgressAt)},
        {"hasReceivedRuntimeStartEvent", t.hasReceivedRuntimeStartEvent},
        {"trainingStartedAt", t.trainingStartedAt ? time(*t.trainingStartedAt) : QVariant()},
        {"reachedCollectionOrLater", t.reachedCollectionOrLater},
    };
}

// The fields whose value differs, with their value after.
QVariantMap changes(const QVariantMap &before, const QVariantMap &after)
{
    // Walks only the after map; snapshot gives both maps the same keys, so every field is
    // compared.
    QVariantMap changed;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    return changed;
}

// "intro": the introduction still holds the phase and the runtime has not started.
// "collecting": one display, the runtime started at the run's start and last spoke at
// 10 s, a zone with a target settling. "complete", "error": runs that have ended.
CalibrationRun presetRun(const QString &preset)
{
    // Every preset starts with both stamps at kStart; "intro" returns early with only the phase
    // and the gate set.
    CalibrationRun run;
    CalibrationRunState &s = run.state;
    CalibrationRunTracking &t = run.tracking;
    t.runStartedAt = kStart;
    t.lastProgressAt = kStart;
    if (preset == QLatin1String("intro")) {
        s.calibrationPhase = CalibrationPhase::intro;
        t.introGate = true;
        return run;
    }
    s.calibrationPhase = CalibrationPhase::collecting;
    s.faceDetected = true;
    s.activeZone = 2;
    s.zonePhase = ZonePhase::settle;
    s.settleDuration = 0.8;
    s.captureDuration = 1.5;
    s.zoneStartTime = kStart.addSecs(10);
    s.currentStep = 3;
    s.totalSteps = 24;
    s.secsRemaining = 30;
    s.secsRemainingBaseTime = kStart.addSecs(10);
    s.totalSecs = 42;
    s.phaseLabel = QStringLiteral("Calibrating");
    s.currentDisplayID = QStringLiteral("d1");
    s.currentDisplayName = QStringLiteral("Screen 1");
    s.currentDisplayIndex = 1;
    s.currentDisplayCount = 1;
    s.currentPhaseKind = QStringLiteral("collect");
    s.targetX = 0.5;
    s.targetY = 0.5;
    s.displayCountConnected = 1;
    s.displayCountTargeted = 1;
    t.lastProgressAt = kStart.addSecs(10);
    t.hasReceivedRuntimeStartEvent = true;
    t.reachedCollectionOrLater = true;
    // The ending presets go through the same completedRun and endedRun that events() uses on
    // ending lines.
    if (preset == QLatin1String("complete"))
        run = completedRun(run);
    else if (preset == QLatin1String("error"))
        run = endedRun(run, PendingTerminalState::error(QStringLiteral("boom")));
    return run;
}

// What the runner must do besides taking the run.
QString effects(const CalibrationStep &step)
{
    // Flags joined in a fixed order (ignored, rearm, settle, complete, then error or cancelled),
    // for example "settle 0.5"; an empty string when none are set.
    QStringList parts;
    if (step.ignored)
        parts << QStringLiteral("ignored");
    if (step.rearmRunTimeout)
        parts << QStringLiteral("rearm");
    if (step.settleSeconds)
        parts << QStringLiteral("settle %1").arg(*step.settleSeconds);
    if (step.complete)
        parts << QStringLiteral("complete");
    if (step.finish)
        parts << (step.finish->kind == PendingTerminalState::Kind::error ? QStringLiteral("error")
                                                                         : QStringLiteral("cancelled"));
    return parts.join(QLatin1Char(' '));
}

// Only a line's own changes and the progress stamp every event sets.
QVariantMap progressed(QVariantMap fields)
{
    // kNow is 20 s after kStart, so the stamp reads 20.0; rows where nothing may change, such as
    // the ignored late error, leave progressed out.
    fields.insert(QStringLiteral("lastProgressAt"), 20.0);
    return fields;
}

} // namespace

class TestCalibrationReducer : public QObject
{
    Q_OBJECT

private slots:
    void events_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QVariantMap>("changed");
        QTest::addColumn<QString>("effects");

        // Unix seconds with three decimals, 1 s and 30 s before kNow; the zone_start rows show a
        // recent stamp kept (zoneStartTime 19.0) while an old one gives way to kNow (20.0).
        const QString recent = QString::number(double(kNow.toMSecsSinceEpoch()) / 1000.0 - 1.0, 'f', 3);
        const QString old = QString::number(double(kNow.toMSecsSinceEpoch()) / 1000.0 - 30.0, 'f', 3);

        // The phase stays intro while the counts apply; secsRemaining takes the 80 s total from
        // kNow, and runStartedAt moves to 20.0 as the runtime's start.
        QTest::newRow("init during the introduction: the phase waits, the runtime's start counts")
            << "intro"
            << R"({"type":"init","n_zones":12,"total_steps":30,"total_secs":80,"display_count_connected":2,)"
               R"("display_count_targeted":2,"session_scope":"targeted_update"})"
            << progressed({{"nZones", 12},
                           {"totalSteps", 30},
                           {"totalSecs", 80.0},
                           {"secsRemaining", 80.0},
                           {"secsRemainingBaseTime", 20.0},
                           {"displayCountConnected", 2},
                           {"displayCountTargeted", 2},
                           {"sessionScope", "targeted_update"},
                           {"runStartedAt", 20.0},
                           {"hasReceivedRuntimeStartEvent", true}})
            << "rearm";
        // n_zones 1000 becomes 64, an unknown scope leaves sessionScope as it was, missing counts
        // become 0, and totalSteps keeps the preset's 24.
        QTest::newRow("init without fields takes the defaults; the zone count is clamped")
            << "collecting"
            << R"({"type":"init","n_zones":1000,"session_scope":"nonsense"})"
            << progressed({{"phase", "faceDetection"},
                           {"nZones", 64},
                           {"totalSecs", 0.0},
                           {"secsRemaining", 0.0},
                           {"secsRemainingBaseTime", 20.0},
                           {"displayCountConnected", 0},
                           {"displayCountTargeted", 0},
                           {"targetX", QVariant()},
                           {"targetY", QVariant()}})
            << "rearm";
        // The phase goes back to face detection, dropping the face and the target.
        QTest::newRow("face_check") << "collecting"
                                    << R"({"type":"face_check"})"
                                    << progressed({{"phase", "faceDetection"},
                                                   {"faceDetected", false},
                                                   {"targetX", QVariant()},
                                                   {"targetY", QVariant()}})
                                    << "";
        // Only a Boolean true counts; the string "yes" reads as no face.
        QTest::newRow("face_status: a detected that is no Boolean is no face")
            << "collecting"
            << R"({"type":"face_status","detected":"yes"})" << progressed({{"faceDetected", false}}) << "";
        // The object is found inside surrounding log text.
        QTest::newRow("face_ready in log text around the object")
            << "intro"
            << R"(progress: {"type":"face_ready"} done)"
            << progressed({{"faceDetected", true}, {"runStartedAt", 20.0}, {"hasReceivedRuntimeStartEvent", true}})
            << "";
        // Floor worked: at 20 s the preset's clock has 30 − 10 = 20 s left of 42, so (42 − 20) /
        // 42 ≈ 0.5238, rounded to 0.524; the new total 45 equals 20 s elapsed plus the 25 s
        // remaining.
        QTest::newRow("zone_start with every field")
            << "collecting"
            << QStringLiteral(R"({"type":"zone_start","zone":3,"step":4,"total_steps":25,"settle":0.5,"capture":1.0,)"
                              R"("secs_remaining":25,"target_x":0.25,"target_y":0.75,"refinement_step":1,)"
                              R"("refinement_total_steps":2,"started_at_unix":%1})")
                   .arg(recent)
            // The floor: 30 s left at 10 s, 20 s left at 20 s, of 42 s.
            << progressed({{"activeZone", 3},
                           {"currentStep", 4},
                           {"totalSteps", 25},
                           {"settleDuration", 0.5},
                           {"captureDuration", 1.0},
                           {"secsRemaining", 25.0},
                           {"secsRemainingBaseTime", 20.0},
                           {"totalSecs", 45.0},
                           {"progressFloor", 0.524},
                           {"refinementStep", 1},
                           {"refinementTotalSteps", 2},
                           {"zoneStartTime", 19.0},
                           {"targetX", 0.25},
                           {"targetY", 0.75}})
            << "settle 0.5";
        // The intro preset has no durations, so settle 0.8 and capture 1.5 come in with the event;
        // the old start stamp yields kNow, and collection counts as reached though the phase stays
        // intro.
        QTest::newRow("zone_start during the introduction: fields apply, the phase waits")
            << "intro" << QStringLiteral(R"({"type":"zone_start","zone":1,"started_at_unix":%1})").arg(old)
            << progressed({{"activeZone", 1},
                           {"phaseLabel", "Calibrating"},
                           {"settleDuration", 0.8},
                           {"captureDuration", 1.5},
                           {"secsRemainingBaseTime", 20.0},
                           {"zonePhase", "settle"},
                           {"zoneStartTime", 20.0},
                           {"runStartedAt", 20.0},
                           {"hasReceivedRuntimeStartEvent", true},
                           {"reachedCollectionOrLater", true}})
            << "settle 0.8";
        // hold 2 becomes a 2.0 s capture after a 0.6 s settle; with 20 s remaining at 20 s the
        // floor is again (42 − 20) / 42 ≈ 0.524, and the target is cleared.
        QTest::newRow("validate_start reads its hold")
            << "collecting"
            << R"({"type":"validate_start","zone":5,"step":9,"hold":2,"secs_remaining":20})"
            << progressed({{"phase", "validating"},
                           {"activeZone", 5},
                           {"currentStep", 9},
                           {"phaseLabel", "Checking Accuracy"},
                           {"settleDuration", 0.6},
                           {"captureDuration", 2.0},
                           {"secsRemaining", 20.0},
                           {"secsRemainingBaseTime", 20.0},
                           {"progressFloor", 0.524},
                           {"zoneStartTime", 20.0},
                           {"targetX", QVariant()},
                           {"targetY", QVariant()}})
            << "settle 0.6";
        // The event's phase text and target are not used; secs_remaining true reads as 1.0; zone 2
        // and step 3 equal the preset's, so they do not show as changes.
        QTest::newRow("remedy_start has no target of its own")
            << "collecting"
            << R"({"type":"remedy_start","zone":2,"step":3,"phase":"Mine","target_x":0.1,"target_y":0.1,"secs_remaining":true})"
            << progressed({{"phase", "remediating"},
                           {"phaseLabel", "Improving Accuracy"},
                           {"settleDuration", 0.6},
                           {"captureDuration", 1.2},
                           {"secsRemaining", 1.0},
                           {"secsRemainingBaseTime", 20.0},
                           {"progressFloor", 0.524},
                           {"zoneStartTime", 20.0},
                           {"targetX", QVariant()},
                           {"targetY", QVariant()}})
            << "settle 0.6";
        // The message is trimmed, the numeric display_id 2 becomes the string "2", and phase_kind
        // "bridge" picks the between-screen label with no active zone.
        QTest::newRow("display_transition to a bridge pass")
            << "collecting"
            << R"({"type":"display_transition","message":"  Next screen  ","display_id":2,"display_name":"Side",)"
               R"("display_index":2,"display_count":2,"phase_kind":"bridge"})"
            << progressed({{"transitionMessage", "Next screen"},
                           {"activeZone", -1},
                           {"zonePhase", "idle"},
                           {"targetX", QVariant()},
                           {"targetY", QVariant()},
                           {"phaseLabel", "Between-Screen Check"},
                           {"currentDisplayID", "2"},
                           {"currentDisplayName", "Side"},
                           {"currentDisplayIndex", 2},
                           {"currentDisplayCount", 2},
                           {"currentPhaseKind", "bridge"}})
            << "";
        QTest::newRow("zone_capture") << "collecting"
                                      << R"({"type":"zone_capture"})" << progressed({{"zonePhase", "capture"}}) << "";
        // zone_done clears the target while validate_done below keeps it.
        QTest::newRow("zone_done clears the target")
            << "collecting"
            << R"({"type":"zone_done"})"
            << progressed({{"zonePhase", "idle"}, {"targetX", QVariant()}, {"targetY", QVariant()}}) << "";
        QTest::newRow("validate_done keeps the target")
            << "collecting"
            << R"({"type":"validate_done"})" << progressed({{"zonePhase", "idle"}}) << "";
        // training begins at kNow (20.0) with no zone.
        QTest::newRow("retrain") << "collecting"
                                 << R"({"type":"retrain"})"
                                 << progressed({{"phase", "training"},
                                                {"phaseLabel", "Refining Model"},
                                                {"activeZone", -1},
                                                {"zonePhase", "idle"},
                                                {"targetX", QVariant()},
                                                {"targetY", QVariant()},
                                                {"trainingStartedAt", 20.0}})
                                 << "";
        // Passed through completedRun, which sets succeeded and clears reachedCollectionOrLater;
        // the effect is "complete".
        QTest::newRow("complete") << "collecting"
                                  << R"({"type":"complete"})"
                                  << progressed({{"phase", "complete"},
                                                 {"succeeded", true},
                                                 {"activeZone", -1},
                                                 {"zonePhase", "idle"},
                                                 {"targetX", QVariant()},
                                                 {"targetY", QVariant()},
                                                 {"reachedCollectionOrLater", false}})
                                  << "complete";
        // Passed through endedRun; a missing message becomes "Unknown error", and cancelled gets
        // "Calibration cancelled".
        QTest::newRow("error with its message") << "collecting"
                                                << R"({"type":"error","message":"Camera lost"})"
                                                << progressed({{"phase", "error"},
                                                               {"errorMessage", "Camera lost"},
                                                               {"activeZone", -1},
                                                               {"zonePhase", "idle"},
                                                               {"targetX", QVariant()},
                                                               {"targetY", QVariant()},
                                                               {"reachedCollectionOrLater", false}})
                                                << "error";
        QTest::newRow("error without one") << "collecting"
                                           << R"({"type":"error"})"
                                           << progressed({{"phase", "error"},
                                                          {"errorMessage", "Unknown error"},
                                                          {"activeZone", -1},
                                                          {"zonePhase", "idle"},
                                                          {"targetX", QVariant()},
                                                          {"targetY", QVariant()},
                                                          {"reachedCollectionOrLater", false}})
                                           << "error";
        QTest::newRow("cancelled") << "collecting"
                                   << R"({"type":"cancelled"})"
                                   << progressed({{"phase", "cancelled"},
                                                  {"errorMessage", "Calibration cancelled"},
                                                  {"activeZone", -1},
                                                  {"zonePhase", "idle"},
                                                  {"targetX", QVariant()},
                                                  {"targetY", QVariant()},
                                                  {"reachedCollectionOrLater", false}})
                                   << "cancelled";
        // A completed run takes nothing from a late error, not even the progress stamp, and
        // reports "ignored".
        QTest::newRow("a completed run ignores a late error")
            << "complete"
            << R"({"type":"error","message":"late"})" << QVariantMap() << "ignored";
        // The preset already has a face, so only the stamp moves even though the run has ended.
        QTest::newRow("a failed run still follows its events")
            << "error"
            << R"({"type":"face_status","detected":true})" << progressed({}) << "";
        // An unknown type still stamps progress and takes the display name.
        QTest::newRow("an unknown type is a sign of life and moves the display")
            << "collecting"
            << R"({"type":"heartbeat","display_name":"Side"})" << progressed({{"currentDisplayName", "Side"}}) << "";
        // Lines that parse to no event use "no event" in the effects column as a marker.
        QTest::newRow("no type, no event") << "collecting"
                                           << R"({"kind":"init"})" << QVariantMap() << "no event";
        QTest::newRow("a type that is no string") << "collecting"
                                                  << R"({"type":5})" << QVariantMap() << "no event";
    }

    void events()
    {
        QFETCH(QString, preset);
        QFETCH(QString, line);
        QFETCH(QVariantMap, changed);
        QFETCH(QString, effects);

        const CalibrationRun before = presetRun(preset);
        // A line without a string type yields std::nullopt, so the row is checked against its
        // marker.
        const std::optional<CalibrationEvent> event = parseCalibrationEvent(line);
        if (!event) {
            QCOMPARE(QStringLiteral("no event"), effects);
            return;
        }
        // The step is applied at kNow, so every stamp set by the event reads 20.0.
        const CalibrationStep step = apply(before, *event, kNow);
        // A line that ends the run is carried through the run's own ending.
        CalibrationRun after = step.run;
        if (step.complete)
            after = completedRun(after);
        else if (step.finish)
            after = endedRun(after, *step.finish);
        QCOMPARE(changes(snapshot(before), snapshot(after)), changed);
        // The leading :: reaches the helper function, hidden here by the local QString named
        // effects.
        QCOMPARE(::effects(step), effects);
    }

    void watchdog_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("faceDetected");
        QTest::addColumn<bool>("runtimeStarted");
        QTest::addColumn<bool>("reached");
        // Seconds since the runtime's start, since its last event, in training (-1: none).
        QTest::addColumn<double>("sinceStart");
        QTest::addColumn<double>("sinceProgress");
        QTest::addColumn<double>("inTraining");
        QTest::addColumn<bool>("modelWritten");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<bool>("terminates");

        // Verdict messages compared word for word.
        const QString noFace = QStringLiteral("We can't track your eyes. Make sure you're in a well-lit space, remove "
                                              "sunglasses, and keep your eyes clearly visible to the camera.");
        const QString stalled = QStringLiteral("Calibration stalled. Please retry calibration.");
        const QString stopped = QStringLiteral("Calibration stopped unexpectedly. Please retry calibration.");
        const QString buildStalled = QStringLiteral("Final model build stalled. Please retry calibration.");

        // clang-format off
        QTest::newRow("an ended run stops the watchdog")   << "error" << false << true << true << 500.0 << 500.0 << -1.0 << true << false << "stop" << false;
        // No face fails the run between 9 and 10.5 s after the runtime's start, and only once the
        // runtime has spoken; this verdict comes before a written model.
        QTest::newRow("no face after 10 s")                << "faceDetection" << false << true << false << 10.5 << 1.0 << -1.0 << false << true << noFace << false;
        QTest::newRow("no face wins over a written model") << "faceDetection" << false << true << false << 10.5 << 1.0 << -1.0 << true << true << noFace << false;
        QTest::newRow("no face yet at 9 s")                << "faceDetection" << false << true << false << 9.0 << 1.0 << -1.0 << false << true << "keep" << false;
        QTest::newRow("no face before the runtime spoke")  << "faceDetection" << false << false << false << 20.0 << 1.0 << -1.0 << false << true << "keep" << false;
        QTest::newRow("a face, 11 s in")                   << "faceDetection" << true << true << false << 11.0 << 1.0 << -1.0 << false << true << "keep" << false;
        // A written model completes a collecting run.
        QTest::newRow("a written model completes")         << "collecting" << true << true << true << 30.0 << 1.0 << -1.0 << true << true << "complete" << false;
        // With totalSecs 42 the limit is its 90 s floor: 91 s stalls, but only after collection
        // was reached.
        QTest::newRow("past the overall limit")            << "collecting" << true << true << true << 91.0 << 1.0 << -1.0 << false << true << stalled << false;
        QTest::newRow("past it, but never collected")      << "collecting" << true << true << false << 91.0 << 1.0 << -1.0 << false << true << "keep" << false;
        // 26 s of silence ends the run only when busy is false; with busy true it keeps watching.
        QTest::newRow("silent 26 s with no backend")       << "faceDetection" << true << true << false << 30.0 << 26.0 << -1.0 << false << false << stopped << false;
        QTest::newRow("silent 26 s with a backend")        << "collecting" << true << true << true << 30.0 << 26.0 << -1.0 << false << true << "keep" << false;
        // 36 s of silence stalls and terminates the backend once collection was reached, not
        // before.
        QTest::newRow("silent 36 s while working")         << "collecting" << true << true << true << 40.0 << 36.0 << -1.0 << false << true << stalled << true;
        QTest::newRow("silent 36 s before working")        << "faceDetection" << true << true << false << 40.0 << 36.0 << -1.0 << false << true << "keep" << false;
        // A model build is stopped between 11 and 13 s in training, with the backend terminated.
        QTest::newRow("a model build of 13 s")             << "training" << true << true << true << 60.0 << 1.0 << 13.0 << false << true << buildStalled << true;
        QTest::newRow("a model build of 11 s")             << "training" << true << true << true << 60.0 << 1.0 << 11.0 << false << true << "keep" << false;
        // clang-format on
    }

    void watchdog()
    {
        QFETCH(QString, phase);
        QFETCH(bool, faceDetected);
        QFETCH(bool, runtimeStarted);
        QFETCH(bool, reached);
        QFETCH(double, sinceStart);
        QFETCH(double, sinceProgress);
        QFETCH(double, inTraining);
        QFETCH(bool, modelWritten);
        QFETCH(bool, busy);
        QFETCH(QString, verdict);
        QFETCH(bool, terminates);

        // A moment that many seconds before kNow, at millisecond precision.
        const auto before = [](double seconds) { return kNow.addMSecs(-qint64(seconds * 1000)); };
        CalibrationRun run;
        // Finds the phase by name over every value up to cancelled; a name that matches none
        // leaves the default phase.
        for (int value = 0; value <= int(CalibrationPhase::cancelled); ++value) {
            if (phaseName(CalibrationPhase(value)) == phase)
                run.state.calibrationPhase = CalibrationPhase(value);
        }
        run.state.faceDetected = faceDetected;
        // 42 s expected: the overall limit is its floor of 90 s.
        run.state.totalSecs = 42;
        run.tracking.hasReceivedRuntimeStartEvent = runtimeStarted;
        run.tracking.reachedCollectionOrLater = reached;
        run.tracking.runStartedAt = before(sinceStart);
        run.tracking.lastProgressAt = before(sinceProgress);
        // -1 leaves trainingStartedAt unset, as for a run that never trained.
        if (inTraining >= 0)
            run.tracking.trainingStartedAt = before(inTraining);

        const WatchdogVerdict result = watchdogVerdict(run, kNow, modelWritten, busy);
        // The three plain kinds map to words; any other kind is compared by its message.
        const QString name = result.kind == WatchdogVerdict::Kind::stop           ? QStringLiteral("stop")
                             : result.kind == WatchdogVerdict::Kind::keepWatching ? QStringLiteral("keep")
                             : result.kind == WatchdogVerdict::Kind::complete     ? QStringLiteral("complete")
                                                                                  : result.message;
        QCOMPARE(name, verdict);
        // Among the rows only the silent-while-working and the 13 s build rows expect the backend
        // terminated.
        QCOMPARE(result.terminateBackend, terminates);
    }

    // The training marker of the child's log: a sign of life that holds no phase when
    // the run has ended.
    void theTrainingMarker()
    {
        // On a live run the marker enters training at kNow with no active zone.
        const CalibrationRun collecting = applyTrainingMarker(presetRun(QStringLiteral("collecting")), kNow);
        QCOMPARE(collecting.state.calibrationPhase, CalibrationPhase::training);
        QCOMPARE(collecting.tracking.trainingStartedAt, std::optional<QDateTime>(kNow));
        QCOMPARE(collecting.state.activeZone, -1);

        // On an ended run the state is unchanged; only the progress stamp moves and no training
        // start is set.
        const CalibrationRun ended = applyTrainingMarker(presetRun(QStringLiteral("error")), kNow);
        QCOMPARE(ended.state, presetRun(QStringLiteral("error")).state);
        QCOMPARE(ended.tracking.lastProgressAt, kNow);
        QVERIFY(!ended.tracking.trainingStartedAt);
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationReducer)
#include "tst_calibrationreducer.moc"
