#pragma once

#include "components/PaintBands.h"

#include <QList>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace quillmere {

enum class DeviceFrameStyle { monitor, laptop };

// A four-cornered plate whose top corners move inwards by `topInsetRatio` of the width.
QPainterPath trapezoidPlatePath(const QRectF &rect, qreal topInsetRatio);
// A four-cornered plate whose bottom corners reach `bottomOutset` beyond the rectangle.
QPainterPath bottomOutsetPlatePath(const QRectF &rect, qreal bottomOutset);

// Every size of the laptop base, derived from the device width W by fixed ratios, each
// held above its lower bound.
struct LaptopBaseGeometry {
    qreal width = 0;  // W
    qreal height = 0; // D
    qreal deckWidth = 0;
    qreal deckHeight = 0;
    qreal bottomOutset = 0;
    qreal lipWidth = 0;
    qreal lipHeight = 0;
    qreal lipCornerRadius = 0;
    qreal wellWidth = 0;
    qreal wellHeight = 0;
    qreal wellTopInsetRatio = 0;
    qreal wellOffset = 0;
    qreal keyboardWidth = 0;
    qreal keyboardHeight = 0;
    qreal keyboardOffset = 0;
    qreal notchWidth = 0;
    qreal notchHeight = 0;
    qreal notchCornerRadius = 0;
    qreal notchOffset = 0;

    static LaptopBaseGeometry forWidth(qreal deviceWidth);
};

// Rows of small rounded keys: `rowCounts` keys per row (top first), each row inset on
// both sides by its `rowEdgeInsets` fraction of the width. Negative counts draw no keys
// and a missing inset counts as 0.
struct KeyboardMatrix {
    qreal width = 0;
    qreal height = 0;
    QList<int> rowCounts;
    QList<qreal> rowEdgeInsets;

    // The keys' rectangles, centred on `center`.
    QList<QRectF> keyRects(const QPointF &center) const;
    qreal keyCornerRadius() const;
    void paint(QPainter &painter, const QPointF &center) const;
};

// A stylised computer drawn around `content`: a bezelled screen with a desktop menu bar
// along its top, and under it a monitor stand or a laptop base with a keyboard. The
// content sits under the menu bar, padded 5.
//
// The widget reserves margins around the drawing for what reaches beyond the screen:
// the shadows, and the laptop's deck and lip, which are wider than the screen.
class MonitorFrameView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kMenuBarHeight = 16;
    static constexpr qreal kContentPadding = 5;
    static constexpr qreal kScreenRadius = 8;
    static constexpr qreal kStandHeight = 15;
    static constexpr qreal kLaptopBaseHeight = 38;

    MonitorFrameView(DeviceFrameStyle style, std::optional<qreal> deviceWidth, QWidget *content,
                     QWidget *parent = nullptr);

    DeviceFrameStyle style() const { return m_style; }
    std::optional<qreal> deviceWidth() const { return m_deviceWidth; }
    QWidget *content() const { return m_content; }

    // Margins around the drawing for a screen of width `screenWidth`.
    static QMarginsF overflowMargins(DeviceFrameStyle style, qreal screenWidth);
    // The widget's size for a screen `screenWidth` wide around content of `contentHeight`.
    static QSizeF sizeForScreen(DeviceFrameStyle style, qreal screenWidth, qreal contentHeight);
    // The widest screen whose whole drawing (margins included) fits in `width`.
    static qreal screenWidthFitting(DeviceFrameStyle style, qreal width);

    // Where the screen, the menu bar and the content are, in widget coordinates.
    QRectF screenRect() const;
    QRectF menuBarRect() const;
    QRectF contentRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal contentHeight() const;
    qreal screenWidthForWidgetWidth(qreal width) const;
    void paintScreen(QPainter &painter, const QRectF &screen) const;
    // The shadow and the screen in a band well inside the screen, as the plain fills they
    // are there; false (nothing painted) when the band reaches an edge or the menu bar.
    bool paintScreenInside(QPainter &painter, const QRectF &screen) const;
    void paintMenuBar(QPainter &painter, const QRectF &bar) const;
    void paintStand(QPainter &painter, const QRectF &screen) const;
    void paintLaptopBase(QPainter &painter, const QRectF &screen) const;
    // What the stand or the laptop base can paint, its shadow included.
    QRectF baseBounds(const QRectF &screen) const;

    // The layers of a shadow, made again only when the screen moves or changes size: the
    // unions they take cost far more than filling them, and a repaint of a few pixels of
    // the content repaints the frame under them too.
    struct CachedShadow {
        QRectF screen;
        QList<QPainterPath> layers;
    };
    static const QList<QPainterPath> &cachedLayers(CachedShadow &cache, const QRectF &screen,
                                                   const std::function<QPainterPath()> &shape, qreal blur);

    DeviceFrameStyle m_style;
    std::optional<qreal> m_deviceWidth;
    QPointer<QWidget> m_content;
    mutable CachedShadow m_screenShadow;
    mutable CachedShadow m_baseShadow;
};

// A soft shadow of `shape` in two halves: stacked, growing fills that fade out over `blur`
// (widest first), then their painting `offset` away. Only the part outside the shape shows
// once the shape is drawn over it.
QList<QPainterPath> softShadowLayers(const QPainterPath &shape, qreal blur);
void paintSoftShadowLayers(QPainter &painter, const QList<QPainterPath> &layers, qreal opacity, const QPointF &offset);

} // namespace quillmere
