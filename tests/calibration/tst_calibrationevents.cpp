/*
 * Drives a calibration runner through a fake backend, fake presenters and a clock the test moves
 * by hand, then checks what the runner publishes. Harness builds the runner, attaches the backend
 * before anything starts, and brings it to a named starting point. Its run() then plays a list of
 * steps: event lines, clock moves, watchdog ticks, time-outs, model files written to disk and
 * event-loop turns. snapshot() flattens the state into plain values for comparison. Table-driven
 * slots cover event handling, watchdog and time-out rules, the overall limit and the line parser;
 * each row builds a fresh harness, so no state carries between rows.
 */
#include "CalibrationTestDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationEvents.h"
#include "calibration/CalibrationRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// A fixed UTC start keeps every elapsed time, file time and started_at_unix value in the tables
// independent of the wall clock. Harness::now begins here, and no time passes while a harness is
// built.
const QDateTime kStart = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// These texts are compared verbatim with the runner's errorMessage in the watchdog rows and the
// limit tests, so any change to the runner's wording must be copied here.
const QString kNoFace = QStringLiteral("We can't track your eyes. Make sure you're in a well-lit space, remove "
                                       "sunglasses, and keep your eyes clearly visible to the camera.");
const QString kStalled = QStringLiteral("Calibration stalled. Please retry calibration.");
const QString kStopped = QStringLiteral("Calibration stopped unexpectedly. Please retry calibration.");
const QString kBuildStalled = QStringLiteral("Final model build stalled. Please retry calibration.");
const QString kTimedOut = QStringLiteral("Calibration timed out. Please retry calibration.");

// Lets an Expected row write QVariant() for "absent": events() skips its numeric tolerance when
// the expected value is invalid, so a plain QCOMPARE against the invalid variant is what checks an
// empty optional.
template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// A runner on the test backend and the fake window whose clock the test moves. Its
// introduction takes no time, and the watchdog and time-out run only when the test
// calls them.
struct Harness {
    // The clock lambda reads now on each call, so advance() and direct writes to now move the
    // runner's time immediately. backend and now are declared before runner, so both are built
    // before it and the backend is destroyed after it. The presets are "reset", "intro",
    // "running", "completed", "cancelled" and "windingDown"; an unknown preset behaves as
    // "running".
    explicit Harness(const QString &preset, int displays = 1)
        : runner(intervals(), [this] { return now; })
    {
        // Set before startOrQueue so the launch reaches the test backend and is recorded in
        // backend.launches.
        runner.setBackendForTesting(&backend);
        QVERIFY(folder.isValid());
        // Each harness gets its own temporary folder, so model files written by one row never
        // reach another.
        modelPath = folder.filePath(QStringLiteral("model"));
        // Used by the "nothing busy" watchdog rows: the phase stays intro through 25 s of silence
        // and turns to an error with kStopped just past it.
        if (preset == QLatin1String("reset")) {
            // Attached to a run with no backend of its own (nothing busy).
            runner.resetForRun(modelPath);
            return;
        }
        // With one display the runner starts out showing display "d1", named "Screen 1", with
        // index 1 and count 1, as the wrong-kind display row expects. Six displays give the 272 s
        // estimate checked later.
        CalibrationLaunch launch;
        launch.pythonPath = QStringLiteral("/usr/bin/python3");
        launch.modelPath = modelPath;
        // Ids and names are numbered from 1 (d1, Screen 1, …); each screen is 100 by 100 at the
        // origin, and the last field is true only for the first display.
        for (int number = 1; number <= displays; ++number)
            launch.connectedDisplays.append({QStringLiteral("d%1").arg(number), QStringLiteral("Screen %1").arg(number),
                                             0, 0, 100, 100, number == 1});
        runner.startOrQueue(launch);
        // Returning here leaves the runner behind its intro gate: an init line still sets nZones,
        // but the phase stays intro.
        if (preset == QLatin1String("intro"))
            return;
        // Even with zero intervals, the launch and the move to face detection happen in later
        // event-loop turns, so these QTRY checks wait for them instead of asserting at once.
        QTRY_VERIFY(!backend.launches.isEmpty());
        QTRY_COMPARE(runner.state().calibrationPhase, CalibrationPhase::faceDetection);
        // The gate opens in the turn after the face check began.
        runNextTurn();
        // Each end preset is applied after the gate opens, so its event lines are handled by a
        // running run: a complete line for success, a cancel whose backend then reports that it
        // ended, or a failure that leaves the run winding down with "boom".
        if (preset == QLatin1String("completed")) {
            runner.handleCalibrationEvent(QStringLiteral(R"({"type":"complete"})"));
        } else if (preset == QLatin1String("cancelled")) {
            runner.cancelWithMessage();
            backend.end(143);
        } else if (preset == QLatin1String("windingDown")) {
            runner.failRun(QStringLiteral("boom"));
        }
    }

