/*
 * Builds a card holding a symbol and a wrapping message in one row. A stretch beside the card in
 * the outer row keeps the card at its content's width. The setters change the message, swap the
 * symbol label for a new one, cap the message's height, or move the card within the page.
 */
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
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(tokens::kCardRowInset, 9, tokens::kCardRowInset, 9);
    m_row->setSpacing(8);
    m_symbol = new SymbolLabel(symbol, kSymbolPoints, QFont::DemiBold, symbolColor, content);
    m_row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_text = makeWrappingTokenLabel(QString(), tokens::captionFont(), tokens::withOpacity(tokens::textPrimary(), 0.92),
                                    textMaxWidth, content);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_row->addWidget(m_text, 1);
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

QString Banner::symbol() const
{
    return m_symbol->symbol();
}

void Banner::setSymbol(const QString &symbol, const QColor &symbolColor)
{
    if (symbol == m_symbol->symbol())
        return;
    // The replacement takes the old label's parent, the content widget, so it is drawn inside the
    // card.
    auto *replacement = new SymbolLabel(symbol, kSymbolPoints, QFont::DemiBold, symbolColor, m_symbol->parentWidget());
    // replaceWidget returns the layout item that held the old label. Deleting that item leaves the
    // widget alive, so the old label is deleted next.
    delete m_row->replaceWidget(m_symbol, replacement);
    delete m_symbol;
    m_symbol = replacement;
}

void Banner::setMaximumLines(int lines)
{
    // Adds one pixel over whole lines: with a 16-pixel line spacing, 3 lines cap the label at 49
    // pixels, and any further text is cut off.
    m_text->setMaximumHeight(lines * m_text->fontMetrics().lineSpacing() + 1);
}

void Banner::setOuterMargins(const QMargins &margins)
{
    m_outer->setContentsMargins(margins);
}

} // namespace quillmere
