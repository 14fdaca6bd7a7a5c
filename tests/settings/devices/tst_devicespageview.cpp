/*
 * Checks the devices settings page against faked screens, a temporary calibration manifest and a
 * config file written for each test, covering both what the page shows and what it saves. Setup
 * runs in a fixed order: setScreens sets the connected monitors, writeManifest writes the
 * calibration record, and startConfig writes the config file and then builds the ConfigManager and
 * a CalibrationRunner bound to the recording TestBackend. makePage then builds and shows the page
 * and runs one event-loop turn so the snapshot loads. init clears the files, the preview variable
 * and recorded launches before each test, and cleanup drops the runner and then the manager.
 */
#include "CalibrationTestDoubles.h"
#include "PlatformDoubles.h"
#include "RenderSupport.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/PageCalibrationLaunch.h"
#include "components/AccessibleValue.h"
#include "components/DisplayLayoutPreviewView.h"
#include "components/SettingsSwitch.h"
#include "platform/ScreenChanges.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "settings/devices/DevicesPageView.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

using namespace quillmere;
using namespace quillmere::testing;
using namespace std::chrono_literals;

namespace {

// Calibration time written into every manifest entry except kind "y"; the expected status texts
// show it as a US-English date, which initTestCase keeps stable by fixing the locale and time
// zone.
const char *const kStamp = "2026-03-04T05:06:07Z";
// Expected warning when an enabled display's saved width differs from its current one, as in the
// "two: changed and needing" row.
const QString kChangedWarning =
    QStringLiteral("One or more enabled displays changed. Calibrate them again to keep targeting accurate.");

// Screens named by a letter: A is primary at the origin, B to its right, C to its left.
platform::ScreenDescription screen(QChar name)
{
    if (name == QLatin1Char('A'))
        return {QStringLiteral("A"), QStringLiteral("Alpha"), QRectF(0, 0, 1440, 900), true};
    if (name == QLatin1Char('B'))
        return {QStringLiteral("B"), QStringLiteral("Bravo"), QRectF(1440, 0, 1920, 1080), false};
    // Any letter other than A or B falls through to C, so an unexpected letter still yields a
    // screen.
    return {QStringLiteral("C"), QStringLiteral("Charlie"), QRectF(-1280, 0, 1280, 1024), false};
}

QString idOf(QChar name)
{
    // Every helper and test builds a display's ID through this one call with index 0, so manifest
    // entries, saved selections and page lookups share one form per letter.
    return displayIDForScreen(QString(name), 0);
}

QStringList idsOf(const QString &names)
{
    // One ID per character, in order; an empty string gives an empty list, which startConfig
    // writes as an empty active_display_ids array.
    QStringList ids;
    for (const QChar c : names)
        ids << idOf(c);
    return ids;
}

} // namespace

