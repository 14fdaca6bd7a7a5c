/*
 * Checks ShortcutsPageModel against a real ConfigManager. Each data row seeds the shortcuts, runs
 * model calls, then compares four things: the in-memory config, the number of saves, the saved
 * JSON and the per-field error texts. The wanted state is written as an edit applied to a copy of
 * the seeded shortcuts, so a row states only what changes. Other slots check the set-count helpers
 * and that the arrangement groups split the action catalogue in order. init deletes the config
 * file so every case starts from defaults.
 */
#include "TestSupport.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"
#include "settings/shortcuts/ShortcutsPageModel.h"

#include <QFile>
#include <QSignalSpy>

#include <functional>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

using Shortcuts = QuillmereShortcutConfig;
using Setup = std::function<void(Shortcuts &)>;
using Steps = std::function<void(ShortcutsPageModel &)>;
using Errors = QMap<QString, QString>;

// Builds a toggle shortcut from key text, key code and modifier names; the cases below show that a
// clash is decided by code and modifiers, not by the key text.
QuillmereToggleShortcut toggle(const QString &key, qint64 code, const QStringList &modifiers)
{
    return {key, code, modifiers};
}
// Builds a hold shortcut; sides maps a modifier name to a side such as "right", and holds whose
// sides differ do not clash.
QuillmereHoldShortcut hold(const QStringList &modifiers, const QMap<QString, QString> &sides = {})
{
    return {modifiers, sides};
}

// cmdComma is the default Tap to start or stop and rightCmd the default Hold to Speak, as the
// reset cases show; shiftControl is what resetting the lock window stores.
const QuillmereToggleShortcut cmdK = toggle("k", 40, {"command"});
const QuillmereToggleShortcut cmdComma = toggle(",", 43, {"command"});
const QuillmereHoldShortcut rightCmd = hold({"command"}, {{"command", "right"}});
const QuillmereHoldShortcut leftCmd = hold({"command"}, {{"command", "left"}});
const QuillmereHoldShortcut shiftControl = hold({"shift", "control"});

// Finds a toggle row definition by field id among the window control and zone layout rows; the
// static list is built once per process. An unknown id aborts the run through qFatal instead of
// returning.
const ToggleShortcutRowDefinition &row(const char *fieldID)
{
    static const QList<ToggleShortcutRowDefinition> rows = windowControlShortcutRows() + zoneLayoutShortcutRows();
    for (const auto &r : rows) {
        if (r.fieldID == QLatin1String(fieldID))
            return r;
    }
    qFatal("no row %s", fieldID);
}

// Same lookup for a window arrangement action by its id, aborting on an unknown id.
const WindowArrangementAction &action(const char *id)
{
    for (const auto &a : allWindowArrangementActions()) {
        if (a.id == QLatin1String(id))
            return a;
    }
    qFatal("no action %s", id);
}

// The shortcuts object as last written to the config file, or an empty object when the key is
// absent.
QJsonObject savedShortcuts()
{
    return testing::savedConfigObject().value("shortcuts").toObject();
}

// Error texts the model reports: the first when the default Tap shortcut (Super ,) is already
// held, the second when a toggle has neither Super nor Ctrl.
const QString inUseByTap = QStringLiteral("Already used by Tap to start or stop.");
const QString superOrCtrl = QStringLiteral("Use Super or Ctrl plus another key.");

} // namespace

// Registers the std::function aliases so QTest can carry them as data columns.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Steps)

class TestShortcutsPageModel : public QObject
{
    Q_OBJECT

private slots:
    void init() { QFile::remove(paths::configFileURL()); }

