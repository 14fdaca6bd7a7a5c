/*
 * Tests a CalibrationRunner whose interpreter path lies in an app bundle, so its runs go through
 * request, events and result files in the runtime cache directory. BridgeRun builds that bundle in
 * a temporary folder and records every display name the events set. Most tests write the events
 * and result files themselves, while endToEndWithTheRuntime runs a python fixture module as the
 * runtime. The tests then check the request JSON on disk, the phase, the error message, and how
 * many bridge followers are alive. All runners use fake presenters, and every follower must be
 * gone when the test case ends.
 */
#include "CalibrationTestDoubles.h"
#include "HeapPeak.h"
#include "LoadedWait.h"
#include "TestSupport.h"
#include "calibration/CalibrationBridge.h"
#include "calibration/CalibrationHelpers.h"
#include "calibration/CalibrationRunner.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>

using namespace quillmere;
using namespace std::chrono_literals;
using namespace quillmere::testing;

namespace {

// Intro and watchdog are 3600000 (an hour, as the comment on
// theFollowersSeeChangesThroughTheirWatch has it), so neither fires during a test. Only the bridge
// poll and the 300 result grace drive a run.
CalibrationRunner::Intervals fastIntervals(int bridgePoll = 10)
{
    CalibrationRunner::Intervals intervals;
    intervals.intro = 3600000;
    intervals.watchdog = 3600000;
    intervals.bridgePoll = bridgePoll;
    intervals.bridgeResultGrace = 300;
    return intervals;
}

// A missing or unreadable file gives an empty array, so requestOnDisk then yields an empty object.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject requestOnDisk()
{
    return QJsonDocument::fromJson(readAll(paths::calibrationRequestFileURL())).object();
}

// A runner whose interpreter lies in a packaged runtime, so its runs go through the
// bridge files. It records every display name the events set.
struct BridgeRun {
    // The bundle holds an empty python3 and an owner-executable Quillmere script under
    // Contents/MacOS. Pointing the launch at that python3 is what makes the run go through the
    // bridge.
    explicit BridgeRun(int bridgePoll = 10)
        : runner(fastIntervals(bridgePoll), {})
    {
        QVERIFY(folder.isValid());
        const QString macOS = folder.filePath(QStringLiteral("Quillmere.app/Contents/MacOS"));
        QVERIFY(QDir().mkpath(macOS));
        writeFile(macOS + QStringLiteral("/python3"), "");
        writeFile(macOS + QStringLiteral("/Quillmere"), "#!/bin/sh\n");
        QFile::setPermissions(macOS + QStringLiteral("/Quillmere"), QFile::ReadOwner | QFile::ExeOwner);
        pythonPath = macOS + QStringLiteral("/python3");
        // The request is written into this folder. aRequestThatCannotBeWritten replaces it with a
        // plain file to make that write fail.
        QVERIFY(fileio::ensureDirectory(paths::runtimeCacheDirectory()));
        onStateField(runner, &CalibrationRunState::currentDisplayName, &runner,
                     [this](const QString &name) { names.append(name); });
    }

    CalibrationLaunch launch() const
    {
        CalibrationLaunch launch;
        launch.pythonPath = pythonPath;
        launch.cameraIndex = 2;
        launch.modelPath = folder.filePath(QStringLiteral("models/zone_model.pkl"));
        return launch;
    }
    // Starts a run and waits until its request is on disk.
    QString start(const CalibrationLaunch &launch)
    {
        runner.startOrQueue(launch);
        // QTRY_VERIFY returns void on failure, which a function returning QString cannot do, so
        // the wait runs inside a lambda.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(runner.bridgeRequestID().has_value() && runner.state().isProcessRunning,
                                     kLoadedWaitMs);
        }();
        // If the wait failed, the id is empty and the test is already marked failed.
        return runner.bridgeRequestID().value_or(QString());
    }
    void writeResult(const QJsonObject &result)
    {
        writeFile(paths::calibrationResultFileURL(), QJsonDocument(result).toJson());
    }
    void waitUntilIdle() { QTRY_VERIFY(!runner.isBusy()); }

    QTemporaryDir folder;
    QString pythonPath;
    CalibrationRunner runner;
    QStringList names;
};

