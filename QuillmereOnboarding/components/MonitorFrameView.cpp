/*
 * Draws a mock device around a child widget: a monitor on a stand or a laptop over its base, with
 * the child shown in the screen below a painted menu bar. Static helpers convert between a screen
 * width W and the widget's size, including the margins that the shadows spill into, so that
 * layout, geometry and painting agree. screenRect centres W horizontally below the top margin and
 * resizeEvent places the child in contentRect. paintEvent paints the screen in bands through
 * paintInBands, filling bands well inside the screen flat, then paints the stand or base only when
 * the region reaches it. Soft shadows are stacks of grown outlines, cached until the screen rect
 * changes.
 */
#include "components/MonitorFrameView.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/LogoView.h"
#include "platform/SystemSymbols.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

using tokens::withOpacity;

// The lip is 1.12 times the deck, which is 0.985 times W.
constexpr qreal kLipToScreen = 0.985 * 1.12;
// Each soft shadow is this many nested layers; more layers give a smoother falloff but more path
// unions on every rebuild.
constexpr int kShadowLayers = 6;

struct ShadowStyle {
    qreal opacity;
    qreal blur;
    qreal offsetY;
};

ShadowStyle screenShadow(DeviceFrameStyle style)
{
    return style == DeviceFrameStyle::monitor ? ShadowStyle{0.34, 12, 6} : ShadowStyle{0.06, 2.5, 0.8};
}

constexpr ShadowStyle kLaptopBaseShadow{0.28, 8, 4};

QColor white(qreal opacity)
{
    return tokens::whiteWithOpacity(opacity);
}

QColor black(qreal opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

QPen plainPen(const QColor &color, qreal width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QLinearGradient vertical(const QRectF &rect, const QColor &top, const QColor &bottom)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

void fillAndStroke(QPainter &p, const QPainterPath &path, const QBrush &fill, const QPen &stroke)
{
    p.fillPath(path, fill);
    p.strokePath(path, stroke);
}

QPainterPath capsule(const QRectF &rect)
{
    return continuousRoundedRect(rect, rect.height() / 2);
}

// Each of n layers adds alpha a, so the edge reaches 1 - (1 - a)^n = opacity and the
// coverage falls off roughly linearly over `blur`.
QColor shadowLayerColor(qreal opacity, qsizetype layers)
{
    // With opacity 0.34 and 6 layers, each layer gets alpha 1 - 0.66^(1/6), about 0.067, and the
    // six stacked at the shape give 0.34. Clamping at 1 keeps the base of the power non-negative.
    return black(1.0 - std::pow(1.0 - std::min(opacity, 1.0), 1.0 / qreal(layers)));
}

QLinearGradient screenFill(const QRectF &screen)
{
    return vertical(screen, withOpacity(tokens::surfaceRaised(), 0.74), tokens::surface());
}

QColor belowMenuBarFill()
{
    return withOpacity(tokens::appBackground(), 0.9);
}

// Whether `rect` lies inside a rounded rectangle `outer` away from its edges by `edge`
// and clear of its corners.
bool clearOfEdges(const QRectF &outer, const QRectF &rect, qreal edge)
{
    // A continuous corner bends over about 1.53 times its radius; two radii clear it.
    constexpr qreal corner = 2 * MonitorFrameView::kScreenRadius;
    // A band counts as clear if it fits inside either the tall inner rectangle or the wide one;
    // together they form a cross that leaves out the four corner regions.
    return outer.adjusted(edge, corner, -edge, -corner).contains(rect) ||
           outer.adjusted(corner, edge, -corner, -edge).contains(rect);
}

} // namespace

QPainterPath trapezoidPlatePath(const QRectF &rect, qreal topInsetRatio)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    QPainterPath path;
    // The top edge is inset by topInsetRatio * w on both sides and the bottom runs the full width,
    // so the plate widens downward.
    path.moveTo(rect.topLeft() + QPointF(topInsetRatio * w, 0));
    path.lineTo(rect.topLeft() + QPointF(w - topInsetRatio * w, 0));
    path.lineTo(rect.topLeft() + QPointF(w, h));
    path.lineTo(rect.topLeft() + QPointF(0, h));
    path.closeSubpath();
    return path;
}

