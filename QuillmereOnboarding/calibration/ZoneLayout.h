#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// The calibration screen's zones: two rows of equal cells, numbered left to right along
// the top row, then along the bottom row. An odd count keeps the layout of its columns,
// so its last zone falls in a third row below the area.

// The most zones the grid draws: 32 columns still leave each cell room for its label
// on the smallest screen. A runtime's larger count is clamped to it.
inline constexpr int kMaxZones = 64;

// n / 2 columns, or 0 when the count has no layout (below 2).
int zoneColumns(int zones);
// The cell of `zone` in an area of `size`; nothing when the count has no layout or the
// zone is negative.
std::optional<QRectF> zoneCellRect(int zones, int zone, const QSizeF &size);
std::optional<QPointF> zoneCenter(int zones, int zone, const QSizeF &size);

// "Top <column>" for each column, then "Bottom <column>"; empty when there are no columns.
QStringList zoneLabels(int zones);
// Entry `zone` of the labels, or the zone's decimal number when the list has none.
QString zoneLabel(const QStringList &labels, int zone);

} // namespace quillmere
