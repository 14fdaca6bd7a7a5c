/*
 * Builds the onboarding container around a real AppState, PermissionManager and CalibrationRunner.
 * The runner drives a TestBackend, and a telemetry recorder captures events. Tests change the step
 * through AppState or real clicks and then check which view content() holds. Calibration outcomes
 * come from backend.end(status), which ends a run with success or failure. Other tests measure the
 * first step's scroll geometry at several window sizes. The last tests drive the analytics prompt,
 * including a prompt built on its own with local bindings.
 */
#include "CalibrationTestDoubles.h"
#include "PlatformDoubles.h"
#include "RenderSupport.h"
#include "TelemetryRecorder.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "app/OnboardingContainerView.h"
#include "calibration/CalibrationFailureStateView.h"
#include "calibration/CalibrationView.h"
#include "components/OutlinedButton.h"
#include "components/PermissionMiniCardView.h"
#include "components/PrimaryButton.h"
#include "components/SettingsSwitch.h"
#include "onboarding/AnalyticsOptInPromptView.h"
#include "onboarding/GazeSetupView.h"
#include "onboarding/SetupView.h"
#include "runtime_files/SharedPaths.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/WindowChromeInset.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace quillmere;
using namespace quillmere::testing;

// Each test builds its own Scene. Nothing carries from one test to the next except the screen set
// and the files a test writes and removes itself.
class TestOnboardingContainer : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

    // One 1440x900 screen is set up in initTestCase and dropped in cleanupTestCase, so every
    // layout in this class is measured against the same screen.
    std::unique_ptr<ScopedScreens> m_screens;

    struct Scene {
        // With preview true, the container is asked to show the analytics prompt as a preview,
        // which previewShowsThePromptOnceOverThePermissionsStep relies on.
        explicit Scene(bool preview)
            : appState(true, false, false, std::nullopt, std::nullopt, false)
        {
            // All members are constructed before this body runs, so the backend exists here even
            // though it is declared after the runner.
            runner.setBackendForTesting(&backend);
            LaunchValues launch = testing::launchValues(QStringLiteral("/usr/bin/python3"), 0, QString(),
                                                        QStringLiteral("/tmp/none/model.pkl"));
            launch.forceAnalyticsPromptPreview = preview;
            launch.launchedByQuillmere = true;
            // The managers carry the recorder's service into the context made below, so this must
            // be set first.
            managers.telemetry = telemetry.service();
            container =
                std::make_unique<OnboardingContainerView>(managers.context(&appState, &runner, &permissions), launch);
            // Tests that check layout resize the container again before showing it.
            container->resize(1000, 700);
        }
        // Members are destroyed in reverse order, so the container goes first, while the state,
        // permissions, runner and recorder it was given still exist. Permissions is declared after
        // telemetry because its initializer reads the recorder.
        TelemetryRecorder telemetry;
        ScopedApplicationActivation activation;
        AppState appState;
        PermissionManager permissions{telemetry.service()};
        CalibrationRunner runner;
        TestBackend backend;
        testing::TestManagers managers;
        std::unique_ptr<OnboardingContainerView> container;
    };

