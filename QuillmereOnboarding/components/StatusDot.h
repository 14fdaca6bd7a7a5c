#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

namespace quillmere {

// A filled disc at `disc` inside a box reaching to the disc's far corner, rounded up:
// the disc's offset sets where it sits on the line of text beside it.
class StatusDot : public QWidget
{
public:
    StatusDot(const QColor &color, const QRectF &disc, QWidget *parent = nullptr);

    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QRectF m_disc;
};

} // namespace quillmere
