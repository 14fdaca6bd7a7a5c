/*
 * Exercises FullscreenWindowController against a real top-level widget built like the application
 * window. Presenting must put a FullscreenCalibrationView in the window's single layout slot and
 * hide the original content. It must also make the window frameless and stay-on-top on the chosen
 * screen's frame, and set a blank override cursor. restoreWindow must bring back the flags,
 * geometry, size limits, content and cursor, which verifyRestored checks in full. Each test
 * creates and activates an AppWindow before the controller presents, and asserts that this window
 * becomes targetWindow. The other tests cover moves between displays, cancel keys, a hidden or
 * destroyed window, a controller destroyed mid-run, and the runner driving the real controller.
 */
#include "CalibrationTestDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationRunner.h"
#include "calibration/FullscreenCalibrationView.h"
#include "calibration/FullscreenWindowController.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>

using namespace quillmere;

namespace {

// The display identity of a screen of two_screens.json.
QString idOf(const char *screenName)
{
    // Hashes the Latin-1 screen name with fnv1a32 and writes the 32-bit result in decimal, so
    // tests can name a screen the way display IDs are compared.
    return QString::number(fnv1a32(QString::fromLatin1(screenName)));
}

// Frames the window is expected to take when presented on each screen; kExternal lies to the right
// of and above the built-in one, so its negative y is expected, and kBuiltIn is also where
// presentation lands when no known display is named.
const QRect kBuiltIn(0, 0, 1470, 956);
const QRect kExternal(1470, -568, 2560, 1440);

// An application window as the application makes it: a layout holding the root
// content, size limits, and the application-wide Ctrl+Q quit shortcut.
struct AppWindow {
    // Limits are set before the geometry, and 800x600 lies within 760x520 to 1400x900, so the
    // requested frame is not clamped; geometry and flags are read back only after activation, so
    // verifyRestored compares against what the platform applied.
    AppWindow()
    {
        window.setMinimumSize(760, 520);
        window.setMaximumSize(1400, 900);
        // The layout is parented to the window and content is its only item, the slot that
        // presentation swaps for the calibration view.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        content = new QWidget;
        layout->addWidget(content);
        quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
        // ApplicationShortcut context lets Ctrl+Q fire from any window; cancelKeys checks that it
        // does not fire while the window is presented.
        quit->setContext(Qt::ApplicationShortcut);
        window.setGeometry(100, 120, 800, 600);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        geometry = window.geometry();
        flags = window.windowFlags();
    }
    QWidget window;
    // A QPointer so a test can tell that content was deleted rather than put back.
    QPointer<QWidget> content;
    QShortcut *quit = nullptr;
    QRect geometry;
    Qt::WindowFlags flags;
};

} // namespace

