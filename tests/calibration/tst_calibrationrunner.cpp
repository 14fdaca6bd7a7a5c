/*
 * Tests for CalibrationRunner that drive it through a TestBackend and a FakePresenter rather than
 * a real process and window. Each test builds a runner, attaches the backend with
 * setBackendForTesting, and takes FakePresenter::latest() as its window. It then records the
 * published calibrationPhase values through onStateField. Steps are scripted as direct runner
 * calls, backend ends, presenter signals and runNextTurn event-loop turns. The tests check which
 * launches reached the backend, the phase sequence, error messages, busy state, display counts,
 * labels, telemetry and window presentation.
 */
#include "CalibrationTestDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationRunner.h"

#include <QSignalSpy>

using namespace quillmere;
using namespace std::chrono_literals;
using namespace quillmere::testing;

namespace {

// Compared with QCOMPARE against the runner's errorMessage, so it must match the runner's refusal
// text for a blank interpreter character for character.
const QString kRuntimeMissing = QStringLiteral(
    "Quillmere's bundled calibration runtime is missing. Reinstall Quillmere and try calibration again.");
// Expected errorMessage once the presenter has failed to go fullscreen on both the first attempt
// and the retry, as in aWindowThatWillNotOpen with two failures.
const QString kFullscreenFailed =
    QStringLiteral("We couldn't open calibration in fullscreen. Restart calibration to try again.");

// Displays sit side by side with no gap: display(3) gives ID "d3", name "Screen 3", x 2000, y 0
// and a 1000 by 800 size. The last field is true only for number 1.
CalibrationConnectedDisplay display(int number)
{
    return {QStringLiteral("d%1").arg(number),
            QStringLiteral("Screen %1").arg(number),
            1000 * (number - 1),
            0,
            1000,
            800,
            number == 1};
}

// Numbers run from 1 to count, so IDs are d1, d2, and so on in connected order; a count of 0 gives
// an empty list, which the "no display" row relies on.
QList<CalibrationConnectedDisplay> displays(int count)
{
    QList<CalibrationConnectedDisplay> list;
    for (int number = 1; number <= count; ++number)
        list.append(display(number));
    return list;
}

// A launch told apart by its name, which becomes its model path.
CalibrationLaunch launchNamed(const QString &name, int displayCount = 1)
{
    CalibrationLaunch launch;
    launch.pythonPath = QStringLiteral("/usr/bin/python3");
    launch.cameraIndex = 0;
    // The model path carries the name, so names() can recover "A" from "/models/A" when checking
    // which launches reached the backend.
    launch.modelPath = QStringLiteral("/models/") + name;
    // The default of one display gives every launch a first display to present on unless a test
    // asks for another count.
    launch.connectedDisplays = displays(displayCount);
    return launch;
}

// Keeps only the text after the last slash of each model path, turning the backend's recorded
// launches into the short names used in the data tables.
QStringList names(const QList<CalibrationLaunch> &launches)
{
    QStringList list;
    for (const CalibrationLaunch &launch : launches)
        list.append(launch.modelPath.section(QLatin1Char('/'), -1));
    return list;
}

// A runner on the fake window and the test backend, with its published phases recorded.
struct Fixture {
    // The runner is constructed before this body runs, so latest() is read after the runner
    // exists. Phases are recorded only from here on, so a phase the runner starts in is listed
    // only when it is published again.
    Fixture()
    {
        runner.setBackendForTesting(&backend);
        presenter = FakePresenter::latest();
        onStateField(runner, &CalibrationRunState::calibrationPhase, &runner,
                     [this](CalibrationPhase phase) { phases.append(phaseName(phase)); });
    }
    CalibrationRunner runner;
    TestBackend backend;
    FakePresenter *presenter = nullptr;
    QStringList phases;
};

} // namespace