QPainterPath bottomOutsetPlatePath(const QRectF &rect, qreal bottomOutset)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    QPainterPath path;
    // The top spans the rect and the bottom reaches bottomOutset past each side.
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topLeft() + QPointF(w, 0));
    path.lineTo(rect.topLeft() + QPointF(w + bottomOutset, h));
    path.lineTo(rect.topLeft() + QPointF(-bottomOutset, h));
    path.closeSubpath();
    return path;
}

LaptopBaseGeometry LaptopBaseGeometry::forWidth(qreal w)
{
    LaptopBaseGeometry g;
    g.width = w;
    // For W = 400: height 34, deck 394 x 23.12, lip 441.28 x 8.5, and an outset of 23.64, so the
    // deck's bottom edge matches the lip's width.
    g.height = std::clamp(w * 0.085, 30.0, 38.0);
    const qreal d = g.height;
    g.deckWidth = w * 0.985;
    g.deckHeight = std::max(d * 0.68, 21.0);
    g.bottomOutset = std::max((g.deckWidth * 1.12 - g.deckWidth) / 2, 0.0);
    g.lipWidth = g.deckWidth * 1.12;
    g.lipHeight = std::max(d * 0.2, 8.5);
    g.lipCornerRadius = std::max(g.lipHeight * 0.28, 4.5);
    g.wellWidth = w * 0.84 * 1.04;
    g.wellHeight = std::max(d * 0.24, 8.8);
    // For W = 400 the well is 349.44 wide and the ratio is about 0.0192, which leaves a top edge
    // 336 wide (0.84 W); the width check avoids dividing by zero.
    g.wellTopInsetRatio = g.wellWidth > 0 ? std::max((g.wellWidth - w * 0.84) / (2 * g.wellWidth), 0.0) : 0.0;
    g.wellOffset = std::max(d * 0.055, 3.6);
    g.keyboardWidth = w * 0.84 * 0.87;
    g.keyboardHeight = std::max(g.wellHeight * 0.84, 7.6);
    g.keyboardOffset = std::max(d * 0.078, 4.8);
    g.notchWidth = std::max(w * 0.19, 40.0);
    g.notchHeight = std::max(d * 0.075, 3.8);
    g.notchCornerRadius = std::max(g.notchHeight * 0.35, 3.0);
    // The notch sits just below the deck's bottom, 7% of the way into the lip.
    g.notchOffset = g.deckHeight + g.lipHeight * 0.07;
    return g;
}

qreal KeyboardMatrix::keyCornerRadius() const
{
    // Uses the same key height as keyRects, so the two formulas must change together.
    return std::max(std::max(height * 0.16, 1.2) * 0.24, 0.45);
}

QList<QRectF> KeyboardMatrix::keyRects(const QPointF &center) const
{
    const qreal keyHeight = std::max(height * 0.16, 1.2);
    const qreal rowSpacing = std::max(height * 0.05, 0.4);
    const qreal keySpacing = std::max(width * 0.0018, 0.45);
    // rowCounts sets the number of rows; rowEdgeInsets may be shorter, and any missing inset
    // counts as 0.
    const qsizetype rows = rowCounts.size();
    const qreal stackHeight = rows * keyHeight + std::max<qsizetype>(rows - 1, 0) * rowSpacing;
    QList<QRectF> keys;
    qreal y = center.y() - stackHeight / 2; // overflows the frame a little, unclipped
    for (qsizetype i = 0; i < rows; ++i, y += keyHeight + rowSpacing) {
        // A negative count is treated as 0, and an empty row still advances y, leaving a gap.
        const int count = std::max(rowCounts.at(i), 0);
        if (count == 0)
            continue;
        const qreal inset = width * (i < rowEdgeInsets.size() ? rowEdgeInsets.at(i) : 0.0);
        const qreal rowWidth = width - 2 * inset;
        // For a 292.32 wide matrix, the first row's inset of 0.012 leaves 285.30, and 18 keys with
        // 0.53 spacing come out about 15.35 wide.
        const qreal keyWidth = std::max((rowWidth - (count - 1) * keySpacing) / count, 0.0);
        qreal x = center.x() - width / 2 + inset;
        for (int k = 0; k < count; ++k, x += keyWidth + keySpacing)
            keys << QRectF(x, y, keyWidth, keyHeight);
    }
    return keys;
}