// The name is spliced in unescaped, so raw bytes such as "\xff" reach the file as they are.
QByteArray eventNamed(const char *name)
{
    return QByteArray("{\"type\":\"note\",\"display_name\":\"") + name + "\"}";
}

} // namespace

class TestCalibrationBridge : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private slots:
    // Followers may end after their runner does, so the count is retried until it reaches zero.
    void cleanupTestCase() { QTRY_COMPARE(CalibrationBridgeFollower::liveCount(), 0); }

    void theStartRequest_data()
    {
        QTest::addColumn<int>("cameraIndex");
        QTest::addColumn<QVariant>("cameraName");
        QTest::addColumn<bool>("audit");
        QTest::addColumn<bool>("withDisplays");
        QTest::addColumn<QJsonObject>("expected");

        const QJsonArray noArray;
        // The rows show how the launch maps to the request. Camera 0 and camera -3 both become -1,
        // while camera 2 stays 2. A blank name is left out, a name with outer spaces is kept as
        // given, and missing displays and targets become empty arrays.
        QTest::newRow("camera 0, no displays, no targets") << 0 << QVariant() << false << false
                                                           << QJsonObject{{"camera_index", -1},
                                                                          {"audit_only", false},
                                                                          {"connected_displays", noArray},
                                                                          {"target_display_ids", noArray}};
        QTest::newRow("camera 2, a blank name") << 2 << QVariant(QStringLiteral(" \n ")) << false << false
                                                << QJsonObject{{"camera_index", 2}, {"audit_only", false}};
        QTest::newRow("negative camera, a name with outer spaces, the audit flag")
            << -3 << QVariant(QStringLiteral(" FaceTime HD ")) << true << false
            << QJsonObject{{"camera_index", -1}, {"camera_name", " FaceTime HD "}, {"audit_only", true}};
        QTest::newRow("targets and displays")
            << 2 << QVariant() << false << true
            << QJsonObject{{"target_display_ids", QJsonArray{"d2"}},
                           {"connected_displays", QJsonArray{QJsonObject{{"display_id", "d1"},
                                                                         {"display_name", "Left/Main"},
                                                                         {"height_px", 956},
                                                                         {"is_primary", true},
                                                                         {"origin_x", 0},
                                                                         {"origin_y", 0},
                                                                         {"width_px", 1470}},
                                                             QJsonObject{{"display_id", "d2"},
                                                                         {"display_name", "Right"},
                                                                         {"height_px", 1440},
                                                                         {"is_primary", false},
                                                                         {"origin_x", 1470},
                                                                         {"origin_y", 84},
                                                                         {"width_px", 2560}}}}};
    }
    void theStartRequest()
    {
        QFETCH(int, cameraIndex);
        QFETCH(QVariant, cameraName);
        QFETCH(bool, audit);
        QFETCH(bool, withDisplays);
        QFETCH(QJsonObject, expected);

        // The audit flag comes from the application arguments, not from the launch.
        const ScopedApplicationArguments arguments(audit ? QStringList{"app", "--audit-calibration"}
                                                         : QStringList{"app"});
        BridgeRun run;
        // Files of an earlier run are gone at launch.
        writeFile(paths::calibrationEventsFileURL(), eventNamed("stale") + '\n');
        writeFile(paths::calibrationResultFileURL(), "{}");
        CalibrationLaunch launch = run.launch();
        launch.cameraIndex = cameraIndex;
        if (cameraName.isValid())
            launch.cameraName = cameraName.toString();
        launch.sessionScope = CalibrationSessionScope::screenRefinement;
        if (withDisplays) {
            launch.connectedDisplays = {{"d1", "Left/Main", 0, 0, 1470, 956, true},
                                        {"d2", "Right", 1470, 84, 2560, 1440, false}};
            launch.targetDisplayIDs = {QStringLiteral("d2")};
        }
        const QString id = run.start(launch);

        QVERIFY(!QFile::exists(paths::calibrationResultFileURL()));
        const QByteArray bytes = readAll(paths::calibrationRequestFileURL());
        // The request is compact JSON with no trailing newline. Re-serialising it compactly must
        // give the same bytes, which pins down the formatting byte for byte.
        QVERIFY(!bytes.endsWith('\n'));
        QVERIFY(!bytes.contains(": ") && !bytes.contains(", ") && !bytes.contains('\n'));
        const QJsonObject request = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(QJsonDocument(request).toJson(QJsonDocument::Compact), bytes);
        // QJsonObject::keys returns the keys sorted, so the expected list is sorted as well.
        // camera_name is only present when the row gives a name.
        QStringList keys{"action",     "audit_only",    "camera_index",       "connected_displays", "model_path",
                         "request_id", "session_scope", "target_display_ids", "updated_at"};
        if (expected.contains(QLatin1String("camera_name")))
            keys.append(QStringLiteral("camera_name"));
        keys.sort();
        QCOMPARE(request.keys(), keys);
        QCOMPARE(request.value("action").toString(), QStringLiteral("start"));
        QCOMPARE(request.value("model_path").toString(), launch.modelPath);
        QCOMPARE(request.value("session_scope").toString(), QStringLiteral("screen_refinement"));
        QCOMPARE(request.value("request_id").toString(), id);
        // The request id is an uppercase UUID with hyphens, and updated_at is UTC to the second
        // with a trailing Z.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(id)
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(request.value("updated_at").toString())
                    .hasMatch());
        // Only the keys the row lists are compared exactly; the array checks below cover the rows
        // that leave the arrays out.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(request.value(it.key()), it.value());
        QVERIFY(request.value("target_display_ids").isArray());
        QVERIFY(request.value("connected_displays").isArray());

        // The cancel request replaces it: three keys, the same id.
        run.runner.cancelWithMessage();
        const QJsonObject cancel = requestOnDisk();
        QCOMPARE(cancel.keys(), (QStringList{"action", "request_id", "updated_at"}));
        QCOMPARE(cancel.value("action").toString(), QStringLiteral("cancel"));
        QCOMPARE(cancel.value("request_id").toString(), id);
        run.waitUntilIdle();
    }

    void eventFraming()
    {
        BridgeRun run;
        // The events file is removed before attaching, so the follower starts from an empty file.
        // attachToBridgeRun takes up RUN-1 without a start, and the runner is busy at once.
        QFile::remove(paths::calibrationEventsFileURL());
        run.runner.attachToBridgeRun(run.folder.filePath(QStringLiteral("model")), QStringLiteral("RUN-1"));
        QVERIFY(run.runner.isBusy());
        const QString events = paths::calibrationEventsFileURL();
        const auto settle = [] { testing::expectNothingWithin(80ms); };

        // A line split over two writes is handed on once, whole.
        writeFile(events, eventNamed("A").left(20), QIODevice::Append);
        settle();
        QVERIFY(run.names.isEmpty());
        writeFile(events, eventNamed("A").mid(20) + '\n', QIODevice::Append);
        QTRY_COMPARE(run.names, QStringList{"A"});
        // Two lines in one write, in order; empty, invalid and carriage-return lines.
        writeFile(events, eventNamed("B") + "\n\n" + eventNamed("C\xff") + '\n' + eventNamed("D") + "\r\n",
                  QIODevice::Append);
        QTRY_COMPARE(run.names, (QStringList{"A", "B", "D"}));
        // Replaced by a shorter file: nothing; then grown past the old end: read from there.
        const qint64 offset = QFileInfo(events).size();
        writeFile(events, "short\n");
        settle();
        QCOMPARE(run.names.size(), 3);
        writeFile(events, QByteArray(offset - 1, 'x') + '\n' + eventNamed("E") + '\n');
        QTRY_COMPARE(run.names, (QStringList{"A", "B", "D", "E"}));
        QCOMPARE(run.names.count(QStringLiteral("A")), 1);

        // An empty backend exit ends the attached run at once.
        run.runner.handleBackendExit(CalibrationBackendExit{});
        QVERIFY(!run.runner.isBusy());
    }

    // The poll is an hour away: only the followers' watches hand these on. Each change is
    // one the runtime may make: a line appended, the file replaced by rename, removed and
    // written again; a result written in place, then replaced by the matching one.
    void theFollowersSeeChangesThroughTheirWatch()
    {
        // With the poll an hour away, every name below has to arrive through the file watch.
        BridgeRun run(3600000);
        const QString events = paths::calibrationEventsFileURL();
        const QString result = paths::calibrationResultFileURL();
        QFile::remove(events);
        QFile::remove(result);
        run.runner.attachToBridgeRun(run.folder.filePath(QStringLiteral("model")), QStringLiteral("RUN-1"));

        writeFile(events, eventNamed("A") + '\n', QIODevice::Append);
        QTRY_COMPARE(run.names, QStringList{"A"});
        // The atomic write replaces the file by rename. It repeats A's line, which has the same
        // length, so B begins at the old end and only B is new.
        QVERIFY(fileio::writeFileAtomically(events, eventNamed("A") + '\n' + eventNamed("B") + '\n'));
        QTRY_COMPARE(run.names, (QStringList{"A", "B"}));
        const qint64 offset = QFileInfo(events).size();
        // The file is removed, then padded to offset bytes so C lands where the old file ended. D
        // is then an ordinary append.
        QVERIFY(QFile::remove(events));
        writeFile(events, QByteArray(offset - 1, 'x') + '\n' + eventNamed("C") + '\n');
        QTRY_COMPARE(run.names, (QStringList{"A", "B", "C"}));
        writeFile(events, eventNamed("D") + '\n', QIODevice::Append);
        QTRY_COMPARE(run.names, (QStringList{"A", "B", "C", "D"}));

        // A result with another id is ignored. The matching one, written by rename, completes the
        // run without adding any name.
        run.writeResult({{"request_id", "OTHER"}, {"exit_code", 3}});
        QVERIFY(fileio::writeFileAtomically(
            result, QJsonDocument(QJsonObject{{"request_id", "RUN-1"}, {"exit_code", 0}}).toJson()));
        run.waitUntilIdle();
        QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::complete);
        QCOMPARE(run.names, (QStringList{"A", "B", "C", "D"}));
    }

    // The runtime's folder removed during a run and made again: the watch cannot see into
    // a folder made later, the followers' poll takes it up.
    void aRemovedFolderIsFollowedAgain()
    {
        // The poll runs every 50 ms, and the 120 ms pause lets more than one poll find the folder
        // gone.
        BridgeRun run(50);
        const QString folder = paths::runtimeCacheDirectory();
        run.runner.attachToBridgeRun(run.folder.filePath(QStringLiteral("model")), QStringLiteral("RUN-2"));
        writeFile(paths::calibrationEventsFileURL(), eventNamed("A") + '\n');
        QTRY_COMPARE(run.names, QStringList{"A"});
        QVERIFY(QDir(folder).removeRecursively());
        testing::expectNothingWithin(120ms);
        // The first file held one 35-byte line. The 200 x's put B well past that end, and the x
        // line itself is not valid JSON, so only B is added.
        writeFile(paths::calibrationEventsFileURL(), QByteArray(200, 'x') + '\n' + eventNamed("B") + '\n');
        QTRY_COMPARE(run.names, (QStringList{"A", "B"}));
        writeFile(paths::calibrationResultFileURL(), R"({"request_id":"RUN-2","exit_code":0})");
        run.waitUntilIdle();
        QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::complete);
    }

    // A huge events file is read in bounded pieces; a line over the cap is dropped and the
    // lines after it still arrive.
    void aHugeEventsFile()
    {
        BridgeRun run;
        const QString events = paths::calibrationEventsFileURL();
        // The 256 MiB hole holds no line feed, so it forms one line over the cap. Peak heap growth
        // must stay under 32 MiB, which shows the file is read in bounded pieces. The only line
        // that arrives is the one after the hole.
        constexpr qint64 kHoleBytes = qint64(256) * 1024 * 1024;
        {
            QFile file(events);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.resize(kHoleBytes)); // sparse: no line feed in it
            QVERIFY(file.seek(kHoleBytes));
            const QByteArray tail = '\n' + eventNamed("after") + '\n';
            QCOMPARE(file.write(tail), tail.size());
        }
        HeapPeak peak;
        run.runner.attachToBridgeRun(run.folder.filePath(QStringLiteral("model")), QStringLiteral("RUN-1"));
        QTRY_COMPARE_WITH_TIMEOUT(run.names, QStringList{"after"}, 30000);
        const qint64 growth = peak.growth();
        QVERIFY2(growth < 32 * 1024 * 1024, qPrintable(QStringLiteral("heap grew by %1 bytes").arg(growth)));
        run.runner.handleBackendExit(CalibrationBackendExit{});
        QFile::remove(events);
    }

    void results_data()
    {
        QTest::addColumn<QJsonArray>("ignored");
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("message");

        // The ignored results carry another id, no id, and "@lower", which is replaced by the
        // run's id in lower case, so id matching is exact in case. Each one leaves the run busy in
        // intro.
        QTest::newRow("another id, none, another case; then the right one")
            << QJsonArray{QJsonObject{{"request_id", "OTHER"}, {"exit_code", 3}}, QJsonObject{{"exit_code", 3}},
                          QJsonObject{{"request_id", "@lower"}, {"exit_code", 3}}}
            << QJsonObject{{"exit_code", 0}} << "complete" << QString();
        // Exit 0 completes the run and ignores the error text. A missing exit code reports code 1.
        // A blank error gives way to the trimmed stderr tail, while a non-blank error is trimmed
        // and wins over the tail.
        QTest::newRow("exit 0 with an error text")
            << QJsonArray{} << QJsonObject{{"exit_code", 0}, {"error", "ignored"}} << "complete" << QString();
        QTest::newRow("no exit code, a blank error, a one-word tail")
            << QJsonArray{} << QJsonObject{{"error", "   "}, {"stderr_tail", "word\n"}} << "error"
            << "Calibration exited with code 1\n\nword";
        QTest::newRow("exit 3, no texts") << QJsonArray{} << QJsonObject{{"exit_code", 3}} << "error"
                                          << "Calibration exited with code 3";
        QTest::newRow("an error text wins over the tail")
            << QJsonArray{} << QJsonObject{{"exit_code", 4}, {"error", " Camera busy "}, {"stderr_tail", "x"}}
            << "error"
            << "Calibration exited with code 4\n\nCamera busy";
        // An exit code of 1.5, the string "0" or true is not an integer, so each one reports code
        // 1, as a missing code does.
        QTest::newRow("exit code 1.5") << QJsonArray{} << QJsonObject{{"exit_code", 1.5}} << "error"
                                       << "Calibration exited with code 1";
        QTest::newRow("exit code \"0\"") << QJsonArray{} << QJsonObject{{"exit_code", "0"}} << "error"
                                         << "Calibration exited with code 1";
        QTest::newRow("exit code true") << QJsonArray{} << QJsonObject{{"exit_code", true}} << "error"
                                        << "Calibration exited with code 1";
    }
    void results()
    {
        QFETCH(QJsonArray, ignored);
        QFETCH(QJsonObject, result);
        QFETCH(QString, phase);
        QFETCH(QString, message);

        BridgeRun run;
        const QString id = run.start(run.launch());
        for (const QJsonValue value : ignored) {
            QJsonObject other = value.toObject();
            if (other.value("request_id").toString() == QLatin1String("@lower"))
                other.insert("request_id", id.toLower());
            run.writeResult(other);
            testing::expectNothingWithin(60ms);
            QVERIFY(run.runner.isBusy());
            // The phase is still intro because the intro interval is an hour.
            QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::intro);
        }
        result.insert(QStringLiteral("request_id"), id);
        run.writeResult(result);
        run.waitUntilIdle();
        QCOMPARE(phaseName(run.runner.state().calibrationPhase), phase);
        QCOMPARE(run.runner.state().errorMessage.value_or(QString()), message);
        QVERIFY(!run.runner.state().isProcessRunning);
        QVERIFY(!run.runner.bridgeRequestID());
        // The runner never writes the request again after the start.
        QCOMPARE(requestOnDisk().value("action").toString(), QStringLiteral("start"));
    }

    void aResultAfterTheRunEnded_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("failed") << false;
        QTest::newRow("cancelled") << true;
    }
    // After a failure or a cancel, the runner stays busy until a result arrives. A late success
    // then changes neither the terminal phase nor the message, and succeeded stays false.
    void aResultAfterTheRunEnded()
    {
        QFETCH(bool, cancel);
        BridgeRun run;
        const QString id = run.start(run.launch());
        if (cancel)
            run.runner.cancelWithMessage();
        else
            run.runner.failRun(QStringLiteral("boom"));
        FieldChanges messages(run.runner, &CalibrationRunState::errorMessage);
        QVERIFY(run.runner.isBusy());
        run.writeResult({{"request_id", id}, {"exit_code", 0}});
        run.waitUntilIdle();
        QCOMPARE(run.runner.state().calibrationPhase, cancel ? CalibrationPhase::cancelled : CalibrationPhase::error);
        QCOMPARE(messages.size(), 0);
        QVERIFY(!run.runner.state().succeeded);
    }

    // The cancelled first run still waits for its result, so the queued launch with camera 5 does
    // not write a request yet. Once the 300 grace passes with no result, the queued run replaces
    // the request and enters intro. A late result for the first id is then ignored.
    void aSilentRuntimeReleasesTheRunAfterTheGracePeriod()
    {
        BridgeRun run;
        const QString first = run.start(run.launch());
        run.runner.cancelWithMessage();
        CalibrationLaunch next = run.launch();
        next.cameraIndex = 5;
        run.runner.startOrQueue(next);
        QVERIFY(run.runner.isBusy());
        QCOMPARE(requestOnDisk().value("request_id").toString(), first);
        // No result ever comes; after the grace period the queued run starts.
        QTRY_VERIFY(requestOnDisk().value("request_id").toString() != first);
        QCOMPARE(requestOnDisk().value("camera_index").toInt(), 5);
        QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::intro);
        // A late result for the first run changes nothing.
        run.writeResult({{"request_id", first}, {"exit_code", 0}});
        testing::expectNothingWithin(60ms);
        QCOMPARE(run.runner.state().calibrationPhase, CalibrationPhase::intro);
        run.runner.cancelWithMessage();
        run.waitUntilIdle();
    }

    // A plain file where the runtime folder belongs makes the request write fail. The message is
    // the fixed prefix followed by a non-empty reason, and removing the file at the end lets later
    // runs create the folder.
    void aRequestThatCannotBeWritten()
    {
        BridgeRun run;
        const QString folder = paths::runtimeCacheDirectory();
        QVERIFY(QDir(folder).removeRecursively());
        writeFile(folder, "a file where the folder belongs");
        run.runner.startOrQueue(run.launch());
        QTRY_COMPARE(run.runner.state().calibrationPhase, CalibrationPhase::error);
        QVERIFY(run.runner.state().errorMessage.value_or(QString()).startsWith(
            QLatin1String("Failed to launch calibration: ")));
        QVERIFY(run.runner.state().errorMessage->size() > int(std::strlen("Failed to launch calibration: ")));
        QVERIFY(!run.runner.isBusy());
        QVERIFY(QFile::remove(folder));
    }

    // A started run has two live followers. Leaving the scope destroys the runner mid-run, and the
    // count must still reach zero while an events line is pending.
    void aRunnerDestroyedWhileItsFollowersRun()
    {
        QTRY_COMPARE(CalibrationBridgeFollower::liveCount(), 0);
        {
            BridgeRun run;
            run.start(run.launch());
            QCOMPARE(CalibrationBridgeFollower::liveCount(), 2);
            writeFile(paths::calibrationEventsFileURL(), eventNamed("A") + '\n');
        }
        QTRY_COMPARE(CalibrationBridgeFollower::liveCount(), 0);
    }

    // The fixture runtime replays the script's events. It writes a decoy result with another id
    // before the real one, and in the second row it waits for the cancel request.
    void endToEndWithTheRuntime_data()
    {
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("message");
        QTest::newRow("a run")
            << QJsonObject{{"events", QJsonArray{R"({"type":"init","n_zones":6})", R"({"type":"face_ready"})"}},
                           {"decoys", QJsonArray{QJsonObject{{"request_id", "OTHER"}, {"exit_code", 2}}}},
                           {"result", QJsonObject{{"exit_code", 0}}}}
            << false << "complete" << QString();
        QTest::newRow("a cancelled run") << QJsonObject{{"events", QJsonArray{R"({"type":"face_ready"})"}},
                                                        {"wait_for_cancel", true}}
                                         << true << "cancelled"
                                         << "Calibration cancelled";
    }
    void endToEndWithTheRuntime()
    {
        QFETCH(QJsonObject, script);
        QFETCH(bool, cancel);
        QFETCH(QString, phase);
        QFETCH(QString, message);

        BridgeRun run;
        const QString scriptPath = run.folder.filePath(QStringLiteral("bridge.json"));
        writeFile(scriptPath, QJsonDocument(script).toJson());
        // The old request is removed before the runtime starts, so the only request it can find is
        // the one this run writes.
        QFile::remove(paths::calibrationRequestFileURL());
        QProcess runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // PYTHONPATH puts the fixtures first, so "-m quillmere.core.calibration_bridge" loads the
        // fixture module.
        environment.insert(QStringLiteral("PYTHONPATH"), fixturesDirectory());
        environment.insert(QStringLiteral("QUILLMERE_TEST_BRIDGE_SCRIPT"), scriptPath);
        runtime.setProcessEnvironment(environment);
        runtime.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                      {QStringLiteral("-m"), QStringLiteral("quillmere.core.calibration_bridge")});
        QVERIFY(runtime.waitForStarted());

        run.start(run.launch());
        // faceDetected follows the face_ready event, which shows events are flowing before any
        // cancel is sent.
        QTRY_VERIFY_WITH_TIMEOUT(run.runner.state().faceDetected, testing::kLoadedWaitMs);
        if (cancel)
            run.runner.cancelWithMessage();
        QTRY_VERIFY_WITH_TIMEOUT(!run.runner.isBusy(), kLoadedWaitMs);
        QCOMPARE(phaseName(run.runner.state().calibrationPhase), phase);
        QCOMPARE(run.runner.state().errorMessage.value_or(QString()), message);
        // The runtime may still be exiting after the runner goes idle. Either way it must end
        // normally with code 0.
        if (runtime.state() != QProcess::NotRunning)
            QVERIFY(runtime.waitForFinished(kLoadedWaitMs));
        QCOMPARE(runtime.exitStatus(), QProcess::NormalExit);
        QCOMPARE(runtime.exitCode(), 0);
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationBridge)
#include "tst_calibrationbridge.moc"
