/*
 * Checks how shortcuts are labelled and checked for conflicts. windowArrangementShortcutLabel()
 * builds one entry per catalogue action, and assignedShortcutLabels() lists only the bindings that
 * are set, in a fixed order. shortcutValidationMessage() first checks that the proposed modifiers
 * are allowed, then names the first assigned entry, in that same order, that matches the proposed
 * shortcut. It skips the field being edited. Two fixtures supply the bindings that validation rows
 * run against: one with distinct shortcuts and one with the same shortcut bound three times.
 */
#include "TestSupport.h"
#include "runtime_files/QuillmereShortcutConfig.h"
#include "runtime_files/ShortcutConflictEntry.h"
#include "runtime_files/WindowArrangementAction.h"

using namespace quillmere;

using OptionalText = std::optional<QString>;
// Registers the optional message type so that it can be used as a QTest data column and fetched
// with QFETCH.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Builds a binding from its key text, key code and modifier names, in that order.
QuillmereToggleShortcut toggle(const char *key, qint64 code, const QStringList &modifiers)
{
    return QuillmereToggleShortcut{QString::fromUtf8(key), code, modifiers};
}

const QStringList kCommand{"command"};

// Bindings the validation cases run against.
QuillmereShortcutConfig boundShortcuts()
{
    QuillmereShortcutConfig shortcuts; // on_demand_toggle: Command-comma (43)
    shortcuts.activation_toggle = toggle("j", 38, kCommand);
    shortcuts.mode_toggle = toggle("k", 40, {"command", "shift"});
    shortcuts.zones_six = toggle("6", 22, {"control"});
    // The cleared "restore" binding and the "not_in_catalogue" ID never produce a conflict. The "a
    // binding outside the catalogue" and "free shortcut" rows rely on this.
    shortcuts.window_arrangement.values = {
        {"grid_4_2", toggle("a", 0, {"command", "option"})},
        {"left_half", toggle("left", 123, {"option", "control"})},
        {"restore", QuillmereToggleShortcut{}},         // a cleared binding
        {"not_in_catalogue", toggle("z", 6, kCommand)}, // kept in the file, never checked
    };
    return shortcuts;
}

// The same shortcut bound twice: the first in order is named.
QuillmereShortcutConfig duplicatedShortcuts()
{
    // The same shortcut, code 38 with command, is bound three times. In assigned order,
    // activation_toggle comes before zones_eight, which comes before window_arrangement.grid_8_8,
    // so validation names the earliest one that is not the field being edited.
    QuillmereShortcutConfig shortcuts;
    shortcuts.activation_toggle = toggle("j", 38, kCommand);
    shortcuts.zones_eight = toggle("j", 38, kCommand);
    shortcuts.window_arrangement.values = {{"grid_8_8", toggle("j", 38, kCommand)}};
    return shortcuts;
}

} // namespace