// Covers queuing, cancellation, the introduction timers, window failures, terminal transitions,
// labels, telemetry, and teardown with timers still pending.
class TestCalibrationRunner : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private slots:

    // Each step is one word: "start X" starts or queues launch X, "turn" runs the next
    // turn of the event loop, "end N" ends the backend with status N, "fail" fails the
    // run, "finishError" ends it as an error without a guard, "complete" completes it
    // with errors overridden.
    void startsAndQueues_data()
    {
        // launched lists the model names the backend received, in order; phases lists every
        // published phase; finalMessage is the end errorMessage, empty when absent; busy is
        // isBusy() after the last step.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("launched");
        QTest::addColumn<QStringList>("phases");
        QTest::addColumn<QString>("finalMessage");
        QTest::addColumn<bool>("busy");

        // One turn is enough to hand A to the backend; the run is still in its introduction, so
        // the runner stays busy.
        QTest::newRow("idle") << QStringList{"start A", "turn"} << QStringList{"A"} << QStringList{"intro"} << QString()
                              << true;
        // B arrives before any turn, so A never reaches the backend: A is cancelled and B starts
        // within the same startOrQueue call, giving intro, cancelled, intro.
        QTest::newRow("only the backend launch queued: the new run starts within the call")
            << QStringList{"start A", "start B", "turn"} << QStringList{"B"}
            << QStringList{"intro", "cancelled", "intro"} << QString() << true;
        // A already reached the backend, so B only cancels it and waits; with no backend end, B is
        // never launched and the runner stays busy.
        QTest::newRow("busy: cancelled without a message, the queued run starts when the backend ends")
            << QStringList{"start A", "turn", "start B", "turn"} << QStringList{"A"}
            << QStringList{"intro", "cancelled"} << QString() << true;
        // Ending the backend with status 0 releases the queued B, which then launches and
        // publishes a fresh intro.
        QTest::newRow("busy, then the backend ends")
            << QStringList{"start A", "turn", "start B", "end 0", "turn"} << QStringList{"A", "B"}
            << QStringList{"intro", "cancelled", "intro"} << QString() << true;
        // Only the latest queued launch survives: B is never launched and C starts after the end,
        // with one cancellation for both starts.
        QTest::newRow("a second queued launch replaces the first")
            << QStringList{"start A", "turn", "start B", "start C", "end 0", "turn"} << QStringList{"A", "C"}
            << QStringList{"intro", "cancelled", "intro"} << QString() << true;
        // completeRun(true) completes over the finishRun error, and the queued B is discarded, so
        // the backend end starts nothing and the runner ends idle.
        QTest::newRow("success drops a queued launch")
            << QStringList{"start A", "turn", "start B", "finishError", "complete", "end 0", "turn"} << QStringList{"A"}
            << QStringList{"intro", "cancelled", "error", "complete"} << QString() << false;
        // B arrives while the failed A's backend is still running; the error is turned into a
        // cancellation, and B launches once the backend ends with status 1.
        QTest::newRow("a start over an error still winding down")
            << QStringList{"start A", "turn", "fail", "start B", "end 1", "turn"} << QStringList{"A", "B"}
            << QStringList{"intro", "error", "cancelled", "intro"} << QString() << true;
        // With nothing queued, a non-zero backend end keeps the error phase and its message, and
        // the runner is no longer busy.
        QTest::newRow("a failed run whose backend ends stays failed")
            << QStringList{"start A", "turn", "fail", "end 1", "turn"} << QStringList{"A"}
            << QStringList{"intro", "error"} << QStringLiteral("boom") << false;
    }
    void startsAndQueues()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, launched);
        QFETCH(QStringList, phases);
        QFETCH(QString, finalMessage);
        QFETCH(bool, busy);

        Fixture fixture;
        CalibrationRunner &runner = fixture.runner;
        // A cancellation for a queued run never carries a message.
        QStringList messages;
        // The verb is the first word and the argument is the rest, which is empty for single-word
        // steps; only "start" and "end" use the argument.
        for (const QString &step : steps) {
            const QString verb = step.section(QLatin1Char(' '), 0, 0);
            const QString argument = step.section(QLatin1Char(' '), 1);
            if (verb == QLatin1String("start"))
                runner.startOrQueue(launchNamed(argument));
            else if (verb == QLatin1String("turn"))
                runNextTurn();
            else if (verb == QLatin1String("end"))
                fixture.backend.end(argument.toInt());
            else if (verb == QLatin1String("fail"))
                runner.failRun(QStringLiteral("boom"));
            else if (verb == QLatin1String("finishError"))
                runner.finishRun(PendingTerminalState::error(QStringLiteral("boom")));
            else if (verb == QLatin1String("complete"))
                runner.completeRun(true);
            // Checked after every step, so any moment in the cancelled phase is recorded; a
            // missing message is recorded as "none", which the loop below requires.
            if (runner.state().calibrationPhase == CalibrationPhase::cancelled)
                messages.append(runner.state().errorMessage.value_or(QStringLiteral("none")));
        }
        QCOMPARE(names(fixture.backend.launches), launched);
        QCOMPARE(fixture.phases, phases);
        // value_or turns an absent message into an empty string, so rows that expect no message
        // can use QString().
        QCOMPARE(runner.state().errorMessage.value_or(QString()), finalMessage);
        QCOMPARE(runner.isBusy(), busy);
        for (const QString &message : std::as_const(messages))
            QCOMPARE(message, QStringLiteral("none"));
        // The window of every ended run is closed.
        if (isTerminalPhase(runner.state().calibrationPhase)) {
            QVERIFY(!fixture.presenter->isFullscreen());
            QVERIFY(!runner.state().isFullscreenPresented);
        }
    }

    void cancellingABusyRunAsksTheBackendToStop()
    {
        Fixture fixture;
        fixture.runner.startOrQueue(launchNamed(QStringLiteral("A")));
        runNextTurn();
        QVERIFY(fixture.runner.state().isProcessRunning);
        // Cancel requested from the window itself, as the cancel keys would, rather than through a
        // runner call.
        emit fixture.presenter->cancelRequested();
        QCOMPARE(fixture.runner.state().calibrationPhase, CalibrationPhase::cancelled);
        QCOMPARE(fixture.runner.state().errorMessage, std::optional<QString>(QStringLiteral("Calibration cancelled")));
        // The cancel is forwarded to the backend once, but the runner stays busy and holds a
        // pending terminal state until the process actually ends.
        QCOMPARE(fixture.backend.cancels, 1);
        QVERIFY(fixture.runner.isBusy());
        QVERIFY(fixture.runner.pendingTerminalState().has_value());
        // Any end status settles the run here; afterwards nothing is pending and the cancellation
        // message set earlier is kept.
        fixture.backend.end(143);
        QVERIFY(!fixture.runner.isBusy());
        QVERIFY(!fixture.runner.pendingTerminalState().has_value());
        QCOMPARE(fixture.runner.state().errorMessage, std::optional<QString>(QStringLiteral("Calibration cancelled")));
    }

    void countsEstimateAndFirstDisplay_data()
    {
        // connected is the display count given to the launch; targets are the launch's target IDs;
        // the other columns are the expected state right after startOrQueue, before any turn.
        QTest::addColumn<int>("connected");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<int>("targeted");
        QTest::addColumn<double>("totalSecs");
        QTest::addColumn<QString>("displayID");
        QTest::addColumn<int>("displayCount");
        QTest::addColumn<QString>("phaseKind");

        // With no displays, the estimate is still 42 seconds, but there is no current display, the
        // index is 0 and the phase kind is empty.
        QTest::newRow("no display") << 0 << QStringList() << 0 << 42.0 << QString() << 0 << QString();
        QTest::newRow("one") << 1 << QStringList() << 1 << 42.0 << "d1" << 1 << "collect";
        QTest::newRow("two") << 2 << QStringList() << 2 << 96.0 << "d1" << 2 << "collect";
        QTest::newRow("three") << 3 << QStringList() << 3 << 140.0 << "d1" << 3 << "collect";
        // Three unmatched IDs still count as three targeted and give the three-display estimate of
        // 140 seconds, while the run's display count falls back to the two connected displays.
        QTest::newRow("targets matching none")
            << 2 << QStringList{"x", "y", "z"} << 3 << 140.0 << "d1" << 2 << "collect";
        QTest::newRow("the second of three targeted") << 3 << QStringList{"d2"} << 1 << 42.0 << "d2" << 1 << "collect";
        // Targets d3 and d2 are visited in connected order, so d2 comes first; two targets give
        // the two-display estimate of 96 seconds.
        QTest::newRow("targets in another order keep the connected order")
            << 3 << QStringList{"d3", "d2"} << 2 << 96.0 << "d2" << 2 << "collect";
    }
    void countsEstimateAndFirstDisplay()
    {
        QFETCH(int, connected);
        QFETCH(QStringList, targets);
        QFETCH(int, targeted);
        QFETCH(double, totalSecs);
        QFETCH(QString, displayID);
        QFETCH(int, displayCount);
        QFETCH(QString, phaseKind);

        Fixture fixture;
        CalibrationLaunch launch = launchNamed(QStringLiteral("A"), connected);
        launch.targetDisplayIDs = targets;
        // Everything below is read synchronously, so these values are set within startOrQueue,
        // before any event-loop turn.
        fixture.runner.startOrQueue(launch);

        CalibrationRunner &runner = fixture.runner;
        QCOMPARE(runner.state().displayCountConnected, connected);
        QCOMPARE(runner.state().displayCountTargeted, targeted);
        QCOMPARE(runner.state().totalSecs, totalSecs);
        // Nothing has elapsed yet, so the remaining time equals the full estimate.
        QCOMPARE(runner.state().secsRemaining, totalSecs);
        QCOMPARE(runner.state().currentDisplayID.value_or(QString()), displayID);
        QCOMPARE(runner.state().currentDisplayIndex, displayID.isEmpty() ? 0 : 1);
        QCOMPARE(runner.state().currentDisplayCount, displayCount);
        QCOMPARE(runner.state().currentPhaseKind, phaseKind);
        // The window opens on the run's first display.
        QCOMPARE(fixture.presenter->presentedOn, QStringList{displayID.isEmpty() ? QStringLiteral("none") : displayID});
    }

    // A whitespace-only interpreter path is refused on every attempt, even right after a completed
    // run, and the refusal leaves that run's results in place.
    void aBlankInterpreterIsRefusedEveryTime()
    {
        Fixture fixture;
        CalibrationRunner &runner = fixture.runner;
        runner.startOrQueue(launchNamed(QStringLiteral("A"), 2));
        runNextTurn();
        fixture.backend.end(0);
        QCOMPARE(runner.state().calibrationPhase, CalibrationPhase::complete);

        // Counts errorMessage changes only from here on, so the completed run's state does not
        // contribute.
        FieldChanges messages(runner, &CalibrationRunState::errorMessage);
        CalibrationLaunch blank = launchNamed(QStringLiteral("B"), 3);
        blank.pythonPath = QStringLiteral(" \t\n");
        for (int attempt = 1; attempt <= 2; ++attempt) {
            runner.startOrQueue(blank);
            QCOMPARE(runner.state().calibrationPhase, CalibrationPhase::error);
            QCOMPARE(runner.state().errorMessage, std::optional<QString>(kRuntimeMissing));
            // Every refusal is a change an observer sees, also the second one.
            QCOMPARE(messages.size(), attempt == 1 ? 1 : 3);
        }
        // A turn after the refusals shows that no launch or presentation was left scheduled: the
        // one present call and the one backend launch both belong to run A.
        runNextTurn();
        QCOMPARE(fixture.presenter->presentCalls, 1);
        QCOMPARE(fixture.backend.launches.size(), 1);
        QVERIFY(!runner.isBusy());
        // Nothing of the earlier run was reset.
        QCOMPARE(runner.state().displayCountConnected, 2);
        QVERIFY(runner.state().succeeded);
    }

    // The cancel keys belong to the run on screen: however often its window was
    // presented, once it is put back they reach no run.
    void theCancelKeysLeaveAnEndedRunAlone()
    {
        Fixture fixture;
        fixture.presenter->failuresLeft = 1;
        fixture.runner.startOrQueue(launchNamed(QStringLiteral("A")));
        runNextTurn();
        runNextTurn();
        QVERIFY(fixture.runner.state().isProcessRunning);
        // Simulates the window leaving fullscreen while the process runs, so
        // reopenFullscreenIfRunning has to present it again.
        fixture.presenter->restoreWindow();
        fixture.runner.reopenFullscreenIfRunning();
        QCOMPARE(fixture.presenter->presentCalls, 3);
        QVERIFY(fixture.runner.state().isFullscreenPresented);

        fixture.backend.end(0);
        QCOMPARE(fixture.runner.state().calibrationPhase, CalibrationPhase::complete);
        QVERIFY(!fixture.presenter->isFullscreen());
        // After the run completes and the window is put back, a cancel request from the window
        // must not change the phase, set a message or publish a cancellation.
        emit fixture.presenter->cancelRequested();
        QCOMPARE(fixture.runner.state().calibrationPhase, CalibrationPhase::complete);
        QVERIFY(!fixture.runner.state().errorMessage);
        QVERIFY(!fixture.phases.contains(QStringLiteral("cancelled")));
    }

    void aWindowThatWillNotOpen_data()
    {
        // failures is how many present attempts fail; launched says whether the backend is
        // started.
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("launched");
        QTest::newRow("once, then opens on the retry") << 1 << true;
        QTest::newRow("twice") << 2 << false;
    }
    void aWindowThatWillNotOpen()
    {
        QFETCH(int, failures);
        QFETCH(bool, launched);

        Fixture fixture;
        fixture.presenter->failuresLeft = failures;
        fixture.runner.startOrQueue(launchNamed(QStringLiteral("A")));
        // The first present happens inside startOrQueue, and the failure does not yet change the
        // intro phase.
        QCOMPARE(fixture.presenter->presentCalls, 1);
        QCOMPARE(fixture.runner.state().calibrationPhase, CalibrationPhase::intro);
        runNextTurn();
        // Two turns give the runner time to retry once; no third attempt is made, so presentCalls
        // stays at 2.
        runNextTurn();
        QCOMPARE(fixture.presenter->presentCalls, 2);
        QCOMPARE(fixture.backend.launches.size(), launched ? 1 : 0);
        QCOMPARE(fixture.runner.state().isFullscreenPresented, launched);
        // After two failures, the run ends in the error phase with the fullscreen message and is
        // not left busy.
        if (!launched) {
            QCOMPARE(fixture.runner.state().calibrationPhase, CalibrationPhase::error);
            QCOMPARE(fixture.runner.state().errorMessage, std::optional<QString>(kFullscreenFailed));
            QVERIFY(!fixture.runner.isBusy());
        }
    }

    // An earlier run's introduction must not move a later run out of its own.
    void anEndedRunsIntroductionLeavesTheNextRunAlone()
    {
        // A zero intro interval lets A's introduction timer fire on the next turn, after B has
        // already replaced A.
        CalibrationRunner::Intervals intervals;
        intervals.intro = 0;
        CalibrationRunner runner(intervals, {});
        TestBackend backend;
        runner.setBackendForTesting(&backend);
        FakePresenter *presenter = FakePresenter::latest();

        runner.startOrQueue(launchNamed(QStringLiteral("A")));
        // B's window fails on both attempts, so B has to end in error rather than be moved on by
        // A's timer.
        presenter->failuresLeft = 2;
        runner.startOrQueue(launchNamed(QStringLiteral("B")));
        QStringList phases;
        // Recording starts after both starts, so only what happens during the turns is listed; a
        // lone "error" shows that A's introduction published nothing for B.
        onStateField(runner, &CalibrationRunState::calibrationPhase, &runner,
                     [&](CalibrationPhase phase) { phases.append(phaseName(phase)); });
        runNextTurn();
        runNextTurn();
        QCOMPARE(phases, QStringList{QStringLiteral("error")});
        QCOMPARE(runner.state().errorMessage, std::optional<QString>(kFullscreenFailed));
    }

    void theIntroductionHoldsThePhase()
    {
        CalibrationRunner::Intervals intervals;
        intervals.intro = 0;
        // With both intro intervals at zero, the phase is still intro right after the call, and
        // QTRY_COMPARE spins the event loop until the timers move it to faceDetection.
        intervals.introGate = 0;
        CalibrationRunner runner(intervals, {});
        TestBackend backend;
        runner.setBackendForTesting(&backend);
        runner.startOrQueue(launchNamed(QStringLiteral("A")));
        QCOMPARE(runner.state().calibrationPhase, CalibrationPhase::intro);
        QTRY_COMPARE(runner.state().calibrationPhase, CalibrationPhase::faceDetection);
    }

    void endingARun_data()
    {
        // first and second are applied in order after the backend has launched; completions counts
        // completed signals.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("completions");

        // A cancellation is final: a later completeRun(false) leaves the cancelled phase and
        // message and emits no completion.
        QTest::newRow("completing after a cancellation changes nothing") << "cancel"
                                                                         << "complete"
                                                                         << "cancelled"
                                                                         << "Calibration cancelled" << 0;
        // completeRun(true) may turn an error into a completion, clearing the message and emitting
        // completed once.
        QTest::newRow("completing over an error when allowed") << "fail"
                                                               << "completeOverride"
                                                               << "complete" << QString() << 1;
        // completeRun(false) does not replace an error, so the failure's message stays.
        QTest::newRow("completing over an error when not allowed") << "fail"
                                                                   << "complete"
                                                                   << "error"
                                                                   << "boom" << 0;
        // Once complete, a failure is ignored and the single completion stands.
        QTest::newRow("failing after completion changes nothing") << "complete"
                                                                  << "fail"
                                                                  << "complete" << QString() << 1;
        // A second completion is ignored, so completed is emitted once.
        QTest::newRow("completing twice calls back once") << "complete"
                                                          << "complete"
                                                          << "complete" << QString() << 1;
    }
    void endingARun()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, phase);
        QFETCH(QString, message);
        QFETCH(int, completions);

        Fixture fixture;
        CalibrationRunner &runner = fixture.runner;
        int completed = 0;
        connect(&runner, &CalibrationRunner::completed, &runner, [&] { ++completed; });
        runner.startOrQueue(launchNamed(QStringLiteral("A")));
        runNextTurn();
        for (const QString &step : {first, second}) {
            if (step == QLatin1String("cancel"))
                runner.cancelWithMessage();
            else if (step == QLatin1String("fail"))
                runner.failRun(QStringLiteral("boom"));
            else if (step == QLatin1String("complete"))
                runner.completeRun(false);
            else if (step == QLatin1String("completeOverride"))
                runner.completeRun(true);
        }
        QCOMPARE(phaseName(runner.state().calibrationPhase), phase);
        QCOMPARE(runner.state().errorMessage.value_or(QString()), message);
        // succeeded is expected only when the run ends complete, never after an error or
        // cancellation.
        QCOMPARE(runner.state().succeeded, phase == QLatin1String("complete"));
        QCOMPARE(completed, completions);
        QVERIFY(!fixture.presenter->isFullscreen());
        if (phase == QLatin1String("complete")) {
            // Success ends the backend and leaves nothing busy.
            QCOMPARE(fixture.backend.terminations, 1);
            QVERIFY(!runner.isBusy());
        }
    }

    void texts_data()
    {
        QTest::addColumn<int>("displayCount");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");

        // With a single display, the label is the display's name alone, and a blank name gives an
        // empty label.
        QTest::newRow("one display") << 1 << "Screen 1"
                                     << "Screen 1";
        QTest::newRow("one display, blank name") << 1 << " \n"
                                                 << "";
        // With several displays, the label is the position "1/3" followed by a middle dot and the
        // trimmed name; a blank name leaves only the position.
        QTest::newRow("three displays") << 3 << "  Left " << QStringLiteral("1/3 \u00B7 Left");
        QTest::newRow("three displays, blank name") << 3 << " "
                                                    << "1/3";
    }
    void texts()
    {
        QFETCH(int, displayCount);
        QFETCH(QString, name);
        QFETCH(QString, label);

        Fixture fixture;
        CalibrationLaunch launch = launchNamed(QStringLiteral("A"), displayCount);
        // The first connected display is the run's first display, so its name feeds both labels.
        launch.connectedDisplays[0].displayName = name;
        fixture.runner.startOrQueue(launch);
        QCOMPARE(currentDisplayLabel(fixture.runner.state()), label);
        // The current-display label and the refinement progress label are expected to give the
        // same text at the start of a run.
        QCOMPARE(refinementProgressLabel(fixture.runner.state()), label);
    }

    void telemetryProperties_data()
    {
        QTest::addColumn<int>("connected");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<bool>("bridgePass");
        // The rows change the display count and the legacy flag together, so they do not separate
        // which of the two sets bridge_pass_required.
        QTest::newRow("one display") << 1 << false << false;
        QTest::newRow("two displays, legacy upgrade") << 2 << true << true;
    }
    void telemetryProperties()
    {
        QFETCH(int, connected);
        QFETCH(bool, legacy);
        QFETCH(bool, bridgePass);

        Fixture fixture;
        CalibrationLaunch launch = launchNamed(QStringLiteral("A"), connected);
        launch.legacyUpgrade = legacy;
        // A targeted update with one target; the expected map still reports full_multi_display,
        // per the comment below.
        launch.sessionScope = CalibrationSessionScope::targetedUpdate;
        launch.targetDisplayIDs = {QStringLiteral("d1")};
        fixture.runner.startOrQueue(launch);
        const QVariantMap expected{
            {QStringLiteral("display_count_connected"), connected},
            {QStringLiteral("display_count_targeted"), 1},
            // The launch's scope goes to the backend; the runtime reports the run's own.
            {QStringLiteral("session_scope"), QStringLiteral("full_multi_display")},
            {QStringLiteral("legacy_upgrade"), legacy},
            {QStringLiteral("bridge_pass_required"), bridgePass},
        };
        QCOMPARE(calibrationTelemetryProperties(fixture.runner.state()), expected);
    }

    void aRunnerDestroyedWithTimersPendingRunsNothingLater()
    {
        // Millisecond intervals make every timer due well inside the 20 ms wait below.
        CalibrationRunner::Intervals intervals;
        intervals.intro = 1;
        intervals.introGate = 1;
        intervals.watchdog = 1;
        intervals.runTimeout = 2;
        // The backend is declared outside the runner's scope so it can still be inspected after
        // the runner is destroyed.
        TestBackend backend;
        {
            CalibrationRunner runner(intervals, {});
            runner.setBackendForTesting(&backend);
            // The first present fails, leaving a retry pending alongside the intro, watchdog and
            // timeout timers when the runner goes out of scope.
            FakePresenter::latest()->failuresLeft = 1;
            runner.startOrQueue(launchNamed(QStringLiteral("A")));
        }
        // Spins the event loop for 20 ms; no launch must follow from any timer the destroyed
        // runner had set.
        testing::expectNothingWithin(20ms);
        QVERIFY(backend.launches.isEmpty());
    }
};

// Expands to the test entry point for this class; the moc include below provides the slots'
// meta-object code.
QUILLMERE_TEST_MAIN(TestCalibrationRunner)
#include "tst_calibrationrunner.moc"
