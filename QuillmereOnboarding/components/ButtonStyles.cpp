/*
 * Paints the application's primary and outlined button labels, the settings card's fill and
 * stroke, and keyboard focus rings with a QPainter, taking colours and fonts from the design
 * tokens. Each public painter saves the painter state, turns on antialiasing and restores the
 * state before returning, so the caller's pen, clip and opacity are left as they were. The button
 * painters draw their focus ring only after restoring, so the ring is neither clipped nor dimmed.
 * Both label painters centre their icon and text through drawContent, which measures with
 * contentWidth so that layout and painting agree. Card strokes are cached per thread by size and
 * translated into place.
 */
#include "components/ButtonStyles.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace quillmere::buttonstyles {

namespace {

constexpr qreal kHoverLift = 0.06; // share of white mixed into a hovered primary fill
// Opacity of the white wash laid inside an outlined button's border while it is hovered and not
// pressed.
constexpr qreal kOutlinedHoverFill = 0.05;
constexpr qreal kFocusRingWidth = 2;

// Blends linearly from base toward over on each RGB channel and keeps base's alpha; e.g. a red of
// 0.9 mixed with white at 0.06 becomes 0.9 + 0.1 × 0.06 = 0.906.
QColor mixed(const QColor &base, const QColor &over, qreal amount)
{
    return QColor::fromRgbF(float(base.redF() + (over.redF() - base.redF()) * amount),
                            float(base.greenF() + (over.greenF() - base.greenF()) * amount),
                            float(base.blueF() + (over.blueF() - base.blueF()) * amount), base.alphaF());
}

// Icon and text side by side, centred in `rect`, in the painter's font and colour.
void drawContent(QPainter &painter, const QRectF &rect, const QString &text, const QIcon &icon, const QColor &color)
{
    const QFontMetricsF metrics(painter.font());
    // The icon is a square as tall as the font's line height, rounded to whole units; with no icon
    // it takes no space.
    const qreal iconSize = icon.isNull() ? 0 : std::round(metrics.height());
    const qreal width = contentWidth(painter.font(), text, icon, iconSize);
    // The starting x puts the centre of the measured content on the rect's centre, so content
    // wider than the rect starts left of it.
    qreal x = rect.center().x() - width / 2;
    if (!icon.isNull()) {
        const QRectF iconRect(x, rect.center().y() - iconSize / 2, iconSize, iconSize);
        icon.paint(&painter, iconRect.toAlignedRect(), Qt::AlignCenter);
        // The gap is added only when text follows, which matches contentWidth.
        x += iconSize + (text.isEmpty() ? 0 : kIconSpacing);
    }
    painter.setPen(color);
    // The text box runs from x to the rect's right edge and is left-aligned, so the text begins
    // exactly where the centred layout placed it.
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace

QFont primaryFont()
{
    return tokens::systemFont(kPrimaryFontPoints, QFont::Medium);
}

QFont outlinedFont()
{
    return tokens::systemFont(kOutlinedFontPoints, QFont::Medium);
}

QColor primaryForeground(bool enabled)
{
    return enabled ? tokens::appBackground() : tokens::textTertiary();
}

QColor primaryBackground(bool enabled)
{
    return enabled ? tokens::textPrimary() : tokens::surfaceRaised();
}

QColor outlinedForeground()
{
    return tokens::textPrimary();
}

// Sums the text's advance and, when there is an icon, its size plus kIconSpacing if text follows;
// e.g. 50 pt of text with a 16 pt icon measures 50 + 16 + 6 = 72.
qreal contentWidth(const QFont &font, const QString &text, const QIcon &icon, qreal iconSize)
{
    qreal width = QFontMetricsF(font).horizontalAdvance(text);
    if (!icon.isNull())
        width += iconSize + (text.isEmpty() ? 0 : kIconSpacing);
    return width;
}

void primaryButtonLabel(QPainter &painter, const QRectF &rect, const QString &text, const QIcon &icon, bool enabled,
                        Interaction interaction)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressing multiplies whatever opacity the caller set instead of replacing it; a disabled
    // label never dims.
    if (enabled && interaction.pressed)
        painter.setOpacity(painter.opacity() * kPressedOpacity);
    QColor fill = primaryBackground(enabled);
    if (enabled && interaction.hovered && !interaction.pressed)
        fill = mixed(fill, Qt::white, kHoverLift);
    const QPainterPath shape = continuousRoundedRect(rect, kButtonCornerRadius);
    painter.fillPath(shape, fill);
    // Clipping to the rounded shape keeps an overflowing icon or text inside the button's corners.
    painter.setClipPath(shape);
    painter.setFont(primaryFont());
    drawContent(painter, rect, text, icon, primaryForeground(enabled));
    painter.restore();
    // Drawn after restore, so the ring lies outside the label's clip and stays at full opacity
    // even while the button is pressed.
    if (interaction.focused)
        focusRing(painter, rect, kButtonCornerRadius);
}

void outlinedButtonLabel(QPainter &painter, const QRectF &rect, const QString &text, const QIcon &icon,
                         Interaction interaction)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (interaction.pressed)
        painter.setOpacity(painter.opacity() * kPressedOpacity);
    // The widget's rectangle is the 30 pt frame; the border sits just inside it so
    // that none of it is clipped away.
    const qreal half = kOutlinedStrokeWidth / 2;
    const QPainterPath outline =
        continuousRoundedRect(rect.adjusted(half, half, -half, -half), kButtonCornerRadius - half);
    if (interaction.hovered && !interaction.pressed)
        painter.fillPath(outline, tokens::whiteWithOpacity(kOutlinedHoverFill));
    QPen pen(tokens::controlBorder(), kOutlinedStrokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(outline, pen);
    painter.setFont(outlinedFont());
    drawContent(painter, rect, text, icon, outlinedForeground());
    painter.restore();
    if (interaction.focused)
        focusRing(painter, rect, kButtonCornerRadius);
}

QColor settingsCardSurfaceFill()
{
    return tokens::withOpacity(tokens::divider(), kCardFillOpacity);
}

void settingsCardSurfaceBackground(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect, kCardCornerRadius), settingsCardSurfaceFill());
    painter.restore();
}

