#pragma once

#include <QWidget>

#include <functional>

namespace quillmere {

// A zone preview's cells inside its device frame: `paint` draws them into the rectangle
// given, in bands (PaintBands.h). With `oneBand` a dirty rectangle is a single pass: the
// intro preview's cells are images and text, which the engine draws on this thread.
class ZoneCellsContent : public QWidget
{
public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;

    ZoneCellsContent(QSize sizeHint, bool oneBand, Paint paint, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_sizeHint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_sizeHint;
    bool m_oneBand;
    Paint m_paint;
};

} // namespace quillmere
