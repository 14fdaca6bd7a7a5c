/*
 * Shows one window-arrangement group as a disclosure row over content that is built on first need.
 * ShortcutDisclosureContent holds a builder that calls buildActions. For each action, buildActions
 * adds a divider and a line that pairs a WindowArrangementPreview with a toggle recorder row from
 * ShortcutRecorderRows, then emits rowsBuilt. setExpanded keeps the row's arrow and the content's
 * open state together, and showCount writes how many of the group's actions are set. The
 * definition is copied into m_group because the builder reads it later.
 */
#include "settings/shortcuts/WindowArrangementGroup.h"

#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/WindowArrangementPreview.h"
#include "settings/shortcuts/ShortcutDisclosureContent.h"
#include "settings/shortcuts/ShortcutDisclosureRow.h"
#include "settings/shortcuts/ShortcutRecorderRows.h"

#include <QBoxLayout>

namespace quillmere {

using namespace shortcutspage;

WindowArrangementGroup::WindowArrangementGroup(const WindowArrangementShortcutGroup &group, ShortcutRecorderRows &rows,
                                               QWidget *parent)
    : QWidget(parent)
    , m_group(group)
{
    QVBoxLayout *cardStack = stackWithoutSpacing(this);
    // Passes an empty symbol where the section's own row passes a symbol name.
    m_row = new ShortcutDisclosureRow(QString(), group.title, group.description, false, true);
    cardStack->addWidget(m_row);
    // The builder captures rows by reference and runs only when the content is first built, so
    // that ShortcutRecorderRows must stay alive as long as this group.
    m_content = new ShortcutDisclosureContent([this, &rows] { return buildActions(rows); }, this);
    cardStack->addWidget(m_content);
}

QWidget *WindowArrangementGroup::buildActions(ShortcutRecorderRows &rows)
{
    auto *actions = new QWidget;
    QVBoxLayout *actionsStack = stackWithoutSpacing(actions);
    // Every action is preceded by a divider, so the first action is also set apart from the group
    // row above it.
    for (const WindowArrangementAction &action : m_group.actions) {
        actionsStack->addWidget(new Divider(rowDividerColor()));
        auto *line = new QHBoxLayout;
        line->setContentsMargins(tokens::kCardRowInset, 0, 0, 0);
        line->setSpacing(0);
        line->addWidget(new WindowArrangementPreview(action), 0, Qt::AlignVCenter);
        line->addWidget(rows.add({ShortcutsPageModel::windowArrangementFieldID(action), action.title, action.detail,
                                  HotkeyRecorderKind::toggle, HotkeyTooltipPlacement::above,
                                  [id = action.id](const QuillmereShortcutConfig &s) {
                                      // QHash::value returns a default-constructed shortcut for an
                                      // action with no entry. Normalising is done on this local
                                      // copy, so the configuration itself is not changed.
                                      QuillmereToggleShortcut shortcut = s.window_arrangement.values.value(id);
                                      normalizedToggleShortcut(shortcut);
                                      return toggleShortcutDisplayText(shortcut);
                                  },
                                  [action](ShortcutsPageModel &model) { model.clearWindowArrangement(action); }}),
                        1);
        actionsStack->addLayout(line);
    }
    // Emitted before the widget is returned, while the new rows exist but show nothing, so
    // listeners can fill them from the configuration.
    emit rowsBuilt();
    return actions;
}

void WindowArrangementGroup::setExpanded(bool expanded)
{
    m_row->setExpanded(expanded);
    m_content->setOpen(expanded);
}

void WindowArrangementGroup::showCount(const QuillmereShortcutConfig &shortcuts)
{
    // The free setCountText function turns the group's set count into the row's text, and the
    // row's own setter then shows it.
    m_row->setCountText(setCountText(windowArrangementGroupSetCount(m_group, shortcuts)));
}

} // namespace quillmere
