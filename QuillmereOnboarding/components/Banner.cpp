#include "components/Banner.h"

#include "components/DesignTokens.h"
#include "components/SettingsCardSurface.h"
#include "components/SymbolLabel.h"
#include "components/TokenLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quillmere {

namespace {

// The symbol fills the square of a 12-point glyph, rounded up to whole pixels.
constexpr qreal kSymbolPoints = 12.5;

} // namespace

Banner::Banner(const QString &symbol, const QColor &symbolColor, int textMaxWidth, QWidget *parent)
    : QWidget(parent)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(tokens::kCardRowInset, 9, tokens::kCardRowInset, 9);
    row->setSpacing(8);
    row->addWidget(new SymbolLabel(symbol, kSymbolPoints, QFont::DemiBold, symbolColor, content), 0, Qt::AlignVCenter);
    m_text = makeWrappingTokenLabel(QString(), tokens::captionFont(), tokens::withOpacity(tokens::textPrimary(), 0.92),
                                    textMaxWidth, content);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    m_outer = new QHBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_outer->addWidget(settingsCardSurface(content, this));
    m_outer->addStretch();
}

QString Banner::text() const
{
    return m_text->text();
}

void Banner::setText(const QString &text)
{
    m_text->setText(text);
}

void Banner::setMaximumLines(int lines)
{
    m_text->setMaximumHeight(lines * m_text->fontMetrics().lineSpacing() + 1);
}

void Banner::setOuterMargins(const QMargins &margins)
{
    m_outer->setContentsMargins(margins);
}

} // namespace quillmere
