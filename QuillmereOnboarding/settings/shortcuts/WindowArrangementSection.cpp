/*
 * Shows the window-arrangement section: a disclosure row on a card surface, over content that
 * buildGroups makes on first need. buildGroups adds a hint, one WindowArrangementGroup per
 * definition from windowArrangementShortcutGroups, and a closing note. The section keeps its own
 * open flag (m_open) and the set of expanded group IDs (m_expandedGroups, which starts with
 * common). It maps IDs to groups in m_groups and relays each group's rowsBuilt. Every lookup of a
 * group first forces the content to be built, so group, groupRow, groupContent and buildAll work
 * even before the user opens the section.
 */
#include "settings/shortcuts/WindowArrangementSection.h"

#include "components/DesignTokens.h"
#include "components/SettingsCardSurface.h"
#include "components/TokenLabel.h"
#include "platform/ProductTexts.h"
#include "settings/shortcuts/ShortcutDisclosureContent.h"
#include "settings/shortcuts/ShortcutDisclosureRow.h"
#include "settings/shortcuts/ShortcutRecorderRows.h"
#include "settings/shortcuts/WindowArrangementGroup.h"

#include <QBoxLayout>
#include <QLabel>

#include <utility>

namespace quillmere {

using namespace shortcutspage;

WindowArrangementSection::WindowArrangementSection(ShortcutRecorderRows &rows, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *stack = stackWithoutSpacing(this);
    stack->setSpacing(8);
    m_row = new ShortcutDisclosureRow(QStringLiteral("rectangle.split.2x2"), QStringLiteral("Window arrangement"),
                                      QStringLiteral("Optional shortcuts to move and resize windows."), false, true);
    // Only the section row is wired here; each group row is connected to toggleGroup in
    // buildGroups.
    connect(m_row, &QAbstractButton::clicked, this, &WindowArrangementSection::toggle);
    stack->addWidget(settingsCardSurface(m_row));
    // rows is captured by reference and used only when the content is first built, so it must
    // outlive this section.
    m_content = new ShortcutDisclosureContent([this, &rows] { return buildGroups(rows); }, this);
    stack->addWidget(m_content);
}

QWidget *WindowArrangementSection::buildGroups(ShortcutRecorderRows &rows)
{
    auto *content = new QWidget;
    QVBoxLayout *contentStack = stackWithoutSpacing(content);
    contentStack->setContentsMargins(tokens::kCardRowInset, 0, 0, 0);
    contentStack->setSpacing(8);
    QLabel *intro = makeTokenLabel(platform::productText(platform::ProductText::windowArrangementHint),
                                   tokens::rowDetailFont(), tokens::textSecondary());
    intro->setWordWrap(true);
    intro->setContentsMargins(0, 4, 0, 4);
    contentStack->addWidget(intro);
    // Groups appear in the order windowArrangementShortcutGroups gives. Each one starts expanded
    // only if its ID is in m_expandedGroups, which at first holds just common.
    for (const WindowArrangementShortcutGroup &definition : windowArrangementShortcutGroups()) {
        auto *group = new WindowArrangementGroup(definition, rows);
        connect(group->disclosureRow(), &QAbstractButton::clicked, this,
                [this, id = definition.id] { toggleGroup(id); });
        // Relaying each group's rowsBuilt means rows made when a group first opens reach the same
        // listeners as the section's own.
        connect(group, &WindowArrangementGroup::rowsBuilt, this, &WindowArrangementSection::rowsBuilt);
        group->setExpanded(m_expandedGroups.contains(definition.id));
        // QHash::insert replaces an existing entry, so with a duplicate ID only the last group is
        // reachable through group().
        m_groups.insert(definition.id, group);
        contentStack->addWidget(settingsCardSurface(group));
    }
    QLabel *note = makeTokenLabel(QStringLiteral("Uses Quillmere\u2019s Accessibility permission. Gaze calibration "
                                                 "and zone settings stay unchanged."),
                                  tokens::captionFont(), tokens::textTertiary());
    note->setWordWrap(true);
    note->setContentsMargins(0, 4, 0, 0);
    contentStack->addWidget(note);
    // Made after the page: the group counts and open rows take the configuration now.
    emit rowsBuilt();
    return content;
}

void WindowArrangementSection::toggle()
{
    m_open = !m_open;
    // The row's arrow and the content follow the same flag, so the two cannot disagree.
    m_row->setExpanded(m_open);
    m_content->setOpen(m_open);
}

void WindowArrangementSection::toggleGroup(const QString &groupID)
{
    WindowArrangementGroup *shown = group(groupID);
    if (!shown)
        return;
    // remove returns false when the ID was not expanded, so this one step flips membership: an
    // expanded group collapses and a collapsed one expands.
    if (!m_expandedGroups.remove(groupID))
        m_expandedGroups.insert(groupID);
    shown->setExpanded(m_expandedGroups.contains(groupID));
}

WindowArrangementGroup *WindowArrangementSection::group(const QString &groupID) const
{
    // Building the content fills m_groups. An unknown ID still gives null.
    m_content->ensureContent();
    return m_groups.value(groupID);
}

ShortcutDisclosureRow *WindowArrangementSection::groupRow(const QString &groupID) const
{
    WindowArrangementGroup *shown = group(groupID);
    return shown ? shown->disclosureRow() : nullptr;
}

ShortcutDisclosureContent *WindowArrangementSection::groupContent(const QString &groupID) const
{
    WindowArrangementGroup *shown = group(groupID);
    return shown ? shown->content() : nullptr;
}

void WindowArrangementSection::buildAll()
{
    // The section content is built first so that m_groups holds every group; then each group's
    // actions are built while still hidden.
    m_content->ensureContent();
    for (WindowArrangementGroup *shown : std::as_const(m_groups))
        shown->content()->ensureContent();
}

void WindowArrangementSection::showCounts(const QuillmereShortcutConfig &shortcuts)
{
    // The section row counts all window-arrangement actions, and each group then shows its own
    // share. Groups not built yet are absent from m_groups and get their count only on a later
    // call.
    m_row->setCountText(setCountText(windowArrangementSetCount(shortcuts)));
    for (WindowArrangementGroup *shown : std::as_const(m_groups))
        shown->showCount(shortcuts);
}

} // namespace quillmere
