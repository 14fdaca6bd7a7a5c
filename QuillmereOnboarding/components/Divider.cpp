/*
 * Paints a solid strip one pixel high in a chosen colour, with the faint hairline as the default.
 */
#include "components/Divider.h"

#include "components/DesignTokens.h"

#include <QPainter>

namespace quillmere {

Divider::Divider(QWidget *parent)
    : Divider(tokens::hairlineFaint(), parent)
{
}

Divider::Divider(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    // Only the height is fixed; the width follows the layout.
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_color);
}

} // namespace quillmere