    // Only these three intervals change; any other field of Intervals keeps its default value.
    CalibrationRunner::Intervals intervals() const
    {
        CalibrationRunner::Intervals shortened;
        shortened.intro = 0;
        shortened.introGate = 0;
        shortened.watchdog = std::numeric_limits<int>::max();
        return shortened;
    }

    // Seconds become whole milliseconds, truncated, so "+10.5" moves the clock by 10 500 ms and
    // "+0.5" by 500 ms. Any part below a millisecond is lost.
    void advance(double seconds) { now = now.addMSecs(qint64(seconds * 1000)); }

    // Writes the model file (or, for "manifest", a calibration folder's manifest)
    // with the given modification time.
    void writeModel(const QString &kind)
    {
        // Kinds: "new" is stamped with now, "old" with 5 s before kStart, "empty" writes zero
        // bytes, "dir" makes only the folder, and "manifest" writes manifest.json inside it. The
        // watchdog rows show that only a non-empty file or a manifest stamped after the start
        // counts as a finished model.
        QString file = modelPath;
        QByteArray bytes("model");
        // For "dir" and "manifest" modelPath becomes a folder; "dir" stops once the folder exists,
        // so that row has a folder with no manifest.
        if (kind == QLatin1String("dir") || kind == QLatin1String("manifest")) {
            QVERIFY(QDir().mkpath(modelPath));
            if (kind == QLatin1String("dir"))
                return;
            file = modelPath + QStringLiteral("/manifest.json");
            bytes = R"({"version":1})";
        }
        if (kind == QLatin1String("empty"))
            bytes.clear();
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        // Written out first: a later flush would set the time again.
        QVERIFY(out.flush());
        // Example: steps "+1" then "model new" stamp the file at kStart + 1 s, while "old" stays
        // before the run whatever the clock reads.
        const QDateTime modified = kind == QLatin1String("old") ? kStart.addSecs(-5) : now;
        QVERIFY(out.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // Steps: an event line, "+N" to move the clock N seconds, "tick", "timeout",
    // "model KIND" (new, old, empty, dir, manifest), "turn".
    void run(const QStringList &steps)
    {
        // Checked in this order: a leading '+' is a clock move, then the keywords, and any other
        // text is passed to the runner as an event line. An event line that began with '+' would
        // be read as a clock move.
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1Char('+')))
                advance(step.mid(1).toDouble());
            else if (step == QLatin1String("tick"))
                runner.watchdogTick();
            else if (step == QLatin1String("timeout"))
                runner.runTimedOut();
            else if (step.startsWith(QLatin1String("model ")))
                writeModel(step.mid(6));
            else if (step == QLatin1String("turn"))
                runNextTurn();
            else
                runner.handleCalibrationEvent(step);
        }
    }

    // The published state as plain values: optionals as null, enumerations by name,
    // times in seconds before the clock's now.
    QVariantMap snapshot() const
    {
        // Any change to the runner's state needs a matching key here before a table row can check
        // it; rows check only the keys they list.
        const CalibrationRunner &r = runner;
        // zonePhase is looked up by its integer value in {idle, settle, capture}, so this list
        // must follow the enumeration's order. zoneStartAgo is now minus the zone's start time in
        // seconds, positive for a past start (3.0 when the target appeared 3 s before now). The
        // two labels come from helper functions applied to the whole state; for example, index 0,
        // count 3 and name "Side" give "1/3 · Side".
        return {
            {"phase", phaseName(r.state().calibrationPhase)},
            {"faceDetected", r.state().faceDetected},
            {"activeZone", r.state().activeZone},
            {"zonePhase", QStringList{"idle", "settle", "capture"}.at(int(r.state().zonePhase))},
            {"settleDuration", r.state().settleDuration},
            {"captureDuration", r.state().captureDuration},
            {"zoneStartAgo", double(r.state().zoneStartTime.msecsTo(now)) / 1000.0},
            {"currentStep", r.state().currentStep},
            {"totalSteps", r.state().totalSteps},
            {"secsRemaining", r.state().secsRemaining},
            {"totalSecs", r.state().totalSecs},
            {"progressFloor", r.state().progressFloor},
            {"refinementStep", r.state().refinementStep},
            {"refinementTotalSteps", r.state().refinementTotalSteps},
            {"phaseLabel", r.state().phaseLabel},
            {"nZones", r.state().nZones},
            {"currentDisplayID", orNull(r.state().currentDisplayID)},
            {"currentDisplayName", r.state().currentDisplayName},
            {"currentDisplayIndex", r.state().currentDisplayIndex},
            {"currentDisplayCount", r.state().currentDisplayCount},
            {"currentPhaseKind", r.state().currentPhaseKind},
            {"transitionMessage", orNull(r.state().transitionMessage)},
            {"targetX", orNull(r.state().targetX)},
            {"targetY", orNull(r.state().targetY)},
            {"displayCountConnected", r.state().displayCountConnected},
            {"displayCountTargeted", r.state().displayCountTargeted},
            {"sessionScope", rawValue(r.state().sessionScope)},
            {"succeeded", r.state().succeeded},
            {"errorMessage", orNull(r.state().errorMessage)},
            {"displayLabel", currentDisplayLabel(r.state())},
            {"refinementLabel", refinementProgressLabel(r.state())},
        };
    }

    // Records launches and termination counts and can report the backend's end; the watchdog table
    // counts its terminations.
    TestBackend backend;
    QDateTime now = kStart;
    CalibrationRunner runner;
    QTemporaryDir folder;
    QString modelPath;
};

