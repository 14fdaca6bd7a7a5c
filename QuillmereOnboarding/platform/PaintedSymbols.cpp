/*
 * Draws a fixed set of named symbols with a QPainter on a 16 x 16 grid. kPaintedSymbols pairs each
 * name with a paint function. paintSymbol finds the row, turns the font weight into a stroke
 * width, and hands the function a SymbolInk: a round-capped pen of that width, the width itself
 * and the colour. Two helpers give several symbols a shared shape: a filled disc with a mark cut
 * out, and a ring with a stem and a dot. A name missing from the table draws nothing unless the
 * caller falls back to paintGenericSymbol.
 */
#include "platform/PaintedSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillmere::platform::painted {

namespace {

// Integer division truncates, so 450 gives 0 and 1.4, and 350 gives 0 rather than -1. The clamp
// holds lighter weights at 1.4 and heavier ones at 2.0: 900 gives 5, clamped to 3, so 2.0.
qreal strokeFor(QFont::Weight weight)
{
    // On the 16-unit grid: regular 1.4, medium 1.6, semibold 1.8, bold 2.0.
    return 1.4 + std::clamp((int(weight) - 400) / 100, 0, 3) * 0.2;
}

// Symbols drawn here on a 16 x 16 grid, for names the theme has no icon for. Each
// painter gets the pen of the symbol's weight (round caps and joins), that weight's
// stroke width and the colour.
struct SymbolInk {
    QPen pen;
    // Kept beside the pen so path strokers and dot radii use the same width the pen draws with.
    qreal width;
    // For fills drawn with the pen switched off.
    QColor color;
};

// A filled disc with `mark` cut out of it as a stroke of the symbol's width.
void discWithCutOut(QPainter &p, const SymbolInk &ink, const QPainterPath &mark)
{
    QPainterPath disc;
    // The disc spans 1 to 15, leaving a one-unit margin inside the grid.
    disc.addEllipse(QRectF(1, 1, 14, 14));
    QPainterPathStroker stroker;
    stroker.setWidth(ink.width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Subtracting the stroke outline leaves the mark transparent, so whatever lies beneath shows
    // through it. The stroker's round caps and joins match the pen, so a cut-out mark looks like a
    // drawn one.
    p.fillPath(disc.subtracted(stroker.createStroke(mark)), ink.color);
}

// A ring with a vertical stroke from `stemTop` to `stemBottom` and a dot at `dotY`.
void ringWithMark(QPainter &p, const SymbolInk &ink, qreal stemTop, qreal stemBottom, qreal dotY)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    // The ring's centre line runs from 1.5 to 14.5, so even the bold width of 2.0 keeps its outer
    // edge at 0.5, inside the grid.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(8, stemTop), QPointF(8, stemBottom));
    p.setPen(Qt::NoPen);
    p.setBrush(ink.color);
    // Drawn without a pen, so the radius is exact. At width 1.4 the radius is 0.84, which makes
    // the dot about 1.7 wide, a little wider than the stem.
    p.drawEllipse(QPointF(8, dotY), ink.width * 0.6, ink.width * 0.6);
}

void paintCpu(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    // An 8 x 8 body with a 3 x 3 solid core at its centre; the loop adds three pins on each side,
    // from the body's edge out to 1.5 or 14.5.
    p.drawRoundedRect(QRectF(4, 4, 8, 8), 1.5, 1.5);
    p.fillRect(QRectF(6.5, 6.5, 3, 3), ink.color);
    for (qreal t : {6.0, 8.0, 10.0}) {
        p.drawLine(QPointF(t, 1.5), QPointF(t, 4));
        p.drawLine(QPointF(t, 12), QPointF(t, 14.5));
        p.drawLine(QPointF(1.5, t), QPointF(4, t));
        p.drawLine(QPointF(12, t), QPointF(14.5, t));
    }
}

void paintMemoryChip(QPainter &p, const SymbolInk &ink)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.fillPath(shape, ink.color);
    p.setPen(ink.pen);
    for (qreal x : {4.0, 6.7, 9.3, 12.0})
        p.drawLine(QPointF(x, 11.5 + ink.width / 2), QPointF(x, 13.5));
}

void paintChartBar(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    // Three bars on a baseline at 13, rising 4, 10 and 6.5 units.
    p.drawLine(QPointF(3.5, 13), QPointF(3.5, 9));
    p.drawLine(QPointF(8, 13), QPointF(8, 3));
    p.drawLine(QPointF(12.5, 13), QPointF(12.5, 6.5));
}

void paintCheckmarkCircleFill(QPainter &p, const SymbolInk &ink)
{
    QPainterPath check;
    check.moveTo(4.8, 8.2);
    check.lineTo(7, 10.4);
    check.lineTo(11.2, 5.6);
    // The check is cut out of the disc rather than drawn on it.
    discWithCutOut(p, ink, check);
}

void paintNumber(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.drawLine(QPointF(6.5, 2.5), QPointF(5, 13.5));
    p.drawLine(QPointF(11, 2.5), QPointF(9.5, 13.5));
    p.drawLine(QPointF(2.5, 6), QPointF(13.5, 6));
    p.drawLine(QPointF(2.5, 10), QPointF(13.5, 10));
}

