/*
 * Builds the fixed window-arrangement actions and the zone actions of two-row grids. The common
 * and monitor lists are static tables. Grid actions are generated cell by cell by
 * makeGridArrangementAction, which takes its column names from columnNames.
 * allWindowArrangementActions concatenates all of these on its first call and returns that same
 * list afterwards.
 */
#include "runtime_files/WindowArrangementAction.h"

#include <QStringList>

namespace quillmere {

namespace {

// Only 2, 3 and 4 columns have names. Any other count gives an empty list, and the zone title is
// then just the row word followed by a space.
QStringList columnNames(int columns)
{
    switch (columns) {
    case 2:
        return {QStringLiteral("left"), QStringLiteral("right")};
    case 3:
        return {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
    case 4:
        return {QStringLiteral("left"), QStringLiteral("center left"), QStringLiteral("center right"),
                QStringLiteral("right")};
    default:
        return {};
    }
}

} // namespace

const QList<WindowArrangementAction> &commonWindowArrangementActions()
{
    // Each entry gives the id, title, detail, columns, rows, selected cell and symbol. The halves
    // select one cell of a 2×1 or 1×2 miniature, maximize and restore draw a single cell, and
    // restore is the only entry here with a symbol.
    static const QList<WindowArrangementAction> actions{
        {QStringLiteral("left_half"), QStringLiteral("Left half"),
         QStringLiteral("Fill the left half of this monitor."), 2, 1, 0, std::nullopt},
        {QStringLiteral("right_half"), QStringLiteral("Right half"),
         QStringLiteral("Fill the right half of this monitor."), 2, 1, 1, std::nullopt},
        {QStringLiteral("top_half"), QStringLiteral("Top half"), QStringLiteral("Fill the top half of this monitor."),
         1, 2, 0, std::nullopt},
        {QStringLiteral("bottom_half"), QStringLiteral("Bottom half"),
         QStringLiteral("Fill the bottom half of this monitor."), 1, 2, 1, std::nullopt},
        {QStringLiteral("maximize"), QStringLiteral("Maximize"),
         QStringLiteral("Fill the usable area without entering full screen."), 1, 1, 0, std::nullopt},
        {QStringLiteral("restore"), QStringLiteral("Restore"),
         QStringLiteral("Return to the original size and position."), 1, 1, 0, QStringLiteral("arrow.uturn.backward")},
    };
    return actions;
}

const QList<WindowArrangementAction> &monitorWindowArrangementActions()
{
    static const QList<WindowArrangementAction> actions{
        {QStringLiteral("previous_display"), QStringLiteral("Previous monitor"),
         QStringLiteral("Move the active window to the previous monitor."), 1, 1, 0,
         QStringLiteral("arrow.left.to.line")},
        {QStringLiteral("next_display"), QStringLiteral("Next monitor"),
         QStringLiteral("Move the active window to the next monitor."), 1, 1, 0, QStringLiteral("arrow.right.to.line")},
    };
    return actions;
}

WindowArrangementAction makeGridArrangementAction(int index, int columns, int zones)
{
    const QStringList names = columnNames(columns);
    // The first `columns` indices form the top row and the rest form the bottom row.
    const QString rowWord = index < columns ? QStringLiteral("Top") : QStringLiteral("Bottom");
    // The empty check comes first, so a zero column count never reaches the modulo; the double
    // modulo keeps a negative index in range. For example, with 6 zones, 3 columns and index 4,
    // the action gets the title "Bottom center", the id "grid_6_5" and the detail "Zone 5 · 3
    // columns × 2 rows".
    const QString columnName = names.isEmpty() ? QString() : names.at(((index % columns) + columns) % columns);

    WindowArrangementAction action;
    action.id = QStringLiteral("grid_%1_%2").arg(zones).arg(index + 1);
    action.title = rowWord + QLatin1Char(' ') + columnName;
    action.detail = QStringLiteral("Zone %1 \u00B7 %2 columns \u00D7 2 rows").arg(index + 1).arg(columns);
    action.columns = columns;
    action.rows = 2;
    action.selectedCell = index;
    return action;
}

QList<WindowArrangementAction> gridArrangementActions(int zones)
{
    if (zones != 4 && zones != 6 && zones != 8)
        return {};
    QList<WindowArrangementAction> actions;
    actions.reserve(zones);
    for (int i = 0; i < zones; ++i)
        actions.append(makeGridArrangementAction(i, zones / 2, zones));
    return actions;
}

const QList<WindowArrangementAction> &allWindowArrangementActions()
{
    static const QList<WindowArrangementAction> actions = [] {
        QList<WindowArrangementAction> all = commonWindowArrangementActions();
        all += monitorWindowArrangementActions();
        for (const int zones : {4, 6, 8})
            all += gridArrangementActions(zones);
        return all;
    }();
    return actions;
}

} // namespace quillmere
