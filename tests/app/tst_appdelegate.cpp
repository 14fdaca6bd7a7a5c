/*
 * Drives AppDelegate in this process against a fake runtime host and short delays, covering the
 * preview capture, the shell geometry preview, presenting windows and the fallback window, the
 * settings helper's host quit intent and host recovery, the window icon and the dock icon. Each
 * test builds its own delegate, calls a launch, reopen or termination entry point, then waits on
 * exitRequested, on window visibility or on what FakeHost recorded. cleanup deletes every
 * top-level window left, so no window from one test counts as visible in the next. Tests that set
 * the quit flag clear it with a scope guard, so later tests start without it.
 */
#include "TestSupport.h"
#include "app/AppDelegate.h"
#include "platform/QuitRequest.h"
#include "runtime_files/FileIO.h"
#include "services/HostQuitIntent.h"

#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// The delays are short enough that every timed step ends within the waits used below: the last
// presentation at 15 and launch recovery at 20 both come before the 200 ms waited in
// aQuitLeavesTheLaunchStepsUndone.
AppDelegate::Timing fastTiming()
{
    AppDelegate::Timing timing;
    timing.presentationDelays = {0, 5, 10, 15};
    timing.captureDelays = {30, 60, 90};
    timing.terminateAfterCaptureDelay = 5;
    timing.launchRecoveryDelay = 20;
    timing.reopenRecoveryDelay = 40;
    return timing;
}

// A runtime host that records what the delegate asks of it.
struct FakeHost {
    // What the is-running callback answers for any identifier;
    // helperWithArgumentsKeepsTheIntentAndRecoversOnlyOnReopen sets it to show that a running host
    // is not opened again.
    bool running = false;
    // Each URL the delegate asked to open, in order, so a test can check both whether and how
    // often recovery ran.
    QStringList opened;
    QStringList terminated;

    // The three callbacks capture this, so the FakeHost must outlive the delegate given the host,
    // as each test's declaration order ensures; the open callback always returns an empty
    // optional.
    AppDelegate::RuntimeHost host()
    {
        return {[this](const QString &) { return running; },
                [this](const QString &url) {
                    opened.append(url);
                    return std::optional<QString>();
                },
                [this](const QString &id) { terminated.append(id); }};
    }
};

// The window is not shown here, so in tests that never show it, becoming visible can only come
// from the delegate presenting it.
std::unique_ptr<QWidget> makeSceneWindow()
{
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(new QLabel(QStringLiteral("Scene")));
    window->resize(760, 520);
    return window;
}

// bare tells a helper launched with no extra arguments from one launched with some; the two behave
// differently about the quit intent and recovery below.
LaunchValues helperValues(bool bare)
{
    LaunchValues values;
    values.isSettingsHelper = true;
    values.isBareSettingsHelper = bare;
    values.runtimeBundleIdentifier = QStringLiteral("com.quillmere.app");
    values.hostAppURL = QStringLiteral("/Applications/Quillmere.app");
    return values;
}

// Image plugins mapped into this process; each stays loaded once loaded.
int mappedImagePlugins()
{
    // Counts occurrences of /imageformats/ in the process's memory map, so only zero against
    // nonzero matters; -1 means the map could not be read, which also fails a comparison with 0.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count("/imageformats/"));
}

} // namespace

