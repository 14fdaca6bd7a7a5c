/*
 * Shows the Advanced header over a card whose disclosure row opens the zone-layout toggle rows.
 * buildRows runs only when ShortcutDisclosureContent first needs the rows, and then emits
 * rowsBuilt. toggle flips m_open and keeps the row and the content in step. showCount writes how
 * many zone-layout shortcuts are set out of the number of rows.
 */
#include "settings/shortcuts/ZoneLayoutsSection.h"

#include "components/Divider.h"
#include "components/SectionHeaderView.h"
#include "components/SettingsCardSurface.h"
#include "settings/shortcuts/ShortcutDisclosureContent.h"
#include "settings/shortcuts/ShortcutDisclosureRow.h"
#include "settings/shortcuts/ShortcutRecorderRows.h"

#include <QBoxLayout>

namespace quillmere {

using namespace shortcutspage;

ZoneLayoutsSection::ZoneLayoutsSection(ShortcutRecorderRows &rows, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *stack = stackWithoutSpacing(this);
    stack->addWidget(new SectionHeaderView(QStringLiteral("Advanced")));
    stack->addSpacing(kSectionHeaderGap);

    auto *card = new QWidget;
    QVBoxLayout *cardStack = stackWithoutSpacing(card);
    m_row =
        new ShortcutDisclosureRow(QStringLiteral("square.grid.2x2"), QStringLiteral("Zone layouts"),
                                  QStringLiteral("Shortcuts for switching between 4, 6, and 8 zones."), true, false);
    connect(m_row, &QAbstractButton::clicked, this, &ZoneLayoutsSection::toggle);
    cardStack->addWidget(m_row);
    // The content's parent is the card rather than the section. rows is captured by reference for
    // the later build, so it must outlive this section.
    m_content = new ShortcutDisclosureContent([this, &rows] { return buildRows(rows); }, card);
    cardStack->addWidget(m_content);
    stack->addWidget(settingsCardSurface(card));
}

QWidget *ZoneLayoutsSection::buildRows(ShortcutRecorderRows &rows)
{
    auto *holder = new QWidget;
    QVBoxLayout *stack = stackWithoutSpacing(holder);
    // The divider is the first thing in the content, so it sits between the disclosure row and the
    // rows once the card is open.
    stack->addWidget(new Divider(rowDividerColor()));
    stack->addWidget(rows.toggleRowsStack(zoneLayoutShortcutRows()));
    // Made after the page: the new rows take the configuration's values now.
    emit rowsBuilt();
    return holder;
}

void ZoneLayoutsSection::toggle()
{
    m_open = !m_open;
    m_row->setExpanded(m_open);
    m_content->setOpen(m_open);
}

void ZoneLayoutsSection::showCount(const QuillmereShortcutConfig &shortcuts)
{
    // Both counts are cast to long long to match %lld whatever qsizetype is; for example, 2 set
    // out of 3 rows gives "2 of 3 set".
    m_row->setCountText(QString::asprintf("%lld of %lld set", static_cast<long long>(zoneLayoutSetCount(shortcuts)),
                                          static_cast<long long>(zoneLayoutShortcutRows().size())));
}

} // namespace quillmere
