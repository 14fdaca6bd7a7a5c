/*
 * Tests HomePageView, the settings home page: how it takes a pending calibration request from
 * AppState and starts one run through a CalibrationRunner wired to a TestBackend, how a run's end
 * reloads the calibration snapshot or raises the failure alert, how the mode and activation
 * selectors and the device menus write the config, how long device names and send phrases stay
 * bounded, and how the usage figures follow the stats file. Fixture bundles the config, app state,
 * runner and backend that each page is built from, and it makes the StatsManager only when a page
 * first asks for one. init removes the config and stats files and clears the fake capture devices
 * before each test, so each test starts from defaults.
 */
#include "CalibrationTestDoubles.h"
#include "PlatformDoubles.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/PageCalibrationLaunch.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "onboarding/DeviceNames.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "services/DeviceDiscovery.h"
#include "settings/home/DeviceMenuButton.h"
#include "settings/home/HomePageView.h"
#include "settings/home/StatsManager.h"
#include "settings/shell/SettingsShellView.h"

#include <QAccessible>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

#include <memory>

using namespace quillmere;
using namespace quillmere::testing;
using namespace std::chrono_literals;

namespace {

// Owns everything a page points into; each test declares its page after the Fixture, so the page
// is destroyed first.
struct Fixture {
    Fixture()
        : manager(ConfigManager::Timing{50ms, 0ms})
        , appState(false, true, false, std::nullopt, SettingsPage::home, false)
    {
        // Launches go to the test backend, whose launches list the tests read and whose end()
        // stands in for a run finishing.
        runner.setBackendForTesting(&backend);
    }
    std::unique_ptr<HomePageView> makePage()
    {
        AppContext context{.appState = &appState, .configManager = &manager, .runner = &runner};
        // The page gets a callable rather than a manager, so no StatsManager exists until a page
        // calls it.
        context.statsManager = [this] { return &stats(); };
        return std::make_unique<HomePageView>(context, testing::launchValues(QStringLiteral("/opt/python3")));
    }
    // Made with the first page, as the application makes it.
    StatsManager &stats()
    {
        // Built on the first call and reused afterwards, so every page made by one Fixture shares
        // the same manager.
        if (!statsManager)
            statsManager = std::make_unique<StatsManager>();
        return *statsManager;
    }
    ConfigManager manager;
    AppState appState;
    CalibrationRunner runner;
    TestBackend backend;
    std::unique_ptr<StatsManager> statsManager;
};

// Long enough for a pending launch to have started had one been due.
constexpr auto kPastPendingLaunch = HomePageView::kPendingLaunchDelay + 100ms;

// Lists a menu's rows as the user would see them, marking the row with an icon as the checked one.
QStringList menuTexts(QMenu *menu)
{
    // Emitting aboutToShow lets a menu that fills or refreshes its rows on show do so before they
    // are read.
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text() + (action->icon().isNull() ? "" : " ✓");
    return texts;
}

// A one-line text draws within its width, at no less than its smallest scale.
void verifyFitsOneLine(const FittedLabel *label)
{
    const QStringList lines = label->displayedLines();
    QCOMPARE(lines.size(), 1);
    // The 0.001 allows for floating-point rounding of the fitted scale.
    QVERIFY2(label->fittedScale() >= label->minimumScale() - 0.001, qPrintable(label->text()));
    // Half a pixel of slack for fractional font advances.
    QVERIFY2(QFontMetricsF(label->fittedFont()).horizontalAdvance(lines.first()) <= label->width() + 0.5,
             qPrintable(lines.first()));
    // Below two line heights of the unscaled font, so the label has not grown room for a second
    // line.
    QVERIFY2(label->height() < 2 * QFontMetricsF(label->textFont()).height(), qPrintable(label->text()));
}

void render(QWidget &page, const QString &name)
{
    // A fixed width of 640 lets adjustSize take only the height from the layout.
    page.setFixedWidth(640);
    page.adjustSize();
    // Twice the size with a device pixel ratio of 2 renders at double resolution while the page
    // keeps its logical coordinates.
    QImage image(page.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // DrawChildren without DrawWindowBackground leaves the page's own background unpainted, so the
    // image is pre-filled with a dark backdrop.
    image.fill(QColor(0x0C, 0x0C, 0x0E));
    page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QString error;
    // Each image lands in the home-page output directory under the given name; a failed write
    // fails the test with the write error.
    QVERIFY2(fileio::writePNG(outputDirectory("home-page") + "/" + name + ".png", image, &error), qPrintable(error));
}

} // namespace

// Runs the home page through its calibration, settings, device and usage behaviour, one fresh
// Fixture per test.
class TestHomePageView : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private:
    // Fake camera and microphone lists shared by all tests; init empties them and tests fill them
    // as needed.
    ScopedCaptureDevices m_devices;
    ScopedEnvironment m_environment;

private slots:
    // Set once before any test, so every page and window built here reads the same preview layout.
    void initTestCase() { m_environment.set("QUILLMERE_PREVIEW_LAYOUT", "two-side-by-side"); }

