/*
 * Tests the calibration card in two parts. The first is the failure panel, whose kind, texts and
 * icon are chosen from an error message. The second is how CalibrationView follows a
 * CalibrationRunner through its ready, calibrating, done and failed panels. Each test builds a
 * Card that wires a view to a runner driven by TestBackend, a FakePresenter in place of the
 * fullscreen window, a ConfigManager and a stage binding. It then advances the event loop with
 * runNextTurn. init deletes the onboarding marker and the config file before every test, so marker
 * writes and configured camera names never leak between tests.
 */
#include "CalibrationTestDoubles.h"
#include "RenderSupport.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/CalibrationFailureStateView.h"
#include "calibration/CalibrationView.h"
#include "components/PrimaryButton.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// The delay in milliseconds that each view waits before its completion callback. It is kept short
// so QTRY waits end quickly.
constexpr int kShortCompletionMs = 30;

const QString kFullscreenMessage =
    QStringLiteral("We couldn't open calibration in fullscreen. Restart calibration to try again.");
const QString kEyesMessage = QStringLiteral("We can't track your eyes. Move closer to the camera.");
const QString kStalledMessage = QStringLiteral("Calibration stalled. Please retry calibration.");

// Writes the config file that the card's ConfigManager reads; cameraName uses it to supply
// camera_name. A failing QVERIFY inside this void helper returns only from the helper, not from
// the test.
void writeConfig(const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(paths::configFileURL()).path());
    QFile file(paths::configFileURL());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

// A card on a runner driven by the test backend and a fake fullscreen window.
struct Card {
    // Builds a view with a completion counter, launch values for camera index 1 and model
    // /models/gaze.pkl, the marker flag, an optional auto-start predicate and a stage binding that
    // owns the initial stage. The backend is attached before the view is created, so every run the
    // view starts is recorded in backend.launches. presenter is whichever FakePresenter was made
    // last at that point.
    explicit Card(const QString &cameraName = QString(), bool writesFlag = false,
                  std::function<bool()> shouldAutoStart = {}, CalibrationStage initial = CalibrationStage::ready())
        : stage(CalibrationStageBinding::owned(initial))
    {
        runner.setBackendForTesting(&backend);
        presenter = FakePresenter::latest();
        view = std::make_unique<CalibrationView>([counter = completions] { ++*counter; },
                                                 testing::launchValues(QStringLiteral("/usr/bin/python3"), 1,
                                                                       cameraName, QStringLiteral("/models/gaze.pkl")),
                                                 writesFlag, std::move(shouldAutoStart), &runner, stage.get(), &config,
                                                 kShortCompletionMs);
        QObject::connect(view.get(), &CalibrationView::cancelRequested, [this] { ++cancels; });
        QObject::connect(view.get(), &CalibrationView::retryStarting, [this] { ++retryStarts; });
        view->resize(640, 560);
    }
    // Releases the view first, while the runner, backend, stage and config it was given pointers
    // to still exist.
    ~Card() { view.reset(); }

    ConfigManager config;
    CalibrationRunner runner;
    TestBackend backend;
    FakePresenter *presenter = nullptr;
    std::unique_ptr<CalibrationStageBinding> stage;
    std::unique_ptr<CalibrationView> view;
    // Shared: a completion is never cancelled and may come after the card is gone.
    std::shared_ptr<int> completions = std::make_shared<int>(0);
    int cancels = 0;
    int retryStarts = 0;
};

} // namespace