using Expected = QVariantMap;

} // namespace

// Tests the runner's event handling, watchdog, time-outs and line parser. m_presenters stays in
// scope for the whole test object, so every harness's window is a FakePresenter that
// FakePresenter::latest() can return.
class TestCalibrationEvents : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private slots:

    // Each row gives a preset, the steps to play and the snapshot values expected afterwards. Keys
    // a row does not list are not checked.
    void events_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Expected>("expected");

        const QString unknownType = QStringLiteral(R"({"type":"heartbeat"})");

        // The rows of the event table.
        QTest::newRow("init") << "running"
                              << QStringList{R"({"type":"init","n_zones":10,"total_steps":30,"total_secs":120,)"
                                             R"("display_count_connected":2,"display_count_targeted":1,)"
                                             R"("session_scope":"targeted_update"})"}
                              << Expected{{"phase", "faceDetection"},
                                          {"nZones", 10},
                                          {"totalSteps", 30},
                                          {"totalSecs", 120.0},
                                          {"secsRemaining", 120.0},
                                          {"progressFloor", 0.0},
                                          {"displayCountConnected", 2},
                                          {"displayCountTargeted", 1},
                                          {"sessionScope", "targeted_update"}};
        // Missing fields fall back to 8 zones, 24 steps and 0 s. The session scope is matched
        // case-sensitively: "Targeted_update" is not recognised and reads as full_multi_display.
        QTest::newRow("init with its defaults")
            << "running" << QStringList{R"({"type":"init","session_scope":"Targeted_update"})"}
            << Expected{{"nZones", 8},
                        {"totalSteps", 24},
                        {"totalSecs", 0.0},
                        {"displayCountConnected", 0},
                        {"sessionScope", "full_multi_display"}};
        QTest::newRow("init behind the intro gate")
            << "intro" << QStringList{R"({"type":"init","n_zones":6})"} << Expected{{"phase", "intro"}, {"nZones", 6}};
        // A face_check clears a face already reported by face_ready.
        QTest::newRow("face_check") << "running" << QStringList{R"({"type":"face_ready"})", R"({"type":"face_check"})"}
                                    << Expected{{"phase", "faceDetection"}, {"faceDetected", false}};
        QTest::newRow("face_status") << "running" << QStringList{R"({"type":"face_status","detected":true})"}
                                     << Expected{{"faceDetected", true}};
        // A detected value that is not a JSON Boolean reads as false, replacing the true set by
        // face_ready.
        QTest::newRow("face_status, not a Boolean")
            << "running" << QStringList{R"({"type":"face_ready"})", R"({"type":"face_status","detected":"yes"})"}
            << Expected{{"faceDetected", false}};
        QTest::newRow("face_ready") << "running" << QStringList{R"({"type":"face_ready"})"}
                                    << Expected{{"faceDetected", true}};
        // A transition clears the zone, the target and the zone phase, trims the message and falls
        // back to the "Calibrating" label. The phase stays collecting.
        QTest::newRow("display_transition")
            << "running"
            << QStringList{R"({"type":"zone_start","zone":2,"target_x":0.5,"target_y":0.5})",
                           R"({"type":"display_transition","message":"  Look at the next screen \n"})"}
            << Expected{{"phase", "collecting"}, {"transitionMessage", "Look at the next screen"},
                        {"activeZone", -1},      {"zonePhase", "idle"},
                        {"targetX", QVariant()}, {"phaseLabel", "Calibrating"}};
        // A message that trims to nothing is kept as an empty string rather than null. The bridge
        // phase kind selects the between-screen label.
        QTest::newRow("display_transition between screens, blank message")
            << "running" << QStringList{R"({"type":"display_transition","phase_kind":"bridge","message":" "})"}
            << Expected{{"transitionMessage", ""}, {"phaseLabel", "Between-Screen Check"}};
        // No started_at_unix is given, so the zone counts as started now (zoneStartAgo 0). The
        // zone start also clears any transition message.
        QTest::newRow("zone_start")
            << "running"
            << QStringList{R"({"type":"zone_start","zone":3,"phase":"Custom","step":4,"total_steps":30,"settle":1.0,)"
                           R"("capture":2.0,"target_x":0.25,"target_y":0.75,"secs_remaining":50})"}
            << Expected{{"phase", "collecting"},
                        {"activeZone", 3},
                        {"phaseLabel", "Custom"},
                        {"currentStep", 4},
                        {"totalSteps", 30},
                        {"settleDuration", 1.0},
                        {"captureDuration", 2.0},
                        {"zonePhase", "settle"},
                        {"targetX", 0.25},
                        {"targetY", 0.75},
                        {"secsRemaining", 50.0},
                        {"zoneStartAgo", 0.0},
                        {"transitionMessage", QVariant()}};
        // Defaults: zone 0, step 0, settle 0.8 s, capture 1.5 s and no target. totalSteps keeps
        // the 30 from init because this line omits it.
        QTest::newRow("zone_start with its defaults")
            << "running" << QStringList{R"({"type":"init","total_steps":30})", R"({"type":"zone_start"})"}
            << Expected{{"activeZone", 0},       {"phaseLabel", "Calibrating"}, {"currentStep", 0},
                        {"totalSteps", 30},      {"settleDuration", 0.8},       {"captureDuration", 1.5},
                        {"targetX", QVariant()}, {"secsRemaining", 0.0}};
        QTest::newRow("zone_capture") << "running"
                                      << QStringList{R"({"type":"zone_start"})", R"({"type":"zone_capture"})"}
                                      << Expected{{"zonePhase", "capture"}};
        QTest::newRow("zone_done clears the target")
            << "running"
            << QStringList{R"({"type":"zone_start","target_x":0.1,"target_y":0.2})", R"({"type":"zone_done"})"}
            << Expected{{"zonePhase", "idle"}, {"targetX", QVariant()}, {"targetY", QVariant()}};
        // Validation uses fixed 0.6 s and 1.2 s durations; the line's capture of 2.0 is not used.
        // The target is taken from the line.
        QTest::newRow("validate_start")
            << "running" << QStringList{R"({"type":"validate_start","zone":1,"capture":2.0,"target_x":0.4})"}
            << Expected{{"phase", "validating"},
                        {"phaseLabel", "Checking Accuracy"},
                        {"settleDuration", 0.6},
                        {"captureDuration", 1.2},
                        {"targetX", 0.4}};
        QTest::newRow("validate_capture")
            << "running" << QStringList{R"({"type":"validate_start"})", R"({"type":"validate_capture"})"}
            << Expected{{"zonePhase", "capture"}};
        // Unlike zone_done, validate_done leaves the target on screen.
        QTest::newRow("validate_done keeps the target")
            << "running" << QStringList{R"({"type":"validate_start","target_x":0.4})", R"({"type":"validate_done"})"}
            << Expected{{"zonePhase", "idle"}, {"targetX", 0.4}};
        // The phase text and target in the line are not used; the label, the 0.6 s and 1.2 s
        // durations and the cleared target come from the runner. The refinement label joins the
        // step, the total and the display name.
        QTest::newRow("remedy_start")
            << "running"
            << QStringList{R"({"type":"remedy_start","zone":5,"phase":"Ignored","target_x":0.4,"hold":3,)"
                           R"("refinement_step":1,"refinement_total_steps":2})"}
            << Expected{{"phase", "remediating"},
                        {"activeZone", 5},
                        {"phaseLabel", "Improving Accuracy"},
                        {"settleDuration", 0.6},
                        {"captureDuration", 1.2},
                        {"targetX", QVariant()},
                        {"refinementLabel", "Improvement 1 of 2 \u00B7 Screen 1"}};
        QTest::newRow("remedy_capture") << "running"
                                        << QStringList{R"({"type":"remedy_start"})", R"({"type":"remedy_capture"})"}
                                        << Expected{{"zonePhase", "capture"}};
        QTest::newRow("remedy_done") << "running"
                                     << QStringList{R"({"type":"remedy_start"})", R"({"type":"remedy_done"})"}
                                     << Expected{{"zonePhase", "idle"}};
        // Training clears the active zone and the refinement step set by remedy_start.
        QTest::newRow("training")
            << "running"
            << QStringList{R"({"type":"remedy_start","zone":5,"refinement_step":1,"refinement_total_steps":2})",
                           R"({"type":"training"})"}
            << Expected{{"phase", "training"},
                        {"activeZone", -1},
                        {"phaseLabel", "Refining Model"},
                        {"zonePhase", "idle"},
                        {"refinementStep", 0}};
        QTest::newRow("retrain") << "running" << QStringList{R"({"type":"retrain"})"}
                                 << Expected{{"phase", "training"}, {"phaseLabel", "Refining Model"}};
        QTest::newRow("complete") << "running" << QStringList{R"({"type":"complete"})"}
                                  << Expected{{"phase", "complete"}, {"succeeded", true}, {"errorMessage", QVariant()}};
        QTest::newRow("error") << "running" << QStringList{R"({"type":"error","message":"Camera busy"})"}
                               << Expected{{"phase", "error"}, {"errorMessage", "Camera busy"}};
        QTest::newRow("error without a message") << "running" << QStringList{R"({"type":"error"})"}
                                                 << Expected{{"phase", "error"}, {"errorMessage", "Unknown error"}};
        QTest::newRow("cancelled") << "running" << QStringList{R"({"type":"cancelled"})"}
                                   << Expected{{"phase", "cancelled"}, {"errorMessage", "Calibration cancelled"}};

        // Lines that are not events, and salvage.
        QTest::newRow("log text around an object")
            << "running" << QStringList{R"(INFO {"type":"face_ready"} done)"} << Expected{{"faceDetected", true}};
        QTest::newRow("an array holding an object")
            << "running" << QStringList{R"([{"type":"face_ready"}])"} << Expected{{"faceDetected", true}};
        QTest::newRow("braces the wrong way round")
            << "running" << QStringList{R"(} "type":"face_ready" {)"} << Expected{{"faceDetected", false}};
        // Lines without a string type are dropped whole: their zone and display_id are not
        // applied, so the display stays d1.
        QTest::newRow("empty object, missing or non-string type")
            << "running"
            << QStringList{"{}", R"({"zone":3,"display_id":"x"})", R"({"type":7,"display_id":"x"})", "not json"}
            << Expected{{"activeZone", -1}, {"currentDisplayID", "d1"}};
        // An unrecognised type still updates the display fields, and a numeric display_id becomes
        // its text "2". Its zone and phase are not applied.
        QTest::newRow("an unknown type changes only the display fields")
            << "running"
            << QStringList{R"({"type":"heartbeat","display_id":2,"display_name":"Side","display_index":0,)"
                           R"("display_count":3,"phase_kind":"bridge","zone":4})"}
            << Expected{{"currentDisplayID", "2"},  {"currentDisplayName", "Side"}, {"currentDisplayIndex", 0},
                        {"currentDisplayCount", 3}, {"currentPhaseKind", "bridge"}, {"displayLabel", "1/3 \u00B7 Side"},
                        {"activeZone", -1},         {"phase", "faceDetection"}};
        // A display field of the wrong JSON kind, including a non-integer count such as 1.5,
        // leaves the current value in place.
        QTest::newRow("display fields of the wrong kind keep their values")
            << "running"
            << QStringList{R"({"type":"heartbeat","display_name":5,"display_index":"2","display_count":1.5})"}
            << Expected{{"currentDisplayName", "Screen 1"}, {"currentDisplayIndex", 1}, {"currentDisplayCount", 1}};
        QTest::newRow("text forms of a display id")
            << "running" << QStringList{R"({"type":"heartbeat","display_id":2.5})"}
            << Expected{{"currentDisplayID", "2.5"}};
        QTest::newRow("a Boolean display id as its JSON text")
            << "running" << QStringList{R"({"type":"heartbeat","display_id":true})"}
            << Expected{{"currentDisplayID", "true"}};

        // Lenient readers.
        QTest::newRow("secs_remaining as a string still raises the total to the elapsed time")
            << "running" << QStringList{R"({"type":"init"})", "+50", R"({"type":"zone_start","secs_remaining":"30"})"}
            << Expected{{"secsRemaining", 0.0}, {"totalSecs", 50.0}};
        // A Boolean true reads as 1 and 2.7 truncates to 2 for the refinement fields.
        QTest::newRow("lenient integers: a Boolean, a fraction, a huge number")
            << "running"
            << QStringList{R"({"type":"zone_start","refinement_step":true,"refinement_total_steps":2.7})",
                           R"({"type":"heartbeat"})"}
            << Expected{{"refinementStep", 1}, {"refinementTotalSteps", 2}};
        // Out-of-range numbers clamp to the int limits. For step, a fraction such as 2.5 gives 0
        // here, unlike the truncation of refinement_total_steps in the row above.
        QTest::newRow("huge numbers clamp")
            << "running" << QStringList{R"({"type":"zone_start","zone":1e300,"refinement_step":-1e300,"step":2.5})"}
            << Expected{{"activeZone", std::numeric_limits<int>::max()},
                        {"refinementStep", std::numeric_limits<int>::min()},
                        {"currentStep", 0}};
        // A duration given as a string or a Boolean falls back to the 0.8 s and 1.5 s defaults.
        QTest::newRow("settle of the wrong kind")
            << "running" << QStringList{R"({"type":"zone_start","settle":"1","capture":false})"}
            << Expected{{"settleDuration", 0.8}, {"captureDuration", 1.5}};

        // When a target appeared.
        QTest::newRow("started 3 s ago") << "running"
                                         << QStringList{QStringLiteral(R"({"type":"zone_start","started_at_unix":%1})")
                                                            .arg(double(kStart.toMSecsSinceEpoch()) / 1000.0 - 3, 0,
                                                                 'f', 3)}
                                         << Expected{{"zoneStartAgo", 3.0}};
        QTest::newRow("started 12 s ago")
            << "running"
            << QStringList{QStringLiteral(R"({"type":"zone_start","started_at_unix":%1})")
                               .arg(double(kStart.toMSecsSinceEpoch()) / 1000.0 - 12, 0, 'f', 3)}
            << Expected{{"zoneStartAgo", 0.0}};
        QTest::newRow("starting in the future")
            << "running"
            << QStringList{QStringLiteral(R"({"type":"zone_start","started_at_unix":%1})")
                               .arg(double(kStart.toMSecsSinceEpoch()) / 1000.0 + 1, 0, 'f', 3)}
            << Expected{{"zoneStartAgo", 0.0}};

        // Progress only goes forward, until init.
        QTest::newRow("zone starts raise the progress floor")
            << "running"
            << QStringList{R"({"type":"init","total_secs":100})", "+50", R"({"type":"zone_start","secs_remaining":80})",
                           R"({"type":"zone_start","secs_remaining":200})"}
            << Expected{{"progressFloor", 0.5}, {"secsRemaining", 200.0}, {"totalSecs", 250.0}};
        // A new init resets the floor to 0 and takes its total of 90 s as given, even though 50 s
        // have already passed.
        QTest::newRow("init sets the floor back")
            << "running"
            << QStringList{R"({"type":"init","total_secs":100})", "+50", R"({"type":"zone_start","secs_remaining":80})",
                           R"({"type":"init","total_secs":90})"}
            << Expected{{"progressFloor", 0.0}, {"totalSecs", 90.0}};

        // The end of a run.
        QTest::newRow("lines while an ended run winds down are ignored")
            << "windingDown" << QStringList{R"({"type":"complete"})", R"({"type":"face_ready","display_id":"z"})"}
            << Expected{
                   {"phase", "error"}, {"errorMessage", "boom"}, {"faceDetected", false}, {"currentDisplayID", "d1"}};
        QTest::newRow("an error line after success changes nothing")
            << "completed" << QStringList{R"({"type":"error","message":"stopped"})"}
            << Expected{{"phase", "complete"}, {"succeeded", true}, {"errorMessage", QVariant()}};
        QTest::newRow("a training line after success changes nothing")
            << "completed" << QStringList{R"({"type":"training"})"}
            << Expected{{"phase", "complete"}, {"phaseLabel", ""}};
        QTest::newRow("a cancelled line after success changes nothing")
            << "completed" << QStringList{R"({"type":"cancelled"})"}
            << Expected{{"phase", "complete"}, {"errorMessage", QVariant()}};
        QTest::newRow("lines after a cancellation change nothing")
            << "cancelled" << QStringList{R"({"type":"zone_start","zone":2})", R"({"type":"complete"})"}
            << Expected{{"phase", "cancelled"}, {"activeZone", -1}, {"succeeded", false}};
    }
    // The preset is built before any lines play, so each row sees a fresh runner in its starting
    // state.
    void events()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, lines);
        QFETCH(Expected, expected);

        Harness harness(preset);
        harness.run(lines);
        const QVariantMap state = harness.snapshot();
        // Only the keys in the row are checked; a missing key fails with its name. Numbers held as
        // doubles get a 1e-6 tolerance, so 0.5 and values computed from milliseconds compare
        // reliably. Other values, including invalid ones for null, must match exactly.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            QVERIFY2(state.contains(it.key()), qPrintable(it.key()));
            const QVariant actual = state.value(it.key());
            if (actual.typeId() == QMetaType::Double && it.value().isValid())
                QVERIFY2(qAbs(actual.toDouble() - it.value().toDouble()) < 1e-6,
                         qPrintable(QStringLiteral("%1: %2").arg(it.key()).arg(actual.toDouble())));
            else
                QCOMPARE(actual, it.value());
        }
    }

    // The presenter is fetched after the harness is built, so it is the window of this runner. The
    // face_ready line has no display_id, yet the window moves to d2 again.
    void aDisplayFieldMovesTheWindow()
    {
        Harness harness(QStringLiteral("running"));
        FakePresenter *presenter = FakePresenter::latest();
        harness.run({R"({"type":"heartbeat","display_id":"d2"})", R"({"type":"face_ready"})"});
        // Every accepted line moves the window, also when the display did not change.
        QCOMPARE(presenter->movedTo, (QStringList{"d2", "d2"}));
    }

    // With a zero settle, the next turn moves the zone to capture. In the second run a newer
    // zone_start with a one-hour settle replaces the zero timer, so the turn leaves the zone in
    // settle.
    void aNewerZoneStartReplacesTheSettleTimer()
    {
        Harness harness(QStringLiteral("running"));
        harness.run({R"({"type":"zone_start","settle":0})", "turn"});
        QCOMPARE(harness.runner.state().zonePhase, ZonePhase::capture);

        harness.run({R"({"type":"zone_start","settle":0})", R"({"type":"zone_start","settle":3600})", "turn"});
        QCOMPARE(harness.runner.state().zonePhase, ZonePhase::settle);
    }

    // Each row checks the resulting phase, the error text (empty when none) and how many times the
    // backend was terminated.
    void watchdog_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("terminations");

        const QString zone = QStringLiteral(R"({"type":"zone_start"})");

        // The 10 s no-face allowance counts from the init line at 5 s, not from launch: a tick at
        // exactly 10 s after init passes and one at 10.5 s fails without terminating the backend.
        // With no init at all, 20 s pass without an error.
        QTest::newRow("no face, 10 s after the start event")
            << "running" << QStringList{"+5", R"({"type":"init"})", "+10", "tick"} << "faceDetection" << QString() << 0;
        QTest::newRow("no face, just past 10 s")
            << "running" << QStringList{"+5", R"({"type":"init"})", "+10.5", "tick"} << "error" << kNoFace << 0;
        QTest::newRow("no face before any start event")
            << "running" << QStringList{"+20", "tick"} << "faceDetection" << QString() << 0;
        // A model stamped after the start, or a manifest in a model folder, completes the run on
        // the next tick and ends the backend once.
        QTest::newRow("a model file written during the run")
            << "running" << QStringList{"+1", "model new", "tick"} << "complete" << QString() << 1;
        QTest::newRow("a model folder whose manifest was written")
            << "running" << QStringList{"+1", "model manifest", "tick"} << "complete" << QString() << 1;
        QTest::newRow("a model file from before the run")
            << "running" << QStringList{"model old", "tick"} << "faceDetection" << QString() << 0;
        QTest::newRow("an empty model file")
            << "running" << QStringList{"+1", "model empty", "tick"} << "faceDetection" << QString() << 0;
        QTest::newRow("a model folder without its manifest")
            << "running" << QStringList{"+1", "model dir", "tick"} << "faceDetection" << QString() << 0;
        // With nothing busy the limit is 25 s of silence: exactly 25 s passes, 25.5 s fails with
        // kStopped. While the backend is busy in the face check, 60 s of silence still passes.
        QTest::newRow("25 s of silence with nothing busy")
            << "reset" << QStringList{"+25", "tick"} << "intro" << QString() << 0;
        QTest::newRow("past 25 s of silence with nothing busy")
            << "reset" << QStringList{"+25.5", "tick"} << "error" << kStopped << 0;
        QTest::newRow("silence during the face check with a busy backend")
            << "running" << QStringList{"+60", "tick"} << "faceDetection" << QString() << 0;
        // While collecting the silence limit is 35 s and, past it, the backend is terminated;
        // model building allows only 12 s.
        QTest::newRow("35 s of silence while collecting")
            << "running" << QStringList{zone, "+35", "tick"} << "collecting" << QString() << 0;
        QTest::newRow("past 35 s of silence while collecting")
            << "running" << QStringList{zone, "+35.5", "tick"} << "error" << kStalled << 1;
        QTest::newRow("model building for 12 s")
            << "running" << QStringList{zone, R"({"type":"training"})", "+12", "tick"} << "training" << QString() << 0;
        QTest::newRow("model building past 12 s")
            << "running" << QStringList{zone, R"({"type":"training"})", "+12.5", "tick"} << "error" << kBuildStalled
            << 1;
        // A model written at 11 s of building is found by the tick at 11.5 s, before the 12 s
        // building limit is reached.
        QTest::newRow("a model written at 11 s of building")
            << "running" << QStringList{zone, R"({"type":"training"})", "+11", "model new", "+0.5", "tick"}
            << "complete" << QString() << 1;
        // With no estimate from init, the time-out at 240 s fails the run; a model written earlier
        // turns the same time-out into completion.
        QTest::newRow("the time-out") << "running" << QStringList{"+240", "timeout"} << "error" << kTimedOut << 1;
        QTest::newRow("the time-out with a model written")
            << "running" << QStringList{"+100", "model new", "+140", "timeout"} << "complete" << QString() << 1;
        // An init estimate of 400 s raises the time-out: at 240 s the run continues, and at 530 s
        // it ends with kTimedOut.
        QTest::newRow("the time-out leaves room for a longer estimate from init")
            << "running" << QStringList{"+10", R"({"type":"init","total_secs":400})", "+230", "timeout"}
            << "faceDetection" << QString() << 0;
        QTest::newRow("the longer time-out, reached")
            << "running" << QStringList{"+10", R"({"type":"init","total_secs":400})", "+520", "timeout"} << "error"
            << kTimedOut << 1;
        // The single termination comes from ending the completed run; a later tick or time-out
        // adds none.
        QTest::newRow("after the end, no check")
            << "completed" << QStringList{"+100", "tick", "timeout"} << "complete" << QString() << 1;
    }
    void watchdog()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, steps);
        QFETCH(QString, phase);
        QFETCH(QString, message);
        QFETCH(int, terminations);

        Harness harness(preset);
        harness.run(steps);
        QCOMPARE(phaseName(harness.runner.state().calibrationPhase), phase);
        QCOMPARE(harness.runner.state().errorMessage.value_or(QString()), message);
        QCOMPARE(harness.backend.terminations, terminations);
    }

    // Each row pairs an init estimate with the elapsed time at which the overall limit fires: 42 s
    // → 90, 100 s → 130, 200 s → 250, 400 s → 500.
    void theOverallLimit_data()
    {
        QTest::addColumn<double>("totalSecs");
        QTest::addColumn<double>("limit");
        QTest::newRow("42") << 42.0 << 90.0;
        QTest::newRow("100") << 100.0 << 130.0;
        QTest::newRow("200") << 200.0 << 250.0;
        QTest::newRow("400") << 400.0 << 500.0;
    }
    void theOverallLimit()
    {
        QFETCH(double, totalSecs);
        QFETCH(double, limit);

        // Progress stays fresh, so only the overall limit can fire.
        const QString init = QStringLiteral(R"({"type":"init","total_secs":%1})").arg(totalSecs);
        const QString heartbeat = QStringLiteral(R"({"type":"heartbeat"})");
        Harness harness(QStringLiteral("running"));
        harness.run({init, QStringLiteral(R"({"type":"zone_start","secs_remaining":1})")});
        for (double elapsed = 20; elapsed < limit; elapsed += 20)
            harness.run({"+20", heartbeat, "tick"});
        harness.now = kStart.addMSecs(qint64(limit * 1000));
        harness.run({heartbeat, "tick"});
        QCOMPARE(harness.runner.state().calibrationPhase, CalibrationPhase::collecting);
        harness.run({"+0.5", heartbeat, "tick"});
        QCOMPARE(harness.runner.state().calibrationPhase, CalibrationPhase::error);
        QCOMPARE(harness.runner.state().errorMessage, std::optional<QString>(kStalled));
    }

    // Without an init line, the estimate comes from the six connected displays: 272 s, giving a
    // time-out of 370 s. At 300 s the run continues, and at exactly 370 s the time-out fires.
    void aLongRunsOwnEstimateSetsTheTimeOut()
    {
        // Six displays are expected to take 272 s.
        Harness harness(QStringLiteral("running"), 6);
        QCOMPARE(harness.runner.state().totalSecs, 272.0);
        QCOMPARE(harness.runner.runTimeoutSeconds(), 370.0);
        harness.run({"+300", "timeout"});
        QCOMPARE(harness.runner.state().calibrationPhase, CalibrationPhase::faceDetection);
        harness.run({"+70", "timeout"});
        QCOMPARE(harness.runner.state().errorMessage, std::optional<QString>(kTimedOut));
    }

    // A line parses only when it holds exactly one complete top-level object; a trailing carriage
    // return and nested objects are accepted. Two objects, an unclosed brace or an empty line give
    // no event.
    void parsesLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("type");
        QTest::newRow("an object") << R"({"type":"init"})"
                                   << "init";
        QTest::newRow("with a carriage return") << "{\"type\":\"init\"}\r"
                                                << "init";
        QTest::newRow("nested braces") << R"(x {"type":"init","a":{"b":1}} y)"
                                       << "init";
        QTest::newRow("two objects") << R"({"type":"a"} {"type":"b"})" << QString();
        QTest::newRow("only an opening brace") << R"({"type":"init")" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void parsesLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, type);
        const auto event = parseCalibrationEventLine(line);
        QCOMPARE(event.has_value(), !type.isEmpty());
        if (event)
            QCOMPARE(event->value(QStringLiteral("type")).toString(), type);
    }
};

// The moc output included after the entry macro is needed because the Q_OBJECT class is declared
// in this source file.
QUILLMERE_TEST_MAIN(TestCalibrationEvents)
#include "tst_calibrationevents.moc"
