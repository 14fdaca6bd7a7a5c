#include "components/ZoneCellPainting.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/PaintBands.h"
#include "components/TextLines.h"
#include "platform/SystemSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

using tokens::withOpacity;

QColor rgb(qreal r, qreal g, qreal b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

const QColor &trafficLight(int i)
{
    static const QColor colors[] = {rgb(0.95, 0.3, 0.25), rgb(0.95, 0.75, 0.25), rgb(0.3, 0.8, 0.3)};
    return colors[i];
}

qreal symbolSide(qreal size)
{
    return platform::SystemSymbols::glyphSide(size);
}

void paintSymbol(QPainter &p, const QPointF &center, const QString &name, qreal size, const QColor &color)
{
    const qreal side = symbolSide(size);
    platform::SystemSymbols::paint(p, QRectF(center.x() - side / 2, center.y() - side / 2, side, side), name, size,
                                   QFont::Normal, color);
}

// Text centred horizontally at `centerX`, its line box starting at `top`.
void paintCentredText(QPainter &p, qreal centerX, qreal top, qreal maxWidth, const QString &text, const QFont &font,
                      const QColor &color)
{
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(color);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, maxWidth);
    p.drawText(QRectF(centerX - maxWidth / 2, top, maxWidth, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, shown);
}

qreal textHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

void paintTrafficLights(QPainter &p, qreal left, qreal centerY)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(trafficLight(i));
        p.drawEllipse(QRectF(left + i * 10, centerY - 3, 6, 6));
    }
}

// The middle block of a cell, between the fixed top and bottom blocks, placed as two
// equal flexible spaces would place it.
qreal middleTop(const QRectF &cell, qreal topBlock, qreal bottomBlock, qreal middleHeight)
{
    return cell.top() + topBlock + (cell.height() - topBlock - bottomBlock - middleHeight) / 2;
}

// Whether what is drawn inside `ink` can show through the painter's clip. A step repaints
// a cell in short bands, and each band skips the parts of the cell it does not reach
// (text shaping is most of a cell's paint).
bool reaches(const QPainter &p, const QRectF &ink)
{
    // Two pixels around for antialiased edges and glyphs reaching past their boxes.
    return !p.hasClipping() || p.clipBoundingRect().intersects(ink.adjusted(-2, -2, 2, 2));
}

// Where the lit cell's typed words go on its dictation line, after the microphone.
QRectF introTypedRect(const QRectF &cell)
{
    return introDictationRect(cell).adjusted(symbolSide(8) + 4, 0, 0, 0);
}

// Where the parts of an intro cell go.
struct IntroCellLayout {
    QFont nameFont;
    qreal titleHeight;
    qreal titleCenter;
    qreal y; // the top of the symbol and name block
    QRectF block;

    explicit IntroCellLayout(const ZoneCell &c)
        : nameFont(tokens::systemFont(10, QFont::Normal))
        , titleHeight(c.active ? std::max(6.0, symbolSide(9)) : 6.0)
        , titleCenter(c.rect.top() + 8 + titleHeight / 2)
        , y(middleTop(c.rect, 8 + titleHeight, 12 + 8, 20 + 2 + textHeight(nameFont)))
    {
        const qreal iconSide = symbolSide(18);
        const qreal top = std::min(y + 10 - iconSide / 2, y + 22);
        const qreal bottom = std::max(y + 10 + iconSide / 2, y + 22 + textHeight(nameFont));
        block = QRectF(c.rect.left(), top, c.rect.width(), bottom - top);
    }
};

} // namespace