class TestShortcutConflicts : public QObject
{
    Q_OBJECT

private slots:
    // Lists 26 action IDs with their expected labels. Each label is "Arrange: " followed by a
    // description, and the grid IDs read grid_<zones>_<position>.
    void actionLabels_data()
    {
        QTest::addColumn<QString>("actionID");
        QTest::addColumn<QString>("label");
        const char *labels[][2] = {
            {"left_half", "Arrange: Left half"},
            {"right_half", "Arrange: Right half"},
            {"top_half", "Arrange: Top half"},
            {"bottom_half", "Arrange: Bottom half"},
            {"maximize", "Arrange: Maximize"},
            {"restore", "Arrange: Restore"},
            {"previous_display", "Arrange: Previous monitor"},
            {"next_display", "Arrange: Next monitor"},
            {"grid_4_1", "Arrange: Top left (4 zones)"},
            {"grid_4_2", "Arrange: Top right (4 zones)"},
            {"grid_4_3", "Arrange: Bottom left (4 zones)"},
            {"grid_4_4", "Arrange: Bottom right (4 zones)"},
            {"grid_6_1", "Arrange: Top left (6 zones)"},
            {"grid_6_2", "Arrange: Top center (6 zones)"},
            {"grid_6_3", "Arrange: Top right (6 zones)"},
            {"grid_6_4", "Arrange: Bottom left (6 zones)"},
            {"grid_6_5", "Arrange: Bottom center (6 zones)"},
            {"grid_6_6", "Arrange: Bottom right (6 zones)"},
            {"grid_8_1", "Arrange: Top left (8 zones)"},
            {"grid_8_2", "Arrange: Top center left (8 zones)"},
            {"grid_8_3", "Arrange: Top center right (8 zones)"},
            {"grid_8_4", "Arrange: Top right (8 zones)"},
            {"grid_8_5", "Arrange: Bottom left (8 zones)"},
            {"grid_8_6", "Arrange: Bottom center left (8 zones)"},
            {"grid_8_7", "Arrange: Bottom center right (8 zones)"},
            {"grid_8_8", "Arrange: Bottom right (8 zones)"},
        };
        // The action ID also serves as the row name.
        for (const auto &row : labels)
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
    }
    void actionLabels()
    {
        QFETCH(QString, actionID);
        QFETCH(QString, label);

        const QList<WindowArrangementAction> &all = allWindowArrangementActions();
        // The search fails the row if the ID is missing from allWindowArrangementActions().
        const auto action =
            std::find_if(all.cbegin(), all.cend(), [&](const WindowArrangementAction &a) { return a.id == actionID; });
        QVERIFY(action != all.cend());

        const QuillmereShortcutConfig shortcuts = boundShortcuts();
        const ShortcutConflictEntry entry = windowArrangementShortcutLabel(*action, shortcuts);
        // Entry IDs are the action ID prefixed with "window_arrangement.", the same form that
        // validation uses as a field ID.
        QCOMPARE(entry.id, QStringLiteral("window_arrangement.") + actionID);
        QCOMPARE(entry.label, label);
        QCOMPARE(entry.shortcut, shortcuts.window_arrangement.values.value(actionID)); // empty when unbound
    }

    void assignedLabelsOfTheDefaults()
    {
        // With a default-constructed config, the only assigned binding is the tap shortcut:
        // command plus ",", code 43.
        const QList<ShortcutConflictEntry> entries = assignedShortcutLabels(QuillmereShortcutConfig{});
        const QList<ShortcutConflictEntry> expected{
            {QStringLiteral("on_demand_toggle"), QStringLiteral("Tap to start or stop"), toggle(",", 43, kCommand)},
        };
        QCOMPARE(entries, expected);
    }

    // The fixed toggle order is on_demand, activation, mode, then zones four, six and eight.
    // Arrangement actions follow in catalogue order (left_half, next_display, grid_8_8), whatever
    // order they were inserted in. A binding is left out if it has an empty key, no modifiers, is
    // cleared, or has an ID outside the catalogue.
    void assignedLabelsInOrder()
    {
        QuillmereShortcutConfig shortcuts;
        shortcuts.on_demand_toggle = toggle("1", 18, kCommand);
        shortcuts.zones_eight = toggle("8", 28, kCommand);
        shortcuts.zones_four = toggle("4", 21, kCommand);
        shortcuts.zones_six = toggle("6", 22, kCommand);
        shortcuts.mode_toggle = toggle("m", 46, kCommand);
        shortcuts.activation_toggle = toggle("a", 0, kCommand);
        shortcuts.window_arrangement.values = {
            {"grid_8_8", toggle("8", 28, {"command", "option"})},
            {"next_display", toggle("right", 124, {"control"})},
            {"left_half", toggle("left", 123, {"control"})},
            {"maximize", toggle("", 0, kCommand)},      // no key: not set
            {"restore", toggle("r", 15, {})},           // no modifier: not set
            {"bottom_half", QuillmereToggleShortcut{}}, // cleared
            {"elsewhere", toggle("e", 14, kCommand)},   // not an action of the catalogue
        };
        // Hold shortcuts never take part.
        shortcuts.lock_window_enabled = true;

        QStringList ids;
        QStringList labels;
        for (const ShortcutConflictEntry &entry : assignedShortcutLabels(shortcuts)) {
            ids << entry.id;
            labels << entry.label;
        }
        QCOMPARE(ids, (QStringList{"on_demand_toggle", "activation_toggle", "mode_toggle", "zones_four", "zones_six",
                                   "zones_eight", "window_arrangement.left_half", "window_arrangement.next_display",
                                   "window_arrangement.grid_8_8"}));
        QCOMPARE(labels, (QStringList{"Tap to start or stop", "Toggle activation", "Toggle mode", "Switch to 4 zones",
                                      "Switch to 6 zones", "Switch to 8 zones", "Arrange: Left half",
                                      "Arrange: Next monitor", "Arrange: Bottom right (8 zones)"}));
        // Each entry carries the full stored binding, not just its label.
        QCOMPARE(assignedShortcutLabels(shortcuts).at(1).shortcut, toggle("a", 0, kCommand));
    }