namespace {

// A 0.8 pt stroke centred on the edge and clipped to the card is the inner 0.4 pt.
QPainterPath cardStrokeRing(const QRectF &rect)
{
    const qreal visible = kCardStrokeWidth / 2;
    const QPainterPath outer = continuousRoundedRect(rect, kCardCornerRadius);
    const QPainterPath inner =
        continuousRoundedRect(rect.adjusted(visible, visible, -visible, -visible), kCardCornerRadius - visible);
    return outer.subtracted(inner);
}

// The ring of a card at the origin, by size: the subtraction is most of a card's paint,
// and a page repaints the same few sizes. Per thread, as any thread may paint an image.
const QPainterPath &cardStrokeRingAtOrigin(const QSizeF &size)
{
    // Each thread keeps up to 64 ring shapes keyed by exact width and height. A new size arriving
    // when the table is full empties the whole table before it is inserted; no single entry is
    // evicted.
    constexpr qsizetype kLimit = 64;
    thread_local QHash<std::pair<qreal, qreal>, QPainterPath> rings;
    const std::pair<qreal, qreal> key(size.width(), size.height());
    auto found = rings.constFind(key);
    if (found != rings.constEnd())
        return *found;
    if (rings.size() >= kLimit)
        rings.clear();
    // The returned reference points into the table, so callers use it before calling again on the
    // same thread.
    return *rings.insert(key, cardStrokeRing(QRectF(QPointF(0, 0), size)));
}

} // namespace

void settingsCardSurfaceStroke(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tokens::withOpacity(tokens::hairline(), kCardStrokeOpacity);
    const QPainterPath &ring = cardStrokeRingAtOrigin(rect.size());
    // A card at the origin fills the cached path directly; a card elsewhere fills a translated
    // copy, which leaves the cached path at the origin.
    if (rect.topLeft().isNull())
        painter.fillPath(ring, color);
    else
        painter.fillPath(ring.translated(rect.topLeft()), color);
    painter.restore();
}

void focusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the 2 pt pen keeps the whole ring inside rect. The radius drops by the
    // same 1 pt and is clamped at zero, so a radius of 6 becomes 5 and a radius of 0.5 becomes 0.
    const qreal inset = kFocusRingWidth / 2;
    QPen pen(tokens::withOpacity(tokens::accentBlue(), 0.9), kFocusRingWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(
        continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - inset)));
    painter.restore();
}

} // namespace quillmere::buttonstyles
