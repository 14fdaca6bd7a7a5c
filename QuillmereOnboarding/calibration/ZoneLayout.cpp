/*
 * Places zones on a two-row grid and names them: zoneColumns gives the column count that
 * zoneCellRect and zoneCenter divide an area by, and zoneLabels builds the list that zoneLabel
 * indexes.
 */
#include "calibration/ZoneLayout.h"

namespace quillmere {

int zoneColumns(int zones)
{
    return zones >= 2 ? zones / 2 : 0;
}

std::optional<QRectF> zoneCellRect(int zones, int zone, const QSizeF &size)
{
    const int columns = zoneColumns(zones);
    if (columns == 0 || zone < 0)
        return std::nullopt;
    const qreal width = size.width() / columns;
    const qreal height = size.height() / 2;
    // The column comes from the remainder and the row from the quotient: with 7 zones (3 columns),
    // zone 4 is at column 1, row 1, and zone 6 is at column 0, row 2.
    return QRectF((zone % columns) * width, (zone / columns) * height, width, height);
}

std::optional<QPointF> zoneCenter(int zones, int zone, const QSizeF &size)
{
    const auto cell = zoneCellRect(zones, zone, size);
    return cell ? std::optional<QPointF>(cell->center()) : std::nullopt;
}

QStringList zoneLabels(int zones)
{
    // Integer division rounds toward zero, so a count of 1 or any negative count yields no labels.
    const int columns = zones / 2;
    if (columns < 1)
        return {};
    QStringList names;
    switch (columns) {
    case 2:
        names = {QStringLiteral("Left"), QStringLiteral("Right")};
        break;
    case 3:
        names = {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
        break;
    case 4:
        names = {QStringLiteral("Far-Left"), QStringLiteral("Left"), QStringLiteral("Right"),
                 QStringLiteral("Far-Right")};
        break;
    default:
        for (int column = 0; column < columns; ++column)
            names << QString::number(column);
    }
    // There are only 2 * columns labels, so an odd count's last zone has none: with 7 zones the
    // list holds 6 labels, and zoneLabel reads zone 6 as "6".
    QStringList labels;
    for (const QString &name : names)
        labels << QStringLiteral("Top ") + name;
    for (const QString &name : names)
        labels << QStringLiteral("Bottom ") + name;
    return labels;
}

QString zoneLabel(const QStringList &labels, int zone)
{
    return zone >= 0 && zone < labels.size() ? labels.at(zone) : QString::number(zone);
}

} // namespace quillmere
