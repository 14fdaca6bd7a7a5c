/*
 * Tests a calibration-only window that starts one run of its own per process, follows a run the
 * runtime already started when given a bridge request ID, and ends the application with the run's
 * status. Each test pairs a CalibrationRunner with a TestBackend or fake presenters, shows the
 * view, turns the event loop with runNextTurn, and checks launches, the card's panel and the
 * statuses caught by the termination handler. init resets the once-per-process flag and deletes
 * the runtime cache directory, so no flag, request or result carries over between tests.
 */
#include "CalibrationTestDoubles.h"
#include "PlatformDoubles.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/CalibrationFailureStateView.h"
#include "calibration/CalibrationOnlyView.h"
#include "calibration/CalibrationView.h"
#include "calibration/FullscreenWindowController.h"
#include "components/PrimaryButton.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/ApplicationTermination.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QWindow>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Only the bridge poll interval is set (to 10); the others keep the defaults of a fresh Intervals,
// so the bridge test's waits see a written result sooner.
CalibrationRunner::Intervals fastBridge()
{
    CalibrationRunner::Intervals intervals;
    intervals.bridgePoll = 10;
    return intervals;
}

// The runtime's answer for a request, as it writes it.
void writeResult(const QString &requestID, int exitCode)
{
    // init deletes the whole cache directory, so it is made again before the result file is
    // written into it.
    QDir().mkpath(paths::runtimeCacheDirectory());
    // The request ID and exit code the runtime reports; a result whose ID matches the attached
    // request is what moves the bridge test's card to done.
    const QJsonObject result{{QStringLiteral("request_id"), requestID}, {QStringLiteral("exit_code"), exitCode}};
    // QVERIFY in a helper returns only from the helper, so a failed write shows up here and the
    // caller's later QTRY then times out.
    QVERIFY(fileio::writeFileAtomically(paths::calibrationResultFileURL(),
                                        QJsonDocument(result).toJson(QJsonDocument::Compact)));
}

} // namespace

