/*
 * Tests how RootView picks, swaps and destroys its single screen widget from the app mode and the
 * analytics-prompt preview flag. Helpers build an AppState in one mode and a RootView from the
 * shared test managers with fixed launch values, and render a view to a PNG. The tests check
 * several things: that the chosen screen is handed the root view's runner, permissions and launch
 * values; that mode changes replace or keep the screen; that permissions are read early only for
 * onboarding; that settings follows the route file; and that screens go before the root view.
 * initTestCase must run first so every context carries the telemetry that never sends.
 */
#include "PlatformDoubles.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "app/OnboardingContainerView.h"
#include "app/RootView.h"
#include "calibration/CalibrationOnlyView.h"
#include "calibration/CalibrationRunner.h"
#include "onboarding/AnalyticsOptInPromptView.h"
#include "onboarding/PermissionManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/TitlebarStrip.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>

using namespace quillmere;

namespace {

// Exactly one of the first three flags is true for a given AppMode, so the state starts in that
// mode, which routesByMode confirms through state->mode(); the optional step and page stay empty.
std::unique_ptr<AppState> stateInMode(AppMode mode)
{
    return std::make_unique<AppState>(mode == AppMode::onboarding, mode == AppMode::settings,
                                      mode == AppMode::calibrationOnly, std::nullopt, std::nullopt, false);
}

// Every view gets the same launch values so each screen's getters can be compared against them.
// The tests declare the state before the root view, so the view is destroyed first while the raw
// state pointer in its context is still valid.
std::unique_ptr<RootView> makeRootView(testing::TestManagers &managers, AppState *state, bool forcePreview)
{
    // The interpreter path, camera index 2, camera name and model path are the values routesByMode
    // expects back from whichever screen is built.
    LaunchValues launch = testing::launchValues(QStringLiteral("/opt/venv/bin/python"), 2, QStringLiteral("Studio Cam"),
                                                QStringLiteral("/models/zones.json"));
    launch.bridgeRequestID = QStringLiteral("bridge-7");
    launch.forceAnalyticsPromptPreview = forcePreview;
    launch.launchedByQuillmere = true;
    return std::make_unique<RootView>(managers.context(state), launch);
}

void render(QWidget *view, const QString &name)
{
    // With scale 2.0 the 760x520 view gives a 1520x1040 pixel image; the device pixel ratio makes
    // render() draw at logical size, so the widget fills the image at double density.
    view->resize(760, 520);
    const qreal scale = 2.0;
    QImage image(view->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // The image starts transparent so areas the widget leaves unpainted stay clear in the PNG.
    image.fill(Qt::transparent);
    view->render(&image);
    const QString path = testing::outputDirectory(QStringLiteral("rootview")) + QLatin1Char('/') + name + ".png";
    // A failed QVERIFY2 here only returns from this helper; the message names the file that could
    // not be written.
    QVERIFY2(image.save(path), qPrintable(path));
}

} // namespace

// Each slot builds its own state and root view; only the telemetry object and the managers that
// point at it are shared across slots.
class TestRootView : public QObject
{
    Q_OBJECT

    // The settings window records "settings_opened" when it comes on screen; without
    // consent nothing leaves the process.
    DesktopTelemetry m_telemetry{QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; }};
    // Shared by every slot; its telemetry pointer is filled in by initTestCase before any context
    // is made from it.
    testing::TestManagers m_managers;

private slots:
    // Runs before the other slots, so every managers.context() call hands screens this telemetry.
    void initTestCase() { m_managers.telemetry = &m_telemetry; }

    // Calibration-only wins whatever the preview flag says, the preview sends settings to
    // onboarding, and onboarding stays onboarding either way.
    void routesByMode_data()
    {
        QTest::addColumn<AppMode>("mode");
        QTest::addColumn<bool>("forcePreview");
        QTest::addColumn<RootView::Screen>("screen");

        QTest::newRow("calibration only") << AppMode::calibrationOnly << false << RootView::Screen::calibrationOnly;
        QTest::newRow("calibration only beats the preview")
            << AppMode::calibrationOnly << true << RootView::Screen::calibrationOnly;
        QTest::newRow("onboarding") << AppMode::onboarding << false << RootView::Screen::onboarding;
        QTest::newRow("onboarding with the preview") << AppMode::onboarding << true << RootView::Screen::onboarding;
        QTest::newRow("settings") << AppMode::settings << false << RootView::Screen::settings;
        QTest::newRow("preview turns settings into onboarding")
            << AppMode::settings << true << RootView::Screen::onboarding;
    }