    // Validation fails with needsModifier unless the modifiers include command or control, and it
    // makes this check before any conflict check. A conflict needs the same key code and the same
    // modifier list in the same order. Fewer, extra or reordered modifiers do not match. The
    // edited field is never reported against itself.
    void validation_data()
    {
        QTest::addColumn<bool>("duplicates");
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<QString>("fieldID");
        QTest::addColumn<OptionalText>("message");

        const OptionalText needsModifier = QStringLiteral("Use Super or Ctrl plus another key.");
        const OptionalText free = std::nullopt;
        auto usedBy = [](const char *label) {
            return OptionalText(QStringLiteral("Already used by %1.").arg(QString::fromUtf8(label)));
        };

        QTest::newRow("option and shift only")
            << false << qint64(38) << QStringList{"option", "shift"} << "mode_toggle" << needsModifier;
        QTest::newRow("no modifier") << false << qint64(5) << QStringList{} << "mode_toggle" << needsModifier;
        QTest::newRow("option alone, nothing bound to it")
            << false << qint64(99) << QStringList{"option"} << "zones_four" << needsModifier;
        QTest::newRow("modifier check comes first, even for the own field")
            << false << qint64(38) << QStringList{"shift"} << "activation_toggle" << needsModifier;
        QTest::newRow("taken by activation")
            << false << qint64(38) << kCommand << "mode_toggle" << usedBy("Toggle activation");
        QTest::newRow("the field being edited") << false << qint64(38) << kCommand << "activation_toggle" << free;
        QTest::newRow("taken by a zone action") << false << qint64(0) << QStringList{"command", "option"}
                                                << "zones_four" << usedBy("Arrange: Top right (4 zones)");
        QTest::newRow("the zone action itself")
            << false << qint64(0) << QStringList{"command", "option"} << "window_arrangement.grid_4_2" << free;
        // The on_demand_toggle default stays bound even though the fixture never sets it, so
        // editing the unbound maximize action still hits it.
        QTest::newRow("the default tap shortcut")
            << false << qint64(43) << kCommand << "window_arrangement.maximize" << usedBy("Tap to start or stop");
        QTest::newRow("taken by mode") << false << qint64(40) << QStringList{"command", "shift"} << "zones_six"
                                       << usedBy("Toggle mode");
        // Modifier lists are compared as given, so {"shift", "command"} does not match
        // mode_toggle's {"command", "shift"} and the shortcut counts as free.
        QTest::newRow("same modifiers in another order")
            << false << qint64(40) << QStringList{"shift", "command"} << "zones_six" << free;
        QTest::newRow("fewer modifiers") << false << qint64(40) << kCommand << "zones_six" << free;
        QTest::newRow("more modifiers") << false << qint64(38) << QStringList{"command", "control"} << "mode_toggle"
                                        << free;
        QTest::newRow("another key code")
            << false << qint64(41) << QStringList{"command", "shift"} << "zones_six" << free;
        // Control alone passes the modifier check, and code 22 with {"control"} matches zones_six.
        QTest::newRow("control alone is enough")
            << false << qint64(22) << QStringList{"control"} << "mode_toggle" << usedBy("Switch to 6 zones");
        QTest::newRow("taken by a half") << false << qint64(123) << QStringList{"option", "control"} << "zones_eight"
                                         << usedBy("Arrange: Left half");
        // Code 6 with command is stored under "not_in_catalogue" but is skipped, because only
        // catalogue actions are checked.
        QTest::newRow("a binding outside the catalogue") << false << qint64(6) << kCommand << "mode_toggle" << free;
        QTest::newRow("free shortcut") << false << qint64(15) << kCommand << "window_arrangement.restore" << free;
        QTest::newRow("first of two is named")
            << true << qint64(38) << kCommand << "mode_toggle" << usedBy("Toggle activation");
        // Editing activation_toggle skips its own binding, so the next match in order,
        // zones_eight, is named.
        QTest::newRow("own field skipped, next named")
            << true << qint64(38) << kCommand << "activation_toggle" << usedBy("Switch to 8 zones");
        // Editing the third copy skips itself and names the first copy, activation_toggle.
        QTest::newRow("last of three") << true << qint64(38) << kCommand << "zones_eight"
                                       << usedBy("Toggle activation");
        QTest::newRow("an action behind two toggles")
            << true << qint64(38) << kCommand << "window_arrangement.grid_8_8" << usedBy("Toggle activation");
    }
    void validation()
    {
        QFETCH(bool, duplicates);
        QFETCH(qint64, keyCode);
        QFETCH(QStringList, modifiers);
        QFETCH(QString, fieldID);
        QFETCH(OptionalText, message);

        const QuillmereShortcutConfig shortcuts = duplicates ? duplicatedShortcuts() : boundShortcuts();
        // A free shortcut yields std::nullopt, and a conflict yields the label of the entry that
        // holds it.
        QCOMPARE(shortcutValidationMessage(keyCode, modifiers, fieldID, shortcuts), message);
    }