    void actions_data()
    {
        // Columns: setup seeds the config before the model exists, steps drive the model, expected
        // edits the seeded shortcuts into the wanted result, writes is the exact number of saves
        // the steps cause, errors is the model's field-id-to-text map afterwards.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<Setup>("expected"); // applied to the starting shortcuts
        QTest::addColumn<int>("writes");
        QTest::addColumn<Errors>("errors");
        const Setup none = [](Shortcuts &) {};
        // Lock window enabled on Right Super, with Hold to Speak moved to Option so the seed
        // itself holds no clash.
        const Setup lockOnRightCmd = [](Shortcuts &s) {
            s.lock_window_enabled = true;
            s.lock_window = rightCmd;
            s.on_demand_hold = hold({"option"});
        };

        QTest::newRow("toggle row recorded")
            << none << Steps([](auto &m) { m.recordToggleRow(cmdK, row("mode_toggle")); })
            << Setup([](Shortcuts &s) { s.mode_toggle = cmdK; }) << 1 << Errors{};
        // cmdComma is already Tap to start or stop, so zones_six is refused, nothing is written
        // and the error is keyed by the row's field id.
        QTest::newRow("toggle taken by another row")
            << none << Steps([](auto &m) { m.recordToggleRow(cmdComma, row("zones_six")); }) << none << 0
            << Errors{{"zones_six", inUseByTap}};
        // The key code decides: "<" with code 43 still clashes with the default ",".
        QTest::newRow("same key code under another key text")
            << none << Steps([](auto &m) { m.recordToggleRow(toggle("<", 43, {"command"}), row("zones_six")); }) << none
            << 0 << Errors{{"zones_six", inUseByTap}};
        QTest::newRow("without command or control")
            << none << Steps([](auto &m) { m.recordToggleRow(toggle("k", 40, {"option"}), row("zones_four")); }) << none
            << 0 << Errors{{"zones_four", superOrCtrl}};
        // Recording a field's own current value is no clash with itself and still counts as one
        // save.
        QTest::newRow("a row's own shortcut again")
            << none << Steps([](auto &m) { m.recordOnDemandToggle(cmdComma); }) << none << 1 << Errors{};
        QTest::newRow("another modifier list does not conflict") << none << Steps([](auto &m) {
            m.recordToggleRow(toggle(",", 43, {"command", "shift"}), row("zones_six"));
        }) << Setup([](Shortcuts &s) {
            s.zones_six = toggle(",", 43, {"command", "shift"});
        }) << 1 << Errors{};
        QTest::newRow("arrangement recorded")
            << none << Steps([](auto &m) { m.recordWindowArrangement(cmdK, action("grid_6_2")); })
            << Setup([](Shortcuts &s) { s.window_arrangement.values.insert("grid_6_2", cmdK); }) << 1 << Errors{};
        // grid_8_3 is shown as "Top center right (8 zones)", the label the error quotes.
        QTest::newRow("arrangement taken by an arrangement")
            << Setup([](Shortcuts &s) { s.window_arrangement.values.insert("grid_8_3", cmdK); })
            << Steps([](auto &m) { m.recordWindowArrangement(cmdK, action("left_half")); }) << none << 0
            << Errors{{"window_arrangement.left_half", "Already used by Arrange: Top center right (8 zones)."}};
        QTest::newRow("toggle taken by an arrangement")
            << Setup([](Shortcuts &s) { s.window_arrangement.values.insert("maximize", cmdK); })
            << Steps([](auto &m) { m.recordOnDemandToggle(cmdK); }) << none << 0
            << Errors{{"on_demand_toggle", "Already used by Arrange: Maximize."}};

        // The lock window holds Option but is switched off, so its shortcut takes no part in the
        // check.
        QTest::newRow("hold accepted while the lock window is off")
            << Setup([](Shortcuts &s) { s.lock_window = hold({"option"}); })
            << Steps([](auto &m) { m.recordOnDemandHold(hold({"option"})); })
            << Setup([](Shortcuts &s) { s.on_demand_hold = hold({"option"}); }) << 1 << Errors{};
        QTest::newRow("hold refused while the lock window holds it")
            << lockOnRightCmd << Steps([](auto &m) { m.recordOnDemandHold(rightCmd); }) << none << 0
            << Errors{{"on_demand_hold", "Already used by Hold to Lock Window."}};
        QTest::newRow("sides that differ do not conflict")
            << lockOnRightCmd << Steps([](auto &m) { m.recordOnDemandHold(leftCmd); })
            << Setup([](Shortcuts &s) { s.on_demand_hold = leftCmd; }) << 1 << Errors{};
        // Right Super is the default Hold to Speak; the refusal leaves lock_window_enabled false.
        QTest::newRow("lock window refused on the hold shortcut, stays off")
            << none << Steps([](auto &m) { m.recordLockWindow(rightCmd); }) << none << 0
            << Errors{{"lock_window", "Already used by Hold to Speak."}};
        QTest::newRow("lock window recorded switches it on") << none << Steps([](auto &m) {
            m.recordLockWindow(hold({"option", "shift"}));
        }) << Setup([](Shortcuts &s) {
            s.lock_window_enabled = true;
            s.lock_window = hold({"option", "shift"});
        }) << 1 << Errors{};

        // record() with a shortcut of the wrong kind, or with an unknown field id, is ignored: no
        // save and no error.
        QTest::newRow("wrong kind for a hold row")
            << none << Steps([](auto &m) { m.record("on_demand_hold", cmdK); }) << none << 0 << Errors{};
        QTest::newRow("wrong kind for a toggle row")
            << none << Steps([](auto &m) { m.record("zones_four", rightCmd); }) << none << 0 << Errors{};
        QTest::newRow("unknown field") << none << Steps([](auto &m) { m.record("zones_ten", cmdK); }) << none << 0
                                       << Errors{};
        // A field id of the form window_arrangement.<action id> routes record() into the
        // arrangement map.
        QTest::newRow("an arrangement through its field id")
            << none << Steps([](auto &m) { m.record("window_arrangement.next_display", cmdK); })
            << Setup([](Shortcuts &s) { s.window_arrangement.values.insert("next_display", cmdK); }) << 1 << Errors{};
        QTest::newRow("reset hold to speak")
            << Setup([](Shortcuts &s) { s.on_demand_hold = hold({"option"}); })
            << Steps([](auto &m) { m.resetOnDemandHold(); }) << Setup([](Shortcuts &s) { s.on_demand_hold = rightCmd; })
            << 1 << Errors{};
        QTest::newRow("reset tap to start or stop")
            << Setup([](Shortcuts &s) { s.on_demand_toggle = cmdK; }) << Steps([](auto &m) { m.resetOnDemandToggle(); })
            << Setup([](Shortcuts &s) { s.on_demand_toggle = cmdComma; }) << 1 << Errors{};
        // A reset saves even when the value does not change: writes is 1 while the shortcuts stay
        // as seeded.
        QTest::newRow("reset to the value already held still saves")
            << none << Steps([](auto &m) { m.resetOnDemandToggle(); }) << none << 1 << Errors{};
        // Resetting the lock window both switches it off and stores shiftControl.
        QTest::newRow("reset lock window")
            << lockOnRightCmd << Steps([](auto &m) { m.resetLockWindow(); }) << Setup([](Shortcuts &s) {
                   s.lock_window_enabled = false;
                   s.lock_window = shiftControl;
               })
            << 1 << Errors{};
        // A cleared zone row keeps its field as an empty toggle, while a cleared arrangement is
        // removed from the map.
        QTest::newRow("clear a zone row keeps an empty shortcut")
            << Setup([](Shortcuts &s) { s.zones_eight = cmdK; })
            << Steps([](auto &m) { m.clearToggleRow(row("zones_eight")); })
            << Setup([](Shortcuts &s) { s.zones_eight = QuillmereToggleShortcut{}; }) << 1 << Errors{};
        QTest::newRow("clear an arrangement leaves no key")
            << Setup([](Shortcuts &s) { s.window_arrangement.values.insert("restore", cmdK); })
            << Steps([](auto &m) { m.clearWindowArrangement(action("restore")); })
            << Setup([](Shortcuts &s) { s.window_arrangement.values.remove("restore"); }) << 1 << Errors{};

        // The mends: a reset to a default held by another row is refused like a recording.
        QTest::newRow("reset tap to start or stop onto another row's shortcut") << Setup([](Shortcuts &s) {
            s.on_demand_toggle = cmdK;
            s.zones_four = cmdComma;
        }) << Steps([](auto &m) {
            m.resetOnDemandToggle();
        }) << none << 0 << Errors{{"on_demand_toggle", "Already used by Switch to 4 zones."}};
        // The default Hold is Right Super, which the enabled lock window holds, so the reset is
        // refused and nothing is written.
        QTest::newRow("reset hold to speak onto the enabled lock window")
            << lockOnRightCmd << Steps([](auto &m) { m.resetOnDemandHold(); }) << none << 0
            << Errors{{"on_demand_hold", "Already used by Hold to Lock Window."}};

        // Errors are not recomputed when the clash goes away: mode_toggle keeps its message after
        // zones_four is cleared, and only the clear is saved.
        QTest::newRow("an error stays after the other row is cleared")
            << Setup([](Shortcuts &s) { s.zones_four = cmdK; }) << Steps([](auto &m) {
                   m.recordToggleRow(cmdK, row("mode_toggle"));
                   m.clearToggleRow(row("zones_four"));
               })
            << Setup([](Shortcuts &s) { s.zones_four = QuillmereToggleShortcut{}; }) << 1
            << Errors{{"mode_toggle", "Already used by Switch to 4 zones."}};
        // A successful recording on the same row removes its earlier error; the refused first step
        // writes nothing, so writes is 1.
        QTest::newRow("an error goes when its row is recorded")
            << Setup([](Shortcuts &s) { s.zones_four = cmdK; }) << Steps([](auto &m) {
                   m.recordToggleRow(cmdK, row("mode_toggle"));
                   m.recordToggleRow(toggle("j", 38, {"control"}), row("mode_toggle"));
               })
            << Setup([](Shortcuts &s) { s.mode_toggle = toggle("j", 38, {"control"}); }) << 1 << Errors{};
        // restore is refused because maximize holds cmdK, then clearing restore drops the error;
        // restore was never stored, so the shortcuts stay as seeded though the clear still saves.
        QTest::newRow("an error goes when its row is reset")
            << Setup([](Shortcuts &s) { s.window_arrangement.values.insert("maximize", cmdK); }) << Steps([](auto &m) {
                   m.recordWindowArrangement(cmdK, action("restore"));
                   m.clearWindowArrangement(action("restore"));
               })
            << none << 1 << Errors{};
    }
    void actions()
    {
        QFETCH(Setup, setup);
        QFETCH(Steps, steps);
        QFETCH(Setup, expected);
        QFETCH(int, writes);
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        // The seed is saved and awaited before the model is built, so before holds the seeded file
        // and any save by the steps is the second saveFinished.
        manager.editConfig([&](QuillmereAppConfig &c) { setup(c.shortcuts); });
        manager.updateConfig();
        QTRY_COMPARE(finished.size(), 1);
        Shortcuts want = manager.config().shortcuts;
        const QJsonObject before = savedShortcuts();
        expected(want);

        ShortcutsPageModel model(manager);
        const quint64 generation = manager.saveGeneration();
        steps(model);
        // The generation must rise by exactly writes: refused steps add nothing and each accepted
        // record, reset or clear adds one.
        QCOMPARE(manager.saveGeneration(), generation + quint64(writes));
        QCOMPARE(manager.config().shortcuts, want);
        // Without a write the file must still hold the seeded shortcuts; with one, the second save
        // is awaited before reading it.
        if (writes > 0)
            QTRY_COMPARE(finished.size(), 2);
        else
            QCOMPARE(savedShortcuts(), before);
        // In both cases the file ends up as the encoding of the wanted shortcuts.
        QCOMPARE(savedShortcuts(), encodeShortcutConfig(want));
        QTEST(model.errors(), "errors");
    }

