/*
 * Tests OnboardingFlow, which ties the onboarding calibration run to the app state, the
 * calibration runner, the config manager, the launch-at-login manager and telemetry. The Flow
 * helper builds them all around one clock the test sets by hand, with the runner's backend
 * replaced by TestBackend. The tests cover: how supervision detects a finished model, a backend
 * that never started and a stalled run; that several success signals give one success; calibration
 * and step telemetry; and finishing onboarding. They also cover the analytics prompt's saving and
 * sending, and whether the completion marker and the saved answer survive a SIGKILL in a child
 * process.
 */
#include "CalibrationTestDoubles.h"
#include "LocalHttpServer.h"
#include "PlatformDoubles.h"
#include "TelemetryRecorder.h"
#include "TestSupport.h"
#include "onboarding/OnboardingFlow.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/LaunchAtLoginManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace quillmere;
using namespace quillmere::testing;
using namespace std::chrono_literals;

namespace {

// Model is the form the model path takes before supervision looks at it. Outcome is what one
// supervision tick should produce: no change, success, the stopped error or the stalled error.
enum class Model { none, file, empty, folder, folderWithManifest };
enum class Outcome { nothing, success, stopped, stalled };

// The modification time is set after writing, so a test can place the model before or after the
// run's start. Returns false if the write helper already failed the test, or if the file cannot be
// reopened to set the time.
bool writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    testing::writeFile(path, bytes);
    QFile file(path);
    return !QTest::currentTestFailed() && file.open(QIODevice::ReadWrite) &&
           file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A flow on a runner driven by the test backend, both on one adjustable clock.
struct Flow {
    // start is taken once, and both the runner and the flow read their time through now(), so at()
    // moves both clocks together. The backend is attached before the flow is built, so the flow
    // only ever sees the test backend.
    explicit Flow(TelemetryRecorder &telemetry, const QString &modelPath = QString(), bool launchedByQuillmere = true,
                  const QString &pythonPath = QStringLiteral("/usr/bin/python3"),
                  ConfigManager::Timing configTiming = ConfigManager::Timing{50ms, 10ms},
                  int supervisionIntervalMs = OnboardingFlow::kSupervisionIntervalMs)
        : start(QDateTime::currentDateTimeUtc())
        , appState(true, false, false, std::nullopt, std::nullopt, false)
        , runner(intervals(), [this] { return now(); })
        , config(configTiming)
    {
        runner.setBackendForTesting(&backend);
        OnboardingFlow::Options options;
        options.launch.pythonPath = pythonPath;
        options.launch.cameraIndex = 0;
        options.launch.modelPath = modelPath;
        options.launch.launchedByQuillmere = launchedByQuillmere;
        options.clock = [this] { return now(); };
        options.supervisionIntervalMs = supervisionIntervalMs;
        flow = std::make_unique<OnboardingFlow>(&appState, &runner, &config, &login, telemetry.service(), options);
    }
    static CalibrationRunner::Intervals intervals()
    {
        CalibrationRunner::Intervals i;
        i.watchdog = 100000000; // the runner's own watchdog stays out of these tests
        i.intro = 1;            // events move the phase once the introduction is over
        i.introGate = 1;
        return i;
    }
    // The clock stands at start plus offsetMs and only moves when at() is called.
    QDateTime now() const { return start.addMSecs(offsetMs); }
    // Sets an absolute offset from start, not an increment: at(12.7) makes now() equal start +
    // 12700 ms.
    void at(double seconds) { offsetMs = qint64(seconds * 1000); }
    // "Start calibration" on the camera-and-monitor step, with the launch made.
    void startWithBackend()
    {
        flow->beginOnboardingCalibration({});
        runNextTurn();
        // The backend starts, and the introduction and its gate (shortened to 1 ms each)
        // end, on later turns; unless the run ends first.
        QTRY_VERIFY(isTerminalPhase(runner.state().calibrationPhase) ||
                    (!backend.launches.isEmpty() && runner.state().calibrationPhase != CalibrationPhase::intro &&
                     !runner.tracking().introGate));
    }
    // The user started, but no backend ever came up.
    void startWithoutBackend()
    {
        // Only tracking begins and the state is set to calibrating. No launch happens, so
        // backend.launches stays empty, which the stopped check needs.
        flow->beginCalibrationTracking();
        appState.setCalibrationStage(CalibrationStage::calibrating());
        appState.setStep(OnboardingStep::calibration);
    }
    void event(const char *json) { runner.handleCalibrationEvent(QString::fromLatin1(json)); }