    // Keys whose code names no key (characters without a code, keypad keys) are told
    // apart by their key; named codes stay compared by code alone.
    void keysWithoutANamedCode()
    {
        // Code 127 is bound with key "ä" and code 76 with "enter", so both rely on the key text
        // passed as the fifth argument.
        QuillmereShortcutConfig shortcuts;
        shortcuts.zones_four = toggle("ä", 127, kCommand);
        shortcuts.zones_six = toggle("enter", 76, kCommand);
        const auto usedBy = [](const char *label) {
            return OptionalText(QStringLiteral("Already used by %1.").arg(QString::fromUtf8(label)));
        };
        // Code 127 conflicts only when the key text is also "ä"; "ö" with the same code is free.
        QCOMPARE(shortcutValidationMessage(127, kCommand, "mode_toggle", shortcuts, QStringLiteral("ä")),
                 usedBy("Switch to 4 zones"));
        QCOMPARE(shortcutValidationMessage(127, kCommand, "mode_toggle", shortcuts, QStringLiteral("ö")),
                 OptionalText());
        QCOMPARE(shortcutValidationMessage(76, kCommand, "mode_toggle", shortcuts, QStringLiteral("enter")),
                 usedBy("Switch to 6 zones"));
        // Code 43 is compared by code alone, so the key text "<" still matches the default tap
        // binding, whose key is ",".
        QCOMPARE(shortcutValidationMessage(43, kCommand, "mode_toggle", shortcuts, QStringLiteral("<")),
                 usedBy("Tap to start or stop"));
    }
};

QUILLMERE_TEST_MAIN(TestShortcutConflicts)
#include "tst_shortcutconflicts.moc"