class TestDevicesPageView : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private:
    // Created once in initTestCase and reset in cleanupTestCase, so it spans every test;
    // setScreens needs it to exist.
    std::unique_ptr<ScopedScreens> m_screens;
    // init unsets the preview-page variable, so only a test that sets it sees self-drawn switches.
    ScopedEnvironment m_environment;
    // Holds manifest.json; startConfig writes this directory's path into the config as
    // calibration_path so the page reads the manifest from here.
    QTemporaryDir m_calibration;
    // Recreated by each startConfig call and reset in cleanup, so no test sees another test's
    // manager.
    std::unique_ptr<ConfigManager> m_manager;
    std::unique_ptr<CalibrationRunner> m_runner;
    // Collects each launch the runner makes in launches; end() finishes the current run with an
    // exit code, and launchesAndAlert shows that a code of 1 makes the run fail.
    TestBackend m_backend;

    void setScreens(const QString &names)
    {
        QList<platform::ScreenDescription> list;
        for (const QChar c : names)
            list << screen(c);
        // Replaces the whole fake screen list, so a later call such as setScreens("A") disconnects
        // screens that were connected before.
        m_screens->fake.setScreens(list);
    }

    // A saved calibration: per letter "c" calibrated at its size, "x" calibrated at
    // another size (changed); letters not named need calibration. Lower-case letters
    // are monitors not connected now, "y" without a date.
    void writeManifest(const QString &pairs)
    {
        QJsonArray displays;
        // Two characters per entry; a trailing odd character is skipped because i + 1 must be in
        // range, and an empty string writes an empty displays array.
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
            const QChar letter = pairs[i];
            const QChar kind = pairs[i + 1];
            // Lower-case letters borrow the geometry of their upper-case screen, but the entry
            // gets a different ID and name below.
            const platform::ScreenDescription s = screen(letter.toUpper());
            const bool gone = letter.isLower();
            // A disconnected entry gets ID "gone-" plus its letter, which matches no faked screen,
            // so the page lists it among disconnected monitors.
            QJsonObject display{{"display_id", gone ? QStringLiteral("gone-") + letter : idOf(letter)},
                                {"display_name", gone ? QStringLiteral("Old ") + letter : s.localizedName},
                                {"origin_x", 0},
                                {"origin_y", 0},
                                {"width_px", int(s.geometry.width()) + (kind == QLatin1Char('x') ? 400 : 0)},
                                {"height_px", int(s.geometry.height())},
                                {"is_primary", s.isPrimary}};
            // Without a calibration time, a disconnected entry reads "Previously calibrated", as
            // the first showsTheState row expects for B.
            if (kind != QLatin1Char('y'))
                display.insert("calibrated_at", kStamp);
            displays.append(display);
        }
        QFile file(m_calibration.filePath("manifest.json"));
        // On failure QVERIFY returns only from this helper after recording the failure; the
        // calling test carries on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"displays", displays}}).toJson());
    }

    void startConfig(const QStringList &activeIDs)
    {
        // init removes only the file, and the directory may not exist on a first run, so it is
        // created before writing.
        QDir().mkpath(QFileInfo(paths::configFileURL()).path());
        QFile file(paths::configFileURL());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // runtime_only_key is a key the page does not own; editsAreSaved checks that it survives
        // every save.
        file.write(QJsonDocument(QJsonObject{{"active_display_ids", QJsonArray::fromStringList(activeIDs)},
                                             {"calibration_path", m_calibration.path()},
                                             {"runtime_only_key", "kept"}})
                       .toJson());
        // Closed before the manager is built, so the manager starts from the complete file.
        file.close();
        m_manager = std::make_unique<ConfigManager>(ConfigManager::Timing{50ms, 0ms});
        m_runner = std::make_unique<CalibrationRunner>();
        // Routes every launch into m_backend, so tests can read the session scope and target IDs
        // of each launch.
        m_runner->setBackendForTesting(&m_backend);
    }

    std::unique_ptr<DevicesPageView> makePage()
    {
        auto page =
            std::make_unique<DevicesPageView>(AppContext{.configManager = m_manager.get(), .runner = m_runner.get()},
                                              testing::launchValues(QStringLiteral("/opt/python3")));
        // Fixed size so preview heights and rendered images stay comparable across runs.
        page->resize(640, 700);
        page->show();
        // Its appearance loads the snapshot, from the event loop.
        runNextTurn();
        return page;
    }

    void waitForSave()
    {
        // The spy only counts saves that finish after it is created; the test fails if none
        // finishes within 3 seconds.
        QSignalSpy saved(m_manager.get(), &ConfigManager::saveFinished);
        QVERIFY(saved.wait(3000));
    }

    static QStringList titles(const QList<QAbstractButton *> &buttons)
    {
        QStringList list;
        // Button texts in order, so a row can compare titles as one list.
        for (const QAbstractButton *button : buttons)
            list << button->text();
        return list;
    }

