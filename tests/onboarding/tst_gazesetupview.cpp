/*
 * Tests the onboarding step where the user picks the displays to calibrate and the camera to use.
 * The screens are faked through ScopedScreens and the capture devices through
 * ScopedCaptureDevices. The ConfigManager is real and reads a config file that each test writes
 * first. A test sets the screens, writes that file, builds the view, then drives it with clicks,
 * keys and screen-change notices. It checks the view's state, the JSON the manager saves and the
 * IDs sent with startCalibrationRequested.
 */
#include "PlatformDoubles.h"
#include "RenderSupport.h"
#include "TestSupport.h"
#include "components/ButtonStyles.h"
#include "components/CalibrationDisplayMapView.h"
#include "components/LogoView.h"
#include "components/PrimaryButton.h"
#include "onboarding/GazeSetupView.h"
#include "onboarding/HoverHintModifier.h"
#include "platform/ScreenChanges.h"
#include "platform/Screens.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quillmere;
using namespace quillmere::testing;
using namespace std::chrono_literals;

namespace {

// Screens named by a letter: A is primary at the origin, B to its right, C to its left.
platform::ScreenDescription screen(const char *name)
{
    // Any name other than "A" or "B" yields the left-hand screen, so "C" and every unexpected
    // letter map to the same description.
    const QString n = QLatin1String(name);
    if (n == QLatin1String("A"))
        return {n, QStringLiteral("Alpha"), QRectF(0, 0, 1440, 900), true};
    if (n == QLatin1String("B"))
        return {n, QStringLiteral("Bravo"), QRectF(1440, 0, 1920, 1080), false};
    return {n, QStringLiteral("Charlie"), QRectF(-1280, 0, 1280, 1024), false};
}

// Uses the same displayIDForScreen helper as the code under test, so expected IDs follow the
// view's own scheme rather than a hard-coded string.
QString idOf(const char *name)
{
    return displayIDForScreen(QLatin1String(name), 0);
}

// Each character names one screen, and the order is kept: "CB" gives {idOf("C"), idOf("B")}, which
// the rows compare against saved lists whose order matters.
QStringList idsOf(const QString &names)
{
    QStringList ids;
    for (const QChar c : names)
        ids << idOf(QString(c).toLatin1().constData());
    return ids;
}

// The parent folder is created first because the config path may not exist yet in a fresh test
// root. Truncate keeps a shorter object from leaving the tail of an earlier, longer file.
void writeConfigFile(const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(paths::configFileURL()).path());
    QFile file(paths::configFileURL());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

} // namespace

class TestGazeSetupView : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole test case, created in initTestCase and reset in cleanupTestCase.
    std::unique_ptr<ScopedScreens> m_screens;
    // Recreated before every test function, so cameras appended to the fake list never carry over
    // between rows.
    std::unique_ptr<ScopedCaptureDevices> m_devices;
    // Replaced by each startConfig call and reset in cleanup before the devices.
    std::unique_ptr<ConfigManager> m_config;

    // Letters become screens in the order given, and an empty string leaves no screens at all,
    // which the "no display" row relies on.
    void setScreens(const QString &names)
    {
        QList<platform::ScreenDescription> list;
        for (const QChar c : names)
            list << screen(QString(c).toLatin1().constData());
        m_screens->fake.setScreens(list);
    }
    // The file is written before the manager is constructed, so the manager starts from the row's
    // values. Assigning m_config destroys any manager an earlier call made.
    void startConfig(const QJsonObject &file)
    {
        writeConfigFile(file);
        m_config = std::make_unique<ConfigManager>(ConfigManager::Timing{50ms, 10ms});
    }
    // Waits for the save an edit scheduled.
    void waitForSave()
    {
        // The spy must exist before the wait begins. The first argument of the first emission must
        // be true, meaning the save reported success within 3 s.
        QSignalSpy saved(m_config.get(), &ConfigManager::saveFinished);
        QVERIFY(saved.wait(3000));
        QVERIFY(saved.first().first().toBool());
    }
    // When started is given, every startCalibrationRequested emission overwrites *started with its
    // IDs. The test can then tell an emission with an empty list from none at all.
    std::unique_ptr<GazeSetupView> makeView(QStringList *started = nullptr)
    {
        auto view = std::make_unique<GazeSetupView>(m_config.get());
        if (started)
            connect(view.get(), &GazeSetupView::startCalibrationRequested, this,
                    [started](const QStringList &ids) { *started = ids; });
        view->resize(700, 700);
        return view;
    }