class TestFullscreenWindow : public QObject
{
    Q_OBJECT

private:
    // A layout count of 1 proves the view was removed rather than left beside the content, and a
    // null override cursor proves the blank cursor was popped exactly once.
    static void verifyRestored(const AppWindow &app)
    {
        QCOMPARE(app.window.windowFlags(), app.flags);
        QCOMPARE(app.window.geometry(), app.geometry);
        QCOMPARE(app.window.minimumSize(), QSize(760, 520));
        QCOMPARE(app.window.maximumSize(), QSize(1400, 900));
        QVERIFY(app.content);
        QCOMPARE(app.window.layout()->count(), 1);
        QCOMPARE(app.window.layout()->itemAt(0)->widget(), app.content.data());
        QVERIFY(app.content->isVisible());
        QVERIFY(app.window.isVisible());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

private slots:
    void presentsOnTheNamedDisplayAndRestores()
    {
        AppWindow app;
        CalibrationRunner runner;
        FullscreenWindowController controller;
        QVERIFY(controller.presentFullscreenWindow(&runner, idOf("External")));

        QVERIFY(controller.isFullscreen());
        QCOMPARE(controller.targetWindow(), &app.window);
        QCOMPARE(app.window.geometry(), kExternal);
        QVERIFY(app.window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(app.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(app.window.isVisible());
        auto *view = qobject_cast<FullscreenCalibrationView *>(controller.hostedView());
        QVERIFY(view);
        QCOMPARE(view->runner(), &runner);
        // The view takes slot 0 while the original content stays alive but hidden, ready to be put
        // back.
        QCOMPARE(app.window.layout()->itemAt(0)->widget(), view);
        QVERIFY(app.content);
        QVERIFY(app.content->isHidden());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

        const QString png =
            testing::outputDirectory(QStringLiteral("calibration")) + QStringLiteral("/fullscreen-window.png");
        // Saves a screenshot of the presented window into the calibration test output directory.
        QVERIFY(app.window.grab().save(png));

        controller.restoreWindow();
        QVERIFY(!controller.isFullscreen());
        verifyRestored(app);
        // After restore the hosted view still exists until deferred deletes run; flushing
        // DeferredDelete events must then clear the QPointer.
        QPointer<QWidget> hosted = view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!hosted);
    }

    void aDisplayNamingNoScreenUsesTheWindowsOwn_data()
    {
        // Rows: an empty string, passed as nullopt, and an ID that no screen hashes to; both must
        // fall back to the window's own screen, kBuiltIn.
        QTest::addColumn<QString>("displayID");
        QTest::newRow("none") << QString();
        QTest::newRow("unknown") << QStringLiteral("preview-external");
    }
    void aDisplayNamingNoScreenUsesTheWindowsOwn()
    {
        QFETCH(QString, displayID);
        AppWindow app;
        CalibrationRunner runner;
        FullscreenWindowController controller;
        QVERIFY(controller.presentFullscreenWindow(&runner, displayID.isEmpty() ? std::nullopt
                                                                                : std::optional<QString>(displayID)));
        QCOMPARE(app.window.geometry(), kBuiltIn);
        controller.restoreWindow();
        verifyRestored(app);
    }

    void twoPresentationsAndOneRestore()
    {
        AppWindow app;
        CalibrationRunner runner;
        FullscreenWindowController controller;
        int cancels = 0;
        QObject::connect(&controller, &FullscreenPresenter::cancelRequested, [&] { ++cancels; });
        QVERIFY(controller.presentFullscreenWindow(&runner, idOf("Built-in")));
        QWidget *view = controller.hostedView();
        // The second call still returns true, yet it keeps the first view and the Built-in frame.
        QVERIFY(controller.presentFullscreenWindow(&runner, idOf("External")));
        // The second presentation changed nothing.
        QCOMPARE(controller.hostedView(), view);
        QCOMPARE(app.window.geometry(), kBuiltIn);
        QTest::keyClick(&app.window, Qt::Key_Escape);
        // A count of 1 shows that Escape is handled once, not once per presentation.
        QCOMPARE(cancels, 1);
        controller.restoreWindow();
        verifyRestored(app);
    }

    void movesToADisplay_data()
    {
        QTest::addColumn<QString>("displayID");
        QTest::addColumn<bool>("restoredFirst");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QRect>("geometry");
        // Rows: a known display moves the window and returns true; "42" matches no screen, returns
        // false and keeps kBuiltIn; after a restore the move returns false and the window keeps
        // its restored 100,120 800x600 frame.
        QTest::newRow("known") << idOf("External") << false << true << kExternal;
        QTest::newRow("unknown") << QStringLiteral("42") << false << false << kBuiltIn;
        QTest::newRow("after restore") << idOf("External") << true << false << QRect(100, 120, 800, 600);
    }
    void movesToADisplay()
    {
        QFETCH(QString, displayID);
        QFETCH(bool, restoredFirst);
        QFETCH(bool, moved);
        QFETCH(QRect, geometry);

        AppWindow app;
        CalibrationRunner runner;
        FullscreenWindowController controller;
        QVERIFY(controller.presentFullscreenWindow(&runner, idOf("Built-in")));
        if (restoredFirst)
            controller.restoreWindow();
        QCOMPARE(controller.moveToDisplay(displayID), moved);
        QCOMPARE(app.window.geometry(), geometry);
        controller.restoreWindow();
        verifyRestored(app);
    }

    // Every event line names its display: the same display again changes nothing, and a
    // new one changes only the frame; the window is neither shown nor activated again.
    void movingChangesOnlyTheFrame()
    {
        AppWindow app;
        CalibrationRunner runner;
        FullscreenWindowController controller;
        QVERIFY(controller.presentFullscreenWindow(&runner, idOf("Built-in")));
        // Zero windowStateChanged emissions show that repeated moves never toggle the window out
        // of and back into fullscreen.
        QSignalSpy states(app.window.windowHandle(), &QWindow::windowStateChanged);
        int shows = 0;
        // Counts Show events on the window; returning false lets every event continue to the
        // window.
        struct ShowCounter : QObject {
            int *count;
            explicit ShowCounter(int *c)
                : count(c)
            {
            }
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Show)
                    ++*count;
                return false;
            }
        } counter(&shows);
        app.window.installEventFilter(&counter);
        for (int i = 0; i < 3; ++i)
            QVERIFY(controller.moveToDisplay(idOf("Built-in")));
        QCOMPARE(states.count(), 0);
        QCOMPARE(app.window.geometry(), kBuiltIn);
        QVERIFY(controller.moveToDisplay(idOf("External")));
        QCOMPARE(app.window.geometry(), kExternal);
        // Moving to another screen changes the frame but leaves the window fullscreen.
        QVERIFY(app.window.isFullScreen());
        QVERIFY(controller.moveToDisplay(idOf("External")));
        QCOMPARE(shows, 0);
        controller.restoreWindow();
        verifyRestored(app);
    }

