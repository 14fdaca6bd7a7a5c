/*
 * Tests the application object's launch handling in-process. It covers how flags and the launch
 * context become launch values and the app-launched event's properties, and which arguments are
 * errors. It also covers how the scene window, its root view and the delegate behave on show,
 * quit, reopen and Ctrl+Q. Helpers read the pending analytics file and record what the scene
 * window held at its first paint. Tests that create a QuillmereApp share the on-disk paths, so the
 * analytics test removes its files before starting.
 */
#include "TestSupport.h"
#include "app/AppDelegate.h"
#include "app/OnboardingContainerView.h"
#include "app/QuillmereApp.h"
#include "app/RootView.h"
#include "onboarding/OnboardingFlow.h"
#include "onboarding/PermissionManager.h"
#include "platform/QuitRequest.h"
#include "runtime_files/ConfigDecoding.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/HostQuitIntent.h"
#include "services/LaunchOptions.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>

#include <optional>

using namespace quillmere;
using namespace std::chrono_literals;
using quillmere::testing::commandLine;

namespace {

// The event names in the pending-events file, oldest first.
QStringList queuedEventNames()
{
    // Reads the whole file, or nothing if it cannot be read. Only the first event of each
    // non-empty line is taken, so a line holding several events adds one name.
    QStringList names;
    for (const QByteArray &line :
         fileio::readFile(paths::pendingAnalyticsEventsFileURL()).value_or(QByteArray()).split('\n')) {
        if (!line.isEmpty())
            names << QJsonDocument::fromJson(line)
                         .object()
                         .value(QStringLiteral("events"))
                         .toArray()
                         .first()
                         .toObject()
                         .value(QStringLiteral("event"))
                         .toString();
    }
    return names;
}

// The scene's root view once its permission states have been read and reported.
RootView *rootWithPermissionsReported(QuillmereApp &app)
{
    // Shows the scene, then waits up to 10 s for all three tracked permission states. Returns null
    // if there is no window or root view, or if the states never arrive.
    app.showScene();
    auto *root = app.sceneWindow() ? app.sceneWindow()->findChild<RootView *>() : nullptr;
    if (root && !QTest::qWaitFor([root] { return root->permissions()->lastTrackedStates().size() == 3; }, 10000))
        return nullptr;
    return root;
}

// What the scene's root view holds when a widget of its window first paints.
class FirstPaintWatch : public QObject
{
public:
    // Installed on the whole application, so it sees the paint of any child widget of the window,
    // not only the window itself.
    explicit FirstPaintWatch(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }

    bool painted = false;
    QPointer<QWidget> screen;
    qsizetype permissionStatesRead = 0;
    QRect screenGeometry;
    bool screenVisible = false;
    QSize windowSize;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only the first paint of a widget in this window is recorded. Later paints leave the
        // captured values unchanged.
        if (!painted && event->type() == QEvent::Paint && widget && m_window && widget->window() == m_window) {
            painted = true;
            auto *root = m_window->findChild<RootView *>();
            // Captured at that instant, so the test can compare them with what the root view holds
            // afterwards.
            screen = root ? root->currentScreenWidget() : nullptr;
            permissionStatesRead = root ? root->permissions()->lastTrackedStates().size() : 0;
            screenGeometry = screen ? screen->geometry() : QRect();
            screenVisible = screen && screen->isVisible();
            windowSize = m_window->size();
        }
        // Never consumes an event.
        return QObject::eventFilter(watched, event);
    }

private:
    // A QPointer, so a window deleted while the filter is installed reads as null in the check
    // above.
    QPointer<QWidget> m_window;
};

} // namespace

