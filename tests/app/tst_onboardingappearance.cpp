#include "CalibrationTestDoubles.h"
#include "TelemetryRecorder.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "app/OnboardingContainerView.h"
#include "calibration/FullscreenWindowController.h"
#include "components/SettingsSwitch.h"
#include "onboarding/AnalyticsOptInPromptView.h"
#include "platform/ApplicationActivation.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

using namespace quillmere;
using namespace quillmere::testing;

// The onboarding in a real window, with the real fullscreen window and the real window
// activation: what the user and the telemetry queue see across a whole calibration.
class TestOnboardingAppearance : public QObject
{
    Q_OBJECT

    // Runners present on the real window, as in the application.
    const ScopedPresenterFactory m_presenters = ScopedPresenterFactory::of<FullscreenWindowController>();

    QTemporaryDir m_dir;

    struct Scene {
        explicit Scene(const QString &modelPath)
            : appState(true, false, false, std::nullopt, std::nullopt, false)
            , runner(runnerIntervals(), {})
        {
            runner.setBackendForTesting(&backend);
            OnboardingFlow::Options options;
            options.launch.pythonPath = QStringLiteral("/usr/bin/python3");
            options.launch.modelPath = modelPath;
            options.launch.launchedByQuillmere = true;
            options.supervisionIntervalMs = 20;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            managers.telemetry = telemetry.service();
            container = new OnboardingContainerView(managers.context(&appState, &runner, &permissions), options);
            layout->addWidget(container);
            window.resize(760, 520);
        }
        // What the application does to windows that are already on screen.
        void bringForwardAgain()
        {
            platform::ApplicationActivation::system().bringEveryWindowForward();
            window.windowHandle()->show();
            window.raise();
            window.activateWindow();
            runNextTurn();
        }
        QStringList stepsViewed() const
        {
            QStringList steps;
            for (const auto &event : telemetry.events()) {
                if (event.name == QLatin1String("onboarding_step_viewed"))
                    steps << event.properties.value(QStringLiteral("step")).toString();
            }
            return steps;
        }
        // The runner's own watchdog would also find the model and end the run, on its
        // own tick: kept out, so that a model is seen by the supervision alone.
        static CalibrationRunner::Intervals runnerIntervals()
        {
            CalibrationRunner::Intervals intervals;
            intervals.watchdog = 100000000;
            return intervals;
        }
        TelemetryRecorder telemetry;
        AppState appState;
        PermissionManager permissions{telemetry.service()};
        CalibrationRunner runner;
        TestBackend backend;
        testing::TestManagers managers;
        QWidget window;
        OnboardingContainerView *container = nullptr;
    };

    QString modelPath() const { return m_dir.path() + QStringLiteral("/model.pkl"); }

private slots:
    void init() { QFile::remove(modelPath()); }

    // One appearance, one event per step change, none for re-activations or for the
    // return from fullscreen; the supervision keeps ticking through the fullscreen run,
    // and only through the calibration step: the others have no tick to wake for.
    void aFullscreenRunIsSupervisedAndAddsNoAppearance()
    {
        Scene s(modelPath());
        s.window.show();
        QTRY_COMPARE(s.stepsViewed(), QStringList{"setup"});
        QVERIFY(!s.container->flow()->isSupervisionRunning());
        s.bringForwardAgain();
        s.appState.setStep(OnboardingStep::configuration);
        s.bringForwardAgain();
        QVERIFY(!s.container->flow()->isSupervisionRunning());

        s.container->flow()->beginOnboardingCalibration({});
        QTRY_COMPARE(s.backend.launches.size(), 1);
        QVERIFY(s.window.isFullScreen());
        QVERIFY(s.container->flow()->isSupervisionRunning());
        // Only the supervision can see this model: the runner's run goes on.
        QVERIFY(writeFileMakingFolder(modelPath(), "model"));
        QTRY_VERIFY(s.container->flow()->didHandleCalibrationCompletion());
        QVERIFY(s.window.isFullScreen());
        QVERIFY(!s.runner.state().succeeded);

        s.backend.end(0);
        QTRY_VERIFY(!s.window.isFullScreen());
        s.bringForwardAgain();
        QCOMPARE(s.stepsViewed(), (QStringList{"setup", "configuration", "calibration", "setup"}));
        QVERIFY(!s.container->flow()->isSupervisionRunning());
        s.appState.setStep(OnboardingStep::calibration);
        QVERIFY(s.container->flow()->isSupervisionRunning());
        s.window.hide();
        QTRY_VERIFY(!s.container->flow()->isSupervisionRunning());
    }

    // Done with analytics off deletes the queue, and nothing fills it again: not the
    // settings window brought forward, not the window shown again.
    void aDeclinedPromptLeavesNoQueue()
    {
        Scene s(modelPath());
        s.window.show();
        s.appState.setStep(OnboardingStep::configuration);
        s.container->flow()->beginOnboardingCalibration({});
        QTRY_COMPARE(s.backend.launches.size(), 1);
        s.backend.end(0);
        QTRY_VERIFY(s.container->prompt());
        QTRY_VERIFY(!s.window.isFullScreen());
        QVERIFY(s.telemetry.names().contains(QStringLiteral("calibration_succeeded")));
        QVERIFY(!s.container->prompt()->analyticsSwitch()->isChecked());

        s.container->prompt()->doneButton()->click();
        QTRY_COMPARE(s.appState.mode(), AppMode::settings);
        s.bringForwardAgain();
        s.window.hide();
        s.window.show();
        runNextTurn();
        QVERIFY(s.telemetry.telemetry().waitForQueuedWrites());
        QVERIFY(!QFile::exists(s.telemetry.telemetry().pendingEventsURL()));
    }
};

QUILLMERE_TEST_MAIN(TestOnboardingAppearance)
#include "tst_onboardingappearance.moc"
