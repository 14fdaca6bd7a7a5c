#include "components/ContinuousRoundedRect.h"

#include <algorithm>

namespace quillmere {

namespace {

// Distances from the corner along an edge, in radii. The corner curve starts at
// kExtent; its first control points stay on the edge (zero curvature where the edge
// ends); the two halves meet on the diagonal at kApex, square to it.
constexpr qreal kExtent = 1.528;
constexpr qreal kControl = 1.0;
constexpr qreal kInner = 0.62;
constexpr qreal kApex = 0.31;

// One corner from the point on edge `a` to the point on edge `b`. `corner` is the
// rectangle's corner; `ua` and `ub` point from it along the two edges.
void addCorner(QPainterPath &path, QPointF corner, QPointF ua, QPointF ub, qreal r)
{
    auto at = [&](qreal along_a, qreal along_b) { return corner + ua * (along_a * r) + ub * (along_b * r); };
    const QPointF apex = at(kApex, kApex);
    path.cubicTo(at(kControl, 0), at(kInner, 0), apex);
    path.cubicTo(at(0, kInner), at(0, kControl), at(0, kExtent));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF &input, qreal radius)
{
    const QRectF rect = input.normalized();
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal fit = std::min(rect.width(), rect.height()) / 2.0;
    const qreal r = std::clamp(radius, 0.0, fit / kExtent);
    if (r <= 0.0) {
        path.addRect(rect);
        return path;
    }
    const qreal e = kExtent * r;
    const qreal l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();

    path.moveTo(l + e, t);
    path.lineTo(rt - e, t);
    addCorner(path, {rt, t}, {-1, 0}, {0, 1}, r);
    path.lineTo(rt, b - e);
    addCorner(path, {rt, b}, {0, -1}, {-1, 0}, r);
    path.lineTo(l + e, b);
    addCorner(path, {l, b}, {1, 0}, {0, -1}, r);
    path.lineTo(l, t + e);
    addCorner(path, {l, t}, {0, 1}, {1, 0}, r);
    path.closeSubpath();
    return path;
}

} // namespace quillmere
