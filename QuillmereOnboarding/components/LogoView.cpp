/*
 * Draws the product mark: a fixed-size tile with a dark backing, a diagonal white gradient and a
 * hairline edge, with the monogram stroked on top. LogoGlyphShape turns fixed fractions into a
 * path inside any rectangle, and LogoGlyphView::paint strokes that path; the tile and standalone
 * glyph widgets both use that one static painter. The tile's side, corner radius and glyph inset
 * come from per-size tables. The glyph's padding, side and stroke width derive from those tables
 * plus the constructor's inset adjustment and stroke ratio.
 */
#include "components/LogoView.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

constexpr qreal kBackingOpacity = 0.1;
constexpr qreal kFaceTopOpacity = 0.08;
constexpr qreal kFaceBottomOpacity = 0.03;
constexpr qreal kEdgeOpacity = 0.14;
constexpr qreal kEdgeWidth = 0.8;
constexpr qreal kGlyphOpacity = 0.97;
// Floor on the glyph's stroke width, so a small or heavily inset glyph still gets a stroke at
// least 1 wide.
constexpr qreal kMinimumStroke = 1;

// The monogram, a lower-case q, as fractions of the glyph square. A stem from the foot
// of the descender up to the shoulder, a curve over into the bowl's top, a short flat
// top, then the bowl round to the left, down and back up into the stem.
struct Point {
    qreal x, y;
};
constexpr Point kStart{0.70, 0.77};
constexpr Point kStemTop{0.70, 0.40};
constexpr Point kShoulder[3] = {{0.70, 0.32}, {0.64, 0.27}, {0.54, 0.27}};
constexpr Point kTop{0.46, 0.27};
// Six cubic segments, each starting where the previous one ended; the last ends at (0.70, 0.48),
// on the stem's line between kStemTop and kStart, so the bowl meets the stem without closeSubpath.
constexpr Point kBowl[6][3] = {
    {{0.37, 0.27}, {0.30, 0.30}, {0.27, 0.36}}, {{0.25, 0.40}, {0.24, 0.43}, {0.24, 0.47}},
    {{0.24, 0.51}, {0.25, 0.55}, {0.28, 0.59}}, {{0.32, 0.64}, {0.38, 0.67}, {0.46, 0.67}},
    {{0.54, 0.67}, {0.61, 0.64}, {0.66, 0.58}}, {{0.68, 0.55}, {0.70, 0.52}, {0.70, 0.48}},
};

} // namespace

QPainterPath LogoGlyphShape::path(const QRectF &rect) const
{
    // Maps a fraction pair into `rect`; in a 24 x 24 rect at the origin, kStart becomes (16.8,
    // 18.48).
    auto at = [&](Point p) { return QPointF(rect.left() + p.x * rect.width(), rect.top() + p.y * rect.height()); };
    QPainterPath path;
    path.moveTo(at(kStart));
    path.lineTo(at(kStemTop));
    path.cubicTo(at(kShoulder[0]), at(kShoulder[1]), at(kShoulder[2]));
    path.lineTo(at(kTop));
    for (const auto &c : kBowl)
        path.cubicTo(at(c[0]), at(c[1]), at(c[2]));
    return path;
}

LogoGlyphView::LogoGlyphView(qreal size, const QColor &color, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(color)
    , m_strokeWidth(strokeWidth)
{
    // Rounded up so a fractional size still fits; a size of 8.5 gives a 9 x 9 widget, and
    // paintEvent centres the 8.5 square in it with 0.25 on each side.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LogoGlyphView::paint(QPainter &painter, const QRectF &square, const QColor &color, qreal strokeWidth)
{
    // save and restore keep the antialiasing hint set here out of the caller's painter state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(LogoGlyphShape().path(square), pen);
    painter.restore();
}

void LogoGlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    paint(painter, square, m_color, m_strokeWidth);
}

LogoView::LogoView(LogoSize size, qreal insetAdjustment, qreal strokeRatio, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_insetAdjustment(insetAdjustment)
    , m_strokeRatio(strokeRatio)
{
    // The table values are whole numbers, so the int conversion loses nothing.
    const int side = int(tileSide(size));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Quillmere"));
}

qreal LogoView::tileSide(LogoSize size)
{
    switch (size) {
    case LogoSize::sm:
        return 24;
    case LogoSize::md:
        return 34;
    case LogoSize::lg:
        return 44;
    }
    // Fallback for a value outside the three enumerators.
    return 34;
}

qreal LogoView::cornerRadius(LogoSize size)
{
    // For md, 34 * 0.3 gives a radius of 10.2.
    return tileSide(size) * 0.3;
}

qreal LogoView::glyphInset(LogoSize size)
{
    switch (size) {
    case LogoSize::sm:
        return 4.75;
    case LogoSize::md:
        return 6.25;
    case LogoSize::lg:
        return 7.75;
    }
    return 6.25;
}

qreal LogoView::glyphPadding() const
{
    // The adjustment is added to the table inset on every side; a negative adjustment enlarges the
    // glyph.
    return m_insetAdjustment + glyphInset(m_size);
}

qreal LogoView::glyphSide() const
{
    // For md with no adjustment, 34 - 2 * 6.25 = 21.5, and the default stroke ratio gives about
    // 1.97. Clamped to 0 when the padding exceeds half the tile; paintEvent then draws no glyph.
    return std::max<qreal>(0, tileSide(m_size) - 2 * glyphPadding());
}

qreal LogoView::glyphStrokeWidth() const
{
    return std::max(kMinimumStroke, m_strokeRatio * glyphSide());
}

QRectF LogoView::glyphRect() const
{
    const qreal padding = glyphPadding();
    const qreal side = glyphSide();
    return QRectF(padding, padding, side, side);
}

QSize LogoView::sizeHint() const
{
    const int side = int(tileSide(m_size));
    return QSize(side, side);
}

void LogoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = tileSide(m_size);
    const QRectF tile(0, 0, side, side);
    const QPainterPath shape = continuousRoundedRect(tile, cornerRadius(m_size));

    // The black backing goes down first, so the translucent white gradient lightens a darkened
    // base rather than the parent's background.
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(kBackingOpacity)));
    QLinearGradient face(tile.topLeft(), tile.bottomRight());
    face.setColorAt(0, tokens::whiteWithOpacity(kFaceTopOpacity));
    face.setColorAt(1, tokens::whiteWithOpacity(kFaceBottomOpacity));
    painter.fillPath(shape, face);
    // The edge sits just inside the tile so that the fixed-size widget shows all of it.
    const qreal half = kEdgeWidth / 2;
    // For a 0.8 edge, the path is inset by 0.4 and its radius is cut by 0.4, so the stroke's outer
    // side lies on the tile's outline.
    QPen edge(tokens::whiteWithOpacity(kEdgeOpacity), kEdgeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(continuousRoundedRect(tile.adjusted(half, half, -half, -half), cornerRadius(m_size) - half),
                       edge);

    // A zero glyph side means the padding has eaten the tile, so only the tile is drawn.
    if (glyphSide() > 0)
        LogoGlyphView::paint(painter, glyphRect(), tokens::withOpacity(tokens::textPrimary(), kGlyphOpacity),
                             glyphStrokeWidth());
}

} // namespace quillmere
