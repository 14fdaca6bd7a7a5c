/*
 * Checks the rules behind the Devices page: how a calibration status snapshot and the saved active
 * display list become sort order, buttons, a warning, the displays needing calibration and status
 * texts. It also checks that gaze and zone-count edits save through ConfigManager in display
 * order, and that each button starts one calibration launch with the expected scope and targets.
 * Presenters stay on fakes for the whole class, and the config file is removed before each test.
 * Locale and time zone are fixed so dates format the same everywhere.
 */
#include "CalibrationTestDoubles.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/PageCalibrationLaunch.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"
#include "settings/devices/DevicesPageRules.h"

#include <QFile>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace quillmere;
using namespace quillmere::testing;
using namespace std::chrono_literals;

namespace {

// Three displays, listed out of display order: B is primary.
const CalibrationConnectedDisplay A{"A", "Left", -1920, 0, 1920, 1080, false};
const CalibrationConnectedDisplay B{"B", "Main", 0, 0, 1470, 956, true};
const CalibrationConnectedDisplay C{"C", "Right", 1470, 0, 2560, 1440, false};

// Builds a connected status from a display's own fields, with a state string and an optional
// calibration timestamp; the last flag is true here and false in disconnected().
HomeCalibrationDisplayStatus status(const CalibrationConnectedDisplay &d, const char *state,
                                    std::optional<QString> at = std::nullopt)
{
    return {d.displayID, d.displayName, state, d.isPrimary, d.originX, d.originY, d.widthPx, d.heightPx, at, true};
}

// Builds a status for a display no longer attached, named "Old " plus its id and given fixed
// geometry.
HomeCalibrationDisplayStatus disconnected(const QString &id, std::optional<QString> at)
{
    return {id, "Old " + id, "disconnected", false, 0, 0, 1920, 1080, at, false};
}

// The connected list is C, A, B, so any order in the results must come from sorting, not from the
// input.
HomeCalibrationStatusSnapshot snapshot(QList<HomeCalibrationDisplayStatus> statuses)
{
    return {statuses, {C, A, B}, true};
}

// Collects action titles in the order the actions come back.
QStringList titles(const QList<ConfigurationAction> &actions)
{
    QStringList list;
    for (const auto &action : actions)
        list << action.title;
    return list;
}

} // namespace

// Lets HomeCalibrationStatusSnapshot be stored in QVariant for the data columns.
Q_DECLARE_METATYPE(HomeCalibrationStatusSnapshot)