private slots:
    void initTestCase()
    {
        // English (US) and UTC fix how the calibration time is formatted in the status texts.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("TZ", "UTC");
        m_screens = std::make_unique<ScopedScreens>();
    }
    void cleanupTestCase() { m_screens.reset(); }
    void init()
    {
        // Each test starts with no config file, no manifest, no preview variable and no recorded
        // launches; startConfig rebuilds the manager and runner later.
        QFile::remove(paths::configFileURL());
        QFile::remove(m_calibration.filePath("manifest.json"));
        m_environment.unset("QUILLMERE_PREVIEW_PAGE");
        m_backend.launches.clear();
    }
    void cleanup()
    {
        m_runner.reset();
        m_manager.reset();
    }

    // What the page shows for a calibration and a selection.
    void showsTheState_data()
    {
        QTest::addColumn<QString>("screens");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("active"); // letters in active_display_ids
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("disconnected");
        QTest::addColumn<QString>("switchesOn");
        QTest::addColumn<int>("previewHeight");

        // The manifest holds connected A, disconnected a and B without a time; with one screen its
        // switch is disabled and stays on, and the preview is 164 px high against 220 px for more
        // screens.
        QTest::newRow("one display, calibrated, two gone")
            << "A"
            << "AcacBy"
            << "" << QStringList{"Recalibrate"} << "" << QStringList{"Calibrated Mar 4, 2026"}
            << QStringList{"Calibrated Mar 4, 2026", "Previously calibrated"} << "A" << 164;
        // A is stored 400 px wider than it is now and B is absent from the manifest, so one
        // display changed and one needs calibration, giving two action buttons and the changed
        // warning.
        QTest::newRow("two: changed and needing")
            << "AB"
            << "Ax"
            << "" << QStringList{"Calibrate changed", "Calibrate all"} << kChangedWarning
            << QStringList{"Layout changed", "Needs calibration"} << QStringList() << "AB" << 220;
        // C needs calibration but only A and B are active, so C's switch is off and no warning or
        // calibrate-all button appears; only enabled displays count.
        QTest::newRow("three: the display needing calibration is off")
            << "ABC"
            << "AcBc"
            << "AB" << QStringList{"Recalibrate"} << ""
            << QStringList{"Calibrated Mar 4, 2026", "Needs calibration", "Calibrated Mar 4, 2026"} << QStringList()
            << "AB" << 220;
        // "a" selects the ID "gone-a", which matches no connected screen, so the page treats every
        // display as enabled.
        QTest::newRow("only a foreign id stored: every display on")
            << "AB"
            << ""
            << "a" << QStringList{"Calibrate all"} << "One or more enabled displays still need calibration."
            << QStringList{"Needs calibration", "Needs calibration"} << QStringList() << "AB" << 220;
    }

    void showsTheState()
    {
        QFETCH(QString, screens);
        QFETCH(QString, manifest);
        QFETCH(QString, active);
        QFETCH(QString, switchesOn);
        setScreens(screens);
        writeManifest(manifest);
        // The letter "a" stands for the disconnected display's stored ID rather than a connected
        // screen's ID.
        startConfig(active == QLatin1String("a") ? QStringList{"gone-a"} : idsOf(active));
        auto page = makePage();

        QTEST(titles(page->actionButtons()), "buttons");
        QTEST(page->warningText(), "warning");
        QTEST(page->statusTexts(), "statuses");
        QTEST(page->disconnectedTexts(), "disconnected");
        QTEST(page->layoutPreview()->height(), "previewHeight");
        // One preview item per connected screen, whether or not it is enabled.
        QCOMPARE(page->layoutPreview()->layout().items.size(), screens.size());
        for (const QChar letter : screens) {
            const QString id = idOf(letter);
            const bool on = switchesOn.contains(letter);
            auto *toggle = qobject_cast<SettingsSwitch *>(page->gazeSwitch(id));
            QVERIFY(toggle);
            QCOMPARE(toggle->isOn(), on);
            // A lone screen's switch cannot be turned off, so switches are enabled only with two
            // or more screens.
            QCOMPARE(toggle->isEnabled(), screens.size() > 1);
            const QString name = screen(letter).localizedName;
            QCOMPARE(toggle->accessibleName(), "Gaze activation on " + name);
            // The tooltip names the action the switch would take: "Disable" while on, "Enable"
            // while off.
            QCOMPARE(toggle->toolTip(),
                     screens.size() == 1 ? QStringLiteral("The only connected monitor stays enabled")
                                         : (on ? "Disable" : "Enable") + QStringLiteral(" gaze activation on ") + name);
            // Zone buttons: 4 selected by default, usable only on an enabled display.
            for (int n : {4, 6, 8}) {
                QAbstractButton *zone = page->zoneButton(id, n);
                QVERIFY(zone);
                QCOMPARE(zone->isEnabled(), on);
                QCOMPARE(zone->toolTip(), QStringLiteral("Use %1 gaze zones on %2").arg(n).arg(name));
                QCOMPARE(zone->accessibleName(), QStringLiteral("%1 gaze zones on %2").arg(n).arg(name));
                QCOMPARE(accessibleValue(zone), n == 4 ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
            }
        }
    }

    // Switches and zone buttons write the configuration file (read back, mode 0600),
    // keeping what the page does not own.
    void editsAreSaved()
    {
        setScreens("AB");
        startConfig({});
        auto page = makePage();
        const QString a = idOf('A');
        const QString b = idOf('B');
        // Reads the file again on every call, so each check sees the latest save.
        const auto savedIDs = [] { return savedConfigObject().value("active_display_ids").toVariant().toStringList(); };

        // With an empty stored selection both displays start on; switching B off leaves only A
        // saved.
        page->gazeSwitch(b)->click();
        waitForSave();
        QCOMPARE(savedIDs(), QStringList{a});
        QVERIFY(!qobject_cast<SettingsSwitch *>(page->gazeSwitch(b))->isOn());
        // Turning a display off disables its zone buttons too.
        QVERIFY(!page->zoneButton(b, 8)->isEnabled());
        QCOMPARE(savedConfigObject().value("runtime_only_key").toString(), QStringLiteral("kept"));
        // The saved file is owner read/write only, 0600.
        QCOMPARE(fileMode(paths::configFileURL()), mode_t(0600));

        // The last enabled display stays on; the file is still written.
        page->gazeSwitch(a)->click();
        waitForSave();
        QCOMPARE(savedIDs(), QStringList{a});
        QVERIFY(qobject_cast<SettingsSwitch *>(page->gazeSwitch(a))->isOn());

        // Turning B back on appends it after A in the saved list.
        page->gazeSwitch(b)->click();
        waitForSave();
        QCOMPARE(savedIDs(), (QStringList{a, b}));

        // Choosing 8 zones on B stores an override keyed by B's ID, and the selection shows only
        // on B.
        page->zoneButton(b, 8)->click();
        waitForSave();
        QCOMPARE(savedConfigObject().value("display_zone_overrides").toObject(), (QJsonObject{{b, 8}}));
        QCOMPARE(accessibleValue(page->zoneButton(b, 8)), QStringLiteral("Selected"));
        QCOMPARE(accessibleValue(page->zoneButton(a, 8)), QStringLiteral("Not selected"));
        page->zoneButton(b, 4)->click(); // the default: the override goes
        waitForSave();
        QCOMPARE(savedConfigObject().value("display_zone_overrides").toObject(), QJsonObject());
    }

    // With QUILLMERE_PREVIEW_PAGE present, even empty, the switches are self-drawn
    // buttons that say On or Off and act the same.
    void previewSwitches()
    {
        m_environment.set("QUILLMERE_PREVIEW_PAGE", "");
        setScreens("AB");
        startConfig({});
        auto page = makePage();
        const QString b = idOf('B');
        QAbstractButton *toggle = page->gazeSwitch(b);
        // With the variable set, the switch is a plain button rather than a SettingsSwitch, and it
        // reports On or Off as its accessible value.
        QVERIFY(!qobject_cast<SettingsSwitch *>(toggle));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Gaze activation on Bravo"));
        QCOMPARE(accessibleValue(toggle), QStringLiteral("On"));
        toggle->click();
        waitForSave();
        QCOMPARE(savedConfigObject().value("active_display_ids").toVariant().toStringList(), QStringList{idOf('A')});
        QCOMPARE(accessibleValue(page->gazeSwitch(b)), QStringLiteral("Off"));
        // The render must produce a non-empty PNG.
        QVERIFY(!renderToPng(page.get(), "devices-page", "preview-switches").isEmpty());

        setScreens("A");
        // After the change notice the page rebuilds for one screen, so the sole switch shows the
        // only-monitor tooltip.
        platform::ScreenChanges::instance().notifyChanged();
        QAbstractButton *only = page->gazeSwitch(idOf('A'));
        QVERIFY(only);
        QCOMPARE(only->toolTip(), QStringLiteral("The only connected monitor stays enabled"));
        // Clicking the last enabled display's switch must produce no save within 300 ms.
        QSignalSpy saved(m_manager.get(), &ConfigManager::saveFinished);
        only->click();
        QVERIFY(!saved.wait(300));
    }

    // The calibrate buttons launch through the window's runner; they read an ellipsis
    // and wait while the run lasts; a failed run brings up the shared alert with the
    // runner's message.
    void launchesAndAlert()
    {
        setScreens("AB");
        writeManifest("Ax");
        startConfig({});
        auto page = makePage();
        QCOMPARE(titles(page->actionButtons()), (QStringList{"Calibrate changed", "Calibrate all"}));

        // "Calibrate changed" launches a targeted update with both displays, since A changed and B
        // needs calibration.
        page->actionButtons().first()->click();
        runNextTurn();
        QCOMPARE(m_backend.launches.size(), 1);
        QCOMPARE(m_backend.launches.first().sessionScope, CalibrationSessionScope::targetedUpdate);
        QCOMPARE(m_backend.launches.first().targetDisplayIDs, idsOf("AB"));
        // While the run lasts, both buttons read an ellipsis and stay disabled.
        QCOMPARE(titles(page->actionButtons()), (QStringList{"\u2026", "\u2026"}));
        for (QAbstractButton *button : page->actionButtons())
            QVERIFY(!button->isEnabled());
        QVERIFY(page->gazeSwitch(idOf('B'))->isEnabled()); // edits stay usable

        // A non-zero exit ends the run with a failure.
        m_backend.end(1);
        runNextTurn();
        // The alert appears asynchronously, so it is polled for.
        QTRY_VERIFY(page->alert() && page->alert()->isVisible());
        QCOMPARE(page->alert()->windowTitle(), QStringLiteral("Calibration failed"));
        QVERIFY(m_runner->state().errorMessage);
        QCOMPARE(page->alert()->text(), QStringLiteral("Calibration failed"));
        QCOMPARE(page->alert()->informativeText(), *m_runner->state().errorMessage);
        QCOMPARE(titles(page->actionButtons()), (QStringList{"Calibrate changed", "Calibrate all"}));
        // Dismissing the alert clears the page's error message.
        page->alert()->buttons().first()->click();
        QCOMPARE(page->calibration().calibrationErrorMessage(), std::nullopt);

        // "Calibrate all" starts a full multi-display session with no target IDs.
        page->actionButtons().last()->click();
        runNextTurn();
        QCOMPARE(m_backend.launches.size(), 2);
        QCOMPARE(m_backend.launches.last().sessionScope, CalibrationSessionScope::fullMultiDisplay);
        QCOMPARE(m_backend.launches.last().targetDisplayIDs, QStringList());
    }

    // The snapshot is loaded as the page appears, on a screen change, and twice after a success.
    void snapshotReloads()
    {
        setScreens("A");
        startConfig({});
        // Built without makePage so the spy can attach before the first load.
        auto page =
            std::make_unique<DevicesPageView>(AppContext{.configManager = m_manager.get(), .runner = m_runner.get()},
                                              testing::launchValues(QStringLiteral("/opt/python3")));
        QSignalSpy loads(&page->calibration(), &PageCalibrationLaunch::calibrationSnapshotChanged);
        page->show();
        // Showing the page triggers the first load from the event loop.
        QTRY_COMPARE(loads.size(), 1);
        setScreens("AB");
        platform::ScreenChanges::instance().notifyChanged();
        // A screen change reloads at once, without waiting, and the page then shows one status per
        // connected screen.
        QCOMPARE(loads.size(), 2);
        QCOMPARE(page->statusTexts().size(), 2);
        page->calibration().launchCalibration(CalibrationSessionScope::fullMultiDisplay, {});
        runNextTurn();
        // A successful run reloads immediately, then once more within 3 seconds.
        m_runner->completeRun(true);
        QCOMPARE(loads.size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 4, 3000);
    }

    void renders_data()
    {
        QTest::addColumn<QString>("screens");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("active");
        QTest::newRow("one-display") << "A"
                                     << "Ac"
                                     << "";
        QTest::newRow("two-changed-and-needing") << "AB"
                                                 << "Ax"
                                                 << "";
        // A and B are calibrated and enabled, C is off and needs calibration, and a and b are
        // disconnected entries without calibration times.
        QTest::newRow("three-one-off-with-disconnected") << "ABC"
                                                         << "AcBcayby"
                                                         << "AB";
    }

    void renders()
    {
        QFETCH(QString, screens);
        QFETCH(QString, manifest);
        QFETCH(QString, active);
        setScreens(screens);
        writeManifest(manifest);
        startConfig(idsOf(active));
        auto page = makePage();
        // A fixed width with the height fitted to the content gives each data tag a stable image
        // size.
        page->setFixedWidth(640);
        page->adjustSize();
        QVERIFY(!renderToPng(page.get(), "devices-page", QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestDevicesPageView)
#include "tst_devicespageview.moc"