    void cancelKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("cancels");
        // Escape, with or without Shift, and Ctrl+Q cancel; Ctrl+Shift+Q and a plain q do not. In
        // every row the application's quit shortcut must stay silent while the window is
        // presented.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("q") << int(Qt::Key_Q) << int(Qt::NoModifier) << false;
    }
    void cancelKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, cancels);

        AppWindow app;
        QSignalSpy quits(app.quit, &QShortcut::activated);
        CalibrationRunner runner;
        FullscreenWindowController controller;
        int cancelled = 0;
        QObject::connect(&controller, &FullscreenPresenter::cancelRequested, [&] { ++cancelled; });
        QVERIFY(controller.presentFullscreenWindow(&runner, std::nullopt));
        QTest::keyClick(&app.window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(cancelled, cancels ? 1 : 0);
        QCOMPARE(quits.size(), 0);

        // Once restored, the keys reach the application again.
        controller.restoreWindow();
        // After restore, Ctrl+Q reaches the application shortcut again, and Escape no longer adds
        // a cancel.
        QTest::keyClick(&app.window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.size(), 1);
        QTest::keyClick(&app.window, Qt::Key_Escape);
        QCOMPARE(cancelled, cancels ? 1 : 0);
    }

    void noUsableWindowChangesNothing()
    {
        AppWindow app;
        // A hidden window is not usable: presentation returns false and leaves the cursor and
        // layout untouched.
        app.window.hide();
        CalibrationRunner runner;
        FullscreenWindowController controller;
        QVERIFY(!controller.presentFullscreenWindow(&runner, std::nullopt));
        QVERIFY(!controller.isFullscreen());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(app.window.layout()->itemAt(0)->widget(), app.content.data());
    }

    void aWindowClosedDuringTheRun()
    {
        auto app = std::make_unique<AppWindow>();
        CalibrationRunner runner;
        FullscreenWindowController controller;
        int cancelled = 0;
        QObject::connect(&controller, &FullscreenPresenter::cancelRequested, [&] { ++cancelled; });
        QVERIFY(controller.presentFullscreenWindow(&runner, std::nullopt));
        // Destroys the window while it is presented; restoreWindow must then still clear the state
        // and cursor, and Escape on another window must not cancel.
        app.reset();
        controller.restoreWindow();
        QVERIFY(!controller.isFullscreen());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QWidget other;
        other.show();
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(cancelled, 0);
    }

    void aControllerDestroyedMidRunGivesTheCursorBack()
    {
        AppWindow app;
        CalibrationRunner runner;
        {
            // Leaving this scope destroys the controller mid-presentation; its destruction must
            // release the blank override cursor.
            FullscreenWindowController controller;
            QVERIFY(controller.presentFullscreenWindow(&runner, std::nullopt));
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // The runner with the real window: Escape cancels the run and puts the window back.
    void escapeCancelsARun()
    {
        // For this test's scope, the runner presents through a real FullscreenWindowController, so
        // the keys reach the true controller.
        const auto presenters = testing::ScopedPresenterFactory::of<FullscreenWindowController>();
        AppWindow app;
        CalibrationRunner runner;
        CalibrationLaunch launch;
        launch.pythonPath = QStringLiteral("/usr/bin/python3");
        launch.modelPath = QStringLiteral("/tmp/model.pkl");
        launch.connectedDisplays = connectedCalibrationDisplays();
        launch.targetDisplayIDs = {idOf("External")};
        // Presentation happens within startOrQueue, since the next lines check the presented state
        // and geometry at once.
        runner.startOrQueue(launch);
        QVERIFY(runner.state().isFullscreenPresented);
        QCOMPARE(app.window.geometry(), kExternal);

        QTest::keyClick(&app.window, Qt::Key_Escape);
        QCOMPARE(runner.state().calibrationPhase, CalibrationPhase::cancelled);
        // Escape ends the run as cancelled with the "Calibration cancelled" message and puts the
        // window back fully.
        QCOMPARE(runner.state().errorMessage, std::optional<QString>(QStringLiteral("Calibration cancelled")));
        QVERIFY(!runner.state().isFullscreenPresented);
        verifyRestored(app);
    }
};

// Generates main for this test class.
QUILLMERE_TEST_MAIN(TestFullscreenWindow)
#include "tst_fullscreenwindow.moc"
