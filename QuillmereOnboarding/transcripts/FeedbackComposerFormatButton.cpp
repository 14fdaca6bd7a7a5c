/*
 * Paints one format-bar button: a symbol, then a title, on a rounded box whose fill brightens on
 * hover and more on press, plus a focus ring. sizeHint follows the same layout: 10 on the left,
 * the symbol side rounded up, a gap of 5, the title, and 10 on the right, at a fixed height of 26.
 */
#include "transcripts/FeedbackComposerFormatButton.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "platform/SystemSymbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmere::feedbackcomposer {

FormatButton::FormatButton(const QString &symbol, const QString &title, const QString &tooltip, QWidget *parent)
    : ClickableSurface(parent)
    , m_symbol(symbol)
    , m_font(tokens::systemFont(10.5, QFont::DemiBold))
{
    setText(title);
    setToolTip(tooltip);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A Tab stop, but a click must not take the caret away from the editor.
    setFocusPolicy(Qt::TabFocus);
}

QSize FormatButton::sizeHint() const
{
    const int side = int(std::ceil(platform::SystemSymbols::glyphSide(10.5)));
    // If the rounded symbol side is 12 and the title is 40 wide, the hint is 10 + 12 + 5 + 40 + 10
    // = 77 by 26.
    return QSize(10 + side + 5 + QFontMetrics(m_font).horizontalAdvance(text()) + 10, 26);
}

void FormatButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the stroke inside; the focus ring uses the same radius of 7 so it
    // follows the box's corners.
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7);
    // Press is checked before hover: 0.11 pressed, 0.08 hovered, 0.055 otherwise.
    p.fillPath(shape, tokens::whiteWithOpacity(isPressed() ? 0.11 : isHovered() ? 0.08 : 0.055));
    p.strokePath(shape, QPen(tokens::whiteWithOpacity(0.11), 1));
    const QColor ink = tokens::withOpacity(tokens::textPrimary(), 0.9);
    const qreal side = platform::SystemSymbols::glyphSide(10.5);
    platform::SystemSymbols::paint(p, QRectF(10, (height() - side) / 2, side, side), m_symbol, 10.5, QFont::DemiBold,
                                   ink);
    p.setFont(m_font);
    p.setPen(ink);
    p.drawText(QRectF(10 + side + 5, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (interaction().focused)
        buttonstyles::focusRing(p, QRectF(rect()), 7);
}

} // namespace quillmere::feedbackcomposer