void paintZoneCellBackground(QPainter &p, const QRectF &rect, bool active)
{
    const QPainterPath shape = continuousRoundedRect(rect, 4);
    p.fillPath(shape, active ? withOpacity(tokens::textPrimary(), 0.08) : withOpacity(tokens::surface(), 0.62));
    QPen pen(active ? withOpacity(tokens::textPrimary(), 0.5) : withOpacity(tokens::controlBorder(), 0.45), 1,
             Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.strokePath(shape, pen);
}

void paintStaticCell(QPainter &p, const ZoneCell &c, qreal dotOpacity)
{
    const QRectF &cell = c.rect;
    const qreal cx = cell.center().x();
    paintTrafficLights(p, cell.left() + 8, cell.top() + 9 + 3);
    const QFont nameFont = tokens::systemFont(7, QFont::Normal);
    const qreal bottom = c.active ? 5 + 4 : 0;
    const qreal middle = symbolSide(14) + 1 + textHeight(nameFont);
    const qreal y = middleTop(cell, 17, bottom, middle);
    paintSymbol(p, QPointF(cx, y + symbolSide(14) / 2), c.icon, 14,
                c.active ? withOpacity(tokens::textPrimary(), 0.7) : c.iconColor);
    paintCentredText(p, cx, y + symbolSide(14) + 1, cell.width() - 4, c.name, nameFont, c.nameColor);
    if (c.active) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tokens::textPrimary(), dotOpacity));
        p.drawEllipse(QRectF(cx - 2.5, cell.bottom() - 4 - 5, 5, 5));
    }
}

// The lit cell's dictation line in the intro preview: all a typed word changes.
QRectF introDictationRect(const QRectF &cell)
{
    return QRectF(cell.left() + 8, cell.bottom() - 8 - 12, cell.width() - 16, 12);
}

// An intro cell but for its words: its shape, lights and symbols. None of it changes
// while a phrase is typed.
void paintIntroCellArt(QPainter &p, const ZoneCell &c)
{
    const QRectF &cell = c.rect;
    const IntroCellLayout layout(c);
    if (reaches(p,
                QRectF(cell.left(), layout.titleCenter - layout.titleHeight / 2, cell.width(), layout.titleHeight))) {
        paintTrafficLights(p, cell.left() + 8, layout.titleCenter);
        if (c.active)
            paintSymbol(p, QPointF(cell.right() - 8 - symbolSide(9) / 2, layout.titleCenter),
                        QStringLiteral("eye.fill"), 9, withOpacity(tokens::textPrimary(), 0.9));
    }
    if (reaches(p, layout.block))
        paintSymbol(p, QPointF(cell.center().x(), layout.y + 10), c.icon, 18,
                    c.active ? withOpacity(tokens::textPrimary(), 0.8) : c.iconColor);
    if (c.active && reaches(p, introDictationRect(cell))) {
        const QRectF dictation = introDictationRect(cell);
        paintSymbol(p, QPointF(dictation.left() + symbolSide(8) / 2, dictation.center().y()),
                    QStringLiteral("mic.fill"), 8, rgb(0.3, 0.8, 0.3));
    }
}

// An intro cell's words: its name, and what is typed in the lit one. They go straight
// onto the target, whose subpixel text rendering an image of the cell would not keep.
// `name`: the cell's name as it fits (introCellName).
void paintIntroCellWords(QPainter &p, const ZoneCell &c, const QString &name, const QString &typed)
{
    const QRectF &cell = c.rect;
    const IntroCellLayout layout(c);
    // Each from a kept layout: a step shapes no text.
    if (reaches(p, layout.block)) {
        const qreal width = cell.width() - 4;
        p.setFont(layout.nameFont);
        p.setPen(c.nameColor);
        drawSingleLine(p, QRectF(cell.center().x() - width / 2, layout.y + 22, width, textHeight(layout.nameFont)),
                       Qt::AlignHCenter, name);
    }
    if (c.active && reaches(p, introDictationRect(cell))) {
        const QRectF textRect = introTypedRect(cell);
        const QFont mono = tokens::monospacedFont(9);
        p.setFont(mono);
        p.setPen(withOpacity(tokens::textPrimary(), 0.9));
        drawSingleLine(p, textRect, Qt::AlignLeft,
                       QFontMetricsF(mono).elidedText(typed, Qt::ElideRight, textRect.width()));
    }
}

QRectF introTypedChange(const QRectF &cell, const QString &before, const QString &after)
{
    const QRectF textRect = introTypedRect(cell);
    const QFontMetricsF metrics(tokens::monospacedFont(9));
    const QString shownBefore = metrics.elidedText(before, Qt::ElideRight, textRect.width());
    const QString shownAfter = metrics.elidedText(after, Qt::ElideRight, textRect.width());
    qsizetype same = 0;
    while (same < shownBefore.size() && same < shownAfter.size() && shownBefore.at(same) == shownAfter.at(same))
        ++same;
    const qreal from = metrics.horizontalAdvance(shownAfter.left(same));
    const qreal to = std::max(metrics.horizontalAdvance(shownBefore), metrics.horizontalAdvance(shownAfter));
    return QRectF(textRect.left() + from, textRect.top(), std::max(to - from, 0.0), textRect.height());
}

