/*
 * Hosts a preview's cells: each paint event passes its dirty region and the stored callback, which
 * draws into the whole widget rectangle, to paintInBands.
 */
#include "components/ZoneCellsContent.h"

#include "components/PaintBands.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace quillmere {

ZoneCellsContent::ZoneCellsContent(QSize sizeHint, bool oneBand, Paint paint, QWidget *parent)
    : QWidget(parent)
    , m_sizeHint(sizeHint)
    , m_oneBand(oneBand)
    , m_paint(std::move(paint))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ZoneCellsContent::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With oneBand the band is the widget's full height, at least 1.
    paintInBands(
        painter, event->region(), [&] { m_paint(painter, QRectF(rect())); },
        m_oneBand ? std::max(height(), 1) : kPaintBandHeight);
}

} // namespace quillmere