private slots:
    void initTestCase() { m_screens = std::make_unique<ScopedScreens>(); }
    void cleanupTestCase() { m_screens.reset(); }
    void init() { m_devices = std::make_unique<ScopedCaptureDevices>(); }
    void cleanup()
    {
        m_config.reset();
        m_devices.reset();
    }

    // Each row gives the screens as letters and the active_display_ids stored at the start. It
    // also gives the cards to click in order and the saved list expected after each of the first
    // clicks, one entry per click. The last two columns are the count label and the IDs expected
    // from Start.
    void monitorSelection_data()
    {
        QTest::addColumn<QString>("screens");
        QTest::addColumn<QStringList>("stored"); // active_display_ids at the start
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QList<QStringList>>("savedAfterClicks");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("started");

        // A lone display: clicking it saves nothing, and Start sends an empty list, the same as
        // when every display is selected.
        QTest::newRow("one display") << "A" << QStringList() << "A" << QList<QStringList>{} << "1 selected"
                                     << QStringList();
        // With nothing stored both displays start selected. Clicking B saves [A]. Clicking A then
        // saves [A] again because the last selected display stays on.
        QTest::newRow("two, none stored, then clicks")
            << "AB" << QStringList() << "BA" << QList<QStringList>{idsOf("A"), idsOf("A")} << "1 selected"
            << idsOf("A");
        // The stored order B, A is not what Start sends: it sends A then B.
        QTest::newRow("three, two stored in another order")
            << "ABC" << (idsOf("B") + idsOf("A")) << "" << QList<QStringList>{} << "2 selected" << idsOf("AB");
        // Every display named explicitly still counts as all selected, so Start sends an empty
        // list.
        QTest::newRow("all selected explicitly")
            << "ABC" << idsOf("CBA") << "" << QList<QStringList>{} << "3 selected" << QStringList();
        // "99" matches no screen, the blank entry is dropped, and "C" and "C " collapse into one
        // C. Clicking B adds it after C, giving C then B both in the file and at Start.
        QTest::newRow("stale, blank and repeated ids")
            << "ABC" << QStringList{QStringLiteral("99"), QStringLiteral("  "), idOf("C"), idOf("C") + " "} << "B"
            << QList<QStringList>{idsOf("CB")} << "2 selected" << idsOf("CB");
        QTest::newRow("no display") << "" << QStringList() << "" << QList<QStringList>{} << "0 selected"
                                    << QStringList();
    }

    void monitorSelection()
    {
        QFETCH(QString, screens);
        QFETCH(QStringList, stored);
        QFETCH(QString, clicks);
        QFETCH(QList<QStringList>, savedAfterClicks);
        QFETCH(QString, count);
        QFETCH(QStringList, started);

        setScreens(screens);
        // camera_index and unknown_key are not touched by display clicks. They are checked after
        // every save to show a save keeps keys it did not edit.
        startConfig({{QStringLiteral("active_display_ids"), QJsonArray::fromStringList(stored)},
                     {QStringLiteral("camera_index"), 2},
                     {QStringLiteral("unknown_key"), QStringLiteral("kept")}});
        // The sentinel stays only if startCalibrationRequested never fires, which a disabled Start
        // button must ensure.
        QStringList startedWith{QStringLiteral("not started")};
        auto view = makeView(&startedWith);
        view->show();

        // Clicks on the map's cards, which show the displays in display order.
        const auto cards = view->displayMap()->cards();
        QCOMPARE(cards.size(), screens.size());
        // Clicks are matched to cards by display ID, not by position, so the test does not depend
        // on the map's card order.
        for (qsizetype i = 0; i < clicks.size(); ++i) {
            const QString id = idOf(QString(clicks[i]).toLatin1().constData());
            const auto card = std::find_if(cards.begin(), cards.end(),
                                           [&](const DisplayMapCard *c) { return c->display().displayID == id; });
            QVERIFY(card != cards.end());
            QTest::mouseClick(*card, Qt::LeftButton);
            // Only the first savedAfterClicks.size() clicks are followed by a wait for a save.
            // Each save must keep the other keys and leave the file readable by its owner only
            // (mode 0600).
            if (i < savedAfterClicks.size()) {
                waitForSave();
                const QJsonObject file = savedConfigObject();
                QCOMPARE(file.value(QStringLiteral("active_display_ids")).toVariant().toStringList(),
                         savedAfterClicks[i]);
                QCOMPARE(file.value(QStringLiteral("unknown_key")).toString(), QStringLiteral("kept"));
                QCOMPARE(file.value(QStringLiteral("camera_index")).toInt(), 2);
                QCOMPARE(fileMode(paths::configFileURL()), mode_t(0600));
            }
        }
        if (savedAfterClicks.isEmpty() && !clicks.isEmpty()) {
            // A lone display cannot be switched off: nothing is saved.
            QVERIFY(!QSignalSpy(m_config.get(), &ConfigManager::saveFinished).wait(200));
        }
        QCOMPARE(view->selectionCountText(), count);
        // Every card's active look must agree with the view's selected set, including after stale
        // IDs were filtered out.
        for (const DisplayMapCard *card : view->displayMap()->cards())
            QCOMPARE(card->isActive(), view->selectedDisplayIDs().contains(card->display().displayID));
        QCOMPARE(view->startButton()->isEnabled(), !screens.isEmpty());
        // Disabled or not, the button keeps its enabled look.
        QCOMPARE(view->startButton()->backgroundColor(), buttonstyles::primaryBackground(true));
        // QAbstractButton::click does nothing on a disabled button, so with no screens startedWith
        // keeps the sentinel.
        view->startButton()->click();
        QCOMPARE(startedWith, screens.isEmpty() ? QStringList{QStringLiteral("not started")} : started);
    }

    // marks lists the selection state of each picker entry: the Default entry first, then one per
    // camera. Rows with fewer than two cameras show no list and leave it empty.
    void cameraPicker_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<QString>("cameraName");
        QTest::addColumn<QString>("rowLabel");
        QTest::addColumn<QList<bool>>("marks"); // default entry first

        // With no camera at all the row falls back to the label "System camera".
        QTest::newRow("none") << 0 << QString() << QStringLiteral("System camera") << QList<bool>{};
        QTest::newRow("one") << 1 << QString() << QStringLiteral("Cam 1") << QList<bool>{};
        // An empty camera_name marks the Default entry, and the row shows the default camera's own
        // name.
        QTest::newRow("two, default") << 2 << QString() << QStringLiteral("Cam 1") << QList<bool>{true, false, false};
        QTest::newRow("two, exact name") << 2 << QStringLiteral("Cam 2") << QStringLiteral("Cam 2")
                                         << QList<bool>{false, false, true};
        // A name of spaces only behaves like no name for the label, yet marks no entry, not even
        // Default.
        QTest::newRow("two, spaces only")
            << 2 << QStringLiteral("   ") << QStringLiteral("Cam 1") << QList<bool>{false, false, false};
        // A name matching no device is still shown on the row, with nothing marked in the list.
        QTest::newRow("two, unknown name")
            << 2 << QStringLiteral("Gone") << QStringLiteral("Gone") << QList<bool>{false, false, false};
    }

    void cameraPicker()
    {
        QFETCH(int, cameras);
        QFETCH(QString, cameraName);
        QFETCH(QString, rowLabel);
        QFETCH(QList<bool>, marks);

        // Cameras are named "Cam 1", "Cam 2", …, and the first one is also the system default.
        for (int i = 1; i <= cameras; ++i)
            m_devices->fake.cameraList << platform::CaptureDevice{QStringLiteral("id%1").arg(i),
                                                                  QStringLiteral("Cam %1").arg(i)};
        if (cameras > 0)
            m_devices->fake.defaultCameraDevice = m_devices->fake.cameraList.first();
        setScreens("A");
        // camera_index 4 is never changed by the picker. It is checked after both saves to show a
        // choice only writes camera_name.
        startConfig({{QStringLiteral("camera_name"), cameraName}, {QStringLiteral("camera_index"), 4}});
        auto view = makeView();
        view->show();
        QSignalSpy refreshed(view->devices(), &DeviceDiscovery::devicesRefreshed);
        // The labels are only meaningful once device discovery has reported, so the test waits for
        // devicesRefreshed first.
        QVERIFY(refreshed.wait());

        QCOMPARE(view->currentCameraLabel(), rowLabel);
        QCOMPARE(view->cameraRow()->text(), rowLabel);
        // A chevron and a list appear only with two or more cameras. Below that, the row carries
        // the hint instead.
        const bool picker = cameras >= 2;
        QCOMPARE(view->cameraRow()->showsChevron(), picker);
        QCOMPARE(view->cameraHint() != nullptr, !picker);
        if (view->cameraHint())
            QCOMPARE(view->cameraHint()->text(), QStringLiteral("Only camera available"));

        QTest::mouseClick(view->cameraRow(), Qt::LeftButton);
        QCOMPARE(view->isCameraPickerPresented(), picker);
        QCOMPARE(view->cameraList()->isVisible(), picker);
        if (!picker)
            return;
        const auto entries = view->cameraListEntries();
        QCOMPARE(entries.size(), marks.size());
        // The Default entry names the device the platform reports as default, here the first
        // camera.
        QCOMPARE(entries[0]->text(), QStringLiteral("Default (Cam 1)"));
        QCOMPARE(view->cameraList()->width(), GazeSetupView::kCameraListWidth);
        for (qsizetype i = 0; i < entries.size(); ++i)
            QCOMPARE(entries[i]->isSelected(), marks[i]);

        // Choosing stores the name (the default: empty) and closes the list.
        entries[2]->click();
        QVERIFY(!view->isCameraPickerPresented());
        waitForSave();
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QStringLiteral("Cam 2"));
        QTest::mouseClick(view->cameraRow(), Qt::LeftButton);
        // Reopening and choosing Default stores an empty name rather than the default camera's
        // name.
        view->cameraListEntries()[0]->click();
        waitForSave();
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QString());
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_index")).toInt(), 4);

        // Escape closes it without a choice.
        QTest::mouseClick(view->cameraRow(), Qt::LeftButton);
        QVERIFY(view->cameraList()->isVisible());
        QTest::keyClick(view->cameraList(), Qt::Key_Escape);
        // QTRY_VERIFY, because closing on Escape may take effect on a later event-loop turn.
        QTRY_VERIFY(!view->isCameraPickerPresented());
    }

    // A sound server that accepts and never answers holds the device search up for good:
    // meanwhile the step shows its fallback names and answers clicks, and the search is
    // given up at its time-out.
    void silentSoundServer()
    {
        // Dropping the fake devices lets the real discovery run.
        m_devices.reset(); // the system's devices, searched by the helper program
        QTemporaryDir dir;
        QLocalServer server;
        // The server sits in a temporary folder, so its socket path is unique to this run.
        QVERIFY(server.listen(dir.filePath(QStringLiteral("native"))));
        QList<QLocalSocket *> held;
        // Accepted sockets are kept open and never read or written, so a client connecting here
        // waits for an answer that never comes.
        connect(&server, &QLocalServer::newConnection, [&] {
            while (QLocalSocket *socket = server.nextPendingConnection())
                held << socket;
        });
        ScopedEnvironment environment;
        // PULSE_SERVER directs PulseAudio clients started under this environment to the silent
        // socket instead of the session's sound server.
        environment.set("PULSE_SERVER", QStringLiteral("unix:") + server.fullServerName());
        setScreens("AB");
        startConfig({});
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 30000); // the search waits on the server now
        QVERIFY(view->devices()->isSearching());
        QCOMPARE(view->cameraRow()->text(), QStringLiteral("System camera"));

        const auto cards = view->displayMap()->cards();
        QCOMPARE(cards.size(), 2);
        // Works whichever state card B starts in: a click must flip it and update the count to
        // match.
        const bool wasActive = cards[1]->isActive();
        QTest::mouseClick(cards[1], Qt::LeftButton);
        QCOMPARE(cards[1]->isActive(), !wasActive);
        QCOMPARE(view->selectionCountText(), wasActive ? QStringLiteral("1 selected") : QStringLiteral("2 selected"));
        QTest::mouseClick(view->cameraRow(), Qt::LeftButton);
        QVERIFY(!view->isCameraPickerPresented()); // no list of one camera or none

        // The time-out must log a warning containing this text. Registering it here keeps the
        // warning from failing the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not finish within")));
        // The wait allows kSearchTimeout plus a 20 s margin for the helper program to be given up.
        QTRY_VERIFY_WITH_TIMEOUT(!view->devices()->isSearching(), int(DeviceDiscovery::kSearchTimeout.count()) + 20000);
        QCOMPARE(view->cameraRow()->text(), QStringLiteral("System camera"));
        // After the give-up the camera list stays empty and the row keeps its fallback label.
        QVERIFY(view->devices()->cameras().isEmpty());
    }

    void hoverHint()
    {
        // No fake cameras are added, so the row shows the hint rather than a picker.
        setScreens("A");
        startConfig({});
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        HoverHintModifier *hint = view->cameraHint();
        QVERIFY(hint);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(view->cameraRow(), &enter);
        QVERIFY(hint->isHovered());
        // The hint fades in; progress reaching 1.0 marks the end of that animation.
        QTRY_COMPARE(hint->progress(), 1.0);
        const QPoint rowTopRight = view->cameraRow()->mapTo(view.get(), QPoint(view->cameraRow()->width(), 0));
        // QRect::right() is x + width − 1, so adding 1 aligns the hint's right edge with the row's
        // right edge. Its top sits 34 px above the row's top.
        QCOMPARE(hint->geometry().right() + 1, rowTopRight.x());
        QCOMPARE(hint->geometry().top(), rowTopRight.y() - 34);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view->cameraRow(), &leave);
        QTRY_VERIFY(!hint->isVisible());
    }

    // The column follows the width: 464 at 500 wide, and 600 at 700 wide, so it stops growing
    // there. Spacing changes with the height at a bound between 619 and 620: 14 below it, 22 from
    // it on.
    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("spacing");
        QTest::newRow("500 wide") << QSize(500, 700) << 464 << 22;
        QTest::newRow("700 wide") << QSize(700, 700) << 600 << 22;
        QTest::newRow("619 high") << QSize(700, 619) << 600 << 14;
        QTest::newRow("620 high") << QSize(700, 620) << 600 << 22;
    }

    void layout()
    {
        QFETCH(QSize, size);
        QFETCH(int, column);
        QFETCH(int, spacing);
        setScreens("AB");
        startConfig({});
        auto view = makeView();
        view->resize(size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->columnWidth(), column);
        QCOMPARE(view->outerSpacing(), spacing);
        QCOMPARE(view->cameraRow()->width(), column);
        // The camera row must sit below the top spacing, not flush with the window's top.
        QVERIFY(view->cameraRow()->mapTo(view.get(), QPoint()).y() > spacing);
    }

    // The logo is decoration: assistive technology passes over it.
    void logoIsHiddenFromAssistiveTechnology()
    {
        setScreens("A");
        startConfig({});
        auto view = makeView();
        view->show();
        auto *logo = view->findChild<LogoView *>();
        QVERIFY(logo);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(logo);
        // The logo is marked invisible, has an empty accessible name and takes no focus.
        QVERIFY(iface->state().invisible);
        QCOMPARE(iface->text(QAccessible::Name), QString());
        QCOMPARE(logo->focusPolicy(), Qt::NoFocus);
    }

    void screenChangeRefreshes()
    {
        setScreens("A");
        startConfig({});
        auto view = makeView();
        view->show();
        QSignalSpy refreshed(view->devices(), &DeviceDiscovery::devicesRefreshed);
        QVERIFY(refreshed.wait());
        // Counts the device searches made so far, so the notice can be shown to add exactly one.
        const int searches = m_devices->fake.searches;
        QCOMPARE(view->selectionCountText(), QStringLiteral("1 selected"));
        QCOMPARE(view->displayMap()->cards().size(), 1);

        // Three screens and two cameras replace the originals before the change notice is sent.
        setScreens("ABC");
        m_devices->fake.cameraList = {{QStringLiteral("1"), QStringLiteral("One")},
                                      {QStringLiteral("2"), QStringLiteral("Two")}};
        platform::ScreenChanges::instance().notifyChanged();
        // The count label updates at once (QCOMPARE), while the cards may be rebuilt on a later
        // turn (QTRY_COMPARE). With nothing stored, all three count as selected.
        QCOMPARE(view->selectionCountText(), QStringLiteral("3 selected"));
        QTRY_COMPARE(view->displayMap()->cards().size(), 3);
        QVERIFY(view->displayMap()->isVisible());
        QVERIFY(view->durationText().contains(QStringLiteral("Usually ")));
        // A screen change also reruns the device search, which now finds two cameras and so shows
        // the chevron.
        QVERIFY(refreshed.wait());
        QCOMPARE(m_devices->fake.searches, searches + 1);
        QVERIFY(view->cameraRow()->showsChevron());
    }

    // Each data tag doubles as the image name written by renderToPng.
    void renders_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<bool>("listOpen");
        QTest::addColumn<bool>("hint");
        QTest::newRow("gaze_setup_0_cameras") << 0 << false << false;
        QTest::newRow("gaze_setup_1_camera_hint") << 1 << false << true;
        QTest::newRow("gaze_setup_3_cameras") << 3 << false << false;
        QTest::newRow("gaze_setup_camera_list") << 3 << true << false;
    }

    void renders()
    {
        QFETCH(int, cameras);
        QFETCH(bool, listOpen);
        QFETCH(bool, hint);
        for (int i = 1; i <= cameras; ++i)
            m_devices->fake.cameraList << platform::CaptureDevice{QString::number(i),
                                                                  QStringLiteral("Camera %1").arg(i)};
        if (cameras)
            m_devices->fake.defaultCameraDevice = m_devices->fake.cameraList.first();
        setScreens("AB");
        // Only runs with more than one camera store "Camera 2", so the multi-camera images show a
        // non-default choice.
        startConfig({{QStringLiteral("camera_name"), cameras > 1 ? QStringLiteral("Camera 2") : QString()}});
        auto view = makeView();
        // The spy is attached before show() so the first devicesRefreshed is not missed.
        QSignalSpy refreshed(view->devices(), &DeviceDiscovery::devicesRefreshed);
        view->resize(760, 640);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(!refreshed.isEmpty());
        if (hint) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(view->cameraRow(), &enter);
            QTRY_COMPARE(view->cameraHint()->progress(), 1.0);
        }
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // With the list open, the list is rendered to its own image, and the view's image gets a
        // "_row" suffix.
        if (listOpen) {
            view->setCameraPickerPresented(true);
            QVERIFY(!renderToPng(view->cameraList(), QStringLiteral("onboarding"), name).isEmpty());
        }
        QVERIFY(!renderToPng(view.get(), QStringLiteral("onboarding"), listOpen ? name + "_row" : name).isEmpty());
    }

    // Space on the focused camera row does what the pointer does: with one camera it shows
    // the hint until the focus moves on, with two it opens and closes the list.
    void cameraRowAnswersSpace_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::newRow("one camera: the hint") << 1;
        QTest::newRow("two cameras: the list") << 2;
    }

    void cameraRowAnswersSpace()
    {
        QFETCH(int, cameras);
        for (int i = 1; i <= cameras; ++i)
            m_devices->fake.cameraList << platform::CaptureDevice{QStringLiteral("id%1").arg(i),
                                                                  QStringLiteral("Cam %1").arg(i)};
        // Both rows add at least one camera, so first() is valid here.
        m_devices->fake.defaultCameraDevice = m_devices->fake.cameraList.first();
        setScreens("A");
        startConfig({});
        auto view = makeView();
        QSignalSpy refreshed(view->devices(), &DeviceDiscovery::devicesRefreshed);
        view->show();
        // Keyboard focus and key events need the window to be active.
        QApplication::setActiveWindow(view.get());
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTRY_VERIFY(!refreshed.isEmpty());
        QAbstractButton *row = view->cameraRow();
        row->setFocus(Qt::TabFocusReason);
        QVERIFY(row->hasFocus());
        QTest::keyClick(row, Qt::Key_Space);
        if (cameras == 1) {
            QVERIFY(view->cameraHint()->isHovered());
            QTRY_COMPARE(view->cameraHint()->progress(), 1.0);
            QVERIFY(view->cameraHint()->isVisible());
            // Moving focus away with Tab must hide the hint that Space brought up.
            QTest::keyClick(row, Qt::Key_Tab);
            QVERIFY(!row->hasFocus());
            QTRY_VERIFY(!view->cameraHint()->isVisible());
        } else {
            QVERIFY(view->isCameraPickerPresented());
            QVERIFY(view->cameraList()->isVisible());
            QTest::keyClick(row, Qt::Key_Space);
            QVERIFY(!view->isCameraPickerPresented());
        }
    }
};

QUILLMERE_TEST_MAIN(TestGazeSetupView)
#include "tst_gazesetupview.moc"