void paintCurlyBraces(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    for (bool mirrored : {false, true}) {
        // One brace shape drawn twice, the second mirrored about x = 8 by mapping v to 16 - v.
        const auto x = [mirrored](qreal v) { return mirrored ? 16 - v : v; };
        QPainterPath brace;
        brace.moveTo(x(7), 2.5);
        brace.quadTo(x(5), 2.5, x(5), 4.5);
        brace.lineTo(x(5), 6.5);
        // The two curves meet at x(3), 8, which is the brace's point.
        brace.quadTo(x(5), 8, x(3), 8);
        brace.quadTo(x(5), 8, x(5), 9.5);
        brace.lineTo(x(5), 11.5);
        brace.quadTo(x(5), 13.5, x(7), 13.5);
        p.drawPath(brace);
    }
}

// A pilcrow: a filled bowl on the left of two stems.
void paintParagraphSign(QPainter &p, const SymbolInk &ink)
{
    QPainterPath bowl;
    bowl.moveTo(8, 2);
    // The arc starts at the top of a circle centred at 6.5, 5.5 with radius 3.5 and sweeps 180
    // degrees through its left side. With the lines from and to x = 8, it closes a bowl spanning x
    // 3 to 8 and y 2 to 9.
    bowl.arcTo(QRectF(3, 2, 7, 7), 90, 180);
    bowl.lineTo(8, 9);
    bowl.closeSubpath();
    p.fillPath(bowl, ink.color);
    p.setPen(ink.pen);
    p.drawLine(QPointF(8, 2.5), QPointF(8, 14));
    p.drawLine(QPointF(11.5, 2.5), QPointF(11.5, 14));
    // The top bar joins the two stems.
    p.drawLine(QPointF(8, 2.5), QPointF(13, 2.5));
}

void paintCodeBrackets(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.drawPolyline(QPolygonF({QPointF(5, 4.5), QPointF(1.5, 8), QPointF(5, 11.5)}));
    p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(14.5, 8), QPointF(11, 11.5)}));
    // A slash between the two angle brackets.
    p.drawLine(QPointF(9.5, 3), QPointF(6.5, 13));
}

void paintLaptop(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 3.5, 10, 7.5), 1, 1);
    // The base, from 1 to 15, runs wider than the screen, which spans 3 to 13.
    p.drawLine(QPointF(1, 13), QPointF(15, 13));
}

// The theme's information icon is a light bulb; this is the letter i in a ring.
void paintInfoCircle(QPainter &p, const SymbolInk &ink)
{
    ringWithMark(p, ink, 7.2, 11.5, 4.9);
}

void paintExclamationCircle(QPainter &p, const SymbolInk &ink)
{
    // The same ring as the info symbol, with the stem and dot swapped: the stem is on top and the
    // dot below.
    ringWithMark(p, ink, 4.6, 8.8, 11.3);
}

void paintArrowDownCircleFill(QPainter &p, const SymbolInk &ink)
{
    QPainterPath arrow;
    arrow.moveTo(8, 4.3);
    arrow.lineTo(8, 11.3);
    // moveTo starts a separate subpath, so the head is not joined to the shaft's end.
    arrow.moveTo(5, 8.5);
    arrow.lineTo(8, 11.5);
    arrow.lineTo(11, 8.5);
    discWithCutOut(p, ink, arrow);
}

void paintGlobe(QPainter &p, const SymbolInk &ink)
{
    QPen thin = ink.pen;
    // Six lines share this small grid, so they are drawn at 0.8 of the width: 1.6 at bold.
    thin.setWidthF(ink.width * 0.8);
    p.setPen(thin);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    // The parallels start and end at 2.8 and 13.2 to stay within the ring.
    p.drawLine(QPointF(2.8, 4.8), QPointF(13.2, 4.8));
    p.drawLine(QPointF(2.8, 11.2), QPointF(13.2, 11.2));
}

void paintCircle(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

struct PaintedSymbol {
    const char *name;
    void (*paint)(QPainter &, const SymbolInk &);
};

// Lookup is a linear scan in this order, and symbolNames lists names in the same order.
constexpr PaintedSymbol kPaintedSymbols[] = {
    {"cpu", paintCpu},
    {"memorychip.fill", paintMemoryChip},
    {"chart.bar", paintChartBar},
    {"checkmark.circle.fill", paintCheckmarkCircleFill},
    {"number", paintNumber},
    {"curlybraces", paintCurlyBraces},
    {"paragraphsign", paintParagraphSign},
    {"chevron.left.forwardslash.chevron.right", paintCodeBrackets},
    {"laptopcomputer", paintLaptop},
    {"info.circle", paintInfoCircle},
    {"exclamationmark.circle", paintExclamationCircle},
    {"arrow.down.circle.fill", paintArrowDownCircleFill},
    {"globe", paintGlobe},
    {"circle", paintCircle},
};

} // namespace

QStringList symbolNames()
{
    QStringList names;
    for (const PaintedSymbol &symbol : kPaintedSymbols)
        names << QString::fromLatin1(symbol.name);
    return names;
}

bool paintSymbol(QPainter &p, const QString &name, QFont::Weight weight, const QColor &color)
{
    for (const PaintedSymbol &symbol : kPaintedSymbols) {
        // An exact, case-sensitive match is required.
        if (name == QLatin1String(symbol.name)) {
            const qreal w = strokeFor(weight);
            symbol.paint(p, {QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), w, color});
            return true;
        }
    }
    // The painter is left untouched when the name has no row.
    return false;
}

void paintGenericSymbol(QPainter &p, QFont::Weight weight, const QColor &color)
{
    // This pen uses QPen's default caps and joins, not the round ones the named symbols get.
    p.setPen(QPen(color, strokeFor(weight)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2.5, 2.5);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
}

} // namespace quillmere::platform::painted
