#include "components/PaintBands.h"

#include <QList>
#include <QPainter>

#include <algorithm>

namespace quillmere {

void paintInBands(QPainter &painter, const QRegion &dirty, const std::function<void()> &paint, int bandHeight)
{
    // A zone change repaints two cells apart: banding their bounding rectangle would run
    // `paint` over the rows between them too. A complex region is banded as one rectangle,
    // where bands that miss it are skipped.
    constexpr int kFewRects = 4;
    const bool byRect = dirty.rectCount() <= kFewRects;
    const QList<QRect> areas = byRect ? QList<QRect>(dirty.begin(), dirty.end()) : QList<QRect>{dirty.boundingRect()};
    const int height = std::max(bandHeight, 1);
    for (const QRect &area : areas) {
        for (int top = area.top(); top <= area.bottom(); top += height) {
            const QRect band(area.left(), top, area.width(), std::min(height, area.bottom() + 1 - top));
            if (!byRect && !dirty.intersects(band))
                continue;
            painter.save();
            painter.setClipRect(band, Qt::IntersectClip);
            paint();
            painter.restore();
        }
    }
}

} // namespace quillmere