QString introCellName(const ZoneCell &c)
{
    return QFontMetricsF(IntroCellLayout(c).nameFont).elidedText(c.name, Qt::ElideRight, c.rect.width() - 4);
}

// Blits the image of `zone`'s intro cell but for its words, rendering it first when the
// device or the cell's place on it changed; false (nothing painted) when the painter
// turns or shears.
// `name` is set to the cell's name as it fits.
bool blitIntroCellArt(QPainter &p, const ZoneCell &c, int zone, ZoneCellImages &cache, QString &name)
{
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 || !p.device())
        return false;
    const QPointF corner = device.map(c.rect.topLeft());
    const QPoint whole(int(std::floor(corner.x())), int(std::floor(corner.y())));
    const ZoneCellImages::Placement placement{device.m11(),
                                              device.m22(),
                                              corner - QPointF(whole),
                                              c.rect.size(),
                                              p.device()->logicalDpiX(),
                                              p.device()->logicalDpiY()};
    // Two points around the cell hold its outline's antialiased edge.
    const int margin = int(std::ceil(2 * std::max(placement.scaleX, placement.scaleY)));
    const QPoint origin = whole - QPoint(margin, margin);
    ZoneCellImages::Entry &entry = cache.entries[2 * zone + (c.active ? 1 : 0)];
    if (entry.image.isNull() || entry.placement != placement) {
        const QSize size(int(std::ceil(placement.fraction.x() + c.rect.width() * placement.scaleX)) + 2 * margin,
                         int(std::ceil(placement.fraction.y() + c.rect.height() * placement.scaleY)) + 2 * margin);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // Symbols sized for the target's DPI, as they are drawn there.
        image.setDotsPerMeterX(qRound(placement.dpiX / 0.0254));
        image.setDotsPerMeterY(qRound(placement.dpiY / 0.0254));
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // In bands of device pixels, as on the screen: its fills stay on this thread.
        paintInBands(painter, QRegion(image.rect()), [&] {
            painter.setRenderHint(QPainter::Antialiasing);
            // The cell on the same fraction of a device pixel as in place, so that its
            // edges are antialiased alike.
            painter.setTransform(device * QTransform::fromTranslate(-origin.x(), -origin.y()));
            paintZoneCellBackground(painter, c.rect, c.active);
            paintIntroCellArt(painter, c);
        });
        painter.end();
        entry = {std::move(image), placement, introCellName(c)};
    }
    p.save();
    // Pixel for pixel, in the device's own coordinates.
    p.setWorldTransform(device.inverted() * p.worldTransform());
    p.drawImage(QPointF(origin), entry.image);
    p.restore();
    name = entry.name;
    return true;
}

// The calibration preview: the lit cell's symbol gives way to a pulsing dot.
void paintCalibrationCell(QPainter &p, const ZoneCell &c, qreal pulse)
{
    const QRectF &cell = c.rect;
    const qreal cx = cell.center().x();
    const QFont nameFont = tokens::systemFont(10, QFont::Normal);
    paintTrafficLights(p, cell.left() + 8, cell.top() + 8 + 3);
    const qreal dot = 8 + 6 * pulse;
    const qreal markHeight = c.active ? dot : symbolSide(18);
    const qreal y = middleTop(cell, 14, 0, markHeight + 2 + textHeight(nameFont));
    if (c.active) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tokens::textPrimary(), 0.7 + 0.3 * pulse));
        p.drawEllipse(QRectF(cx - dot / 2, y, dot, dot));
    } else {
        paintSymbol(p, QPointF(cx, y + markHeight / 2), c.icon, 18, c.iconColor);
    }
    paintCentredText(p, cx, y + markHeight + 2, cell.width() - 4, c.name, nameFont, c.nameColor);
}

} // namespace quillmere