class TestCalibrationOnlyView : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

    // Each status handed to the termination handler, in call order, instead of the process
    // exiting; cleared in init.
    QList<int> m_statuses;
    // Made fresh in init and reset in cleanup, so contextFor is usable only between the two.
    std::unique_ptr<testing::TestManagers> m_managers;

    // The context carries the test's runner; its first argument is left null.
    AppContext contextFor(CalibrationRunner &runner) { return m_managers->context(nullptr, &runner); }
    // The same launch values for every test; only the bridge request ID varies, std::nullopt
    // meaning no bridge.
    static LaunchValues launchWith(const std::optional<QString> &bridgeRequestID)
    {
        LaunchValues launch =
            testing::launchValues(QStringLiteral("/usr/bin/python3"), 0, QString(), QStringLiteral("/m"));
        launch.bridgeRequestID = bridgeRequestID;
        return launch;
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole case; it records the status so an ending run cannot exit
        // the test process.
        termination::setTerminationHandler([this](int status) { m_statuses << status; });
    }
    // An empty handler replaces the one capturing this before the test object goes away.
    void cleanupTestCase() { termination::setTerminationHandler({}); }
    void init()
    {
        m_statuses.clear();
        // Without this only the first test to show a view would start a run of its own.
        CalibrationOnlyView::resetAutoStartForTesting();
        // Removes request and result files left by an earlier test.
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
        m_managers = std::make_unique<testing::TestManagers>();
    }
    void cleanup() { m_managers.reset(); }

    void autoStartsOncePerProcess()
    {
        ScopedApplicationActivation activation;
        CalibrationRunner runner;
        TestBackend backend;
        runner.setBackendForTesting(&backend);
        {
            CalibrationOnlyView view(contextFor(runner), launchWith(std::nullopt));
            view.show();
            runNextTurn();
            // The first show launches one run and brings the windows forward once.
            QCOMPARE(backend.launches.size(), 1);
            QCOMPARE(activation.fake.calls.count(QStringLiteral("bringEveryWindowForward")), 1);
            // Shown again while on screen, raised, activated: no new appearance.
            view.windowHandle()->show();
            view.raise();
            view.activateWindow();
            runNextTurn();
            QCOMPARE(activation.fake.calls.count(QStringLiteral("bringEveryWindowForward")), 1);
            // Closed and shown again: activated again, but no second run of its own.
            view.hide();
            runNextTurn();
            // Put back to ready so the second show displays the preparing text, which must not
            // come with a second launch.
            view.stage()->setStage(CalibrationStage::ready());
            view.show();
            runNextTurn();
            QCOMPARE(activation.fake.calls.count(QStringLiteral("bringEveryWindowForward")), 2);
            QCOMPARE(backend.launches.size(), 1);
            QCOMPARE(view.card()->readyText(), QStringLiteral("Preparing calibration\u2026"));
        }
        // A window made again in the same process: the flag is spent.
        CalibrationOnlyView again(contextFor(runner), launchWith(std::nullopt));
        again.show();
        runNextTurn();
        // A new view in the same process does not launch, because the flag was spent by the first
        // view.
        QCOMPARE(backend.launches.size(), 1);
        // A retry after a failure starts a run all the same.
        backend.end(4);
        runNextTurn();
        QCOMPARE(again.card()->currentPanel(), CalibrationView::Panel::failed);
        again.card()->failureView()->retryButton()->click();
        runNextTurn();
        QCOMPARE(backend.launches.size(), 2);
    }

    void bridgeRequest_data()
    {
        QTest::addColumn<std::optional<QString>>("requestID");
        QTest::addColumn<bool>("attached");
        // An empty string counts as no request, the same as an absent one.
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("given") << std::optional<QString>(QStringLiteral("B1D2")) << true;
    }

    void bridgeRequest()
    {
        QFETCH(std::optional<QString>, requestID);
        QFETCH(bool, attached);
        ScopedApplicationActivation activation;
        // A fast bridge poll and a clock reading the real UTC time.
        CalibrationRunner runner(fastBridge(), [] { return QDateTime::currentDateTimeUtc(); });
        TestBackend backend;
        runner.setBackendForTesting(&backend);
        CalibrationOnlyView view(contextFor(runner), launchWith(requestID));
        view.show();
        runNextTurn();
        // With a request the view attaches to the runtime's run: no launch, yet the runner reports
        // a running process, a presented fullscreen and the request ID.
        QCOMPARE(view.didStartBridgeAttachment(), attached);
        // The runtime's own run is followed: the card starts none of its own.
        QCOMPARE(backend.launches.size(), attached ? 0 : 1);
        QCOMPARE(view.stage()->stage(), CalibrationStage::calibrating());
        QCOMPARE(runner.state().isProcessRunning, true);
        QCOMPARE(runner.state().isFullscreenPresented, true);
        QCOMPARE(runner.bridgeRequestID(), attached ? requestID : std::nullopt);
        // Hiding and showing again must neither attach again nor launch.
        view.hide();
        runNextTurn();
        view.show();
        runNextTurn();
        QCOMPARE(view.didStartBridgeAttachment(), attached);
        QCOMPARE(backend.launches.size(), attached ? 0 : 1);
        if (!attached)
            return;

        // The runtime's result for its request ends the process with 0; the application
        // wrote no request of its own.
        QVERIFY(!QFile::exists(paths::calibrationRequestFileURL()));
        // A result with the attached ID and exit code 0 brings the done panel and a single
        // termination with status 0.
        writeResult(*requestID, 0);
        QTRY_COMPARE(view.card()->currentPanel(), CalibrationView::Panel::done);
        QTRY_COMPARE(m_statuses, QList<int>{0});
        QVERIFY(!QFile::exists(paths::calibrationRequestFileURL()));
    }

    // No backend is set; the bridged run fails because the fullscreen window cannot be presented.
    void bridgedRunWithoutAWindowFails()
    {
        ScopedApplicationActivation activation;
        CalibrationRunner runner;
        CalibrationOnlyView view(contextFor(runner), launchWith(QStringLiteral("C3")));
        // The window cannot be opened, not even on its retry.
        FakePresenter::latest()->failuresLeft = 100;
        view.show();
        QTRY_COMPARE(view.card()->currentPanel(), CalibrationView::Panel::failed);
        QCOMPARE(view.card()->failureView()->kind(), CalibrationFailureKind::fullscreen);
        QVERIFY(!runner.state().isFullscreenPresented);
    }

    // A failed run in a real window: leaving fullscreen shows the window again, and
    // the content's appearance must not re-enter that show (it once recursed until
    // the stack ran out).
    void failedRunInARealWindow()
    {
        // Real fullscreen controllers replace the fakes for this test only.
        const auto presenters = ScopedPresenterFactory::of<FullscreenWindowController>();
        CalibrationRunner runner;
        TestBackend backend;
        runner.setBackendForTesting(&backend);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Owned by window through the layout, so window's destruction deletes it.
        auto *view = new CalibrationOnlyView(contextFor(runner), launchWith(std::nullopt));
        layout->addWidget(view);
        window.resize(560, 520);
        window.show();
        // Presenting fullscreen hides the embedded view until the run ends.
        QTRY_COMPARE(backend.launches.size(), 1);
        QVERIFY(runner.state().isFullscreenPresented);
        QVERIFY(!view->isVisible());

        // Exit code 1 with a message fails the run; fullscreen is left and the view is shown again
        // inside the window.
        backend.end(1, QStringLiteral("No module named 'quillmere'"));
        QTRY_COMPARE(view->card()->currentPanel(), CalibrationView::Panel::failed);
        QVERIFY(view->isVisible());
        QVERIFY(!runner.fullscreenController().isFullscreen());
        // One more turn, then the window must still have its 560 by 520 size.
        runNextTurn();
        QCOMPARE(window.size(), QSize(560, 520));
    }

    // Going back from a failed run with code 5 ends with status 1, not 5; a later run exiting 0
    // adds status 0, giving {1, 0}.
    void endsTheProcessWithItsStatus()
    {
        ScopedApplicationActivation activation;
        CalibrationRunner runner;
        TestBackend backend;
        runner.setBackendForTesting(&backend);
        CalibrationOnlyView view(contextFor(runner), launchWith(std::nullopt));
        view.show();
        runNextTurn();
        backend.end(5);
        runNextTurn();
        QCOMPARE(view.card()->currentPanel(), CalibrationView::Panel::failed);
        view.card()->failureView()->backButton()->click();
        QCOMPARE(m_statuses, QList<int>{1});
        // Started from the card directly, since the auto-start flag is already spent.
        view.card()->startCalibrationFromView();
        runNextTurn();
        backend.end(0);
        runNextTurn();
        QTRY_COMPARE(m_statuses, (QList<int>{1, 0}));
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationOnlyView)
#include "tst_calibrationonlyview.moc"