class TestCalibrationView : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private slots:
    // Clearing both files here lets completionWritesMarkerOnlyWithFlag and cameraName assert on a
    // known start.
    void init()
    {
        QFile::remove(paths::onboardingCompleteMarkerFileURL());
        QFile::remove(paths::configFileURL());
    }

    // A message that mentions fullscreen in any letter case picks the fullscreen kind, even when
    // it also mentions eyes. A message like kEyesMessage picks eye tracking. Anything else, the
    // empty message included, is general.
    void failureKindAndTexts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("texts"); // eyebrow, title, subtitle, tips header, tips..., closing line
        QTest::addColumn<QString>("icon");

        const QStringList fullscreen{"CALIBRATION HELP",
                                     "We couldn\u2019t open calibration",
                                     "Calibration needs to run in fullscreen so we can guide you clearly.",
                                     "What to check",
                                     "Make sure Quillmere is visible on screen",
                                     "Close other fullscreen apps or overlays",
                                     "Try calibration again",
                                     "Once you\u2019re ready, try calibration again."};
        // The eye tracking tips list four items and have no "Try calibration again" step, unlike
        // the other two kinds.
        const QStringList eyes{"CAMERA CHECK",
                               "We need a clearer view",
                               "Calibration works best when your eyes are clearly visible to the camera.",
                               "What to do",
                               "Look directly at the camera",
                               "Use a well-lit space",
                               "Remove sunglasses or anything blocking your eyes",
                               "Close other apps that may be using the camera",
                               "Once you\u2019re ready, try calibration again."};
        const QStringList general{"CAMERA CHECK",
                                  "Let\u2019s try calibration again",
                                  "A quick reset should get calibration moving again.",
                                  "What to do",
                                  "Make sure Quillmere stays open",
                                  "Close any other app that may be using the camera",
                                  "Try calibration again",
                                  "A fresh calibration attempt usually fixes this."};
        QTest::newRow("fullscreen") << kFullscreenMessage << fullscreen << "macwindow.on.rectangle";
        QTest::newRow("eye tracking") << kEyesMessage << eyes << "viewfinder.circle.fill";
        QTest::newRow("general") << kStalledMessage << general << "viewfinder.circle.fill";
        QTest::newRow("upper-case word") << "Could not go FULLSCREEN" << fullscreen << "macwindow.on.rectangle";
        QTest::newRow("both words") << "We can't track your eyes in fullscreen" << fullscreen
                                    << "macwindow.on.rectangle";
        QTest::newRow("empty") << QString() << general << "viewfinder.circle.fill";
    }

    void failureKindAndTexts()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, texts);
        QFETCH(QString, icon);
        const CalibrationFailureKind kind = calibrationFailureKind(message);
        QCOMPARE(failureIcon(kind), icon);
        const QStringList tips = failureTips(kind);
        QCOMPARE(
            QStringList({failureEyebrow(kind), failureTitle(kind), failureSubtitle(kind), failureTipsHeader(kind)}) +
                tips + QStringList{failureClosingLine(kind)},
            texts);

        // The panel shows exactly these, in order, and never the message.
        CalibrationFailureStateView view(message);
        QCOMPARE(view.shownTexts(), texts);
        if (!message.isEmpty())
            QVERIFY(!view.shownTexts().contains(message));
    }

    void appearance_data()
    {
        QTest::addColumn<QString>("runnerState"); // idle, failed, succeeded
        QTest::addColumn<CalibrationView::Panel>("panel");
        QTest::addColumn<int>("launches");

        // Every row ends with one launch. For an idle runner, showing the view starts the run. For
        // a failed or succeeded runner, that one launch is the earlier run, and the view must not
        // start another.
        QTest::newRow("idle: starts a run") << "idle" << CalibrationView::Panel::calibrating << 1;
        QTest::newRow("error set: failure at once") << "failed" << CalibrationView::Panel::failed << 1;
        QTest::newRow("succeeded: done") << "succeeded" << CalibrationView::Panel::done << 1;
    }

    void appearance()
    {
        QFETCH(QString, runnerState);
        QFETCH(CalibrationView::Panel, panel);
        QFETCH(int, launches);
        Card card;
        if (runnerState != QLatin1String("idle")) {
            // An earlier run on the shared runner, before the card is shown.
            CalibrationLaunch launch;
            launch.pythonPath = QStringLiteral("/usr/bin/python3");
            launch.modelPath = QStringLiteral("/models/earlier");
            card.runner.startOrQueue(launch);
            runNextTurn();
            // Exit code 1 gives the "failed" row's runner state and 0 the succeeded one. Each
            // runNextTurn lets the previous step reach the runner first.
            card.backend.end(runnerState == QLatin1String("failed") ? 1 : 0);
            runNextTurn();
        }
        card.view->show();
        runNextTurn();
        QCOMPARE(card.view->currentPanel(), panel);
        QCOMPARE(card.backend.launches.size(), launches);
    }

    // Walks one card through a full cycle. Showing it starts a run and sets the stage to
    // calibrating. A nonzero exit fails it with a message that names the code. Retry launches
    // again, a zero exit completes, and Back on a failure requests cancel.
    void followsTheRunner()
    {
        Card card;
        card.view->show();
        runNextTurn();
        QCOMPARE(card.stage->stage(), CalibrationStage::calibrating());
        QCOMPARE(card.retryStarts, 1);

        // Exit code 3 with the text "camera busy". The stage message must mention the code, and
        // the failure panel classifies it as general.
        card.backend.end(3, QStringLiteral("camera busy"));
        runNextTurn();
        QCOMPARE(card.stage->stage().kind(), CalibrationStage::Kind::failed);
        QVERIFY(card.stage->stage().message().contains(QStringLiteral("code 3")));
        QCOMPARE(card.view->failureView()->kind(), CalibrationFailureKind::general);

        // Retry: a new run, the stage back to calibrating; the runner's reset of its
        // message leaves the stage alone.
        card.view->failureView()->retryButton()->click();
        runNextTurn();
        QCOMPARE(card.retryStarts, 2);
        QCOMPARE(card.backend.launches.size(), 2);
        QCOMPARE(card.stage->stage(), CalibrationStage::calibrating());
        QVERIFY(!card.runner.state().errorMessage);

        card.backend.end(0);
        runNextTurn();
        QCOMPARE(card.stage->stage(), CalibrationStage::done());
        QCOMPARE(card.view->currentPanel(), CalibrationView::Panel::done);
        // The completion runs after kShortCompletionMs, so it is polled rather than checked after
        // one turn.
        QTRY_COMPARE(*card.completions, 1);
        // This card was built without the marker flag, so completing writes no onboarding marker.
        QVERIFY(!QFileInfo::exists(paths::onboardingCompleteMarkerFileURL()));

        // Back on a failure calls the cancel action.
        card.stage->setStage(CalibrationStage::failed(kEyesMessage));
        QCOMPARE(card.view->failureView()->kind(), CalibrationFailureKind::eyeTracking);
        card.view->failureView()->backButton()->click();
        QCOMPARE(card.cancels, 1);
    }

    void completionWritesMarkerOnlyWithFlag()
    {
        // The marker flag is set, the stage starts at done and auto-start is declined. Showing the
        // card alone must fire the completion and write the marker.
        Card card(
            QString(), true, [] { return false; }, CalibrationStage::done());
        card.view->show();
        QTRY_COMPARE(*card.completions, 1);
        QVERIFY(QFileInfo::exists(paths::onboardingCompleteMarkerFileURL()));

        // The call comes even when the card is gone by then.
        QFile::remove(paths::onboardingCompleteMarkerFileURL());
        // A raw counter outlives the view, so the test can observe a completion that arrives after
        // view.reset(). It is deleted only after the count has reached 1.
        auto *completions = new int(0);
        auto stage = std::unique_ptr<CalibrationStageBinding>(CalibrationStageBinding::owned(CalibrationStage::done()));
        // Default launch values, no marker flag and no auto-start predicate; this view shares the
        // card's runner and config.
        auto view = std::make_unique<CalibrationView>([completions] { ++*completions; }, LaunchValues(), false, nullptr,
                                                      &card.runner, stage.get(), &card.config, kShortCompletionMs);
        view->show();
        runNextTurn();
        // The view is destroyed before the delayed completion is awaited, and the callback must
        // still run once.
        view.reset();
        QTRY_COMPARE(*completions, 1);
        delete completions;
        QVERIFY(!QFileInfo::exists(paths::onboardingCompleteMarkerFileURL()));
    }

    // When the predicate declines, the view stays on the ready panel showing its preparing text
    // and starts nothing.
    void declinedAutoStartKeepsPreparing()
    {
        Card card(QString(), false, [] { return false; });
        card.view->show();
        runNextTurn();
        QCOMPARE(card.view->currentPanel(), CalibrationView::Panel::ready);
        QCOMPARE(card.view->readyText(), QStringLiteral("Preparing calibration\u2026"));
        QVERIFY(card.backend.launches.isEmpty());
    }

    // A given camera name wins after trimming. A blank one falls back to the trimmed configured
    // camera_name. When both are blank, the launch carries no camera name at all.
    void cameraName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<std::optional<QString>>("launched");
        QTest::newRow("given") << QStringLiteral(" FaceTime ") << QStringLiteral("USB")
                               << std::optional(QStringLiteral("FaceTime"));
        QTest::newRow("spaces, configured")
            << QStringLiteral("   ") << QStringLiteral(" USB Cam\n") << std::optional(QStringLiteral("USB Cam"));
        QTest::newRow("spaces, none configured") << QStringLiteral("   ") << QString() << std::optional<QString>();
        QTest::newRow("blank both") << QString() << QStringLiteral("  ") << std::optional<QString>();
    }

    void cameraName()
    {
        QFETCH(QString, given);
        QFETCH(QString, configured);
        QFETCH(std::optional<QString>, launched);
        writeConfig({{QStringLiteral("camera_name"), configured}});
        Card card(given);
        card.view->show();
        runNextTurn();
        QCOMPARE(card.backend.launches.size(), 1);
        const CalibrationLaunch launch = card.backend.launches.first();
        QCOMPARE(launch.cameraName, launched);
        // The view's launch covers every display, with an empty target list, and passes through
        // the model path and camera index from the launch values.
        QCOMPARE(launch.sessionScope, CalibrationSessionScope::fullMultiDisplay);
        QVERIFY(launch.targetDisplayIDs.isEmpty());
        QCOMPARE(launch.modelPath, QStringLiteral("/models/gaze.pkl"));
        QCOMPARE(launch.cameraIndex, 1);
    }

    void calibratingPanelTextsAndReopen()
    {
        // No run: the opening texts; the panel's appearance reopens nothing.
        Card card(
            QString(), false, [] { return false; }, CalibrationStage::calibrating());
        card.view->show();
        runNextTurn();
        QCOMPARE(card.view->calibratingTexts(),
                 (QStringList{QStringLiteral("Opening fullscreen calibration\u2026"),
                              QStringLiteral("Keep your face pointed at the camera. If the dot never appears, "
                                             "we\u2019ll bring you back here so you can restart calibration.")}));
        // The count of present calls so far, so the run can be shown to add more.
        const int presents = card.presenter->presentCalls;

        // A run presents fullscreen: the running text.
        card.view->startCalibrationFromView();
        runNextTurn();
        // isFullscreenPresented is polled because it need not be set within a single turn.
        QTRY_VERIFY(card.runner.state().isFullscreenPresented);
        QCOMPARE(card.view->calibratingTexts(),
                 QStringList{QStringLiteral("Calibration is running in fullscreen.\nFollow the dot with your eyes.")});

        // The window was left during the run: the panel appearing again reopens it.
        card.runner.fullscreenController().restoreWindow();
        // Counted after restoreWindow, so exactly one more present must come from showing the
        // panel again.
        const int before = card.presenter->presentCalls;
        card.view->hide();
        runNextTurn();
        card.view->show();
        runNextTurn();
        QCOMPARE(card.presenter->presentCalls, before + 1);
        QVERIFY(before > presents);
    }

    // Renders each panel to a PNG under "calibration", with the failed panel rendered once per
    // failure kind. Auto-start is declined so no run changes the stage, and the test waits for the
    // fade in so each image shows the settled panel.
    void renders()
    {
        const QList<std::pair<QString, CalibrationStage>> panels{
            {QStringLiteral("calibration_ready"), CalibrationStage::ready()},
            {QStringLiteral("calibration_calibrating"), CalibrationStage::calibrating()},
            {QStringLiteral("calibration_done"), CalibrationStage::done()},
            {QStringLiteral("calibration_failed_fullscreen"), CalibrationStage::failed(kFullscreenMessage)},
            {QStringLiteral("calibration_failed_eyes"), CalibrationStage::failed(kEyesMessage)},
            {QStringLiteral("calibration_failed_general"), CalibrationStage::failed(kStalledMessage)},
        };
        for (const auto &[name, stage] : panels) {
            Card card(
                QString(), false, [] { return false; }, stage);
            card.view->resize(640, 620);
            card.view->show();
            runNextTurn();
            QVERIFY(waitUntilAnimationsEnd(card.view.get())); // the panel's fade in
            QVERIFY(!renderToPng(card.view.get(), QStringLiteral("calibration"), name).isEmpty());
        }
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationView)
#include "tst_calibrationview.moc"