class TestAppDelegate : public QObject
{
    Q_OBJECT

private slots:
    // Also removes windows the delegate made itself, such as the fallback window, which no test
    // deletes.
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            delete w;
    }

    // First, while no image plugin is loaded yet: the icon is read by the built-in reader
    // of its own format, without loading every image plugin to ask it.
    void dockIconLoadsNoImagePlugin()
    {
        QCOMPARE(mappedImagePlugins(), 0);
        QVERIFY(AppDelegate::dockIconImage());
        QCOMPARE(mappedImagePlugins(), 0);
    }

    void previewCaptureWritesThePNGAndQuits()
    {
        QTemporaryDir dir;
        LaunchValues values;
        // The nested folder does not exist yet, so a readable PNG shows the delegate makes the
        // missing folder before writing.
        values.renderPreviewPath = dir.filePath(QStringLiteral("nested/preview.png"));
        FakeHost fake;
        AppDelegate delegate(values, fake.host(), fastTiming());
        auto window = makeSceneWindow();
        window->show();
        QSignalSpy exits(&delegate, &AppDelegate::exitRequested);

        delegate.applicationDidFinishLaunching();
        // QTRY_COMPARE keeps running the event loop until its timeout, which lets the delayed
        // capture and the exit request happen.
        QTRY_COMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toInt(), 0);
        QVERIFY(delegate.didCapturePreview());

        const QImage png(*values.renderPreviewPath);
        QVERIFY(!png.isNull());
        const qreal ratio = window->devicePixelRatioF();
        // The PNG is in device pixels: at a ratio of 2 the 760 by 520 window gives 1520 by 1040.
        QCOMPARE(png.size(), QSize(qRound(window->width() * ratio), qRound(window->height() * ratio)));
        QVERIFY(fake.opened.isEmpty());
    }

    void failedPreviewCaptureEndsWithAnError()
    {
        QTemporaryDir dir;
        // A regular file stands where a folder is needed, so writing blocker/preview.png fails
        // whatever the permissions.
        const QString blocker = dir.filePath(QStringLiteral("file"));
        QVERIFY(fileio::writeFileAtomically(blocker, "x"));
        LaunchValues values;
        values.renderPreviewPath = blocker + QStringLiteral("/preview.png");
        AppDelegate delegate(values, {}, fastTiming());
        auto window = makeSceneWindow();
        window->show();
        QSignalSpy exits(&delegate, &AppDelegate::exitRequested);

        // One warning is expected for each of the three capture delays in fastTiming; an
        // ignoreMessage that no warning matches fails the test.
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to write preview image: ")));
        delegate.applicationDidFinishLaunching();
        QTRY_COMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toInt(), 1);
        QVERIFY(!delegate.didCapturePreview());
    }

    void shellGeometryPreview_data()
    {
        QTest::addColumn<bool>("hasRenderer");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("rendered") << true << true << 0 << QString();
        QTest::newRow("no renderer") << false << true << 1 << "^Failed to render direct shell preview: ";
        QTest::newRow("write fails") << true << false << 1 << "^Failed to write direct shell preview: ";
    }

    void shellGeometryPreview()
    {
        QFETCH(bool, hasRenderer);
        QFETCH(bool, writable);
        QFETCH(int, status);
        QFETCH(QString, message);

        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("shell.png"));
        // The same file-as-folder trick as above makes the write fail while the renderer still
        // succeeds.
        if (!writable) {
            QVERIFY(fileio::writeFileAtomically(dir.filePath(QStringLiteral("file")), "x"));
            path = dir.filePath(QStringLiteral("file/shell.png"));
        }
        LaunchValues values;
        values.renderPreviewPath = path;
        values.renderShellGeometryPreview = true;
        AppDelegate delegate(values, {}, fastTiming());
        if (hasRenderer) {
            delegate.setShellGeometryRenderer([] {
                // The image size is unlike the scene window's 760 by 520, so reading 1520 by 1040
                // back from the file shows the renderer's image was written and not a capture of
                // the window.
                QImage image(1520, 1040, QImage::Format_ARGB32);
                image.fill(Qt::darkGray);
                return std::optional<QImage>(image);
            });
        }
        auto window = makeSceneWindow();
        QSignalSpy exits(&delegate, &AppDelegate::exitRequested);
        // Only the failing rows expect a warning, given as a regular expression anchored at the
        // start.
        if (!message.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));

        delegate.applicationDidFinishLaunching();
        QTRY_COMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toInt(), status);
        // No window is brought forward, and the window is never captured in its place.
        testing::expectNothingWithin(150ms);
        QVERIFY(!window->isVisible());
        QCOMPARE(exits.count(), 1);
        if (status == 0)
            QCOMPARE(QImage(path).size(), QSize(1520, 1040));
        else
            QVERIFY(!QFile::exists(path));
    }

    void fallbackWindowIsMadeOnce()
    {
        // Default launch values and no host: a plain window application with nothing to recover.
        AppDelegate delegate({}, {}, fastTiming());
        int built = 0;
        delegate.setFallbackRootViewBuilder([&built] {
            ++built;
            return new QLabel(QStringLiteral("Root"));
        });
        // No window is visible, so presenting builds the fallback window from the root view
        // builder.
        delegate.presentWindows(true, false);
        QVERIFY(delegate.fallbackWindow());
        QVERIFY(delegate.fallbackWindow()->isVisible());
        QCOMPARE(delegate.fallbackWindow()->size(), QSize(760, 520));
        // The window is resizable; its content, which paints the background, fills it.
        auto *content = delegate.fallbackWindow()->findChild<QLabel *>();
        QVERIFY(content);
        QCOMPARE(content->geometry(), QRect(0, 0, 760, 520));
        delegate.fallbackWindow()->resize(1000, 700);
        // QTRY is needed because the layout follows the resize through events, not at once.
        QTRY_COMPARE(content->geometry(), QRect(0, 0, 1000, 700));
        delegate.fallbackWindow()->hide();
        // Presenting again after hiding shows the same window; built staying at 1 proves the
        // builder is not called twice.
        delegate.presentWindows(true, false);
        QCOMPARE(built, 1);
        QVERIFY(delegate.fallbackWindow()->isVisible());
    }

    void noFallbackWhenAWindowIsVisible()
    {
        AppDelegate delegate({}, {}, fastTiming());
        delegate.setFallbackRootViewBuilder([] { return new QLabel(QStringLiteral("Root")); });
        auto window = makeSceneWindow();
        window->show();
        // A visible window is enough for presenting to skip the fallback, so the builder is never
        // called.
        delegate.presentWindows(true, false);
        QVERIFY(!delegate.fallbackWindow());
    }

    // The later presentation calls leave alone a user who is already in one of the
    // windows; the first call (0 s) always brings every window forward.
    void presentationSkipsWhenAWindowIsFocused_data()
    {
        QTest::addColumn<bool>("activate");
        QTest::addColumn<bool>("skipIfFocused");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("presented");
        // Each row stands for one of the delayed presentation calls: the first activates without
        // skipping, later ones skip when a window of the application is focused.
        QTest::newRow("0 s call, focused") << true << false << true << true;
        QTest::newRow("0.14 s call, focused") << false << true << true << false;
        QTest::newRow("0.45 s call, focused") << true << true << true << false;
        QTest::newRow("0.45 s call, nothing focused") << true << true << false << true;
    }

    void presentationSkipsWhenAWindowIsFocused()
    {
        QFETCH(bool, activate);
        QFETCH(bool, skipIfFocused);
        QFETCH(bool, focused);
        QFETCH(bool, presented);
        AppDelegate delegate({}, {}, fastTiming());
        auto front = makeSceneWindow();
        front->show();
        if (focused) {
            front->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(front.get()));
        } else {
            // With no active window, a call that skips when focused has nothing to defer to and
            // must present.
            QApplication::setActiveWindow(nullptr);
            QTRY_VERIFY(!QApplication::activeWindow());
        }
        // Never shown by the test, so its visibility after presenting is what each row checks.
        auto hidden = makeSceneWindow();
        delegate.presentWindows(activate, skipIfFocused);
        QCOMPARE(hidden->isVisible(), presented);
        QVERIFY(front->isVisible());
    }

    // A window brought back comes in the state it had before it was minimised, and onto
    // a screen when it was left where none is.
    void presentationBringsTheWindowBackAsItWas_data()
    {
        QTest::addColumn<int>("stateBefore"); // before the user minimised it, if they did
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("maximised, then minimised") << int(Qt::WindowMaximized) << true << QPoint(40, 30);
        QTest::newRow("minimised") << int(Qt::WindowNoState) << true << QPoint(40, 30);
        QTest::newRow("left of every screen") << int(Qt::WindowNoState) << false << QPoint(-5000, 30);
        QTest::newRow("below every screen, minimised") << int(Qt::WindowNoState) << true << QPoint(40, 9000);
    }

    void presentationBringsTheWindowBackAsItWas()
    {
        QFETCH(int, stateBefore);
        QFETCH(bool, minimised);
        QFETCH(QPoint, at);
        AppDelegate delegate({}, {}, fastTiming());
        auto window = makeSceneWindow();
        window->move(at);
        // The state is set before showing so it is the state the window had before any minimising
        // by the next line.
        window->setWindowState(Qt::WindowStates(stateBefore));
        window->show();
        if (minimised)
            window->showMinimized();
        delegate.presentWindows(true, false);
        QVERIFY(window->isVisible());
        // WindowActive is masked out because presenting may also activate the window.
        QCOMPARE(window->windowState() & ~Qt::WindowActive, Qt::WindowStates(stateBefore));
        // Only the primary screen is checked; a window at -5000 or 9000 must be moved onto it.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(screen.intersects(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(window->frameGeometry().x()).arg(window->frameGeometry().y())));
        // A window on a screen stays where the user put it.
        if (screen.contains(at) && stateBefore == Qt::WindowNoState)
            QCOMPARE(window->pos(), at);
    }

    void reopenPresentsAtOnceEvenWhenFocused()
    {
        AppDelegate::Timing timing = fastTiming();
        // Later presentation calls are pushed out by a minute, far past QTRY's timeout, so only
        // the reopen path can show the hidden window here.
        timing.presentationDelays = {0, 60000, 60000, 60000};
        AppDelegate delegate({}, {}, timing);
        auto front = makeSceneWindow();
        front->show();
        front->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(front.get()));
        auto hidden = makeSceneWindow();
        QVERIFY(delegate.applicationShouldHandleReopen());
        QTRY_VERIFY(hidden->isVisible());
    }

    void bareHelperLaunch()
    {
        // A stored quit intent for the host; the bare launch must remove it before returning and
        // then start the host anyway.
        QVERIFY(persistHostQuitIntent(QStringLiteral("com.quillmere.app"), 1, hostQuitIntentURL()));
        FakeHost fake;
        AppDelegate delegate(helperValues(true), fake.host(), fastTiming());
        auto window = makeSceneWindow();
        delegate.applicationDidFinishLaunching();
        QVERIFY(!QFile::exists(hostQuitIntentURL()));
        // Exactly one open, because running is false and the intent no longer stops recovery.
        QTRY_COMPARE(fake.opened, QStringList{QStringLiteral("/Applications/Quillmere.app")});
        QTRY_VERIFY(window->isVisible());
    }

    void helperWithArgumentsKeepsTheIntentAndRecoversOnlyOnReopen()
    {
        QVERIFY(persistHostQuitIntent(QStringLiteral("com.quillmere.app"), 1, hostQuitIntentURL()));
        FakeHost fake;
        AppDelegate delegate(helperValues(false), fake.host(), fastTiming());
        auto window = makeSceneWindow();
        window->show();
        delegate.applicationDidFinishLaunching();
        // Waits past the launch recovery delay to show a helper with arguments neither removes the
        // intent nor opens the host at launch.
        testing::expectNothingWithin(100ms);
        QVERIFY(QFile::exists(hostQuitIntentURL()));
        QVERIFY(fake.opened.isEmpty());

        int sceneReopened = 0;
        connect(&delegate, &AppDelegate::sceneReopenRequested, [&sceneReopened] { ++sceneReopened; });
        QVERIFY(delegate.applicationShouldHandleReopen());
        // The scene reopen signal comes during the call, while opening the host waits for the
        // reopen recovery delay and so needs QTRY.
        QCOMPARE(sceneReopened, 1);
        QTRY_COMPARE(fake.opened.size(), 1);

        // Already running: nothing is opened.
        fake.running = true;
        QVERIFY(delegate.applicationShouldHandleReopen());
        testing::expectNothingWithin(100ms);
        QCOMPARE(fake.opened.size(), 1);
    }

    void helperWithoutHostNeverRecovers()
    {
        FakeHost fake;
        LaunchValues values = helperValues(true);
        // With no host URL there is nothing to open, however the reopen is handled.
        values.hostAppURL.reset();
        AppDelegate delegate(values, fake.host(), fastTiming());
        delegate.applicationShouldHandleReopen();
        testing::expectNothingWithin(100ms);
        QVERIFY(fake.opened.isEmpty());
    }

    void helperQuitWritesTheIntentAndStopsOtherHosts()
    {
        // Removed first, so its existence afterwards shows requestTermination wrote it.
        QFile::remove(hostQuitIntentURL());
        FakeHost fake;
        AppDelegate delegate(helperValues(false), fake.host(), fastTiming());
        QSignalSpy exits(&delegate, &AppDelegate::exitRequested);
        delegate.requestTermination();
        // The exit request is emitted during the call, with status 0.
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toInt(), 0);
        QVERIFY(QFile::exists(hostQuitIntentURL()));
        // Only at termination is the runtime host stopped, by the bundle identifier given in
        // helperValues.
        delegate.applicationWillTerminate();
        QCOMPARE(fake.terminated, QStringList{QStringLiteral("com.quillmere.app")});
    }

    // The window icon is read once the first window has painted, not while it paints; a
    // quit asked for before then leaves it unread.
    void windowIconAfterTheFirstPaint_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("painted") << false;
        QTest::newRow("quit first") << true;
    }

    void windowIconAfterTheFirstPaint()
    {
        QFETCH(bool, quit);
        // Cleared so a non-null icon later can only come from the delegate.
        QGuiApplication::setWindowIcon(QIcon());
        const auto clearQuit = qScopeGuard([] { platform::clearQuitRequested(); });
        AppDelegate::Timing timing = fastTiming();
        timing.presentationDelays.clear(); // shown here, when the test says
        AppDelegate delegate({}, {}, timing);
        auto window = makeSceneWindow();
        delegate.applicationDidFinishLaunching();
        testing::expectNothingWithin(100ms);
        // Nothing has painted yet, so the icon must still be unread after the launch.
        QVERIFY(QGuiApplication::windowIcon().isNull());
        if (quit)
            platform::setQuitRequested();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (quit) {
            testing::expectNothingWithin(200ms);
            QVERIFY(QGuiApplication::windowIcon().isNull());
        } else {
            QTRY_VERIFY(!QGuiApplication::windowIcon().isNull());
        }
    }

    // A quit asked for during the launch leaves its delayed steps undone: no window is
    // brought up or made, and the runtime host is not started again.
    void aQuitLeavesTheLaunchStepsUndone()
    {
        const auto clearQuit = qScopeGuard([] { platform::clearQuitRequested(); });
        FakeHost fake;
        AppDelegate delegate(helperValues(true), fake.host(), fastTiming());
        delegate.setFallbackRootViewBuilder([] { return new QLabel(QStringLiteral("Root")); });
        auto window = makeSceneWindow();
        // Set before the launch, so every delayed step finds a quit already asked for.
        platform::setQuitRequested();
        delegate.applicationDidFinishLaunching();
        testing::expectNothingWithin(200ms); // past the presentations and the recovery
        QVERIFY(fake.opened.isEmpty());
        QVERIFY(!window->isVisible());
        QVERIFY(!delegate.fallbackWindow());
    }

    void dockIconComesFromTheResourceBundle()
    {
        const auto icon = AppDelegate::dockIconImage();
        QVERIFY(icon);
        // 512 by 512 is the size of the image in the resource bundle.
        QCOMPARE(icon->size(), QSize(512, 512));
    }

    void windowApplicationQuitWritesNothing()
    {
        // Removed first, so its absence at the end shows a window application writes no intent.
        QFile::remove(hostQuitIntentURL());
        FakeHost fake;
        AppDelegate delegate({}, fake.host(), fastTiming());
        QSignalSpy exits(&delegate, &AppDelegate::exitRequested);
        delegate.requestTermination();
        // The calibration-only role backs out through the same path with its status.
        delegate.requestTermination(1);
        // Each call emits its own exit request; the second carries the status given, 1.
        QCOMPARE(exits.count(), 2);
        QCOMPARE(exits.at(1).first().toInt(), 1);
        delegate.applicationWillTerminate();
        QVERIFY(!QFile::exists(hostQuitIntentURL()));
        // A window application never stops the runtime host at termination.
        QVERIFY(fake.terminated.isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
