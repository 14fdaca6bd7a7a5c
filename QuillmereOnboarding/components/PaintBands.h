#pragma once

#include <QRegion>

#include <functional>

class QPainter;

namespace quillmere {

// Under the engine's threshold for splitting a fill (about 96 spans) at a few spans a row.
constexpr int kPaintBandHeight = 16;

// Runs `paint` once per band of `dirty`, clipped to that band. A tall dirty area would have
// the raster engine hand each large fill to its thread pool, waking every pool thread and
// the GUI thread for each; fills in short bands stay on this thread. The pixels are the same.
// `bandHeight` rows keep under the engine's threshold at a few spans a row; where every
// fill gives one span a row, taller bands paint the same with fewer passes. A region of a
// few rectangles is banded rectangle by rectangle.
void paintInBands(QPainter &painter, const QRegion &dirty, const std::function<void()> &paint,
                  int bandHeight = kPaintBandHeight);

} // namespace quillmere
