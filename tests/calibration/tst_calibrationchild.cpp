/*
 * Tests how the calibration runner launches a Python child, reads its output and ends, cancels or
 * abandons it. Each case builds a ChildRun from a JSON list of script steps (writes to stdout or
 * stderr, sleeps, exits) plus options for how the child reacts to the cancel command and to
 * SIGTERM. The child writes records that the test reads back through recordsWith(): its argv,
 * environment, working directory and pid, each line it gets on stdin, and each signal it traps.
 * Most cases start the run, wait with waitUntilIdle() or a QTRY macro, and then check the runner's
 * state against the data row.
 */
#include "CalibrationChildRun.h"

using namespace std::chrono_literals;

namespace {
// Each case starts a Python child; on a loaded machine that alone can take seconds.
constexpr int kChildWaitMs = 30000;
} // namespace

// The member presenter scope is built with the test object, so it lasts across every case and data
// row.
class TestCalibrationChild : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private slots:
    // Fails the whole suite at once when no python3 is found, rather than letting every case time
    // out waiting for a child.
    void initTestCase() { QVERIFY2(!python().isEmpty(), "python3 is needed for the stand-in runtime"); }

    // Each row gives the launch settings and the exact arguments expected after the output path.
    // The displays text is compact JSON with sorted keys and the same values as the two displays
    // set on the launch below, so the last argument must match it character for character.
    void argumentsAndEnvironment_data()
    {
        QTest::addColumn<int>("cameraIndex");
        QTest::addColumn<QVariant>("cameraName");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<int>("displays");
        QTest::addColumn<bool>("audit");
        QTest::addColumn<QStringList>("tail");

        // Compact, keys sorted.
        const QString displaysJson =
            QStringLiteral("[{\"display_id\":\"d1\",\"display_name\":\"Left/"
                           "B\",\"height_px\":956,\"is_primary\":true,\"origin_x\":0,\"origin_y\":0,\"width_px\":1470}"
                           ",{\"display_id\":\"d2\",\"display_name\":\"Right\",\"height_px\":1440,\"is_primary\":false,"
                           "\"origin_x\":1470,\"origin_y\":84,\"width_px\":2560}]");
        // Camera index 0 goes out as "-1", and so does -3 in the third row, while 4 and 2 pass
        // through unchanged. A name of only spaces adds no --camera-name.
        QTest::newRow("camera 0, nothing else") << 0 << QVariant() << QStringList() << 0 << false
                                                << QStringList{"--camera", "-1", "--session-scope", "targeted_update"};
        QTest::newRow("camera 4, a blank name") << 4 << QVariant(QStringLiteral("   ")) << QStringList() << 0 << false
                                                << QStringList{"--camera", "4", "--session-scope", "targeted_update"};
        // The --audit-calibration application argument becomes --audit-only, placed before
        // --camera-name. The name keeps its outer spaces.
        QTest::newRow("negative camera, a name with outer spaces, the audit flag")
            << -3 << QVariant(QStringLiteral(" FaceTime HD ")) << QStringList() << 0 << true
            << QStringList{"--camera",      "-1",           "--session-scope", "targeted_update", "--audit-only",
                           "--camera-name", " FaceTime HD "};
        QTest::newRow("targets and connected displays")
            << 2 << QVariant() << QStringList{"d2", "d1"} << 2 << false << QStringList{"--camera",
                                                                                       "2",
                                                                                       "--session-scope",
                                                                                       "targeted_update",
                                                                                       "--target-display-ids",
                                                                                       "d2,d1",
                                                                                       "--connected-displays-json",
                                                                                       displaysJson};
    }
    void argumentsAndEnvironment()
    {
        QFETCH(int, cameraIndex);
        QFETCH(QVariant, cameraName);
        QFETCH(QStringList, targets);
        QFETCH(int, displays);
        QFETCH(bool, audit);
        QFETCH(QStringList, tail);

        // Sets the application arguments only for this scope, so the audit flag does not reach
        // later rows.
        const ScopedApplicationArguments arguments(audit ? QStringList{"quillmere-onboarding", "--audit-calibration"}
                                                         : QStringList{"quillmere-onboarding"});
        ChildRun run(script({}));
        // A bundle's interpreter settings must not reach an interpreter outside it: with
        // them the child would not even start.
        run.environment.set("PYTHONHOME", QStringLiteral("/Applications/Old.app/Contents/Resources"));
        run.environment.set("PYTHONPATH", QStringLiteral("/Applications/Old.app/Contents/Resources/lib:/keep/this"));
        CalibrationLaunch launch = run.launch();
        launch.cameraIndex = cameraIndex;
        if (cameraName.isValid())
            launch.cameraName = cameraName.toString();
        launch.sessionScope = CalibrationSessionScope::targetedUpdate;
        launch.targetDisplayIDs = targets;
        if (displays == 2) {
            launch.connectedDisplays = {
                {QStringLiteral("d1"), QStringLiteral("Left/B"), 0, 0, 1470, 956, true},
                {QStringLiteral("d2"), QStringLiteral("Right"), 1470, 84, 2560, 1440, false},
            };
        }
        // An empty script exits at once with code 0 and no marker, which the runner takes as
        // complete.
        run.start(launch);
        run.waitUntilIdle();
        QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::complete);

        const QList<QJsonObject> starts = run.recordsWith(QStringLiteral("argv"));
        QCOMPARE(starts.size(), 1);
        QStringList argv;
        for (const QJsonValue value : starts.first().value(QStringLiteral("argv")).toArray())
            argv.append(value.toString());
        // The recorded argv's first entry is skipped. The rest must be the module call, the output
        // model path and then the row's tail, in that order.
        QCOMPARE(argv.mid(1),
                 (QStringList{"-m", "quillmere.core.calibrate_headless", "--output", launch.modelPath} + tail));
        if (displays == 2) {
            // The displays text reads back as the launch's displays.
            const QJsonArray parsed = QJsonDocument::fromJson(argv.last().toUtf8()).array();
            // Parsing the last argument back must give the same array as connectedDisplaysJson()
            // builds from the launch.
            QCOMPARE(parsed, connectedDisplaysJson(launch.connectedDisplays));
        }

        const QJsonObject environment = starts.first().value(QStringLiteral("environment")).toObject();
        QCOMPARE(environment.value(QStringLiteral("PYTHONUNBUFFERED")).toString(), QStringLiteral("1"));
        QVERIFY(!environment.contains(QStringLiteral("PYTHONHOME")));
        QCOMPARE(environment.value(QStringLiteral("PYTHONPATH")).toString(),
                 fixturesDirectory() + QStringLiteral(":/keep/this"));
        // The child runs in the test process's current directory.
        QCOMPARE(starts.first().value(QStringLiteral("cwd")).toString(), QDir::currentPath());
    }

    // Each row scripts how the child ends and gives the expected phase, error message and number
    // of completed signals.
    void theEndOfARun_data()
    {
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("completions");

        QTest::newRow("exit 0 without a marker") << QJsonArray{} << "complete" << QString() << 1;
        // With a non-zero exit and no marker, the message is the exit-code line. In the next row
        // the stderr text follows that line after a blank line.
        QTest::newRow("non-zero, nothing on standard error") << QJsonArray{step("exit", 2)} << "error"
                                                             << "Calibration exited with code 2" << 0;
        QTest::newRow("non-zero with a log")
            << QJsonArray{step("stderr", "camera failed\n"), step("stderr", "for good"), step("exit", 3)} << "error"
            << "Calibration exited with code 3\n\ncamera failed\nfor good" << 0;
        // A saved-model marker on stderr makes the run complete even though the child then exits
        // with code 1.
        QTest::newRow("a saved model, then a non-zero exit")
            << QJsonArray{step("stderr", "[headless] Saved model to /m"), step("sleep", 0.2), step("exit", 1)}
            << "complete" << QString() << 1;
        // The marker is found after other text on a line, and a second marker line adds no second
        // completion.
        QTest::newRow("two saved-model lines complete once")
            << QJsonArray{step("stderr", "x [headless] Saved model to /a\n[headless] Saved model to /b\n"),
                          step("sleep", 0.2)}
            << "complete" << QString() << 1;
        QTest::newRow("a final saved-model line without its line feed")
            << QJsonArray{step("stderr", "[headless] Saved model to /m"), step("exit", 1)} << "complete" << QString()
            << 1;
        // An error event on stdout supplies the message, which replaces the exit-code text.
        QTest::newRow("an error event") << QJsonArray{step("stdout", R"({"type":"error","message":"No camera"})"
                                                                     "\n"),
                                                      step("sleep", 0.2), step("exit", 1)}
                                        << "error"
                                        << "No camera" << 0;
    }
    void theEndOfARun()
    {
        QFETCH(QJsonArray, steps);
        QFETCH(QString, phase);
        QFETCH(QString, message);
        QFETCH(int, completions);

        ChildRun run(script(steps));
        int completed = 0;
        // Counts completed emissions. The runner is the context object, so the connection ends
        // with the runner.
        QObject::connect(&run.runner, &CalibrationRunner::completed, &run.runner, [&] { ++completed; });
        run.start(run.launch());
        run.waitUntilIdle();
        QCOMPARE(phaseName(run.runner.state().calibrationPhase), phase);
        QCOMPARE(run.runner.state().errorMessage.value_or(QString()), message);
        QCOMPARE(completed, completions);
        // Whatever the outcome, no child may still be counted as running once the run is idle.
        QVERIFY(!run.runner.state().isProcessRunning);
    }

    // Each row leaves the child sleeping, so the phase and face flag are read while the process
    // still runs. Rows with training markers first sleep for one second through gateOpen.
    void eventLinesAndMarkers_data()
    {
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("faceDetected");

        const QJsonValue gateOpen = step("sleep", 1.0);
        // The two halves of one JSON line arrive in separate writes. They are joined at the line
        // feed and parsed as one face_ready event.
        QTest::newRow("a line split over two writes")
            << QJsonArray{step("stdout", "{\"type\":\"face_"), step("sleep", 0.2), step("stdout", "ready\"}\n"),
                          step("sleep", 5)}
            << "faceDetection" << true;
        // The hex step writes raw bytes that are not valid UTF-8, so the line is dropped.
        // faceDetected stays false while the phase still shows face detection.
        QTest::newRow("a line that is not UTF-8 is dropped")
            << QJsonArray{step("stdout_hex", "7b2274797065223a22666163655f7265616479222c2278223a22ff227d0a"),
                          step("sleep", 5)}
            << "faceDetection" << false;
        QTest::newRow("three training lines")
            << QJsonArray{gateOpen,
                          step("stderr", "[headless] Training on 3 displays\n[headless] Retraining on d1\n"
                                         "x [headless] Training on d2\n"),
                          step("sleep", 5)}
            << "training" << false;
        // A line holding both markers moves the phase to training only; it does not complete the
        // run.
        QTest::newRow("both markers in one line count as training")
            << QJsonArray{gateOpen, step("stderr", "[headless] Training on x; [headless] Saved model to /m\n"),
                          step("sleep", 5)}
            << "training" << false;
    }
    void eventLinesAndMarkers()
    {
        QFETCH(QJsonArray, steps);
        QFETCH(QString, phase);
        QFETCH(bool, faceDetected);

        // The child exits on the cancel command, so the cleanup at the end of the case ends
        // quickly.
        ChildRun run(script(steps, {{"on_cancel", "exit"}}));
        run.start(run.launch());
        // The child runs on its own, so the state is polled until the row's phase appears or the
        // wait runs out.
        QTRY_COMPARE_WITH_TIMEOUT(phaseName(run.runner.state().calibrationPhase), phase, kChildWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(run.runner.state().faceDetected, faceDetected, kChildWaitMs);
        QVERIFY(run.runner.state().isProcessRunning);
        run.runner.cancelWithMessage();
        run.waitUntilIdle();
    }

    void aLastLineWithoutItsLineFeed()
    {
        // The only stdout text lacks a line feed. It must still be parsed when the child exits,
        // setting faceDetected before the run completes.
        ChildRun run(script({step("stdout", R"({"type":"face_ready"})")}));
        run.start(run.launch());
        run.waitUntilIdle();
        QVERIFY(run.runner.state().faceDetected);
        QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::complete);
    }

    void theLogTail()
    {
        // Each line: three digits, then nine family emoji (one character each, several
        // code points). The last 800 characters then begin inside line 69's emoji.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // The lines are numbered 001 to 130, so a line's position shows in its first three digits.
        QStringList lines;
        for (int number = 1; number <= 130; ++number)
            lines.append(QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + family.repeated(9));
        ChildRun run(script({step("stderr", lines.join(QLatin1Char('\n')) + QLatin1Char('\n')), step("exit", 5)}));
        // Captures what the runner prints to standard output into a file in the run folder until
        // finish() returns it.
        StandardOutputCapture capture(run.folder.filePath(QStringLiteral("stdout.txt")));
        run.start(run.launch());
        run.waitUntilIdle();
        const QByteArray diagnostic = capture.finish();

        QCOMPARE(QString::fromUtf8(diagnostic), QStringLiteral("[CalibrationRunner] stderr (tail):\n") +
                                                    lines.mid(10).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        QCOMPARE(run.runner.state().errorMessage.value_or(QString()),
                 QStringLiteral("Calibration exited with code 5\n\n") + family.repeated(7) + QLatin1Char('\n') +
                     lines.mid(69).join(QLatin1Char('\n')));
    }

    // One row names a path that does not exist. The other names a file in the run folder that is
    // not executable.
    void aChildThatCannotStart_data()
    {
        QTest::addColumn<QString>("interpreter");
        QTest::newRow("missing") << "missing/python3";
        QTest::newRow("not executable") << "script.json";
    }
    void aChildThatCannotStart()
    {
        QFETCH(QString, interpreter);
        ChildRun run(script({}));
        CalibrationLaunch launch = run.launch();
        launch.pythonPath = run.folder.filePath(interpreter);
        run.start(launch);
        // A start failure is reported asynchronously, so the phase is polled.
        QTRY_COMPARE_WITH_TIMEOUT(run.runner.state().calibrationPhase, CalibrationPhase::error, kChildWaitMs);
        const QString message = run.runner.state().errorMessage.value_or(QString());
        QVERIFY(!message.isEmpty());
        // The message must come from the failed start, not from the exit-code path.
        QVERIFY2(!message.startsWith(QLatin1String("Calibration exited")), qPrintable(message));
        QVERIFY(!run.runner.isBusy());
    }

    // Each row sets how the child reacts to the cancel command and to SIGTERM. It also says
    // whether a trapped SIGTERM should leave a signal record. In the last row SIGTERM is ignored,
    // so the child is killed and records nothing.
    void cancel_data()
    {
        QTest::addColumn<QString>("onCancel");
        QTest::addColumn<QString>("sigterm");
        QTest::addColumn<bool>("terminated");
        QTest::newRow("stops on the command") << "exit"
                                              << "trap" << false;
        QTest::newRow("ignores the command, stops on SIGTERM") << "ignore"
                                                               << "trap" << true;
        QTest::newRow("ignores both, is killed") << "ignore"
                                                 << "ignore" << false;
    }
    void cancel()
    {
        QFETCH(QString, onCancel);
        QFETCH(QString, sigterm);
        QFETCH(bool, terminated);

        ChildRun run(script({step("sleep", 30)}, {{"on_cancel", onCancel}, {"sigterm", sigterm}}));
        run.start(run.launch());
        // Waits until the child has written its start record, so it is really running when the
        // cancel arrives.
        QTRY_VERIFY_WITH_TIMEOUT(!run.recordsWith(QStringLiteral("argv")).isEmpty(), kChildWaitMs);
        run.runner.cancelWithMessage();
        // The phase becomes cancelled at once, but the runner stays busy until the child's exit is
        // handled.
        QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::cancelled);
        QVERIFY(run.runner.isBusy());
        run.waitUntilIdle();
        // cancelWithMessage() leaves this fixed message once the run is idle.
        QCOMPARE(run.runner.state().errorMessage, std::optional<QString>(QStringLiteral("Calibration cancelled")));

        const QList<QJsonObject> input = run.recordsWith(QStringLiteral("stdin"));
        QCOMPARE(input.size(), 1);
        // Exactly one cancel command reaches the child's stdin, as one JSON line.
        QCOMPARE(input.first().value(QStringLiteral("stdin")).toString(), QStringLiteral("{\"cmd\":\"cancel\"}\n"));
        QCOMPARE(run.recordsWith(QStringLiteral("signal")).size(), terminated ? 1 : 0);

        // A cancel after the exit was handled reaches no child.
        run.runner.cancelWithMessage();
        // Lets events run for 400 ms so that any late write or signal from the second cancel would
        // show up in the records.
        quillmere::testing::expectNothingWithin(400ms);
        QCOMPARE(run.recordsWith(QStringLiteral("stdin")).size(), 1);
        QCOMPARE(run.recordsWith(QStringLiteral("signal")).size(), terminated ? 1 : 0);
    }

    void aLaunchQueuedBehindTheChildStartsAfterItsExit()
    {
        // The child ignores the cancel command but traps SIGTERM, so the queued launch can start
        // only after the signal ends it.
        ChildRun run(script({step("sleep", 20)}, {{"on_cancel", "ignore"}, {"sigterm", "trap"}}));
        run.start(run.launch());
        QTRY_VERIFY_WITH_TIMEOUT(!run.recordsWith(QStringLiteral("argv")).isEmpty(), kChildWaitMs);
        CalibrationLaunch next = run.launch();
        next.cameraIndex = 7;
        run.runner.startOrQueue(next);
        // Queuing behind a running child cancels that run without setting an error message. No
        // second child starts yet.
        QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::cancelled);
        QCOMPARE(run.runner.state().errorMessage, std::nullopt);
        QCOMPARE(run.recordsWith(QStringLiteral("argv")).size(), 1);
        // The first child takes SIGTERM a moment later; then the queued run starts.
        QTRY_COMPARE_WITH_TIMEOUT(run.recordsWith(QStringLiteral("argv")).size(), 2, kChildWaitMs);
        // The second start record carries camera index 7, so it came from the queued launch.
        QVERIFY(run.recordsWith(QStringLiteral("argv"))
                    .last()
                    .value(QStringLiteral("argv"))
                    .toArray()
                    .contains(QStringLiteral("7")));
        QCOMPARE(run.recordsWith(QStringLiteral("signal")).size(), 1);
        // The queued child also sleeps and ignores the command; cancelling it here lets the case
        // end idle.
        run.runner.cancelWithMessage();
        run.waitUntilIdle();
    }

    void aStandardErrorFloodKeepsOnlyTheTail()
    {
        // Writes 20000 stderr lines whose text begins with "noise" and then exits with code 1.
        ChildRun run(script({QJsonObject{{"stderr_lines", 20000}, {"prefix", "noise"}}, step("exit", 1)}));
        StandardOutputCapture capture(run.folder.filePath(QStringLiteral("stdout.txt")));
        run.start(run.launch());
        run.waitUntilIdle();
        // The diagnostic: its heading and the 120 kept lines.
        QCOMPARE(capture.finish().count('\n'), 121);
        const QString message = run.runner.state().errorMessage.value_or(QString());
        QVERIFY(message.endsWith(QLatin1String("noise 20000")));
        QVERIFY(!message.contains(QLatin1String("noise 19880\n")));
    }

    void aRunnerDestroyedWhileItsChildRuns()
    {
        qint64 pid = 0;
        {
            // The child ignores both the cancel command and SIGTERM, so destroying the runner is
            // the only thing that can end it.
            ChildRun run(script({step("sleep", 20)}, {{"on_cancel", "ignore"}, {"sigterm", "ignore"}}));
            run.start(run.launch());
            QTRY_VERIFY_WITH_TIMEOUT(!run.recordsWith(QStringLiteral("argv")).isEmpty(), kChildWaitMs);
            pid = run.recordsWith(QStringLiteral("argv")).first().value(QStringLiteral("pid")).toInteger();
            QVERIFY(pid > 0);
        }
        // Once ChildRun is destroyed at the end of the block, kill with signal 0 must find no
        // process with that pid. It fails with ESRCH.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
        QCOMPARE(errno, ESRCH);
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationChild)
#include "tst_calibrationchild.moc"
