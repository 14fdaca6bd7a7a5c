/*
 * Builds a header row: the title label, a stretch, and then the note label, which is made only
 * when a note is given.
 */
#include "components/SectionHeaderView.h"

#include "components/DesignTokens.h"
#include "components/TokenLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quillmere {

SectionHeaderView::SectionHeaderView(const QString &title, const std::optional<QString> &trailing, QWidget *parent)
    : QWidget(parent)
    , m_trailing(trailing)
{
    auto *layout = new QHBoxLayout(this);
    // No margins, so the row is only as large as its labels, which are 8 px apart.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title = makeTokenLabel(title, tokens::sectionTitleFont(), tokens::textSecondary(), this);
    layout->addWidget(m_title, 0, Qt::AlignVCenter);
    // The stretch pushes the note to the right edge.
    layout->addStretch(1);
    if (trailing) {
        m_trailingLabel = makeTokenLabel(*trailing, tokens::captionFont(), tokens::textTertiary(), this);
        layout->addWidget(m_trailingLabel, 0, Qt::AlignVCenter);
    }
    // The accessible name is the title alone, without the note.
    setAccessibleName(title);
}

QString SectionHeaderView::title() const
{
    return m_title->text();
}

} // namespace quillmere
