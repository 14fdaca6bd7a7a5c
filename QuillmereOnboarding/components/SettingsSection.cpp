/*
 * Builds the parts of a settings page. addSettingsSection appends a header, a fixed 4 pt gap and a
 * card to a caller's column, and dividedCard stacks rows edge to edge on one card surface with a
 * divider between each pair.
 */
#include "components/SettingsSection.h"

#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/SectionHeaderView.h"

#include <QBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr int kHeaderGap = 4;

} // namespace

SectionHeaderView *addSettingsSection(QBoxLayout *column, const QString &title, QWidget *card,
                                      const std::optional<QString> &trailing)
{
    auto *header = new SectionHeaderView(title, trailing);
    column->addWidget(header);
    column->addSpacing(kHeaderGap);
    column->addWidget(card);
    return header;
}

SettingsCardSurface *dividedCard(const QList<QWidget *> &rows, QWidget *parent)
{
    return dividedCard(rows, tokens::hairlineFaint(), parent);
}

SettingsCardSurface *dividedCard(const QList<QWidget *> &rows, const QColor &dividerColor, QWidget *parent)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // A divider goes before every row but the first, so n rows get n − 1 dividers and an empty
    // list gives an empty card.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            stack->addWidget(new Divider(dividerColor));
        stack->addWidget(rows[i]);
    }
    return settingsCardSurface(content, parent);
}

} // namespace quillmere
