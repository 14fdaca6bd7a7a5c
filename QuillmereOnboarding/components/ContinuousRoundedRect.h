#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quillmere {

// A rounded rectangle with continuous corners: each corner eases out of the straight
// edge with no jump in curvature (two cubic curves meeting on the diagonal), so it
// reads smoother than a circular arc of the same radius. The curve starts about 1.53
// radii from the corner; the radius shrinks to fit small rectangles.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius);

} // namespace quillmere
