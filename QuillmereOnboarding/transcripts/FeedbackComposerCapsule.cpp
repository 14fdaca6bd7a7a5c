/*
 * Paints a pill-shaped clickable capsule: an optional system symbol followed by one line of text.
 * setContent stores both and asks for a new size and a repaint. sizeHint and paintEvent share one
 * layout: 8 on each side, the symbol's side plus a gap of 4, then the text. The width asked for
 * therefore fits what is painted.
 */
#include "transcripts/FeedbackComposerCapsule.h"

#include "components/ButtonStyles.h"
#include "components/DesignTokens.h"
#include "platform/SystemSymbols.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace quillmere::feedbackcomposer {

Capsule::Capsule(int height, qreal fontSize, qreal fillOpacity, qreal strokeOpacity, QColor textColor, QWidget *parent)
    : ClickableSurface(parent)
    , m_height(height)
    , m_font(tokens::systemFont(fontSize, QFont::DemiBold))
    , m_fillOpacity(fillOpacity)
    , m_strokeOpacity(strokeOpacity)
    , m_textColor(textColor)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Capsule::setContent(const QString &symbol, const QString &text)
{
    m_symbol = symbol;
    setText(text);
    // The text doubles as the accessible name, so assistive tools read what the capsule shows.
    setAccessibleName(text);
    // The fixed size policy makes layouts use sizeHint, which depends on text and symbol;
    // updateGeometry has them ask again, since repainting alone would keep the old size.
    updateGeometry();
    update();
}

QSize Capsule::sizeHint() const
{
    const int textWidth = QFontMetrics(m_font).horizontalAdvance(text());
    // The glyph side is rounded up so the hint is never narrower than the painted symbol; a side
    // of 11.2 gives 12 + 4 = 16.
    const int symbolWidth = m_symbol.isEmpty() ? 0 : int(std::ceil(platform::SystemSymbols::glyphSide(9.5))) + 4;
    return QSize(16 + symbolWidth + textWidth, m_height);
}

void Capsule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel stroke inside the widget, and a radius of half the
    // height makes both ends round.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(tokens::whiteWithOpacity(m_strokeOpacity), 1));
    // Pressing doubles the fill opacity; 0.06 becomes 0.12.
    p.setBrush(tokens::whiteWithOpacity(isPressed() ? m_fillOpacity * 2 : m_fillOpacity));
    p.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    qreal x = 8;
    if (!m_symbol.isEmpty()) {
        const qreal side = platform::SystemSymbols::glyphSide(9.5);
        platform::SystemSymbols::paint(p, QRectF(x, (height() - side) / 2, side, side), m_symbol, 9.5, QFont::DemiBold,
                                       m_textColor);
        x += side + 4;
    }
    p.setFont(m_font);
    p.setPen(m_textColor);
    p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (interaction().focused)
        buttonstyles::focusRing(p, QRectF(rect()), height() / 2.0);
}

} // namespace quillmere::feedbackcomposer
