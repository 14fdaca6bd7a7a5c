/*
 * Describes the toggle rows and window-arrangement groups of the shortcuts page, counts how many
 * of their shortcuts are set, and records, resets and clears shortcuts in the configuration held
 * by ConfigManager. Each record path first checks the value with acceptToggle or acceptHold, which
 * store or drop the row's message and emit errorsChanged when it changes, and writes only when no
 * message came back. Writes go through editShortcuts, which edits the shortcuts part of the
 * configuration and then calls updateConfig. record chooses the path by field id and value kind.
 */
#include "settings/shortcuts/ShortcutsPageModel.h"

#include "runtime_files/ConfigManager.h"
#include "runtime_files/ShortcutConflictEntry.h"

namespace quillmere {

QList<ToggleShortcutRowDefinition> windowControlShortcutRows()
{
    return {
        {QStringLiteral("activation_toggle"), &QuillmereShortcutConfig::activation_toggle,
         QStringLiteral("Toggle activation"), QStringLiteral("Switch between On-Demand and Always On.")},
        {QStringLiteral("mode_toggle"), &QuillmereShortcutConfig::mode_toggle, QStringLiteral("Toggle mode"),
         QStringLiteral("Switch between Quill & Mere and Voice Only.")},
    };
}

QList<ToggleShortcutRowDefinition> zoneLayoutShortcutRows()
{
    return {
        {QStringLiteral("zones_four"), &QuillmereShortcutConfig::zones_four, QStringLiteral("Switch to 4 zones"),
         QStringLiteral("Use a four-zone display layout.")},
        {QStringLiteral("zones_six"), &QuillmereShortcutConfig::zones_six, QStringLiteral("Switch to 6 zones"),
         QStringLiteral("Use a six-zone display layout.")},
        {QStringLiteral("zones_eight"), &QuillmereShortcutConfig::zones_eight, QStringLiteral("Switch to 8 zones"),
         QStringLiteral("Use an eight-zone display layout.")},
    };
}

bool isSetToggleShortcut(const QuillmereToggleShortcut &shortcut)
{
    // A key alone is not enough: with an empty modifier list the shortcut counts as unset.
    return !shortcut.key.isEmpty() && !shortcut.modifiers.isEmpty();
}

int zoneLayoutSetCount(const QuillmereShortcutConfig &shortcuts)
{
    int count = 0;
    for (const ToggleShortcutRowDefinition &row : zoneLayoutShortcutRows())
        count += isSetToggleShortcut(shortcuts.*row.keyPath) ? 1 : 0;
    return count;
}

namespace {

int setCount(const QList<WindowArrangementAction> &actions, const QuillmereShortcutConfig &shortcuts)
{
    int count = 0;
    for (const WindowArrangementAction &action : actions) {
        const auto entry = shortcuts.window_arrangement.values.constFind(action.id);
        // An action with no stored entry counts as unset, and only actions in the list passed in
        // are looked up, so stored entries under other ids never count.
        if (entry != shortcuts.window_arrangement.values.constEnd() && isSetToggleShortcut(*entry))
            ++count;
    }
    return count;
}

} // namespace

int windowArrangementSetCount(const QuillmereShortcutConfig &shortcuts)
{
    return setCount(allWindowArrangementActions(), shortcuts);
}

QList<WindowArrangementShortcutGroup> windowArrangementShortcutGroups()
{
    QList<WindowArrangementShortcutGroup> groups{
        {QStringLiteral("common"), QStringLiteral("Halves & window size"),
         QStringLiteral("Quick placements, maximize, and restore."), commonWindowArrangementActions()},
        {QStringLiteral("monitors"), QStringLiteral("Move between monitors"),
         QStringLiteral("Move a window to another connected monitor."), monitorWindowArrangementActions()},
    };
    // For 4 zones this gives id "grid_4", title "4-zone positions" and "2 columns × 2 rows",
    // because zones / 2 is the column count.
    for (const int zones : {4, 6, 8}) {
        groups.append({QStringLiteral("grid_%1").arg(zones), QStringLiteral("%1-zone positions").arg(zones),
                       QStringLiteral("%1 columns \u00d7 2 rows \u00b7 top row first").arg(zones / 2),
                       gridArrangementActions(zones)});
    }
    return groups;
}

int windowArrangementGroupSetCount(const WindowArrangementShortcutGroup &group,
                                   const QuillmereShortcutConfig &shortcuts)
{
    return setCount(group.actions, shortcuts);
}

std::optional<QString> holdShortcutConflictMessage(const QuillmereHoldShortcut &shortcut, const QString &fieldID,
                                                   const QuillmereShortcutConfig &shortcuts)
{
    struct Candidate {
        const char *fieldID;
        const char *label;
        const QuillmereHoldShortcut *shortcut;
    };
    // The on-demand hold is always a candidate; the lock window joins only while it is enabled.
    QList<Candidate> candidates{{ShortcutsPageModel::kOnDemandHoldFieldID, "Hold to Speak", &shortcuts.on_demand_hold}};
    if (shortcuts.lock_window_enabled)
        candidates.append({ShortcutsPageModel::kLockWindowFieldID, "Hold to Lock Window", &shortcuts.lock_window});
    for (const Candidate &candidate : candidates) {
        // A row is not compared with its own stored value, so recording the same hold again for
        // the same row is accepted.
        if (fieldID == QLatin1String(candidate.fieldID))
            continue;
        // A conflict needs both equal modifiers and equal sides; the first match in candidate
        // order gives the message, for example "Already used by Hold to Speak.".
        if (candidate.shortcut->modifiers == shortcut.modifiers && candidate.shortcut->sides == shortcut.sides)
            return QStringLiteral("Already used by %1.").arg(QLatin1String(candidate.label));
    }
    return std::nullopt;
}

ShortcutsPageModel::ShortcutsPageModel(ConfigManager &manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
}

std::optional<QString> ShortcutsPageModel::error(const QString &fieldID) const
{
    const auto it = m_errors.constFind(fieldID);
    if (it == m_errors.constEnd())
        return std::nullopt;
    return *it;
}

QString ShortcutsPageModel::windowArrangementFieldID(const WindowArrangementAction &action)
{
    return QStringLiteral("window_arrangement.") + action.id;
}

const QuillmereShortcutConfig &ShortcutsPageModel::shortcuts() const
{
    return m_manager.config().shortcuts;
}

void ShortcutsPageModel::setError(const QString &fieldID, const std::optional<QString> &message)
{
    if (message) {
        // contains is checked as well, because value() gives an empty string for a missing key;
        // without it, an empty message for a field with none would be dropped.
        if (m_errors.value(fieldID) == *message && m_errors.contains(fieldID))
            return;
        m_errors.insert(fieldID, *message);
    } else if (m_errors.remove(fieldID) == 0) {
        return;
    }
    // Reached only when the map really changed.
    emit errorsChanged();
}

bool ShortcutsPageModel::acceptToggle(const QuillmereToggleShortcut &shortcut, const QString &fieldID)
{
    const auto message =
        shortcutValidationMessage(shortcut.key_code, shortcut.modifiers, fieldID, shortcuts(), shortcut.key);
    // A present message means the shortcut is rejected; it is stored under the field, and a
    // passing value clears whatever message was there.
    setError(fieldID, message);
    return !message;
}

bool ShortcutsPageModel::acceptHold(const QuillmereHoldShortcut &shortcut, const QString &fieldID)
{
    const auto message = holdShortcutConflictMessage(shortcut, fieldID, shortcuts());
    setError(fieldID, message);
    return !message;
}

void ShortcutsPageModel::editShortcuts(const std::function<void(QuillmereShortcutConfig &)> &change)
{
    // change is captured by reference and runs inside editConfig; updateConfig follows once for
    // each action.
    m_manager.editConfig([&](QuillmereAppConfig &config) { change(config.shortcuts); });
    m_manager.updateConfig();
}

void ShortcutsPageModel::record(const QString &fieldID, const ShortcutValue &value)
{
    // get_if gives null for the alternative the variant does not hold.
    const auto *hold = std::get_if<QuillmereHoldShortcut>(&value);
    const auto *toggle = std::get_if<QuillmereToggleShortcut>(&value);
    // Hold fields return here whatever the value kind, so a toggle value sent to them is dropped
    // instead of falling through to the toggle paths.
    if (fieldID == QLatin1String(kOnDemandHoldFieldID)) {
        if (hold)
            recordOnDemandHold(*hold);
        return;
    }
    if (fieldID == QLatin1String(kLockWindowFieldID)) {
        if (hold)
            recordLockWindow(*hold);
        return;
    }
    if (!toggle)
        return;
    if (fieldID == QLatin1String(kOnDemandToggleFieldID)) {
        recordOnDemandToggle(*toggle);
        return;
    }
    // Window-control rows, then zone rows, as one list; the first matching field id wins.
    for (const ToggleShortcutRowDefinition &row : windowControlShortcutRows() + zoneLayoutShortcutRows()) {
        if (row.fieldID == fieldID) {
            recordToggleRow(*toggle, row);
            return;
        }
    }
    for (const WindowArrangementAction &action : allWindowArrangementActions()) {
        // Arrangement field ids are "window_arrangement." followed by the action id.
        if (windowArrangementFieldID(action) == fieldID) {
            recordWindowArrangement(*toggle, action);
            return;
        }
    }
}

void ShortcutsPageModel::recordOnDemandHold(const QuillmereHoldShortcut &shortcut)
{
    if (!acceptHold(shortcut, QLatin1String(kOnDemandHoldFieldID)))
        return;
    editShortcuts([&](QuillmereShortcutConfig &s) { s.on_demand_hold = shortcut; });
}

void ShortcutsPageModel::resetOnDemandHold()
{
    // The default is checked like a recording: restoring it must not bind one hold
    // shortcut to two actions.
    const QuillmereHoldShortcut shortcut = makeHoldShortcut({QStringLiteral("command")}, defaultHoldSides());
    if (!acceptHold(shortcut, QLatin1String(kOnDemandHoldFieldID)))
        return;
    editShortcuts([&](QuillmereShortcutConfig &s) { s.on_demand_hold = shortcut; });
}

void ShortcutsPageModel::recordOnDemandToggle(const QuillmereToggleShortcut &shortcut)
{
    if (!acceptToggle(shortcut, QLatin1String(kOnDemandToggleFieldID)))
        return;
    saveToggleShortcut(shortcut, &QuillmereShortcutConfig::on_demand_toggle);
}

void ShortcutsPageModel::resetOnDemandToggle()
{
    QuillmereToggleShortcut shortcut{QStringLiteral(","), 43, {QStringLiteral("command")}};
    normalizedToggleShortcut(shortcut);
    // Checked like a recording, for the same reason as the hold reset.
    if (!acceptToggle(shortcut, QLatin1String(kOnDemandToggleFieldID)))
        return;
    saveToggleShortcut(shortcut, &QuillmereShortcutConfig::on_demand_toggle);
}

void ShortcutsPageModel::recordLockWindow(const QuillmereHoldShortcut &shortcut)
{
    if (!acceptHold(shortcut, QLatin1String(kLockWindowFieldID)))
        return;
    editShortcuts([&](QuillmereShortcutConfig &s) {
        // Recording a lock-window hold also enables the feature, which brings it into later hold
        // conflict checks.
        s.lock_window_enabled = true;
        s.lock_window = shortcut;
    });
}

void ShortcutsPageModel::resetLockWindow()
{
    // The reset is not validated; it disables the lock window, which also takes it out of hold
    // conflict checks, so its message is cleared first.
    setError(QLatin1String(kLockWindowFieldID), std::nullopt);
    editShortcuts([](QuillmereShortcutConfig &s) {
        s.lock_window_enabled = false;
        s.lock_window = makeHoldShortcut({QStringLiteral("control"), QStringLiteral("shift")}, {});
    });
}

void ShortcutsPageModel::recordToggleRow(const QuillmereToggleShortcut &shortcut,
                                         const ToggleShortcutRowDefinition &row)
{
    // A definition without a member pointer is ignored before validation, so it leaves no message
    // behind.
    if (!row.keyPath || !acceptToggle(shortcut, row.fieldID))
        return;
    saveToggleShortcut(shortcut, row.keyPath);
}

void ShortcutsPageModel::clearToggleRow(const ToggleShortcutRowDefinition &row)
{
    if (!row.keyPath)
        return;
    // Clearing drops the row's message and saves an empty shortcut without validating it.
    setError(row.fieldID, std::nullopt);
    QuillmereToggleShortcut empty;
    normalizedToggleShortcut(empty);
    saveToggleShortcut(empty, row.keyPath);
}

void ShortcutsPageModel::recordWindowArrangement(const QuillmereToggleShortcut &shortcut,
                                                 const WindowArrangementAction &action)
{
    if (!acceptToggle(shortcut, windowArrangementFieldID(action)))
        return;
    // insert replaces any earlier shortcut stored for this action id.
    editShortcuts([&](QuillmereShortcutConfig &s) { s.window_arrangement.values.insert(action.id, shortcut); });
}

void ShortcutsPageModel::clearWindowArrangement(const WindowArrangementAction &action)
{
    setError(windowArrangementFieldID(action), std::nullopt);
    // The entry is removed rather than stored empty; the set counts treat a missing entry as
    // unset.
    editShortcuts([&](QuillmereShortcutConfig &s) { s.window_arrangement.values.remove(action.id); });
}

void ShortcutsPageModel::saveToggleShortcut(const QuillmereToggleShortcut &shortcut,
                                            QuillmereToggleShortcut QuillmereShortcutConfig::*keyPath)
{
    // keyPath must not be null; the row paths check this before calling.
    editShortcuts([&](QuillmereShortcutConfig &s) { s.*keyPath = shortcut; });
}

} // namespace quillmere
