#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace quillmere {

enum class LogoSize { sm, md, lg };

// The product's monogram as an open path fitted to a rectangle: every point is the
// rectangle's top-left corner plus fixed fractions of its width and height.
struct LogoGlyphShape {
    QPainterPath path(const QRectF &rect) const;
};

// The monogram stroked in `color` at `strokeWidth` (round caps and joins), centred in
// a size x size square.
class LogoGlyphView : public QWidget
{
    Q_OBJECT

public:
    LogoGlyphView(qreal size, const QColor &color, qreal strokeWidth, QWidget *parent = nullptr);

    qreal glyphSize() const { return m_size; }
    qreal strokeWidth() const { return m_strokeWidth; }
    QColor color() const { return m_color; }

    static void paint(QPainter &painter, const QRectF &square, const QColor &color, qreal strokeWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    QColor m_color;
    qreal m_strokeWidth;
};

// The product mark: a small rounded tile with a faint white gradient and a hairline
// edge, the monogram on top. Fixed at 24, 34 or 44 pt whatever space it is offered.
class LogoView : public QWidget
{
    Q_OBJECT

public:
    explicit LogoView(LogoSize size, qreal insetAdjustment = 0, qreal strokeRatio = 0.09140625,
                      QWidget *parent = nullptr);

    qreal insetAdjustment() const { return m_insetAdjustment; }

    static qreal tileSide(LogoSize size);
    static qreal cornerRadius(LogoSize size);
    static qreal glyphInset(LogoSize size);

    // Geometry of the glyph inside the tile, from the size table and the inputs.
    qreal glyphPadding() const;
    qreal glyphSide() const;
    qreal glyphStrokeWidth() const;
    QRectF glyphRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LogoSize m_size;
    qreal m_insetAdjustment;
    qreal m_strokeRatio;
};

} // namespace quillmere