    // A device name the menu's face cuts is whole in the tooltip (and the accessible
    // name); one that fits needs no tooltip.
    void deviceMenuCutNameHasItsTooltip()
    {
        DeviceMenuButton menu(QStringLiteral("camera"));
        // At 180 px wide the long name is cut while the short names fit.
        menu.resize(180, 28);
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Sends a tooltip help event at a point inside the button and returns the tooltip the
        // button then carries.
        const auto hovered = [&menu] {
            QHelpEvent help(QEvent::ToolTip, QPoint(20, 14), menu.mapToGlobal(QPoint(20, 14)));
            QCoreApplication::sendEvent(&menu, &help);
            return menu.toolTip();
        };
        const QString longName = QStringLiteral("Integrated Camera: Integrated C (usb-0000:00:14.0-7)");
        // An empty expected tooltip means the name fits; putting a short name after the long one
        // checks that the tooltip is cleared again.
        const QList<std::pair<QString, QString>> cases{
            {QStringLiteral("Webcam"), QString()}, {longName, longName}, {QStringLiteral("USB Mic"), QString()}};
        for (const auto &[name, tooltip] : cases) {
            menu.setText(name);
            QCOMPARE(menu.isTextCut(), !tooltip.isEmpty());
            QCOMPARE(hovered(), tooltip);
        }
        menu.setText(longName);
        // The accessible name carries the whole name even while the face shows it cut.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&menu);
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Name), longName);
    }
    // Runs before each test, so ConfigManager and StatsManager start with no files and discovery
    // finds no devices.
    void init()
    {
        QFile::remove(paths::configFileURL());
        QFile::remove(paths::statsFileURL());
        m_devices.fake.cameraList = {};
        m_devices.fake.microphoneList = {};
        m_devices.fake.defaultCameraDevice.reset();
        m_devices.fake.defaultMicDevice.reset();
    }

    void aRequestAtLaunchStartsOneFullRun()
    {
        Fixture f;
        // The request is raised before the page exists, as when the application starts with it.
        f.appState.setShouldStartCalibrationOnHomeAppear(true);
        auto page = f.makePage();
        int loads = 0;
        connect(&page->calibration(), &PageCalibrationLaunch::calibrationSnapshotChanged, this, [&] { ++loads; });
        // The request is taken as the page appears; the run starts 0.1 s later.
        qsizetype launchesWhenTaken = -1;
        // Records the launch count at the moment the flag is cleared; a flag set back to true
        // resets it to -1.
        connect(&f.appState, &AppState::shouldStartCalibrationOnHomeAppearChanged, this,
                [&](bool start) { launchesWhenTaken = start ? -1 : f.backend.launches.size(); });
        page->show();
        QTRY_COMPARE(loads, 1);
        QVERIFY(!f.appState.shouldStartCalibrationOnHomeAppear());
        // No run had started when the request was taken: the launch waits for the pending-launch
        // delay.
        QCOMPARE(launchesWhenTaken, 0);
        QTRY_COMPARE(f.backend.launches.size(), 1);
        // A request-driven run covers all displays, targets none in particular and sees both
        // connected displays.
        QCOMPARE(f.backend.launches.first().sessionScope, CalibrationSessionScope::fullMultiDisplay);
        QCOMPARE(f.backend.launches.first().targetDisplayIDs, QStringList());
        QCOMPARE(f.backend.launches.first().connectedDisplays.size(), 2);
        // Hiding and showing the same page again does not relaunch, even after the delay has
        // passed.
        page->hide();
        runNextTurn();
        page->show();
        expectNothingWithin(kPastPendingLaunch);
        QCOMPARE(f.backend.launches.size(), 1);

        // A second request while this page's run lasts waits for a new page.
        f.appState.setShouldStartCalibrationOnHomeAppear(true);
        expectNothingWithin(kPastPendingLaunch);
        QCOMPARE(f.backend.launches.size(), 1);
        // The flag stays set: this page has already launched once, so the request waits for
        // another page.
        QVERIFY(f.appState.shouldStartCalibrationOnHomeAppear());
        // Destroying the old page and making a new one lets the new page take the request.
        page.reset();
        page = f.makePage();
        page->show();
        // The new page's pending launch has gone to the runner.
        QTRY_VERIFY(page->calibration().isCalibrating());
        QVERIFY(!f.appState.shouldStartCalibrationOnHomeAppear());
        // It took the running run's place: cancelled now, started when the backend ends.
        f.backend.end(1);
        runNextTurn();
        QCOMPARE(f.backend.launches.size(), 2);
    }

    void aRequestWhileShownStartsOne()
    {
        Fixture f;
        auto page = f.makePage();
        page->show();
        runNextTurn();
        f.appState.setShouldStartCalibrationOnHomeAppear(true);
        // With the page already shown, the request is taken at once, in the same call that set it.
        QVERIFY(!f.appState.shouldStartCalibrationOnHomeAppear());
        QTRY_COMPARE(f.backend.launches.size(), 1);
    }

    void leavingWithinTheDelayStillLaunchesOnce()
    {
        Fixture f;
        f.appState.setShouldStartCalibrationOnHomeAppear(true);
        auto page = f.makePage();
        page->show();
        runNextTurn();
        // The page is destroyed within the delay, yet the pending launch still reaches the backend
        // once.
        page.reset();
        QTRY_COMPARE(f.backend.launches.size(), 1);
        QVERIFY(!f.appState.shouldStartCalibrationOnHomeAppear());
    }

    void aSuccessLoadsTheSnapshotThreeTimesAndAPathChangeOnce()
    {
        Fixture f;
        auto page = f.makePage();
        page->show();
        runNextTurn();
        int loads = 0;
        connect(&page->calibration(), &PageCalibrationLaunch::calibrationSnapshotChanged, this, [&] { ++loads; });
        page->calibration().launchCalibration(CalibrationSessionScope::fullMultiDisplay, {});
        runNextTurn();
        f.runner.completeRun(true);
        // Completing the run reloads the snapshot once at once.
        QCOMPARE(loads, 1);
        // Two more reloads follow later, within three seconds.
        QTRY_COMPARE_WITH_TIMEOUT(loads, 3, 3000);
        // Changing the calibration path reloads the snapshot once, synchronously.
        f.manager.editConfig([](QuillmereAppConfig &c) { c.calibration_path = "/elsewhere"; });
        QCOMPARE(loads, 4);
    }

    void theFailureAlert()
    {
        Fixture f;
        auto page = f.makePage();
        page->show();
        page->calibration().launchCalibration(CalibrationSessionScope::fullMultiDisplay, {});
        runNextTurn();
        // A cancel with a message is not a failure, so no alert is raised.
        f.runner.cancelWithMessage();
        QVERIFY(!page->alert());
        page->calibration().launchCalibration(CalibrationSessionScope::fullMultiDisplay, {});
        // The second launch waits on the cancelled run; ending it in the backend lets the second
        // run start so it can fail.
        f.backend.end(1);
        runNextTurn();
        f.runner.failRun("Calibration stalled. Please retry calibration.");
        QTRY_VERIFY(page->alert() && page->alert()->isVisible());
        QCOMPARE(page->alert()->windowTitle(), QStringLiteral("Calibration failed"));
        // The title leads the alert's body, above the message, in the text family.
        QCOMPARE(page->alert()->text(), QStringLiteral("Calibration failed"));
        QCOMPARE(page->alert()->informativeText(), QStringLiteral("Calibration stalled. Please retry calibration."));
        // These object names are QMessageBox's own child labels for the main and informative
        // texts.
        const auto *heading = page->alert()->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        const auto *message = page->alert()->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(heading && message && heading->isVisible() && message->isVisible());
        QVERIFY(heading->mapTo(page->alert(), QPoint()).y() < message->mapTo(page->alert(), QPoint()).y());
        QCOMPARE(heading->font().weight(), tokens::rowLabelFont().weight());
        QCOMPARE(message->font().family(), tokens::rowDetailFont().family());
        render(*page, "alert-page");
        // Dismissing the alert clears the stored error message.
        page->alert()->buttons().first()->click();
        QCOMPARE(page->calibration().calibrationErrorMessage(), std::nullopt);
    }

    void selectorsWriteAndEditShortcutsNavigates()
    {
        Fixture f;
        auto page = f.makePage();
        page->show();
        QSignalSpy finished(&f.manager, &ConfigManager::saveFinished);
        SegmentedSelector *mode = page->modeSelector();
        QCOMPARE(mode->selectedIndex(), 0);
        // Clicking the segment already selected saves nothing, checked over 100 ms.
        QTest::mouseClick(mode, Qt::LeftButton, {}, mode->segmentRect(0).center());
        testing::expectNothingWithin(100ms);
        QCOMPARE(finished.size(), 0);
        QTest::mouseClick(mode, Qt::LeftButton, {}, mode->segmentRect(1).center());
        QTRY_COMPARE(finished.size(), 1);
        // Segment 1 writes voice_only as the primary mode.
        QCOMPARE(savedConfigObject().value("primary_mode").toString(), QStringLiteral("voice_only"));
        QCOMPARE(mode->selectedIndex(), 1);
        f.manager.editConfig([](QuillmereAppConfig &c) { c.mic_mode = "sometimes"; });
        // A mic mode that matches no segment leaves the activation selector with none selected.
        QCOMPARE(page->activationSelector()->selectedIndex(), -1);

        page->editShortcutsButton()->click();
        QCOMPARE(f.appState.selectedPage(), SettingsPage::shortcuts);
    }

    void deviceMenus()
    {
        Fixture f;
        // A configured microphone that discovery will not list keeps showing its stored name.
        f.manager.editConfig([](QuillmereAppConfig &c) { c.microphone_name = "Gone Mic"; });
        m_devices.fake.cameraList = {{"cam-1", "FaceTime HD"}, {"cam-2", "Logitech C920"}};
        m_devices.fake.defaultCameraDevice = platform::CaptureDevice{"cam-1", "FaceTime HD"};
        auto page = f.makePage();
        // Before the first discovery refresh the default camera has no device name yet, so the
        // generic system label is shown.
        QCOMPARE(page->cameraMenu()->text(), QStringLiteral("Default (System camera)"));
        QCOMPARE(page->microphoneMenu()->text(), QStringLiteral("Gone Mic"));
        QSignalSpy refreshed(&page->devices(), &DeviceDiscovery::devicesRefreshed);
        QTRY_COMPARE(refreshed.size(), 1);
        QCOMPARE(page->cameraMenu()->text(), QStringLiteral("Default (FaceTime HD)"));
        // With no camera named in the config, the Default row carries the check and each listed
        // camera follows it.
        QCOMPARE(menuTexts(page->cameraMenu()->menu()),
                 (QStringList{"Default (FaceTime HD) ✓", "FaceTime HD", "Logitech C920"}));
        // The mic menu offers only the Default row: the stored name that matches no listed device
        // gets no row, and no row is checked.
        QCOMPARE(menuTexts(page->microphoneMenu()->menu()), QStringList{"Default (System mic)"});

        QSignalSpy finished(&f.manager, &ConfigManager::saveFinished);
        // Row 2 is the second listed camera, after the Default row and the first camera.
        page->cameraMenu()->menu()->actions().at(2)->trigger();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(savedConfigObject().value("camera_name").toString(), QStringLiteral("Logitech C920"));
        QCOMPARE(menuTexts(page->cameraMenu()->menu()).at(2), QStringLiteral("Logitech C920 ✓"));
        // Choosing the already checked device still saves once more.
        page->cameraMenu()->menu()->actions().at(2)->trigger();
        QTRY_COMPARE(finished.size(), 2);

        f.manager.editConfig([](QuillmereAppConfig &c) { c.primary_mode = "voice_only"; });
        // Voice-only mode needs no camera, so its menu is disabled while the microphone stays
        // usable.
        QVERIFY(!page->cameraMenu()->isEnabled());
        QVERIFY(page->microphoneMenu()->isEnabled());
        f.manager.editConfig([](QuillmereAppConfig &c) { c.primary_mode = "gaze_voice"; });
        QVERIFY(page->cameraMenu()->isEnabled());
    }

    // A 200 KB device name (configured or listed) is shown cut to the named limit, the
    // menu button asks for a bounded width, and the page stays as wide as the window:
    // choosing the device still stores its whole name.
    void hugeDeviceNamesStayBounded()
    {
        Fixture f;
        // 200 × 1024 characters, to check the cut of both the configured and the listed name.
        const QString huge = QString(200 * 1024, u'W');
        const QString listed = QStringLiteral("Listed ") + huge;
        f.manager.editConfig([&](QuillmereAppConfig &c) { c.camera_name = huge; });
        m_devices.fake.cameraList = {{"cam-1", listed}};
        auto page = f.makePage();
        QSignalSpy refreshed(&page->devices(), &DeviceDiscovery::devicesRefreshed);
        page->resize(520, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QString shown = page->cameraMenu()->text();
        // The face shows kMaxShownDeviceNameLength characters followed by one ellipsis character.
        QCOMPARE(shown.size(), kMaxShownDeviceNameLength + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(page->cameraMenu()->sizeHint().width() < 400);
        QVERIFY(page->sizeHint().width() < 1000);
        QVERIFY(page->minimumSizeHint().width() <= 520);

        // Once discovery lists the device, its row is cut to the same limit.
        QTRY_COMPARE(refreshed.size(), 1);
        const QStringList rows = menuTexts(page->cameraMenu()->menu());
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(1).size() <= kMaxShownDeviceNameLength + 1);
        QSignalSpy finished(&f.manager, &ConfigManager::saveFinished);
        page->cameraMenu()->menu()->actions().at(1)->trigger();
        QTRY_COMPARE(finished.size(), 1);
        // The saved name is the listed one in full, not the cut text from the menu.
        QCOMPARE(savedConfigObject().value("camera_name").toString(), listed);
    }

    void longPhrasesStayInTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("activation");
        QTest::addColumn<QString>("phrase");
        // A 50-character word with no spaces cannot wrap, so only shrinking and cutting keep it in
        // bounds.
        const QString unbroken = QStringLiteral("quillmeresendquillmeresendquillmeresendquillmerese");
        QCOMPARE(unbroken.size(), 50);
        const QString spaced = QStringLiteral("please send all of this to the window I look at now");
        // Two window sizes, each with three continuous rows and one on-demand row.
        for (const QSize window : {QSize(760, 520), QSize(1470, 956)}) {
            const QString size = QStringLiteral("%1x%2 ").arg(window.width()).arg(window.height());
            QTest::newRow(qPrintable(size + "voice only, unbroken")) << window << "voice_only"
                                                                     << "continuous" << unbroken;
            QTest::newRow(qPrintable(size + "gaze, unbroken")) << window << "gaze_voice"
                                                               << "continuous" << unbroken;
            QTest::newRow(qPrintable(size + "gaze, spaced")) << window << "gaze_voice"
                                                             << "continuous" << spaced;
            QTest::newRow(qPrintable(size + "on demand")) << window << "voice_only"
                                                          << "on-demand" << unbroken;
        }
    }

    // In the settings window, a long send phrase shrinks and cuts the texts that quote it:
    // every control stays within the window's width, each title keeps to one line beside
    // its badge, each subtitle to two lines.
    void longPhrasesStayInTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(QString, mode);
        QFETCH(QString, activation);
        QFETCH(QString, phrase);
        // The page is built here inside a full SettingsShellView rather than from the Fixture, so
        // it lays out as in the settings window.
        testing::TestManagers managers;
        managers.configManager.editConfig([&](QuillmereAppConfig &c) {
            c.primary_mode = mode;
            c.mic_mode = activation;
            c.voice_send_phrase = phrase;
        });
        AppState appState(false, true, false, std::nullopt, SettingsPage::home, false);
        // A no-op activator so the shell has one to call.
        appState.setApplicationActivator([] {});
        CalibrationRunner runner;
        TestBackend backend;
        runner.setBackendForTesting(&backend);
        // The window counts page views: with no consent, nothing is sent.
        DesktopTelemetry telemetry(QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; });
        managers.telemetry = &telemetry;
        SettingsShellView shell(managers.context(&appState, &runner),
                                testing::launchValues(QStringLiteral("/opt/python3")));
        shell.resize(window);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        auto *page = qobject_cast<HomePageView *>(shell.currentPageView());
        QVERIFY(page);
        // On-demand texts do not quote the send phrase, so only continuous rows check that the
        // steps and the hint contain it.
        if (activation != QLatin1String("on-demand"))
            QVERIFY(page->stepTexts().join(' ').contains(phrase) && page->activationHintText().contains(phrase));
        QWidget *viewport = shell.detailScrollArea()->viewport();
        // Wait until the page has a width, then one more turn so its layout settles before
        // positions are read.
        QTRY_VERIFY(page->isVisible() && page->width() > 0);
        runNextTurn();

        // The viewport's rectangle in shell coordinates is the visible content area every control
        // must stay within.
        const QRect visible(viewport->mapTo(&shell, QPoint()), viewport->size());
        const QList<QWidget *> controls{page->modeSelector(), page->activationSelector(), page->editShortcutsButton(),
                                        page->cameraMenu(), page->microphoneMenu()};
        for (QWidget *control : controls) {
            const QRect place(control->mapTo(&shell, QPoint()), control->size());
            QVERIFY2(place.left() >= visible.left() && place.right() <= visible.right(),
                     qPrintable(QStringLiteral("%1 at %2..%3, window content %4..%5")
                                    .arg(control->metaObject()->className())
                                    .arg(place.left())
                                    .arg(place.right())
                                    .arg(visible.left())
                                    .arg(visible.right())));
        }
        for (qsizetype i = 0; i < page->stepLabels().size(); ++i) {
            const auto [title, subtitle] = page->stepLabels().at(i);
            verifyFitsOneLine(title);
            QWidget *badge = page->stepBadges().at(i);
            const int badgeMiddle = badge->mapTo(&shell, badge->rect().center()).y();
            const int titleMiddle = title->mapTo(&shell, title->rect().center()).y();
            // A badge and its title share a vertical centre to within a pixel.
            QVERIFY2(std::abs(badgeMiddle - titleMiddle) <= 1, qPrintable(title->text()));
            QVERIFY(subtitle->displayedLines().size() <= 2);
            // The subtitle is at least as tall as its text needs at its width, so a second line is
            // not clipped.
            QVERIFY(subtitle->height() >= subtitle->heightForWidth(subtitle->width()));
        }
        verifyFitsOneLine(page->modeHintLabel());
        verifyFitsOneLine(page->activationHintLabel());
    }

    void usageFollowsTheStatsFile()
    {
        Fixture f;
        auto page = f.makePage();
        // With no stats file the four figures are zero counts and zero minutes.
        QCOMPARE(page->usageTexts(), (QStringList{"0", "0", "0", "0m"}));
        // Written atomically, as a writer replaces the file, to reach the page through the shared
        // StatsManager.
        QVERIFY(fileio::writeFileAtomically(
            paths::statsFileURL(), "{\"words_transcribed\": 12345, \"windows_activated\": 30, \"commands_sent\": 7}"));
        // Counts of a thousand or more are shortened with one decimal, and minutes are shown as
        // approximate hours and minutes.
        QTRY_COMPARE(page->usageTexts(), (QStringList{"12.3k", "30", "7", "~1h23m"}));
        render(*page, "usage");
    }

    void renders()
    {
        Fixture f;
        auto page = f.makePage();
        render(*page, "defaults");
        f.manager.editConfig([](QuillmereAppConfig &c) {
            c.primary_mode = "voice_only";
            c.mic_mode = "continuous";
            c.voice_send_phrase = "over";
        });
        // The hint quotes the configured send phrase.
        QCOMPARE(page->activationHintText(), QStringLiteral("Start speaking, then say \"over\" to send."));
        render(*page, "voice-only-continuous");
    }
};

// Expands to the test executable's entry point for this class.
QUILLMERE_TEST_MAIN(TestHomePageView)
#include "tst_homepageview.moc"
