#pragma once

#include "runtime_files/QuillmereShortcutConfig.h"
#include "runtime_files/WindowArrangementAction.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// One bound toggle shortcut as the conflict check sees it: the field it belongs to
// ("mode_toggle", "window_arrangement.grid_4_2", ...), the label named in the
// message, and the shortcut.
struct ShortcutConflictEntry {
    QString id;
    QString label;
    QuillmereToggleShortcut shortcut;

    friend bool operator==(const ShortcutConflictEntry &, const ShortcutConflictEntry &) = default;
};

// The entry of one action: "Arrange: <title>", with " (N zones)" for zone actions, and
// its binding, or the empty shortcut when it has none.
ShortcutConflictEntry windowArrangementShortcutLabel(const WindowArrangementAction &action,
                                                     const QuillmereShortcutConfig &shortcuts);

// Every set toggle shortcut (a key and at least one modifier): the six toggles, then
// the actions in catalogue order. Hold shortcuts never take part.
QList<ShortcutConflictEntry> assignedShortcutLabels(const QuillmereShortcutConfig &shortcuts);

// The message to show under the field `fieldID` for a newly recorded toggle, or
// nothing when it may be stored. `modifiers` is in canonical order, like stored lists.
// Where the key code names no key (keypad keys, characters such as ä) the key's name
// tells keys apart too.
std::optional<QString> shortcutValidationMessage(qint64 keyCode, const QStringList &modifiers, const QString &fieldID,
                                                 const QuillmereShortcutConfig &shortcuts,
                                                 const QString &key = QString());

} // namespace quillmere