    void routesByMode()
    {
        QFETCH(AppMode, mode);
        QFETCH(bool, forcePreview);
        QFETCH(RootView::Screen, screen);

        // The static mapping is checked first, then the screen a constructed RootView actually
        // shows, so the two cannot drift apart.
        QCOMPARE(RootView::screenFor(mode, forcePreview), screen);
        const auto state = stateInMode(mode);
        QCOMPARE(state->mode(), mode);
        const auto root = makeRootView(m_managers, state.get(), forcePreview);
        QCOMPARE(root->currentScreen(), screen);
        // Runner and permissions exist in every mode, not only for screens that use them.
        QVERIFY(root->runner());
        QVERIFY(root->permissions());

        // Exactly one screen, handed what the root view holds.
        const int screens = root->findChildren<CalibrationOnlyView *>().size() +
                            root->findChildren<OnboardingContainerView *>().size() +
                            root->findChildren<SettingsShellView *>().size();
        // findChildren searches recursively, so a second screen nested anywhere under the root, or
        // none at all, fails this count.
        QCOMPARE(screens, 1);
        switch (screen) {
        case RootView::Screen::calibrationOnly: {
            auto *view = qobject_cast<CalibrationOnlyView *>(root->currentScreenWidget());
            QVERIFY(view);
            QCOMPARE(view->runner(), root->runner());
            QCOMPARE(view->pythonPath(), QStringLiteral("/opt/venv/bin/python"));
            QCOMPARE(view->cameraIndex(), 2);
            QCOMPARE(view->cameraName(), QStringLiteral("Studio Cam"));
            QCOMPARE(view->modelPath(), QStringLiteral("/models/zones.json"));
            // The id is optional; value_or turns a missing id into an empty string that fails the
            // comparison instead of dereferencing nothing.
            QCOMPARE(view->bridgeRequestID().value_or(QString()), QStringLiteral("bridge-7"));
            break;
        }
        case RootView::Screen::onboarding: {
            auto *view = qobject_cast<OnboardingContainerView *>(root->currentScreenWidget());
            QVERIFY(view);
            QCOMPARE(view->appState(), state.get());
            QCOMPARE(view->permissions(), root->permissions());
            QCOMPARE(view->runner(), root->runner());
            QCOMPARE(view->pythonPath(), QStringLiteral("/opt/venv/bin/python"));
            QCOMPARE(view->cameraIndex(), 2);
            QCOMPARE(view->cameraName(), QStringLiteral("Studio Cam"));
            QCOMPARE(view->modelPath(), QStringLiteral("/models/zones.json"));
            // True only in the two preview rows that land on onboarding, so the flag must be
            // passed through, not recomputed.
            QCOMPARE(view->forceAnalyticsPromptPreview(), forcePreview);
            QVERIFY(view->launchedByQuillmere());
            break;
        }
        case RootView::Screen::settings: {
            auto *view = qobject_cast<SettingsShellView *>(root->currentScreenWidget());
            QVERIFY(view);
            QCOMPARE(view->appState(), state.get());
            QCOMPARE(view->runner(), root->runner());
            QCOMPARE(view->pythonPath(), QStringLiteral("/opt/venv/bin/python"));
            QCOMPARE(view->cameraIndex(), 2);
            QCOMPARE(view->cameraName(), QStringLiteral("Studio Cam"));
            QCOMPARE(view->modelPath(), QStringLiteral("/models/zones.json"));
            break;
        }
        }
        // The data tag becomes the file name with spaces replaced, e.g. "calibration only" gives
        // root-calibration-only.png.
        render(root.get(),
               QStringLiteral("root-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    }

    // The end of onboarding, from inside the onboarding screen's own handler.
    void endOfOnboardingShowsSettingsWithTheSameRunner()
    {
        const auto state = stateInMode(AppMode::onboarding);
        const auto root = makeRootView(m_managers, state.get(), false);
        root->show();
        CalibrationRunner *runner = root->runner();
        PermissionManager *permissions = root->permissions();
        // QPointer clears itself when the onboarding widget is deleted, which the test later waits
        // for.
        QPointer<QWidget> onboarding = root->currentScreenWidget();
        QVERIFY(qobject_cast<OnboardingContainerView *>(onboarding));

        // With the functor overload and a receiver on this thread, the lambda runs at once, as
        // onboarding's own handler would. Setting the page before the mode makes settings open on
        // home.
        QMetaObject::invokeMethod(onboarding, [&] {
            auto *self = qobject_cast<OnboardingContainerView *>(onboarding);
            self->appState()->setSelectedPage(SettingsPage::home);
            self->appState()->setMode(AppMode::settings);
            // Still alive here: the leaving screen is deleted later.
            QVERIFY(self->runner() == runner);
        });

        // The switch has already happened when invokeMethod returns, before any event loop turn.
        QCOMPARE(root->currentScreen(), RootView::Screen::settings);
        auto *settings = qobject_cast<SettingsShellView *>(root->currentScreenWidget());
        QVERIFY(settings);
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->runner(), runner);
        QCOMPARE(root->runner(), runner);
        QCOMPARE(root->permissions(), permissions);
        // QTRY_VERIFY spins the event loop, which lets the deferred delete of the old screen run.
        QTRY_VERIFY(onboarding.isNull());
        QCOMPARE(root->findChildren<OnboardingContainerView *>().size(), 0);
    }

    // Done on the last card: the container goes with the settings backdrop behind it,
    // whose titlebar controls share the window's strip with the new settings window's.
    void doneOnTheLastCardReplacesTheContainerBySettings_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(760, 520);
        QTest::newRow("large") << QSize(1470, 956);
    }

    // Runs at the minimum size and a large one, since the titlebar strip is laid out differently
    // per size.
    void doneOnTheLastCardReplacesTheContainerBySettings()
    {
        QFETCH(QSize, size);
        const auto state = stateInMode(AppMode::onboarding);
        const auto root = makeRootView(m_managers, state.get(), false);
        root->resize(size);
        root->show();
        // The window must be exposed before the titlebar strip exists and before QTRY checks on
        // visibility mean anything.
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QPointer<QWidget> onboarding = root->currentScreenWidget();
        auto *container = qobject_cast<OnboardingContainerView *>(onboarding);
        QVERIFY(container);
        // A successful calibration leads the flow to the analytics prompt, which appears
        // asynchronously, hence the QTRY.
        container->flow()->handleCalibrationSuccess();
        QTRY_VERIFY(container->prompt());
        // The settings view behind the prompt; QPointer tracks its deletion together with the
        // container.
        QPointer<SettingsShellView> backdrop = qobject_cast<SettingsShellView *>(container->content());
        QVERIFY(backdrop);
        // The backdrop's controls are in the strip before Done.
        QTRY_VERIFY(TitlebarStrip::findInWindow(root.get()));

        container->prompt()->doneButton()->click();

        QTRY_COMPARE(root->currentScreen(), RootView::Screen::settings);
        QTRY_VERIFY(onboarding.isNull());
        // No QTRY needed here: the backdrop is inside the container, which is already gone.
        QVERIFY(backdrop.isNull());
        auto *settings = qobject_cast<SettingsShellView *>(root->currentScreenWidget());
        QVERIFY(settings && settings->isVisible());
        // Exactly the new window's controls are left, and the toggle still acts.
        TitlebarStrip *strip = TitlebarStrip::findInWindow(root.get());
        QVERIFY(strip);
        // Two direct hosting views means only the new settings window's controls remain; the
        // backdrop's were removed with it.
        QTRY_COMPARE(strip->findChildren<TitlebarActionHostingView *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
        QTRY_VERIFY(strip->isVisible());
        // The toggle is found by accessible name; if several matched, the last one found would be
        // used.
        QAbstractButton *toggle = nullptr;
        for (QAbstractButton *button : strip->findChildren<QAbstractButton *>())
            if (button->accessibleName() == QStringLiteral("Toggle sidebar"))
                toggle = button;
        QVERIFY(toggle);
        const bool compact = settings->isSidebarCompact();
        toggle->click();
        // Compares against the state read just before the click, so the test holds whether the
        // sidebar started compact or not.
        QTRY_COMPARE(settings->isSidebarCompact(), !compact);
    }

    void permissionsAreReadWhenTheScreenNeedsThem_data()
    {
        QTest::addColumn<AppMode>("mode");
        QTest::addColumn<bool>("readAtCreation");

        // Onboarding shows the states in its first paint; the other screens never show
        // them, so their window paints before the read.
        QTest::newRow("onboarding") << AppMode::onboarding << true;
        QTest::newRow("settings") << AppMode::settings << false;
        QTest::newRow("calibration only") << AppMode::calibrationOnly << false;
    }

    void permissionsAreReadWhenTheScreenNeedsThem()
    {
        QFETCH(AppMode, mode);
        QFETCH(bool, readAtCreation);
        // The scoped doubles swap in fake platform services for this test only and restore them
        // when it ends.
        testing::ScopedRunningApplications running;
        testing::ScopedPlatformDouble<platform::ProcessTable, testing::WatchedProcessTable> processes;
        testing::ScopedCaptureAuthorization capture;
        testing::ScopedApplicationActivation activation;
        // With video authorized in the fake, a read of the permissions reports the camera as
        // granted.
        capture.fake.video = platform::CaptureAuthorizationStatus::authorized;

        const auto state = stateInMode(mode);
        const auto root = makeRootView(m_managers, state.get(), false);
        // Right after construction, only onboarding has read the states; the others report nothing
        // granted and track zero states.
        QCOMPARE(root->permissions()->cameraGranted(), readAtCreation);
        // A read tracks three states; before any read the list is empty.
        QCOMPARE(root->permissions()->lastTrackedStates().size(), readAtCreation ? 3 : 0);
        root->resize(760, 520);
        root->show();
        // For settings and calibration-only the read comes after the first paint, so the test
        // waits for it through the event loop.
        QTRY_VERIFY(root->permissions()->cameraGranted());
        QCOMPARE(root->permissions()->cameraState(), PermissionState::granted);
        QCOMPARE(root->permissions()->lastTrackedStates().size(), 3);
        // What waits for the first paint scans on a pool thread.
        QCOMPARE(processes.fake.scanningThreads().contains(QThread::currentThread()), readAtCreation);
    }

    // The preview maps both settings and onboarding to the onboarding screen, so flipping between
    // them must not rebuild it.
    void aModeChangeToTheSameScreenKeepsIt()
    {
        const auto state = stateInMode(AppMode::settings);
        const auto root = makeRootView(m_managers, state.get(), true); // the preview shows onboarding either way
        QPointer<QWidget> screen = root->currentScreenWidget();
        state->setMode(AppMode::onboarding);
        state->setMode(AppMode::settings);
        // Deferred deletes are flushed so a screen wrongly replaced during the flips would already
        // be gone and fail the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!screen.isNull());
        QCOMPARE(root->currentScreenWidget(), screen.data());

        // Calibration-only overrides the preview, so this change does rebuild the screen.
        state->setMode(AppMode::calibrationOnly);
        QCOMPARE(root->currentScreen(), RootView::Screen::calibrationOnly);
        QCOMPARE(qobject_cast<CalibrationOnlyView *>(root->currentScreenWidget())->runner(), root->runner());
    }

    // The settings screen looks at the route file once shown and then on its timer.
    void settingsScreenFollowsTheRouteFile()
    {
        // Removing the file first makes the page change come only from the file written below.
        QFile::remove(paths::settingsRouteFileURL());
        const auto state = stateInMode(AppMode::settings);
        int activations = 0;
        // Counts how often the state asks to bring the application forward.
        state->setApplicationActivator([&] { ++activations; });
        const auto root = makeRootView(m_managers, state.get(), false);
        root->show();

        QDir().mkpath(paths::runtimeCacheDirectory());
        QFile route(paths::settingsRouteFileURL());
        QVERIFY(route.open(QIODevice::WriteOnly));
        // Asks for the vocabulary page without starting calibration.
        route.write("{\"page\": \"vocabulary\", \"start_calibration\": false}");
        route.close();
        QTRY_COMPARE(state->selectedPage(), SettingsPage::vocabulary);
        // Exactly one activation: following the route both switches the page and brings the
        // application forward once.
        QCOMPARE(activations, 1);
    }

    void screensDieBeforeTheObjectsTheyShare()
    {
        // Under AddressSanitizer a screen outliving the runner or permissions it was
        // handed would show here.
        const auto state = stateInMode(AppMode::onboarding);
        // Declared outside the block so it outlives the root view and can report the screen's
        // deletion.
        QPointer<QWidget> screen;
        {
            const auto root = makeRootView(m_managers, state.get(), false);
            screen = root->currentScreenWidget();
            QVERIFY(screen);
        }
        // Checked without spinning the event loop, so the screen must be deleted during the root
        // view's destruction, not deferred.
        QVERIFY(screen.isNull());
    }
};

QUILLMERE_TEST_MAIN(TestRootView)
#include "tst_rootview.moc"
