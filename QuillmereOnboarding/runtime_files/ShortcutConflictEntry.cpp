/*
 * Builds the list of bound toggle shortcuts with their labels, and checks a newly recorded
 * shortcut against it. assignedShortcutLabels gathers the six fixed toggles and then one entry for
 * each window-arrangement action. It then drops any entry without both a key and a modifier.
 * shortcutValidationMessage first requires command or control among the modifiers. It then looks
 * for another field with the same key code and the same modifier list.
 */
#include "runtime_files/ShortcutConflictEntry.h"

#include "platform/ProductTexts.h"

namespace quillmere {

namespace {

bool isSet(const QuillmereToggleShortcut &shortcut)
{
    return !shortcut.key.isEmpty() && !shortcut.modifiers.isEmpty();
}

} // namespace

ShortcutConflictEntry windowArrangementShortcutLabel(const WindowArrangementAction &action,
                                                     const QuillmereShortcutConfig &shortcuts)
{
    ShortcutConflictEntry entry;
    entry.id = QStringLiteral("window_arrangement.") + action.id;
    entry.label = QStringLiteral("Arrange: ") + action.title;
    // For rows 2 and columns 3 this adds " (6 zones)". An action with one row, or with one column,
    // gets no suffix.
    if (action.rows == 2 && action.columns > 1)
        entry.label += QStringLiteral(" (%1 zones)").arg(action.columns * 2);
    entry.shortcut = shortcuts.window_arrangement.values.value(action.id, QuillmereToggleShortcut{});
    return entry;
}

QList<ShortcutConflictEntry> assignedShortcutLabels(const QuillmereShortcutConfig &shortcuts)
{
    QList<ShortcutConflictEntry> entries{
        {QStringLiteral("on_demand_toggle"), QStringLiteral("Tap to start or stop"), shortcuts.on_demand_toggle},
        {QStringLiteral("activation_toggle"), QStringLiteral("Toggle activation"), shortcuts.activation_toggle},
        {QStringLiteral("mode_toggle"), QStringLiteral("Toggle mode"), shortcuts.mode_toggle},
        {QStringLiteral("zones_four"), QStringLiteral("Switch to 4 zones"), shortcuts.zones_four},
        {QStringLiteral("zones_six"), QStringLiteral("Switch to 6 zones"), shortcuts.zones_six},
        {QStringLiteral("zones_eight"), QStringLiteral("Switch to 8 zones"), shortcuts.zones_eight},
    };
    for (const WindowArrangementAction &action : allWindowArrangementActions())
        entries.append(windowArrangementShortcutLabel(action, shortcuts));
    entries.removeIf([](const ShortcutConflictEntry &entry) { return !isSet(entry.shortcut); });
    return entries;
}

std::optional<QString> shortcutValidationMessage(qint64 keyCode, const QStringList &modifiers, const QString &fieldID,
                                                 const QuillmereShortcutConfig &shortcuts, const QString &key)
{
    if (!modifiers.contains(QLatin1String("command")) && !modifiers.contains(QLatin1String("control")))
        return platform::productText(platform::ProductText::shortcutNeedsModifier);
    const bool codeNamesKey = keyNameForKeyCode(keyCode).has_value();
    for (const ShortcutConflictEntry &entry : assignedShortcutLabels(shortcuts)) {
        // The field being recorded is skipped, so recording its own current shortcut again is no
        // conflict.
        if (entry.id == fieldID)
            continue;
        // Modifier lists are compared as whole lists, in order, which is why callers pass them in
        // canonical order. The key names are compared only when the code names no key.
        if (entry.shortcut.key_code == keyCode && entry.shortcut.modifiers == modifiers &&
            (codeNamesKey || entry.shortcut.key == key))
            return QStringLiteral("Already used by ") + entry.label + QLatin1Char('.');
    }
    return std::nullopt;
}

} // namespace quillmere