    // Such a shortcut cannot come from the file (decoding gives it Command), only from
    // memory; it is shown empty and takes no part in the checks.
    void aKeyWithoutModifiersConflictsWithNothing()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        manager.editConfig([](QuillmereAppConfig &c) { c.shortcuts.mode_toggle = toggle("k", 40, {}); });
        ShortcutsPageModel model(manager);
        const quint64 generation = manager.saveGeneration();
        // zones_four takes cmdK although mode_toggle has the same key and code, and the save is
        // requested at once.
        model.recordToggleRow(cmdK, row("zones_four"));
        QCOMPARE(model.errors(), Errors{});
        QCOMPARE(manager.saveGeneration(), generation + 1);
        QCOMPARE(manager.config().shortcuts.zones_four, cmdK);
    }

    void counts_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("zones");
        QTest::addColumn<int>("arrangements");
        QTest::addColumn<QList<int>>("groups"); // in the page's order
        // groups follows windowArrangementShortcutGroups(): common, monitors, grid_4, grid_6,
        // grid_8.
        QTest::newRow("defaults") << Setup([](Shortcuts &) {}) << 0 << 0 << QList<int>{0, 0, 0, 0, 0};
        // Worked count: zones_four counts, zones_six has no modifiers and zones_eight no key text,
        // so zones is 1. left_half (common) and grid_8_8 (grid_8) count, grid_10_1 is outside the
        // catalogue and maximize is empty, so arrangements is 2 and groups is 1,0,0,0,1.
        QTest::newRow("set, unset and foreign") << Setup([](Shortcuts &s) {
            s.zones_four = cmdK;
            s.zones_six = toggle("k", 40, {});
            s.zones_eight = toggle("", 40, {"command"});
            s.window_arrangement.values.insert("left_half", cmdK);
            s.window_arrangement.values.insert("grid_8_8", cmdComma);
            s.window_arrangement.values.insert("grid_10_1", cmdComma);
            s.window_arrangement.values.insert("maximize", QuillmereToggleShortcut{});
        }) << 1 << 2 << QList<int>{1, 0, 0, 0, 1};
        // Setting every catalogue action gives 26, split 6, 2, 4, 6 and 8 over the five groups.
        QTest::newRow("everything") << Setup([](Shortcuts &s) {
            s.zones_four = s.zones_six = s.zones_eight = cmdK;
            for (const auto &a : allWindowArrangementActions())
                s.window_arrangement.values.insert(a.id, cmdK);
        }) << 3 << 26 << QList<int>{6, 2, 4, 6, 8};
    }
    void counts()
    {
        QFETCH(Setup, setup);
        Shortcuts shortcuts;
        setup(shortcuts);
        QTEST(zoneLayoutSetCount(shortcuts), "zones");
        QTEST(windowArrangementSetCount(shortcuts), "arrangements");
        QList<int> groups;
        for (const WindowArrangementShortcutGroup &group : windowArrangementShortcutGroups())
            groups << windowArrangementGroupSetCount(group, shortcuts);
        QTEST(groups, "groups");
    }

    // Every catalogue action in exactly one group; the grid groups' texts follow one rule.
    void arrangementGroups()
    {
        QStringList described;
        QStringList actions;
        for (const WindowArrangementShortcutGroup &group : windowArrangementShortcutGroups()) {
            described << group.id + " | " + group.title + " | " + group.description;
            for (const WindowArrangementAction &a : group.actions)
                actions << a.id;
        }
        // Each entry joins a group's id, title and description with " | "; the grid descriptions
        // give columns × rows.
        QCOMPARE(described,
                 (QStringList{"common | Halves & window size | Quick placements, maximize, and restore.",
                              "monitors | Move between monitors | Move a window to another connected monitor.",
                              "grid_4 | 4-zone positions | 2 columns \u00d7 2 rows \u00b7 top row first",
                              "grid_6 | 6-zone positions | 3 columns \u00d7 2 rows \u00b7 top row first",
                              "grid_8 | 8-zone positions | 4 columns \u00d7 2 rows \u00b7 top row first"}));
        // Concatenating every group's action ids must reproduce the catalogue exactly, so no
        // action is missing, repeated or out of catalogue order.
        QStringList catalogue;
        for (const WindowArrangementAction &a : allWindowArrangementActions())
            catalogue << a.id;
        QCOMPARE(actions, catalogue);
    }
};

QUILLMERE_TEST_MAIN(TestShortcutsPageModel)
#include "tst_shortcutspagemodel.moc"
