#pragma once

#include <QColor>
#include <QWidget>

namespace quillmere {

// A rounded rectangle (continuous corners) behind a row of children: a fill and an
// optional outline, drawn inside the widget's bounds. It adds no padding.
class RoundedBackdrop : public QWidget
{
    Q_OBJECT

public:
    RoundedBackdrop(qreal radius, QColor fill, QColor stroke = Qt::transparent, qreal strokeWidth = 0,
                    QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_stroke;
    qreal m_strokeWidth;
};

} // namespace quillmere