    QDateTime start;
    qint64 offsetMs = 0;
    AppState appState;
    CalibrationRunner runner;
    TestBackend backend;
    ConfigManager config;
    LaunchAtLoginManager login;
    // Declared last, so it is built after, and destroyed before, the objects whose pointers it
    // holds.
    std::unique_ptr<OnboardingFlow> flow;
};

// Keeps the recorder's order, so tests can count or compare names as a list.
QStringList namesOf(const QList<TelemetryRecorder::Event> &events)
{
    QStringList names;
    for (const auto &event : events)
        names << event.name;
    return names;
}

} // namespace

class TestOnboardingFlow : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedScreens> m_screens;
    std::unique_ptr<ScopedApplicationActivation> m_activation;

    QString modelPath() const { return m_dir.path() + QStringLiteral("/model.pkl"); }

private slots:
    void initTestCase()
    {
        // Two screens, A primary: the counts of 2 in propertiesFallBackBeforeTheFirstRun come from
        // this list.
        m_screens = std::make_unique<ScopedScreens>(QList<platform::ScreenDescription>{
            {QStringLiteral("A"), QStringLiteral("A"), QRectF(0, 0, 1440, 900), true},
            {QStringLiteral("B"), QStringLiteral("B"), QRectF(1440, 0, 800, 600), false}});
    }
    void cleanupTestCase() { m_screens.reset(); }
    // The model may have been left as a folder or as a file, so both removals run. The marker and
    // the config are removed too, so every test starts as a first launch.
    void init()
    {
        m_activation = std::make_unique<ScopedApplicationActivation>();
        QDir(modelPath()).removeRecursively();
        QFile::remove(modelPath());
        QFile::remove(paths::onboardingCompleteMarkerFileURL());
        QFile::remove(paths::configFileURL());
    }
    void cleanup() { m_activation.reset(); }

    void supervision_data()
    {
        QTest::addColumn<Model>("model");
        // The model's modification time in seconds relative to the flow's start, negative meaning
        // before it.
        QTest::addColumn<double>("modelAge"); // seconds relative to the start
        QTest::addColumn<bool>("backend");
        QTest::addColumn<QStringList>("events"); // sent at the start
        QTest::addColumn<double>("tickAt");
        QTest::addColumn<Outcome>("outcome");

        const QStringList none;
        // A model written 1 s before the start still counts as this run's, while one 3 s before
        // does not.
        QTest::newRow("model 1 s before the start") << Model::file << -1.0 << true << none << 0.5 << Outcome::success;
        QTest::newRow("model 3 s before the start") << Model::file << -3.0 << true << none << 0.5 << Outcome::nothing;
        QTest::newRow("empty model") << Model::empty << 0.0 << true << none << 0.5 << Outcome::nothing;
        // Without a backend, the run is declared stopped only after 2 s: at 2.0 s nothing happens,
        // at 2.5 s it stops.
        QTest::newRow("no backend at 2 s") << Model::none << 0.0 << false << none << 2.0 << Outcome::nothing;
        QTest::newRow("no backend after 2 s") << Model::none << 0.0 << false << none << 2.5 << Outcome::stopped;
        // A fresh model wins over the missing backend at the same 2.5 s.
        QTest::newRow("no backend, fresh model") << Model::file << 1.0 << false << none << 2.5 << Outcome::success;
        QTest::newRow("training 8.5 s, backend running")
            << Model::none << 0.0 << true << QStringList{R"({"type":"init","total_secs":42})", R"({"type":"training"})"}
            << 8.5 << Outcome::nothing;
        // While training with the backend running, no stall is declared even at 120 s.
        QTest::newRow("training 120 s, backend running: stall check skipped")
            << Model::none << 0.0 << true << QStringList{R"({"type":"init","total_secs":42})", R"({"type":"training"})"}
            << 120.0 << Outcome::nothing;
        // Collecting with total_secs 42 stalls only past 90 s, and with total_secs 200 only past
        // 250 s, so the limit grows with the announced total.
        QTest::newRow("collecting, total 42, at 90 s")
            << Model::none << 0.0 << true
            << QStringList{R"({"type":"init","total_secs":42})", R"({"type":"zone_start"})"} << 90.0
            << Outcome::nothing;
        QTest::newRow("collecting, total 42, past 90 s")
            << Model::none << 0.0 << true
            << QStringList{R"({"type":"init","total_secs":42})", R"({"type":"zone_start"})"} << 90.5
            << Outcome::stalled;
        QTest::newRow("collecting, total 200, at 250 s")
            << Model::none << 0.0 << true
            << QStringList{R"({"type":"init","total_secs":200})", R"({"type":"zone_start"})"} << 250.0
            << Outcome::nothing;
        QTest::newRow("collecting, total 200, past 250 s")
            << Model::none << 0.0 << true
            << QStringList{R"({"type":"init","total_secs":200})", R"({"type":"zone_start"})"} << 250.5
            << Outcome::stalled;
        // With only the init event, the run never reaches a stalling phase, even at 1000 s.
        QTest::newRow("face detection never stalls")
            << Model::none << 0.0 << true << QStringList{R"({"type":"init","total_secs":42})"} << 1000.0
            << Outcome::nothing;
        // A folder made at the start of a run is no model until its manifest is written.
        QTest::newRow("model folder without manifest")
            << Model::folder << 0.0 << true << none << 0.5 << Outcome::nothing;
        QTest::newRow("model folder with manifest")
            << Model::folderWithManifest << 0.0 << true << none << 0.5 << Outcome::success;
    }

    void supervision()
    {
        QFETCH(Model, model);
        QFETCH(double, modelAge);
        QFETCH(bool, backend);
        QFETCH(QStringList, events);
        QFETCH(double, tickAt);
        QFETCH(Outcome, outcome);
        TelemetryRecorder telemetry;
        Flow f(telemetry, modelPath());
        // The time given to the model file or manifest. The bare folder case keeps the folder's
        // real creation time.
        const QDateTime written = f.start.addMSecs(qint64(modelAge * 1000));
        switch (model) {
        case Model::none:
            break;
        case Model::file:
            QVERIFY(writeFile(modelPath(), "weights", written));
            break;
        case Model::empty:
            QVERIFY(writeFile(modelPath(), QByteArray(), written));
            break;
        case Model::folder:
            QVERIFY(QDir().mkpath(modelPath()));
            break;
        case Model::folderWithManifest:
            QVERIFY(writeFile(modelPath() + QStringLiteral("/manifest.json"), "{\"version\":1}", written));
            break;
        }
        // Events are sent after the start, so they arrive in the phase the start produced, and a
        // single tick then runs at tickAt.
        backend ? f.startWithBackend() : f.startWithoutBackend();
        for (const QString &line : events)
            f.runner.handleCalibrationEvent(line);
        f.at(tickAt);
        f.flow->supervisionTick();

        // Only success must mark the completion handled, and the error text must be empty unless
        // the outcome is stopped or stalled.
        QCOMPARE(f.flow->didHandleCalibrationCompletion(), outcome == Outcome::success);
        const QString expectedError = outcome == Outcome::stopped ? QString::fromLatin1(OnboardingFlow::kStoppedMessage)
                                      : outcome == Outcome::stalled
                                          ? QString::fromLatin1(OnboardingFlow::kStalledMessage)
                                          : QString();
        QCOMPARE(f.runner.state().errorMessage.value_or(QString()), expectedError);
        // Success moves the app back to the setup step with the stage done and the analytics
        // opt-in showing.
        if (outcome == Outcome::success) {
            QCOMPARE(f.appState.step(), OnboardingStep::setup);
            QCOMPARE(f.appState.calibrationStage(), CalibrationStage::done());
            QVERIFY(f.flow->showAnalyticsOptIn());
        }
    }

    // The supervision's poll is an hour away and the clock stands still: only the model's
    // watch can end the run, however the runtime writes the model.
    void theSupervisionFollowsTheModelThroughItsWatch_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("created") << QStringLiteral("created");
        QTest::newRow("an empty file written in place") << QStringLiteral("in place");
        QTest::newRow("replaced by rename") << QStringLiteral("rename");
        QTest::newRow("a folder, then its manifest") << QStringLiteral("manifest");
        QTest::newRow("a stale folder replaced") << QStringLiteral("folder replaced");
    }
    void theSupervisionFollowsTheModelThroughItsWatch()
    {
        QFETCH(QString, write);
        const QString model = modelPath();
        const QString manifest = model + QStringLiteral("/manifest.json");
        // An hour before now, so files made before the run are stale and cannot count as this
        // run's model.
        const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        if (write == QLatin1String("in place") || write == QLatin1String("rename"))
            QVERIFY(writeFile(model, QByteArray(), longAgo));
        if (write == QLatin1String("manifest"))
            QVERIFY(QDir().mkpath(model));
        if (write == QLatin1String("folder replaced"))
            QVERIFY(writeFile(manifest, "{\"version\":1}", longAgo));
        TelemetryRecorder telemetry;
        // The supervision interval is one hour, so within QTRY's wait no poll can fire and only
        // the watch can notice the model.
        Flow f(telemetry, model, true, QStringLiteral("/usr/bin/python3"), ConfigManager::Timing{50ms, 10ms}, 3600000);
        f.startWithBackend();
        f.flow->setSupervisionRunning(true);
        // A first tick runs while only stale files exist, and must not report completion.
        f.flow->supervisionTick();
        QVERIFY(!f.flow->didHandleCalibrationCompletion());

        if (write == QLatin1String("created")) {
            testing::writeFile(model, "weights");
        } else if (write == QLatin1String("in place")) {
            testing::writeFile(model, "weights", QIODevice::Append);
        } else if (write == QLatin1String("rename")) {
            QVERIFY(fileio::writeFileAtomically(model, "weights"));
        } else if (write == QLatin1String("manifest")) {
            testing::writeFile(manifest, "{\"version\":1}");
        } else {
            // The stale folder is removed and recreated, so the watch must follow a new folder at
            // the same path.
            QVERIFY(QDir(model).removeRecursively());
            QVERIFY(QDir().mkpath(model));
            testing::writeFile(manifest, "{\"version\":1}");
        }
        QTRY_VERIFY(f.flow->didHandleCalibrationCompletion());
        QCOMPARE(f.runner.state().errorMessage, std::nullopt);
        // Success left the calibration step, and the supervision with it.
        QCOMPARE(f.appState.step(), OnboardingStep::setup);
        QVERIFY(!f.flow->isSupervisionRunning());
    }

    void oneSuccessFromManySources()
    {
        TelemetryRecorder telemetry;
        Flow f(telemetry, modelPath());
        f.startWithBackend();
        // The three success signals all arrive at 12.7 s on the flow's clock, which the event
        // reports as 12 whole seconds.
        f.at(12.7);
        emit f.runner.completed();          // the runner's signal
        f.flow->handleCalibrationSuccess(); // the card, 0.8 s later
        f.backend.end(0);                   // the runner's own success
        runNextTurn();
        const auto events = telemetry.events();
        QCOMPARE(namesOf(events).count(QStringLiteral("calibration_succeeded")), 1);
        const auto succeeded = std::find_if(events.begin(), events.end(), [](const auto &e) {
            return e.name == QLatin1String("calibration_succeeded");
        });
        QCOMPARE(succeeded->properties.value(QStringLiteral("duration_seconds")).toInt(), 12);
        QCOMPARE(succeeded->properties.value(QStringLiteral("flow")).toString(), QStringLiteral("onboarding"));
        // Once the single success is handled, the flow no longer waits for the run to complete.
        QVERIFY(!f.flow->awaitsRunCompletion());
    }

    // steps drive the flow in order. events lists every telemetry event whose name starts with
    // "calibration_", in the order sent.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("events"); // the calibration events sent, in order

        QTest::newRow("failure then Back")
            << QStringList{"start", "fail", "back"} << QStringList{"calibration_started", "calibration_failed"};
        QTest::newRow("Back without a message")
            << QStringList{"start", "back"} << QStringList{"calibration_started", "calibration_canceled"};
        // After a retry, a second failure is reported again, so handling a failure does not leave
        // later ones muted.
        QTest::newRow("retry re-arms") << QStringList{"start", "fail", "retry", "fail"}
                                       << QStringList{"calibration_started", "calibration_failed",
                                                      "calibration_started", "calibration_failed"};
        // The "refused" row gives an empty Python path, so the launch cannot start. Each attempt
        // is still reported as started and then failed.
        QTest::newRow("retry after a refused start")
            << QStringList{"refused", "retry"}
            << QStringList{"calibration_started", "calibration_failed", "calibration_started", "calibration_failed"};
    }

    void outcomes()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, events);
        TelemetryRecorder telemetry;
        Flow f(telemetry, modelPath(), true,
               steps.first() == QLatin1String("refused") ? QString() : QStringLiteral("/usr/bin/python3"));
        for (const QString &step : steps) {
            if (step == QLatin1String("start") || step == QLatin1String("refused")) {
                f.startWithBackend();
            } else if (step == QLatin1String("fail")) {
                // Exit code 2 ends the backend as a failure, and exit code 0 as a success.
                f.backend.end(2);
                runNextTurn();
            } else if (step == QLatin1String("back")) {
                f.flow->handleCalibrationCancel();
                QCOMPARE(f.appState.step(), OnboardingStep::setup);
            } else if (step == QLatin1String("retry")) {
                f.flow->beginCalibrationTracking(); // what the card reports as it starts a run
                f.flow->launchOnboardingCalibration({});
                runNextTurn();
            } else if (step == QLatin1String("succeed")) {
                f.backend.end(0);
                runNextTurn();
            }
        }
        QStringList calibrationEvents;
        // Step events and others are filtered out, so only the calibration sequence is compared.
        for (const QString &name : telemetry.names()) {
            if (name.startsWith(QLatin1String("calibration_")))
                calibrationEvents << name;
        }
        QCOMPARE(calibrationEvents, events);
    }

    void propertiesFallBackBeforeTheFirstRun()
    {
        TelemetryRecorder telemetry;
        Flow f(telemetry);
        // Before any run, the properties come from the two connected screens in initTestCase, with
        // both targeted.
        const QVariantMap p = f.flow->calibrationEventProperties();
        QCOMPARE(p.value(QStringLiteral("display_count_connected")).toLongLong(), 2);
        QCOMPARE(p.value(QStringLiteral("display_count_targeted")).toLongLong(), 2);
        QCOMPARE(p.value(QStringLiteral("session_scope")).toString(), QStringLiteral("full_multi_display"));
        QCOMPARE(p.value(QStringLiteral("bridge_pass_required")).toBool(), true);
        QCOMPARE(p.value(QStringLiteral("legacy_upgrade")).toBool(), false);
        QCOMPARE(p.value(QStringLiteral("flow")).toString(), QStringLiteral("onboarding"));
    }

    void stepEvents()
    {
        TelemetryRecorder telemetry;
        Flow f(telemetry);
        // The app is in settings mode, yet every step event must still report the mode
        // "onboarding".
        f.appState.setMode(AppMode::settings); // "mode" stays "onboarding"
        f.flow->handleOnboardingAppear();
        // Setting the same step twice records it once: the expected list has one "configuration"
        // between the two "setup" entries.
        f.flow->setOnboardingStep(OnboardingStep::configuration);
        f.flow->setOnboardingStep(OnboardingStep::configuration);
        f.flow->setOnboardingStep(OnboardingStep::setup);
        const auto events = telemetry.events();
        QStringList steps;
        for (const auto &event : events) {
            QCOMPARE(event.name, QStringLiteral("onboarding_step_viewed"));
            QCOMPARE(event.properties.value(QStringLiteral("mode")).toString(), QStringLiteral("onboarding"));
            steps << event.properties.value(QStringLiteral("step")).toString();
        }
        QCOMPARE(steps, (QStringList{"setup", "configuration", "setup"}));
    }

    void finishing_data()
    {
        QTest::addColumn<bool>("launchedByQuillmere");
        QTest::newRow("launched by the runtime") << true;
        QTest::newRow("started by the user: the runtime is started") << false;
    }

    void finishing()
    {
        QFETCH(bool, launchedByQuillmere);
        QTemporaryDir tmp;
        const QString record = tmp.path() + QStringLiteral("/launch.json");
        ScopedEnvironment env;
        // The runtime records its launch in this file, so the test can see whether it was started
        // and with which pid.
        env.set("QUILLMERE_TEST_LAUNCH_RECORD", record);
        env.set("QUILLMERE_SOURCE_ROOT", QDir::cleanPath(fixturesDirectory()));
        // No runtime runs yet, whatever else this user runs on the machine.
        ScopedProcessTable processes;
        ScopedRunningApplications applications;
        TelemetryRecorder telemetry;
        Flow f(telemetry, modelPath(), launchedByQuillmere);
        // Called twice. The checks below hold for the repeated call as well.
        f.flow->finishOnboarding();
        f.flow->finishOnboarding();
        QVERIFY(QFileInfo::exists(paths::onboardingCompleteMarkerFileURL()));
        // No analytics consent was given in this test, so the completion event is not recorded.
        QVERIFY(!telemetry.names().contains(QStringLiteral("onboarding_completed"))); // dropped without consent
        QTRY_COMPARE_WITH_TIMEOUT(f.appState.mode(), AppMode::settings, 10000);
        QCOMPARE(f.appState.selectedPage(), SettingsPage::home);
        QVERIFY(m_activation->fake.calls.contains(QStringLiteral("bringEveryWindowForward")));
        // A flow launched by the runtime starts no new runtime, so no launch record may appear.
        if (launchedByQuillmere) {
            QVERIFY(!QFileInfo::exists(record));
            return;
        }
        QTRY_VERIFY(QFileInfo::exists(record));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The started runtime is terminated with SIGTERM, so it does not outlive the test.
        const qint64 pid = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("pid")).toInteger();
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGTERM);
    }

    void promptDone_data()
    {
        QTest::addColumn<bool>("analytics");
        QTest::addColumn<bool>("loginOn");
        QTest::addColumn<bool>("loginFileBefore");
        QTest::addColumn<bool>("loginFileAfter");
        // Each row sets the analytics answer, whether open-at-login is switched on, and whether
        // the autostart file exists before and after Done.
        QTest::newRow("analytics off, no target, login on") << false << true << false << false;
        QTest::newRow("analytics on, login item present, switched off") << true << false << true << false;
        QTest::newRow("analytics on, login item present, left on") << true << true << true << true;
    }

    void promptDone()
    {
        QFETCH(bool, analytics);
        QFETCH(bool, loginOn);
        QFETCH(bool, loginFileBefore);
        QFETCH(bool, loginFileAfter);
        LocalHttpServer server;
        QVERIFY(server.listen());
        TelemetryRecorder telemetry(server.url(QStringLiteral("/events")), [] { return false; });
        Flow f(telemetry, modelPath());
        // The launch-at-login state is an autostart desktop entry under XDG_CONFIG_HOME.
        // refreshLaunchAtLogin makes the manager read the file just written or removed.
        const QString loginFile = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                                      .filePath(QStringLiteral("autostart/com.quillmere.app.open-at-login.desktop"));
        if (loginFileBefore)
            QVERIFY(writeFile(loginFile, "[Desktop Entry]\n", QDateTime::currentDateTime()));
        else
            QFile::remove(loginFile);
        f.login.refreshLaunchAtLogin();

        // Events queued during onboarding, then the prompt.
        f.flow->handleOnboardingAppear();
        f.flow->setOnboardingStep(OnboardingStep::configuration);
        f.flow->setAnalyticsPromptVisible(true);
        f.flow->setOpenAtLoginEnabled(loginOn);
        QSignalSpy published(&f.config, &ConfigManager::configChanged);
        f.flow->setAnalyticsEnabled(analytics);
        // Enabling analytics publishes a config change at once, while declining publishes none.
        QCOMPARE(published.isEmpty(), !analytics);
        QSignalSpy saved(&f.config, &ConfigManager::saveFinished);
        f.flow->completeAnalyticsPrompt();

        // After Done the opt-in is hidden, but the settings backdrop stays visible.
        QVERIFY(!f.flow->showAnalyticsOptIn());
        QVERIFY(f.flow->keepSettingsBackdropVisible());
        // The worker keeps the turn's events in the file until the flush or the removal after
        // it takes them: wait for that, not for the moment in between.
        QTRY_VERIFY(!QFileInfo::exists(telemetry.telemetry().pendingEventsURL()));
        QCOMPARE(QFileInfo::exists(loginFile), loginFileAfter);
        QVERIFY(saved.wait());
        QFile config(paths::configFileURL());
        QVERIFY(config.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(config.readAll()).object().value(QStringLiteral("analytics_enabled")).toBool(),
                 analytics);
        // Declining must keep every queued event off the network: the server sees no connection
        // within 200 ms.
        if (!analytics) {
            testing::expectNothingWithin(200ms);
            QCOMPARE(server.acceptedConnections(), 0);
            return;
        }
        // The two queued step events first, then "onboarding_completed" with the answers.
        QTRY_COMPARE(server.requests().size(), 3);
        const auto requests = server.requests();
        const auto nameOf = [](const QByteArray &body) {
            return QJsonDocument::fromJson(body)
                .object()
                .value(QStringLiteral("events"))
                .toArray()
                .first()
                .toObject()
                .value(QStringLiteral("event"))
                .toString();
        };
        QCOMPARE(nameOf(requests[0].body), QStringLiteral("onboarding_step_viewed"));
        QCOMPARE(nameOf(requests[1].body), QStringLiteral("onboarding_step_viewed"));
        const QJsonObject completed = QJsonDocument::fromJson(requests[2].body)
                                          .object()
                                          .value(QStringLiteral("events"))
                                          .toArray()
                                          .first()
                                          .toObject();
        QCOMPARE(completed.value(QStringLiteral("event")).toString(), QStringLiteral("onboarding_completed"));
        const QJsonObject properties = completed.value(QStringLiteral("properties")).toObject();
        QCOMPARE(properties.value(QStringLiteral("analytics_enabled")).toBool(), true);
        // The reported open-at-login answer is whether the autostart file remains after Done.
        QCOMPARE(properties.value(QStringLiteral("open_at_login_enabled")).toBool(), loginFileAfter);
    }

    // Done, then the process killed at once or a little later: the marker never stands
    // beside a configuration without the answer, which the next launch would take for a
    // refusal. Each case is a process of its own (doneInAChildProcess), killed by SIGKILL.
    void killedRightAfterDone_data()
    {
        QTest::addColumn<int>("killAfterMs");
        // Delays in milliseconds from Done to the kill. The last row, -1, lets the child run until
        // the settings window shows.
        for (const int ms : {0, 5, 20, 50, 100, 150, 200, 300, 400, 600, 900})
            QTest::newRow(qPrintable(QStringLiteral("killed %1 ms after Done").arg(ms))) << ms;
        QTest::newRow("killed once the settings window shows") << -1;
    }

    void killedRightAfterDone()
    {
        QFETCH(int, killAfterMs);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMERE_TEST_DONE_CHILD"), QString::number(killAfterMs));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child is this same test binary running only doneInAChildProcess, with the delay
        // passed in QUILLMERE_TEST_DONE_CHILD.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("doneInAChildProcess")});
        QVERIFY(child.waitForFinished(60000));
        QMap<QString, QString> named;
        // Each line "path <name> <value>" maps the name to everything after the space that follows
        // it: "path root /tmp/x" gives root → "/tmp/x".
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("path "))
                named.insert(QString::fromUtf8(line.split(' ').value(1)),
                             QString::fromUtf8(line.mid(line.indexOf(' ', 5) + 1)));
        }
        QVERIFY2(named.size() == 3, "the child names its folder, configuration and marker");
        // SIGKILL leaves the child's folder behind.
        const auto removeRoot = qScopeGuard([&] { QDir(named.value(QStringLiteral("root"))).removeRecursively(); });
        // SIGKILL ends the child, which QProcess reports as a crash exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const bool marker = QFileInfo::exists(named.value(QStringLiteral("marker")));
        QFile config(named.value(QStringLiteral("config")));
        const bool analytics =
            config.open(QIODevice::ReadOnly) &&
            QJsonDocument::fromJson(config.readAll()).object().value(QStringLiteral("analytics_enabled")).toBool();
        qInfo("marker %s, analytics answer %s", marker ? "written" : "absent", analytics ? "saved" : "absent");
        // Either order of writes may be cut short, but the marker without a saved yes is the state
        // that must never occur.
        QVERIFY2(!marker || analytics, "the marker stands beside a configuration without the answer");
        if (killAfterMs < 0)
            QVERIFY(marker && analytics);
    }

    // The process killedRightAfterDone starts: it answers yes to analytics, presses Done,
    // and is killed after the delay it was given, or once the settings window shows.
    void doneInAChildProcess()
    {
        const QByteArray delay = qgetenv("QUILLMERE_TEST_DONE_CHILD");
        // Without the variable the function is being run as an ordinary test and does nothing.
        if (delay.isEmpty())
            QSKIP("Runs only as the process killedRightAfterDone starts.");
        const int killAfterMs = delay.toInt();
        TelemetryRecorder telemetry;
        // The application's own save delay.
        Flow f(telemetry, modelPath(), true, QStringLiteral("/usr/bin/python3"), ConfigManager::Timing{});
        f.flow->setAnalyticsPromptVisible(true);
        f.flow->setAnalyticsEnabled(true);
        // The paths are printed and flushed before any kill, because SIGKILL would discard output
        // still buffered in stdout.
        std::printf("path root %s\npath config %s\npath marker %s\n", qPrintable(testing::isolatedRoot()),
                    qPrintable(paths::configFileURL()), qPrintable(paths::onboardingCompleteMarkerFileURL()));
        std::fflush(stdout);
        if (killAfterMs >= 0) {
            // A detached thread kills the whole process after the delay, whatever point
            // completeAnalyticsPrompt has reached by then.
            std::thread([killAfterMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
                ::kill(::getpid(), SIGKILL);
            }).detach();
        }
        f.flow->completeAnalyticsPrompt();
        if (killAfterMs >= 0) {
            // An event loop that never quits keeps the main thread serving the flow's queued saves
            // until the kill arrives.
            QEventLoop untilKilled;
            untilKilled.exec();
        }
        // In the -1 case the child waits for settings mode before killing itself, so by then both
        // the marker and the answer must be on disk.
        QTRY_COMPARE_WITH_TIMEOUT(f.appState.mode(), AppMode::settings, 10000);
        ::kill(::getpid(), SIGKILL);
    }
};

QUILLMERE_TEST_MAIN(TestOnboardingFlow)
#include "tst_onboardingflow.moc"