private slots:
    void initTestCase()
    {
        m_screens = std::make_unique<ScopedScreens>(QList<platform::ScreenDescription>{
            {QStringLiteral("A"), QStringLiteral("A"), QRectF(0, 0, 1440, 900), true}});
    }
    void cleanupTestCase() { m_screens.reset(); }

    void stepsFollowAppState()
    {
        Scene s(false);
        s.container->show();
        // Before any step change, the container shows the first step.
        QVERIFY(qobject_cast<SetupView *>(s.container->content()));
        // Rendered once laid out on screen, as the user sees it.
        QVERIFY(QTest::qWaitForWindowExposed(s.container.get()));
        QVERIFY(
            !renderToPng(s.container.get(), QStringLiteral("onboarding"), QStringLiteral("container_setup")).isEmpty());
        // Setting the step on AppState alone swaps the content view at once, as the next check
        // expects.
        s.appState.setStep(OnboardingStep::configuration);
        QVERIFY(qobject_cast<GazeSetupView *>(s.container->content()));
        QVERIFY(!renderToPng(s.container.get(), QStringLiteral("onboarding"), QStringLiteral("container_configuration"))
                     .isEmpty());
        // Start calibration: the card, bound to the routing state's stage.
        static_cast<GazeSetupView *>(s.container->content())->startCalibrationFromSetup();
        auto *card = qobject_cast<CalibrationView *>(s.container->content());
        QVERIFY(card);
        QCOMPARE(card->stage(), CalibrationStage::calibrating());
        // The backend sees the launch only after a turn of the event loop, not from the start call
        // itself.
        runNextTurn();
        QCOMPARE(s.backend.launches.size(), 1);
        QVERIFY(!renderToPng(s.container.get(), QStringLiteral("onboarding"), QStringLiteral("container_calibration"))
                     .isEmpty());

        // Success in the onboarding mode: the prompt over the dimmed settings window.
        s.backend.end(0);
        runNextTurn();
        QVERIFY(s.container->prompt());
        QVERIFY(qobject_cast<SettingsShellView *>(s.container->content()));
        QVERIFY(s.container->isContentDimmed());
        QVERIFY(!renderToPng(s.container.get(), QStringLiteral("onboarding"), QStringLiteral("container_prompt"))
                     .isEmpty());
    }

    // Next, Back and Start calibration move between the steps; each swaps the step while
    // the clicked view is still reporting, and the old view goes with it.
    void stepButtonsMoveBetweenSteps()
    {
        // The permissions come from the runtime's state file only while the runtime runs.
        ScopedRunningApplications running;
        // A fake running process with pid 4242 and the runtime's identifier, so the permissions
        // below are read from the state file.
        running.fake.apps = {{4242, QStringLiteral("com.quillmere.app"), QString()}};
        QDir().mkpath(paths::runtimeCacheDirectory());
        QFile states(paths::permissionsStateFileURL());
        QVERIFY(states.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // All three permissions are granted, so Next on the first step can be enabled.
        states.write(QJsonDocument(QJsonObject{{QStringLiteral("camera_state"), QStringLiteral("granted")},
                                               {QStringLiteral("microphone_state"), QStringLiteral("granted")},
                                               {QStringLiteral("accessibility_state"), QStringLiteral("granted")}})
                         .toJson());
        states.close();
        // Removes the state file when the test returns, on failure as well, so later tests do not
        // read these grants.
        const auto removeStates = qScopeGuard([] { QFile::remove(paths::permissionsStateFileURL()); });
        Scene s(false);
        s.container->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.container.get()));

        // Round 0 goes forward and then back; round 1 goes forward and into calibration. So the
        // first step is shown again after Back and must work a second time.
        for (int round = 0; round < 2; ++round) {
            auto *setup = qobject_cast<SetupView *>(s.container->content());
            QVERIFY(setup);
            QVERIFY(setup->nextButton()->isEnabled());
            // A real click, so the step changes and the old view is replaced while its own click
            // handler is still running.
            QTest::mouseClick(setup->nextButton(), Qt::LeftButton);
            QCOMPARE(s.appState.step(), OnboardingStep::configuration);
            auto *gazeSetup = qobject_cast<GazeSetupView *>(s.container->content());
            QVERIFY(gazeSetup);
            if (round == 0) {
                QTest::mouseClick(gazeSetup->backButton(), Qt::LeftButton);
                QCOMPARE(s.appState.step(), OnboardingStep::setup);
            } else {
                QTest::mouseClick(gazeSetup->startButton(), Qt::LeftButton);
                QCOMPARE(s.appState.step(), OnboardingStep::calibration);
                auto *card = qobject_cast<CalibrationView *>(s.container->content());
                QVERIFY(card);
                QCOMPARE(card->stage(), CalibrationStage::calibrating());
            }
        }
    }

    // The failure panel's retry is tracked as a new start; its Back leaves for the first
    // step, which deletes the card from inside its own click.
    void retryAndBackOnAFailedCalibration()
    {
        Scene s(false);
        s.container->show();
        s.appState.setStep(OnboardingStep::configuration);
        static_cast<GazeSetupView *>(s.container->content())->startCalibrationFromSetup();
        // A QPointer becomes null when the card is deleted, which is how the last check sees it
        // go.
        QPointer<CalibrationView> card = qobject_cast<CalibrationView *>(s.container->content());
        QVERIFY(card);
        // Attempt 1 fails and is retried; attempt 2 fails and stays on the failure panel for Back.
        // Each end(2) is a nonzero exit, and the failed panel shows after a turn.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            runNextTurn();
            // The retry launches the backend again, so the launch count follows the attempt
            // number.
            QCOMPARE(s.backend.launches.size(), attempt);
            s.backend.end(2);
            runNextTurn();
            QCOMPARE(card->currentPanel(), CalibrationView::Panel::failed);
            if (attempt == 1)
                card->failureView()->retryButton()->click();
        }
        // QTRY, because the events reach the recorder later. The retry must count as a second
        // start.
        QTRY_COMPARE(s.telemetry.names().count(QStringLiteral("calibration_started")), 2);

        card->failureView()->backButton()->click();
        QCOMPARE(s.appState.step(), OnboardingStep::setup);
        QVERIFY(qobject_cast<SetupView *>(s.container->content()));
        // Back deleted the card along with the step change.
        QVERIFY(!card);
    }

    // The permissions column keeps its spacing above and below at every window size, and
    // scrolls by wheel and keyboard when the window is shorter than it.
    void permissionsColumnKeepsItsSpacingAndScrolls_data()
    {
        QTest::addColumn<QSize>("size");
        // Rows at the default window size, at a large one, and at one narrower and shorter than
        // the default.
        QTest::newRow("default 760x520") << QSize(760, 520);
        QTest::newRow("large 1470x956") << QSize(1470, 956);
        QTest::newRow("narrow 600x420") << QSize(600, 420);
    }

    void permissionsColumnKeepsItsSpacingAndScrolls()
    {
        QFETCH(QSize, size);
        Scene s(false);
        s.container->resize(size);
        s.container->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.container.get()));
        auto *setup = qobject_cast<SetupView *>(s.container->content());
        QVERIFY(setup);
        // The setup view is the scroll area's widget: its parent is the viewport, and the
        // viewport's parent is the QScrollArea.
        auto *scroll = qobject_cast<QScrollArea *>(setup->parentWidget()->parentWidget());
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        QWidget *column = setup->column();
        // The column within the step, once laid out at this size.
        const auto placed = [&] { return QRect(column->mapTo(setup, QPoint(0, 0)), column->size()); };
        // Waits for the layout at this size, since a show and a resize are laid out on later
        // turns.
        QTRY_VERIFY(column->height() > 0 && setup->height() >= setup->minimumSizeHint().height());
        const SetupLayout layout = setup->currentLayout();
        // The space above the column, in the setup view's coordinates, must be at least the
        // layout's top spacing.
        QVERIFY2(placed().top() >= layout.topSpacing, qPrintable(QString::number(placed().top())));
        // QRect::bottom is top + height - 1, so the space below is height - bottom - 1. For
        // example, in a 600-high view a column ending at 549 leaves 50.
        QVERIFY2(setup->height() - placed().bottom() - 1 >= layout.bottomSpacing,
                 qPrintable(QString::number(setup->height() - placed().bottom() - 1)));

        // The bar has a range only when the content overflows the viewport. A window large enough
        // ends the test here.
        const bool taller = setup->height() > scroll->viewport()->height();
        QCOMPARE(bar->maximum() > 0, taller);
        if (!taller)
            return;
        // The wheel over the column, then the keyboard from a focused card, scroll it.
        const QPoint over = scroll->viewport()->rect().center();
        // A delta of -120 is one wheel notch toward the end of the content.
        QWheelEvent wheel(QPointF(over), QPointF(scroll->viewport()->mapToGlobal(over)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        QVERIFY(bar->value() > 0);
        // Back to the top, so the keys start from a known position.
        bar->setValue(0);
        setup->permissionCards().first()->setFocus();
        // With the focus on a card inside the scroll area, one PageDown is expected to reach the
        // end and one PageUp the top.
        QTest::keyClick(setup->permissionCards().first(), Qt::Key_PageDown);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(setup->permissionCards().first(), Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
    }

    // The first step opens with Next's card whole and the space kept below it in view.
    // Where the column fits the window nothing is scrolled; where even the compact
    // spacings leave it taller (by a few points at the default size), the step opens
    // scrolled just that far, and the bar shows that more is above.
    void firstStepOpensWithItsFooterWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("scrolled");
        // Rows where scrolled is true are the sizes at which the column stays taller than the
        // window even with compact spacing.
        QTest::newRow("default 760x520") << QSize(760, 520) << true;
        QTest::newRow("widest column, compact 1470x520") << QSize(1470, 520) << true;
        QTest::newRow("compact 760x599") << QSize(760, 599) << false;
        QTest::newRow("large 1470x956") << QSize(1470, 956) << false;
    }

    void firstStepOpensWithItsFooterWhole()
    {
        QFETCH(QSize, size);
        QFETCH(bool, scrolled);
        Scene s(false);
        s.container->resize(size);
        s.container->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.container.get()));
        auto *setup = qobject_cast<SetupView *>(s.container->content());
        QVERIFY(setup);
        auto *scroll = qobject_cast<QScrollArea *>(setup->parentWidget()->parentWidget());
        QVERIFY(scroll);
        QWidget *viewport = scroll->viewport();
        QWidget *footer = setup->footerCard();
        // The footer card in viewport coordinates, so the scroll position is already included.
        const QRect placed(footer->mapTo(viewport, QPoint(0, 0)), footer->size());
        // Printed on failure: the footer's rectangle, the viewport height and the scroll position.
        const QString where = QStringLiteral("footer %1,%2 %3x%4 in a viewport %5 high, scrolled %6 of %7")
                                  .arg(placed.x())
                                  .arg(placed.y())
                                  .arg(placed.width())
                                  .arg(placed.height())
                                  .arg(viewport->height())
                                  .arg(scroll->verticalScrollBar()->value())
                                  .arg(scroll->verticalScrollBar()->maximum());
        // The footer must be entirely visible, with at least the layout's bottom spacing below it.
        QVERIFY2(viewport->rect().contains(placed), qPrintable(where));
        QVERIFY2(viewport->height() - 1 - placed.bottom() >= setup->currentLayout().bottomSpacing, qPrintable(where));
        QCOMPARE(scroll->verticalScrollBar()->value() > 0, scrolled);
        // The scroll style installer must be present at every size.
        auto *installer = setup->findChild<SettingsDetailScrollStyleInstaller *>();
        QVERIFY(installer);
        if (!scrolled) {
            // Unscrolled rows must not even have a scroll range.
            QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
            return;
        }
        // No further than the footer needs.
        QVERIFY2(viewport->height() - 1 - placed.bottom() == setup->currentLayout().bottomSpacing, qPrintable(where));
        // The overlay bar appears later. A value above its minimum shows there is content above.
        QTRY_VERIFY(installer->overlayBar() && installer->overlayBar()->isVisible());
        QVERIFY(installer->overlayBar()->value() > installer->overlayBar()->minimum());
    }

    void previewShowsThePromptOnceOverThePermissionsStep()
    {
        // A preview scene. The step is set to configuration before showing, to check that the
        // preview moves it back.
        Scene s(true);
        s.appState.setStep(OnboardingStep::configuration);
        s.container->show();
        QTRY_VERIFY(s.container->prompt());
        // The prompt shows over the first step, so the step set before showing is replaced by
        // setup.
        QCOMPARE(s.appState.step(), OnboardingStep::setup);
        QVERIFY(qobject_cast<SetupView *>(s.container->content()));
        s.container->prompt()->doneButton()->click();
        QVERIFY(!s.container->prompt());
        // Closed and opened again: a new appearance, and still no second prompt.
        s.container->hide();
        runNextTurn();
        s.container->show();
        runNextTurn();
        QVERIFY(!s.container->prompt());
    }

    void loginRow_data()
    {
        // available is passed to the prompt. enabled is expected exactly when available or value
        // is true, as the three rows show.
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("available, off") << true << false << true;
        // A login setting that is already on stays switchable while unavailable, so it can be
        // turned off.
        QTest::newRow("not available, on") << false << true << true;
        QTest::newRow("not available, off") << false << false << false;
    }

    void loginRow()
    {
        QFETCH(bool, available);
        QFETCH(bool, value);
        QFETCH(bool, enabled);
        bool login = value;
        bool analytics = false;
        // Each binding reads and writes a local bool, so clicks can be checked against the
        // variables.
        AnalyticsOptInPromptView prompt(BoolBinding{[&] { return analytics; }, [&](bool on) { analytics = on; }},
                                        BoolBinding{[&] { return login; }, [&](bool on) { login = on; }}, available);
        QCOMPARE(prompt.loginSwitch()->isEnabled(), enabled);
        QCOMPARE(prompt.loginDescription()->text(),
                 enabled ? QStringLiteral("Launch Quillmere automatically when you log into your computer.")
                         : QStringLiteral("Available once Quillmere is installed."));
        if (!available && value) {
            // Switched off without a target: it cannot be switched on again.
            prompt.loginSwitch()->click();
            QVERIFY(!login);
            QVERIFY(!prompt.loginSwitch()->isEnabled());
            // Sized to its height hint before rendering, so the whole prompt is in the image.
            prompt.resize(500, prompt.sizeHint().height());
            QVERIFY(
                !renderToPng(&prompt, QStringLiteral("onboarding"), QStringLiteral("prompt_login_disabled")).isEmpty());
        }
        // The analytics switch works in every row, whatever the state of the login row.
        prompt.analyticsSwitch()->click();
        QVERIFY(analytics);
    }
};

QUILLMERE_TEST_MAIN(TestOnboardingContainer)
#include "tst_onboardingcontainer.moc"