void KeyboardMatrix::paint(QPainter &painter, const QPointF &center) const
{
    const qreal radius = keyCornerRadius();
    QPainterPath keys;
    for (const QRectF &key : keyRects(center))
        keys.addPath(continuousRoundedRect(key, radius));
    // All keys are gathered in one path, so they take one fill and one stroke call.
    painter.fillPath(keys, black(0.72));
    painter.strokePath(keys, plainPen(white(0.06), 0.2));
}

QList<QPainterPath> softShadowLayers(const QPainterPath &shape, qreal blur)
{
    QList<QPainterPath> layers;
    // Layers run from widest to narrowest; with a blur of 12, the spreads are 11, 9, 7, 5, 3 and
    // 1. The stroke width is twice the spread because a stroke reaches half its width on each side
    // of the outline.
    for (int i = kShadowLayers; i >= 1; --i) {
        const qreal spread = blur * (qreal(i) - 0.5) / kShadowLayers;
        QPainterPathStroker stroker;
        stroker.setWidth(2 * spread);
        stroker.setJoinStyle(Qt::RoundJoin);
        layers.append(shape.united(stroker.createStroke(shape)));
    }
    return layers;
}

void paintSoftShadowLayers(QPainter &painter, const QList<QPainterPath> &layers, qreal opacity, const QPointF &offset)
{
    // Zero opacity or no layers paints nothing.
    if (opacity <= 0 || layers.isEmpty())
        return;
    const QColor color = shadowLayerColor(opacity, layers.size());
    painter.save();
    // The offset is applied by translation, so the cached layers stay in screen coordinates and
    // are reused at any offset.
    painter.translate(offset);
    painter.setPen(Qt::NoPen);
    for (const QPainterPath &layer : layers)
        painter.fillPath(layer, color);
    painter.restore();
}

const QList<QPainterPath> &MonitorFrameView::cachedLayers(CachedShadow &cache, const QRectF &screen,
                                                          const std::function<QPainterPath()> &shape, qreal blur)
{
    // Only the screen rect is the cache key; each cache must always be used with the same shape
    // builder and blur. The builder runs only on a rebuild.
    if (cache.layers.isEmpty() || cache.screen != screen) {
        cache.screen = screen;
        cache.layers = softShadowLayers(shape(), blur);
    }
    return cache.layers;
}