// Lets the data columns and the QFETCH below carry std::optional<QString>.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestQuillmereApp : public QObject
{
    Q_OBJECT

private slots:
    void launchValues_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<std::optional<QString>>("hostIdentifier");
        QTest::addColumn<std::optional<QString>>("expectedIdentifier");
        QTest::addColumn<bool>("bare");

        // An embedded launch with no arguments is a bare helper and takes the host's identifier.
        QTest::newRow("bare embedded helper") << commandLine({}) << true << std::optional<QString>("com.host")
                                              << std::optional<QString>("com.host") << true;
        QTest::newRow("embedded helper with an argument")
            << commandLine({"--force-settings"}) << true << std::optional<QString>("com.host")
            << std::optional<QString>("com.host") << false;
        // With the helper switch, the launch is not bare. With no host, the default identifier is
        // used.
        QTest::newRow("helper switch is never bare")
            << commandLine({"--quillmere-settings-helper"}) << false << std::optional<QString>()
            << std::optional<QString>("com.quillmere.app") << false;
        // An explicit identifier flag overrides the host's even when it is empty: "" is expected,
        // not the host's identifier.
        QTest::newRow("flag wins, even empty")
            << commandLine({"--runtime-bundle-id", ""}) << true << std::optional<QString>("com.host")
            << std::optional<QString>("") << false;
        QTest::newRow("default identifier") << commandLine({}) << false << std::optional<QString>()
                                            << std::optional<QString>("com.quillmere.app") << false;
    }

    void launchValues()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, embedded);
        QFETCH(std::optional<QString>, hostIdentifier);
        QFETCH(std::optional<QString>, expectedIdentifier);
        QFETCH(bool, bare);

        const LaunchFlags flags = LaunchFlags::parse(arguments, std::nullopt);
        LaunchContext context;
        context.embeddedInHostApp = embedded;
        context.hostBundleIdentifier = hostIdentifier;
        // Only an embedded launch has a host application path, and the values must carry it over
        // unchanged.
        context.hostAppURL = embedded ? std::optional<QString>("/Applications/Host.app") : std::nullopt;
        context.argumentCount = arguments.size();
        const LaunchValues values = makeLaunchValues(flags, decideRole(flags, false, embedded), context);
        QCOMPARE(values.runtimeBundleIdentifier, expectedIdentifier);
        QCOMPARE(values.isBareSettingsHelper, bare);
        QCOMPARE(values.hostAppURL, context.hostAppURL);
    }

    void appLaunchedEvent_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariantMap>("expected");

        // Builds the expected map; the keys are the event's property names.
        const auto props = [](const char *entry, bool force, const char *page, bool start, bool launched) {
            return QVariantMap{{"entrypoint", entry},
                               {"force_settings", force},
                               {"initial_page", page},
                               {"start_calibration_requested", start},
                               {"launched_by_quillmere", launched}};
        };
        QTest::newRow("nothing") << commandLine({}) << props("settings", false, "home", false, false);
        // Calibration-only decides the entry point ahead of the onboarding switch. force_settings
        // is still reported true from its own flag.
        QTest::newRow("calibration only beats onboarding")
            << commandLine({"--calibration-only", "--force-onboarding", "--force-settings"})
            << props("calibration_only", true, "home", false, false);
        QTest::newRow("onboarding switch") << commandLine({"--force-onboarding", "--page", "devices"})
                                           << props("onboarding", false, "devices", false, false);
        QTest::newRow("preview flag is not the onboarding switch")
            << commandLine({"--analytics-prompt-preview"}) << props("settings", false, "home", false, false);
        // Page names are matched exactly: "Devices" with a capital is unknown and reported as
        // home, while the other two flags still count.
        QTest::newRow("unknown page") << commandLine(
                                             {"--page", "Devices", "--start-calibration", "--launched-by-quillmere"})
                                      << props("settings", false, "home", true, true);
        // The flag after --page is not taken as the page: the page stays home, and
        // --force-settings still applies.
        QTest::newRow("page followed by a flag")
            << commandLine({"--page", "--force-settings"}) << props("settings", true, "home", false, false);
    }

    void appLaunchedEvent()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QVariantMap, expected);
        QCOMPARE(appLaunchedProperties(LaunchFlags::parse(arguments, std::nullopt)), expected);
    }

    void argumentErrors()
    {
        // An empty path after the flag is an error. A missing path or a given path gives no error
        // from this check.
        QCOMPARE(launchArgumentError(commandLine({"--render-preview", ""})),
                 std::optional<QString>("Provide a PNG output path after --render-preview."));
        QCOMPARE(launchArgumentError(commandLine({"--render-preview"})), std::nullopt);
        QCOMPARE(launchArgumentError(commandLine({"--render-preview", "/tmp/x.png"})), std::nullopt);
        // Only the first argument selects the cleanup render; anywhere else it is ignored.
        QCOMPARE(QuillmereApp::earlyExitStatus(commandLine({"--force-settings", "--render-cleanup-preview", "x.png"})),
                 std::nullopt);
    }

    void sceneWindowShowsBeforeItsScreen_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<RootView::Screen>("screen");
        QTest::addColumn<qsizetype>("permissionStatesInFirstFrame");
        QTest::newRow("settings") << commandLine({"--launched-by-quillmere", "--force-settings"})
                                  << RootView::Screen::settings << qsizetype(0);
        QTest::newRow("onboarding") << commandLine({"--launched-by-quillmere", "--force-onboarding"})
                                    << RootView::Screen::onboarding << qsizetype(3);
        // Deciding who owns the permissions scans the processes here, off the GUI thread.
        QTest::newRow("onboarding, started by the user")
            << commandLine({"--force-onboarding"}) << RootView::Screen::onboarding << qsizetype(3);
    }

    // The scene window is shown at its size before its screen is built (nothing of the
    // screen measured yet); the screen comes at a later turn of the event loop, and the
    // window's first paint already shows it whole, laid out over the window, with the
    // permission states onboarding shows.
    void sceneWindowShowsBeforeItsScreen()
    {
        QFETCH(QStringList, arguments);
        QFETCH(RootView::Screen, screen);
        QFETCH(qsizetype, permissionStatesInFirstFrame);
        QuillmereApp app(arguments);
        // The window and its root view exist at once, but the screen widget does not yet, as the
        // checks below require.
        app.showScene();
        QWidget *window = app.sceneWindow();
        QVERIFY(window);
        // Installed right after showing, before the event loop runs again, so the first paint is
        // the one recorded.
        const FirstPaintWatch watch(window);
        auto *root = window->findChild<RootView *>();
        QVERIFY(root);
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), QSize(760, 520));
        QCOMPARE(root->currentScreen(), screen);
        QVERIFY(!root->currentScreenWidget());

        // The paint comes from the event loop, which QTRY_VERIFY spins while it waits.
        QTRY_VERIFY(watch.painted);
        QVERIFY(watch.screen);
        QCOMPARE(watch.screen.data(), root->currentScreenWidget());
        QVERIFY(watch.screenVisible);
        // The screen fills the whole 760x520 window at its first paint.
        QCOMPARE(watch.screenGeometry, QRect(QPoint(), QSize(760, 520)));
        QCOMPARE(watch.windowSize, QSize(760, 520));
        QCOMPARE(watch.permissionStatesRead, permissionStatesInFirstFrame);
    }

    void aQuitBeforeTheScreenIsBuiltBuildsNone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("settings") << commandLine({"--force-settings"});
        QTest::newRow("onboarding") << commandLine({"--force-onboarding"});
    }

    // The window about to go gets no screen, nor the states it would have shown.
    void aQuitBeforeTheScreenIsBuiltBuildsNone()
    {
        QFETCH(QStringList, arguments);
        QuillmereApp app(arguments);
        app.showScene();
        auto *root = app.sceneWindow()->findChild<RootView *>();
        QVERIFY(root);
        // The quit is requested while the screen is still due on a later turn.
        platform::setQuitRequested();
        // Whatever was started on the pool has answered, and what it and the showing queued has run.
        QThreadPool::globalInstance()->waitForDone();
        // Several passes, so events posted while earlier ones are handled are delivered too.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents();
        QVERIFY(!root->currentScreenWidget());
        // No permission states were read for the window about to go.
        QVERIFY(root->permissions()->lastTrackedStates().isEmpty());
    }

    void reopenMakesASceneWindowOnlyWhenNoneIsLeft()
    {
        QuillmereApp app(commandLine({"--force-settings"}));
        app.showScene();
        QPointer<QWidget> first = app.sceneWindow();
        QVERIFY(first);
        // Closing the only scene window deletes it, which shows as the QPointer becoming null.
        first->close(); // a closed scene window is gone
        QTRY_VERIFY(!first);
        QVERIFY(AppDelegate::applicationWindows().isEmpty());

        // With no window left, a reopen builds a new scene window and shows it.
        app.delegate()->applicationShouldHandleReopen();
        QPointer<QWidget> second = app.sceneWindow();
        QVERIFY(second);
        QVERIFY(second->isVisible());

        // With a window left, a reopen only presents it.
        app.delegate()->applicationShouldHandleReopen();
        // Waits out the presentation passes, so any window they would make has time to appear.
        testing::expectNothingWithin(1200ms); // the whole presentation schedule
        QCOMPARE(AppDelegate::applicationWindows(), QList<QWidget *>{second.data()});
        // The delegate has made no fallback window either.
        QVERIFY(!app.delegate()->fallbackWindow());
    }

    // Events are kept for the analytics answer only until there is one: a first launch
    // queues them; after the onboarding card's refusal no later launch queues anything,
    // even one that shows onboarding again, and a queue left behind goes.
    void aRefusalQueuesNothingAtLaterLaunches()
    {
        // Removed first, so the first launch below has no queue, no saved answer and no finished
        // onboarding.
        const QString queue = paths::pendingAnalyticsEventsFileURL();
        for (const QString &path : {queue, paths::onboardingCompleteMarkerFileURL(), paths::configFileURL()})
            QFile::remove(path);
        // Launched by the runtime, so that finishing onboarding starts no runtime.
        const char *byRuntime = "--launched-by-quillmere";
        {
            // The block ends the application before the checks that follow it.
            QuillmereApp app(commandLine({byRuntime}));
            RootView *root = rootWithPermissionsReported(app);
            QVERIFY(root);
            QCOMPARE(root->currentScreen(), RootView::Screen::onboarding);
            // The three permission results are queued after app_launched. QTRY, because they come
            // from the tracked states later.
            QTRY_COMPARE(queuedEventNames().count(QStringLiteral("permission_result")), 3);
            QCOMPARE(queuedEventNames().first(), QStringLiteral("app_launched"));

            // Done on the last card with "Share analytics" off.
            OnboardingFlow *flow = root->findChild<OnboardingContainerView *>()->flow();
            // The same as Done with the switch off: the answer is no.
            flow->setAnalyticsEnabled(false);
            flow->completeAnalyticsPrompt();
            QTRY_VERIFY(!QFileInfo::exists(queue));
        }
        QVERIFY(!QFileInfo::exists(queue)); // nor at the quit
        // The refusal is saved: the configuration now has analytics off.
        const auto saved = decodeAppConfig(fileio::readFile(paths::configFileURL()).value_or(QByteArray()));
        QVERIFY(saved && !saved->analytics_enabled);

        // A plain launch and one forced to settings, each given a queue file to find at start.
        for (const QStringList &arguments : {commandLine({byRuntime}), commandLine({byRuntime, "--force-settings"})}) {
            // What a launch before this fix left behind.
            QVERIFY(fileio::writeFileAtomically(queue, "{\"events\":[{\"event\":\"permission_result\"}]}\n"));
            {
                QuillmereApp app(arguments);
                QVERIFY(rootWithPermissionsReported(app));
                // On failure, prints the names still queued.
                QTRY_VERIFY2(!QFileInfo::exists(queue), qPrintable(queuedEventNames().join(u',')));
            }
            // The quit writes what is still queued: nothing.
            QVERIFY2(!QFileInfo::exists(queue), qPrintable(queuedEventNames().join(u',')));
        }
    }

    void ctrlQIsAnOrderlyQuit()
    {
        // Removed first, so the file found at the end comes from this Ctrl+Q.
        QFile::remove(hostQuitIntentURL());
        QuillmereApp app(commandLine({"--quillmere-settings-helper", "--force-settings"}));
        QVERIFY(app.values().isSettingsHelper);
        app.showScene();
        QWidget *window = app.sceneWindow();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(760, 520));
        auto *root = window->findChild<RootView *>();
        QVERIFY(root);
        QCOMPARE(root->currentScreen(), RootView::Screen::settings);

        QSignalSpy exits(app.delegate(), &AppDelegate::exitRequested);
        // The shortcut reaches the window only while it is active.
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        // One exit request with code 0, and the host quit intent has been written.
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toInt(), 0);
        QVERIFY(QFile::exists(hostQuitIntentURL()));
    }
};

QUILLMERE_TEST_MAIN(TestQuillmereApp)
#include "tst_quillmereapp.moc"
