/*
 * Paints one filled disc at a given rectangle, in a widget sized to reach that rectangle's far
 * corner.
 */
#include "components/StatusDot.h"

#include <QPainter>

#include <cmath>

namespace quillmere {

StatusDot::StatusDot(const QColor &color, const QRectF &disc, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_disc(disc)
{
    // Sizing to the disc's right and bottom keeps its offset as blank space: a 6 pt disc at (1,
    // 2.5) gives a 7 × 9 widget.
    setFixedSize(int(std::ceil(disc.right())), int(std::ceil(disc.bottom())));
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(m_disc);
}

} // namespace quillmere
