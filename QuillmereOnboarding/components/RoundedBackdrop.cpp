/*
 * Paints a filled continuous rounded rectangle and, when the stroke width is positive, its outline
 * along the same path.
 */
#include "components/RoundedBackdrop.h"

#include "components/ContinuousRoundedRect.h"

#include <QPainter>

namespace quillmere {

RoundedBackdrop::RoundedBackdrop(qreal radius, QColor fill, QColor stroke, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
    , m_stroke(stroke)
    , m_strokeWidth(strokeWidth)
{
}

void RoundedBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the stroke so the pen, centred on the path, stays inside the widget: a 2 px
    // stroke insets 1 px on each side.
    const qreal inset = m_strokeWidth / 2;
    const QPainterPath path = continuousRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius);
    painter.fillPath(path, m_fill);
    if (m_strokeWidth > 0)
        painter.strokePath(path, QPen(m_stroke, m_strokeWidth));
}

} // namespace quillmere