class TestDevicesPageRules : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private slots:
    // Fixed English locale and UTC make the stamp 2026-03-04T05:06:07Z format as "Mar 4, 2026" on
    // any machine.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("TZ", "UTC");
    }
    // Starting from no file means each saved() read reflects only edits made in that test.
    void init() { QFile::remove(paths::configFileURL()); }

    void derived_data()
    {
        QTest::addColumn<HomeCalibrationStatusSnapshot>("snap");
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("needing");
        // Sorted order is B, A, C, so texts list B first.
        QTest::addColumn<QStringList>("texts"); // status text per sorted display, then per disconnected
        const QString changed =
            "One or more enabled displays changed. Calibrate them again to keep targeting accurate.";
        const QString needs = "One or more enabled displays still need calibration.";
        const char *stamp = "2026-03-04T05:06:07Z";
        // Only A's stamp shows a date; B has none and C's empty string also gives plain
        // "Calibrated".
        QTest::newRow("all calibrated") << snapshot({status(A, "calibrated", stamp), status(B, "calibrated"),
                                                     status(C, "calibrated", "")})
                                        << QStringList() << QStringList{"Recalibrate"} << "" << QStringList()
                                        << QStringList{"Calibrated", "Calibrated Mar 4, 2026", "Calibrated"};
        QTest::newRow("changed and needing")
            << snapshot({status(A, "changed"), status(B, "calibrated"), status(C, "needs_calibration")})
            << QStringList() << QStringList{"Calibrate changed", "Calibrate all"} << changed << QStringList{"A", "C"}
            << QStringList{"Calibrated", "Layout changed", "Needs calibration"};
        // legacy_primary_only counts as needing calibration but not as changed, so only "Calibrate
        // all" appears and its timestamp shows no date.
        QTest::newRow("legacy counts as needing")
            << snapshot({status(B, "legacy_primary_only", stamp), status(A, "needs_calibration"),
                         status(C, "needs_calibration")})
            << QStringList() << QStringList{"Calibrate all"} << needs << QStringList{"B", "A", "C"}
            << QStringList{"Legacy primary only", "Needs calibration", "Needs calibration"};
        // A needs calibration but is not active, so no warning or calibrate button appears, though
        // its text still says so.
        QTest::newRow("a disabled display needing calibration")
            << snapshot({status(A, "needs_calibration"), status(B, "calibrated"), status(C, "calibrated")})
            << QStringList{"B", "C"} << QStringList{"Recalibrate"} << "" << QStringList()
            << QStringList{"Calibrated", "Needs calibration", "Calibrated"};
        QTest::newRow("all unavailable") << snapshot({status(A, "status_unavailable"), status(B, "status_unavailable"),
                                                      status(C, "status_unavailable")})
                                         << QStringList() << QStringList() << "" << QStringList()
                                         << QStringList{"Status unavailable", "Status unavailable",
                                                        "Status unavailable"};
        // An active list naming only displays not connected is treated as every display enabled.
        QTest::newRow("only foreign ids: every display enabled")
            << snapshot({status(A, "changed"), status(B, "calibrated"), status(C, "calibrated")}) << QStringList{"gone"}
            << QStringList{"Calibrate changed", "Calibrate all"} << changed << QStringList{"A"}
            << QStringList{"Calibrated", "Layout changed", "Calibrated"};
        // A readable stamp formats as a date, no stamp gives "Previously calibrated", and an
        // unreadable one is shown as written.
        QTest::newRow("disconnected with and without a readable date")
            << snapshot({status(A, "calibrated"), status(B, "calibrated"), status(C, "calibrated"),
                         disconnected("X", QString(stamp)), disconnected("Y", std::nullopt),
                         disconnected("Z", QString("last spring"))})
            << QStringList() << QStringList{"Recalibrate"} << "" << QStringList()
            << QStringList{"Calibrated",
                           "Calibrated",
                           "Calibrated",
                           "Calibrated Mar 4, 2026",
                           "Previously calibrated",
                           "Calibrated last spring"};
        QTest::newRow("no display") << HomeCalibrationStatusSnapshot{} << QStringList() << QStringList() << ""
                                    << QStringList() << QStringList();
    }
    void derived()
    {
        QFETCH(HomeCalibrationStatusSnapshot, snap);
        QFETCH(QStringList, active);
        QuillmereAppConfig config;
        config.active_display_ids = active;
        const DevicesPageState s = devicesPageState(snap, config);
        QTEST(titles(configurationActions(s)), "buttons");
        QTEST(devicesWarningLine(s).value_or(QString()), "warning");
        QTEST(s.enabledDisplayIDsNeedingCalibration, "needing");
        QStringList texts;
        for (const auto &display : s.sortedDisplays)
            texts << monitorStatusText(*s.connectedStatus(display.displayID));
        for (const auto &gone : s.disconnectedStatuses)
            texts << disconnectedStatusText(gone);
        QTEST(texts, "texts");
        // The empty snapshot has no displays to index, so the order check is skipped.
        if (!snap.connectedDisplays.isEmpty()) {
            QCOMPARE(s.sortedDisplays.first().displayID, QStringLiteral("B"));
            QCOMPARE(s.sortedDisplays.at(1).displayID, QStringLiteral("A"));
        }
    }

    void editsAreSavedInDisplayOrder()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        const QList<CalibrationConnectedDisplay> sorted{B, A, C};
        // QTRY_COMPARE returns from its enclosing function on failure, so it runs in a void lambda
        // to let saved() return the file's contents.
        const auto saved = [&](int count) {
            [&] { QTRY_COMPARE(finished.size(), count); }();
            return testing::savedConfigObject();
        };
        // Only one finished save is expected before the first check, so this edit and the toggle
        // after it land in the same save.
        manager.editConfig([](QuillmereAppConfig &c) { c.active_display_ids = {"gone"}; });

        setDisplayGazeEnabled(manager, false, "C", sorted);
        // "gone" counts as all enabled, so turning C off leaves B and A in sorted display order.
        QCOMPARE(saved(1).value("active_display_ids").toArray(), (QJsonArray{"B", "A"}));
        // The saved config file is readable and writable by its owner only.
        QCOMPARE(fileMode(paths::configFileURL()), mode_t(0600));
        setDisplayGazeEnabled(manager, true, "C", sorted);
        QCOMPARE(saved(2).value("active_display_ids").toArray(), (QJsonArray{"B", "A", "C"}));
        setDisplayGazeEnabled(manager, false, "A", sorted);
        setDisplayGazeEnabled(manager, false, "B", sorted);
        // Both toggles together produce one more finished save, leaving C alone.
        QCOMPARE(saved(3).value("active_display_ids").toArray(), QJsonArray{"C"});
        // The last enabled display stays on, and the file is still written.
        const quint64 generation = manager.saveGeneration();
        setDisplayGazeEnabled(manager, false, "C", sorted);
        // Turning off the last enabled display leaves it on, but a save still starts.
        QCOMPARE(manager.saveGeneration(), generation + 1);
        QCOMPARE(saved(4).value("active_display_ids").toArray(), QJsonArray{"C"});

        manager.editConfig([](QuillmereAppConfig &c) { c.active_zones = 6; });
        setDisplayZoneCount(manager, 8, "A");
        // With six zones as the default, A's count of 8 is stored as an override.
        QCOMPARE(saved(5).value("display_zone_overrides").toObject(), (QJsonObject{{"A", 8}}));
        setDisplayZoneCount(manager, 4, "B");
        QCOMPARE(saved(6).value("display_zone_overrides").toObject(), (QJsonObject{{"A", 8}, {"B", 4}}));
        setDisplayZoneCount(manager, 6, "A");
        // Setting A back to the default count removes its override instead of storing 6.
        QCOMPARE(saved(7).value("display_zone_overrides").toObject(), (QJsonObject{{"B", 4}}));
    }

    void launches_data()
    {
        QTest::addColumn<HomeCalibrationStatusSnapshot>("snap");
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QStringList>("targets");
        const int targeted = int(CalibrationSessionScope::targetedUpdate);
        const int full = int(CalibrationSessionScope::fullMultiDisplay);
        const auto mixed = snapshot({status(A, "changed"), status(B, "calibrated"), status(C, "needs_calibration")});
        // "Calibrate changed" targets only displays that changed or need calibration, A and C.
        QTest::newRow("calibrate changed") << mixed << QStringList() << "changed" << targeted << QStringList{"A", "C"};
        // With every display enabled, a full run has no target list.
        QTest::newRow("calibrate all, every display enabled")
            << mixed << QStringList() << "all" << full << QStringList();
        QTest::newRow("calibrate all, two enabled")
            << mixed << QStringList{"C", "B"} << "all" << full << QStringList{"B", "C"};
        QTest::newRow("recalibrate, two enabled")
            << snapshot({status(A, "calibrated"), status(B, "calibrated"), status(C, "calibrated")})
            << QStringList{"C", "B"} << "recalibrate" << full << QStringList{"B", "C"};
    }
    void launches()
    {
        QFETCH(HomeCalibrationStatusSnapshot, snap);
        QFETCH(QStringList, active);
        QFETCH(QString, button);
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        manager.editConfig([&](QuillmereAppConfig &c) { c.active_display_ids = active; });
        CalibrationRunner runner;
        TestBackend backend;
        // The fake backend records launches instead of running them.
        runner.setBackendForTesting(&backend);
        PageCalibrationLaunch launch(manager, runner, testing::launchValues(QStringLiteral("/opt/python3")),
                                     PageCalibrationLaunch::devicesPageRefreshDelays());
        const DevicesPageState s = devicesPageState(snap, manager.config());
        runConfigurationAction(launch, s, button);
        // The test expects exactly one recorded launch once the next turn has run.
        runNextTurn();
        QCOMPARE(backend.launches.size(), 1);
        QTEST(int(backend.launches.first().sessionScope), "scope");
        QTEST(backend.launches.first().targetDisplayIDs, "targets");
    }
};

QUILLMERE_TEST_MAIN(TestDevicesPageRules)
#include "tst_devicespagerules.moc"
