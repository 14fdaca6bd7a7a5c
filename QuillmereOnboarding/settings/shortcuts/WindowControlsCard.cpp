/*
 * Builds the window-controls card from the shared recorder rows: a stack of toggle rows from
 * windowControlShortcutRows, a divider, then a single hold row for locking the window.
 */
#include "settings/shortcuts/WindowControlsCard.h"

#include "components/Divider.h"
#include "settings/shortcuts/ShortcutRecorderRows.h"

#include <QBoxLayout>

namespace quillmere {

using namespace shortcutspage;

WindowControlsCard::WindowControlsCard(ShortcutRecorderRows &rows, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *stack = stackWithoutSpacing(this);
    stack->addWidget(rows.toggleRowsStack(windowControlShortcutRows()));
    stack->addWidget(new Divider(rowDividerColor()));
    stack->addWidget(
        rows.add({QLatin1String(ShortcutsPageModel::kLockWindowFieldID), QStringLiteral("Hold to lock window"),
                  QStringLiteral("Keep the current window active while held."), HotkeyRecorderKind::hold,
                  HotkeyTooltipPlacement::above,
                  [](const QuillmereShortcutConfig &s) {
                      // While lock_window_enabled is false the row shows an empty text, whatever
                      // lock_window holds.
                      return s.lock_window_enabled ? holdShortcutDisplayText(s.lock_window) : QString();
                  },
                  [](ShortcutsPageModel &model) { model.resetLockWindow(); }}));
}

} // namespace quillmere