MonitorFrameView::MonitorFrameView(DeviceFrameStyle style, std::optional<qreal> deviceWidth, QWidget *content,
                                   QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_deviceWidth(deviceWidth)
    , m_content(content)
{
    // A non-finite or non-positive device width is dropped, and the screen then fits the widget's
    // width instead.
    if (m_deviceWidth && !(std::isfinite(*m_deviceWidth) && *m_deviceWidth > 0))
        m_deviceWidth.reset();
    // The child becomes this widget's child, so it draws inside the frame and resizeEvent can
    // place it.
    if (m_content)
        m_content->setParent(this);
    // The width follows the layout and the height is taken from sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QMarginsF MonitorFrameView::overflowMargins(DeviceFrameStyle style, qreal screenWidth)
{
    if (style == DeviceFrameStyle::monitor) {
        // For the monitor's 12 blur and 6 offset, the sides get 12, the top 6, and the bottom
        // keeps only the part of the shadow that reaches past the stand.
        const ShadowStyle s = screenShadow(style);
        // The screen's shadow reaches past the stand's foot by blur + offset - stand.
        return QMarginsF(s.blur, s.blur - s.offsetY, s.blur, std::max(s.blur + s.offsetY - kStandHeight, 0.0));
    }
    // The lip is 1.1032 W, so for W = 400 each side needs 20.64 for the lip plus 8 of base shadow,
    // 28.64 in all; the top rounds 1.7 up to 2, and the bottom is 12.
    const qreal side = screenWidth * (kLipToScreen - 1) / 2 + kLaptopBaseShadow.blur;
    const qreal top = std::max(screenShadow(style).blur - screenShadow(style).offsetY, 0.0);
    return QMarginsF(side, std::ceil(top), side, kLaptopBaseShadow.blur + kLaptopBaseShadow.offsetY);
}

QSizeF MonitorFrameView::sizeForScreen(DeviceFrameStyle style, qreal screenWidth, qreal contentHeight)
{
    const QMarginsF m = overflowMargins(style, screenWidth);
    const qreal screenHeight = kMenuBarHeight + 2 * kContentPadding + contentHeight;
    // Below the screen sits either the stand or a 1 pt gap and the laptop base, matching the 1
    // that paintLaptopBase leaves above the deck.
    const qreal below = style == DeviceFrameStyle::monitor ? kStandHeight : 1 + kLaptopBaseHeight;
    return QSizeF(screenWidth + m.left() + m.right(), screenHeight + below + m.top() + m.bottom());
}

qreal MonitorFrameView::screenWidthFitting(DeviceFrameStyle style, qreal width)
{
    // Inverts overflowMargins: a monitor loses 12 on each side, and a laptop width of 457.28 gives
    // (457.28 - 16) / 1.1032 = 400.
    if (style == DeviceFrameStyle::monitor)
        return std::max(width - 2 * screenShadow(style).blur, 0.0);
    // width = W + 2 * (W * (k - 1) / 2 + blur)  =>  W = (width - 2 * blur) / k
    return std::max((width - 2 * kLaptopBaseShadow.blur) / kLipToScreen, 0.0);
}

qreal MonitorFrameView::screenWidthForWidgetWidth(qreal width) const
{
    // A fixed device width wins over the widget's width, so the screen can be wider or narrower
    // than the widget.
    if (m_deviceWidth)
        return *m_deviceWidth;
    return screenWidthFitting(m_style, width);
}

qreal MonitorFrameView::contentHeight() const
{
    if (!m_content)
        return 0;
    // The child is measured at the screen width less the padding on both sides, through
    // heightForWidth when it supports it.
    const int innerWidth = int(std::max(screenWidthForWidgetWidth(width()) - 2 * kContentPadding, 0.0));
    const int h =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(innerWidth) : m_content->sizeHint().height();
    // The height never falls below the child's minimum height or 0.
    return std::max({h, m_content->minimumHeight(), 0});
}

QRectF MonitorFrameView::screenRect() const
{
    const qreal w = screenWidthForWidgetWidth(width());
    const QMarginsF m = overflowMargins(m_style, w);
    // Centred horizontally, starting below the top shadow margin; the height stacks the menu bar,
    // two paddings and the content.
    return QRectF((width() - w) / 2, m.top(), w, kMenuBarHeight + 2 * kContentPadding + contentHeight());
}

QRectF MonitorFrameView::menuBarRect() const
{
    const QRectF s = screenRect();
    return QRectF(s.left(), s.top(), s.width(), kMenuBarHeight);
}

QRectF MonitorFrameView::contentRect() const
{
    const QRectF s = screenRect();
    return s.adjusted(kContentPadding, kMenuBarHeight + kContentPadding, -kContentPadding, -kContentPadding);
}

QSize MonitorFrameView::sizeHint() const
{
    // Without a device width, the screen is as wide as the child's preferred width plus both
    // paddings; sizeForScreen then adds the margins.
    qreal w = 0;
    if (m_deviceWidth)
        w = *m_deviceWidth;
    else if (m_content)
        w = m_content->sizeHint().width() + 2 * kContentPadding;
    const qreal contentHeightAtWidth =
        m_content ? (m_content->hasHeightForWidth() ? m_content->heightForWidth(int(w - 2 * kContentPadding))
                                                    : m_content->sizeHint().height())
                  : 0;
    const QSizeF size = sizeForScreen(m_style, w, std::max(contentHeightAtWidth, 0.0));
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void MonitorFrameView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(contentRect().toAlignedRect());
}

void MonitorFrameView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF screen = screenRect();
    const ShadowStyle shadow = screenShadow(m_style);
    // Well inside the screen every fill of the frame gives one span a row (the shadows and
    // the screen cover it whole, the bezel's strokes stay at its edge), so the bands of a
    // repainted cell can be several times taller.
    const QRectF inside = screen.adjusted(2, kMenuBarHeight, -2, -2);
    // When the whole repaint lies in the plain interior, each band is four times taller, so fewer
    // bands are needed.
    const bool interior = inside.contains(QRectF(event->region().boundingRect()));
    paintInBands(
        painter, event->region(),
        [&] {
            // Each band first tries the flat fill and falls back to the full outlines only near
            // edges or the menu bar.
            if (paintScreenInside(painter, screen))
                return;
            paintSoftShadowLayers(painter,
                                  cachedLayers(
                                      m_screenShadow, screen,
                                      [&screen] { return continuousRoundedRect(screen, kScreenRadius); }, shadow.blur),
                                  shadow.opacity, QPointF(0, shadow.offsetY));
            paintScreen(painter, screen);
        },
        interior ? 4 * kPaintBandHeight : kPaintBandHeight);
    // Below the screen, which a step in the upper cells does not reach.
    if (!QRectF(event->region().boundingRect()).intersects(baseBounds(screen)))
        return;
    if (m_style == DeviceFrameStyle::monitor)
        paintStand(painter, screen);
    else
        paintLaptopBase(painter, screen);
}

bool MonitorFrameView::paintScreenInside(QPainter &p, const QRectF &screen) const
{
    // A pixel more than the band: a band of a fractional device pixel ratio is cut at
    // whole device pixels, each of which the fill must cover whole.
    const QRectF band = p.clipBoundingRect().adjusted(-1, -1, 1, 1);
    const ShadowStyle shadow = screenShadow(m_style);
    // Two pixels in, each layer of the shadow and the screen's fill cover a pixel whole
    // and the bezel's strokes (a pixel and a half wide) do not reach.
    constexpr qreal edge = 2;
    // The flat fill is used only for a clipped band below the menu bar that stays clear of the
    // edges of both the screen and its shadow, which is shifted down by the shadow's offset.
    if (!p.hasClipping() || band.top() < screen.top() + kMenuBarHeight || !clearOfEdges(screen, band, edge) ||
        !clearOfEdges(screen.translated(0, shadow.offsetY), band, edge))
        return false;
    // The same fills as the outlines give there, without rasterizing them again.
    if (shadow.opacity > 0) {
        // Six fills of one layer colour match the centre of the shadow, where all six layers
        // overlap.
        const QColor layer = shadowLayerColor(shadow.opacity, kShadowLayers);
        for (int i = 0; i < kShadowLayers; ++i)
            p.fillRect(band, layer);
    }
    // Same order as paintScreen: the gradient first, then the fill below the menu bar over it.
    p.fillRect(band, screenFill(screen));
    p.fillRect(band, belowMenuBarFill());
    return true;
}

QRectF MonitorFrameView::baseBounds(const QRectF &screen) const
{
    const qreal cx = screen.center().x();
    // A pixel around for antialiased edges and the strokes' halves.
    if (m_style == DeviceFrameStyle::monitor)
        return QRectF(cx - 45, screen.bottom(), 90, kStandHeight).adjusted(-1, -1, 1, 1);
    const LaptopBaseGeometry g = LaptopBaseGeometry::forWidth(screen.width());
    // The wider of the lip and the deck's flared bottom; for W = 400 both half-widths come to
    // 220.64.
    const qreal half = std::max(g.lipWidth / 2, g.deckWidth / 2 + g.bottomOutset);
    const QRectF body(cx - half, screen.bottom() + 1, 2 * half, g.deckHeight + g.lipHeight);
    const qreal blur = kLaptopBaseShadow.blur;
    const QRectF shadow = body.adjusted(-blur, -blur, blur, blur).translated(0, kLaptopBaseShadow.offsetY);
    return body.united(shadow).adjusted(-1, -1, 1, 1);
}

void MonitorFrameView::paintScreen(QPainter &p, const QRectF &screen) const
{
    const QPainterPath bezel = continuousRoundedRect(screen, kScreenRadius);
    p.save();
    // Clipping to the bezel keeps every fill inside the rounded screen, so strokes on the bezel
    // show only their inner half.
    p.setClipPath(bezel, Qt::IntersectClip);
    p.fillPath(bezel, screenFill(screen));
    p.strokePath(bezel, plainPen(withOpacity(tokens::textTertiary(), 0.5), 1));
    // A second ring 1 in from the edge, with a radius of 7.
    p.strokePath(continuousRoundedRect(screen.adjusted(1, 1, -1, -1), 7),
                 plainPen(withOpacity(tokens::controlBorder(), 0.95), 1));
    // The 0.4 blur of this faint edge is below a device pixel at scale 2; drawn sharp.
    p.strokePath(bezel, plainPen(white(0.1), 0.6));
    if (m_style == DeviceFrameStyle::laptop) {
        p.setPen(Qt::NoPen);
        p.setBrush(black(0.56));
        // A small dark dot, centred 3.5 below the top middle, on the laptop's screen only.
        p.drawEllipse(QPointF(screen.center().x(), screen.top() + 3.5), 1.5, 1.5);
    }
    const QRectF below = screen.adjusted(0, kMenuBarHeight, 0, 0);
    // Translucent fill over the gradient for everything under the menu bar.
    p.fillRect(below, belowMenuBarFill());
    // Its words and symbols are most of the screen's paint; a band below it skips them.
    const QRectF bar = menuBarRect();
    // Without clipping, or when the band comes within 2 of the bar, the bar is painted; otherwise
    // its text and symbols are skipped.
    if (!p.hasClipping() || p.clipBoundingRect().intersects(bar.adjusted(-2, -2, 2, 2)))
        paintMenuBar(p, bar);
    p.restore();
}

void MonitorFrameView::paintMenuBar(QPainter &p, const QRectF &bar) const
{
    // The bar's background, then a 1 pt line along its bottom edge.
    p.fillRect(bar, withOpacity(tokens::surfaceRaised(), 0.95));
    p.fillRect(QRectF(bar.left(), bar.bottom() - 1, bar.width(), 1), withOpacity(tokens::controlBorder(), 0.6));

    const qreal spacing = 6;
    const QColor strong = withOpacity(tokens::textTertiary(), 0.6);
    const QColor faint = withOpacity(tokens::textTertiary(), 0.4);
    const qreal midY = bar.center().y();
    // Each helper returns the width it used, so the callers can advance x.
    auto symbol = [&](qreal x, const QString &name, qreal size, const QColor &color) {
        const qreal side = platform::SystemSymbols::glyphSide(size);
        platform::SystemSymbols::paint(p, QRectF(x, midY - side / 2, side, side), name, size, QFont::Normal, color);
        return side;
    };
    auto text = [&](qreal x, const QString &s, const QFont &font, const QColor &color) {
        const QFontMetricsF metrics(font);
        const qreal w = metrics.horizontalAdvance(s);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(x, midY - metrics.height() / 2, w + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   s);
        return w;
    };

    // The left items run left to right from 10 in, each advancing by its width plus the spacing.
    qreal x = bar.left() + 10;
    x += symbol(x, QStringLiteral("apple.logo"), 9, strong) + spacing;
    x += text(x, QStringLiteral("Finder"), tokens::systemFont(8, QFont::DemiBold), strong) + spacing;
    const QFont regular = tokens::systemFont(8, QFont::Normal);
    for (const char *item : {"File", "Edit", "View"})
        x += text(x, QString::fromLatin1(item), regular, faint) + spacing;

    // The right items are placed right to left from 10 in: the battery, the wifi symbol, then an
    // 8.5 monogram.
    qreal right = bar.right() - 10;
    const qreal side8 = platform::SystemSymbols::glyphSide(8);
    right -= side8;
    symbol(right, QStringLiteral("battery.75percent"), 8, faint);
    right -= spacing + side8;
    symbol(right, QStringLiteral("wifi"), 8, faint);
    right -= spacing + 8.5;
    LogoGlyphView::paint(p, QRectF(right, midY - 8.5 / 2, 8.5, 8.5), withOpacity(tokens::textPrimary(), 0.72), 1.35);
}

void MonitorFrameView::paintStand(QPainter &p, const QRectF &screen) const
{
    const qreal cx = screen.center().x();
    // A 44 x 10 neck directly under the screen, then a 90 x 5 capsule foot under it.
    const QRectF neck(cx - 22, screen.bottom(), 44, 10);
    p.fillRect(neck,
               vertical(neck, withOpacity(tokens::controlBorder(), 0.56), withOpacity(tokens::controlBorder(), 0.32)));
    p.fillRect(QRectF(neck.left(), neck.top(), neck.width(), 1), white(0.08));
    const QPainterPath foot = capsule(QRectF(cx - 45, neck.bottom(), 90, 5));
    fillAndStroke(p, foot, withOpacity(tokens::controlBorder(), 0.46), plainPen(white(0.1), 0.6));
}

void MonitorFrameView::paintLaptopBase(QPainter &p, const QRectF &screen) const
{
    const LaptopBaseGeometry g = LaptopBaseGeometry::forWidth(screen.width());
    const qreal cx = screen.center().x();
    // The base starts 1 below the screen, the same gap that sizeForScreen reserves.
    const qreal top = screen.bottom() + 1;
    auto centred = [&](qreal w, qreal h, qreal down) { return QRectF(cx - w / 2, top + down, w, h); };

    const QRectF deck = centred(g.deckWidth, g.deckHeight, 0);
    const QPainterPath deckPath = bottomOutsetPlatePath(deck, g.bottomOutset);
    // The lip starts 0.5 above the deck's bottom, so the two overlap and no gap opens between
    // them.
    const QRectF lip = centred(g.lipWidth, g.lipHeight, g.deckHeight - 0.5);
    const QPainterPath lipPath = continuousRoundedRect(lip, g.lipCornerRadius);
    // One shadow for the union of deck and lip, cached per screen rect, drawn before the deck so
    // it lies beneath.
    paintSoftShadowLayers(
        p,
        cachedLayers(
            m_baseShadow, screen, [&deckPath, &lipPath] { return deckPath.united(lipPath); }, kLaptopBaseShadow.blur),
        kLaptopBaseShadow.opacity, QPointF(0, kLaptopBaseShadow.offsetY));

    // A faint white sheen first, then the surface gradient and dark outline over it.
    p.fillPath(deckPath, vertical(deck, white(0.11), white(0.04)));
    fillAndStroke(p, deckPath,
                  vertical(deck, withOpacity(tokens::surfaceRaised(), 0.3), withOpacity(tokens::surface(), 0.92)),
                  plainPen(black(0.72), 0.8));

    const QRectF well = centred(g.wellWidth, g.wellHeight, g.wellOffset);
    fillAndStroke(p, trapezoidPlatePath(well, g.wellTopInsetRatio), black(0.42), plainPen(black(0.56), 0.8));

    const KeyboardMatrix keyboard{
        g.keyboardWidth, g.keyboardHeight, {18, 18, 18, 18, 18}, {0.012, 0.009, 0.006, 0.003, 0}};
    keyboard.paint(p, centred(g.keyboardWidth, g.keyboardHeight, g.keyboardOffset).center());

    fillAndStroke(p, lipPath, vertical(lip, white(0.16), withOpacity(tokens::surfaceRaised(), 0.58)),
                  plainPen(black(0.52), 0.8));
    // A dark 1 pt line along the lip's top edge.
    p.fillRect(QRectF(lip.left(), lip.top(), lip.width(), 1), black(0.56));

    const QPainterPath notch =
        continuousRoundedRect(centred(g.notchWidth, g.notchHeight, g.notchOffset), g.notchCornerRadius);
    fillAndStroke(p, notch, black(0.25), plainPen(white(0.07), 0.8));
}

} // namespace quillmere
