#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace quillmere {

// A named placement of the focused window. The runtime moves the window; the
// application names the actions and stores their shortcuts in the configuration
// under `id`, in the `window_arrangement` map.
struct WindowArrangementAction {
    QString id;
    QString title;
    QString detail;
    int columns = 1; // of the miniature grid drawn for the action
    int rows = 1;
    int selectedCell = 0; // counted row by row from the top-left
    std::optional<QString> symbol;

    friend bool operator==(const WindowArrangementAction &, const WindowArrangementAction &) = default;
};

// Halves, maximize and restore, in the order the shortcuts page lists them.
const QList<WindowArrangementAction> &commonWindowArrangementActions();
// Previous and next monitor.
const QList<WindowArrangementAction> &monitorWindowArrangementActions();
// One action per zone of a 4-, 6- or 8-zone grid, in cell order; empty for any other count.
QList<WindowArrangementAction> gridArrangementActions(int zones);
// The zone action for cell `index` (0-based) of a grid of `columns` × 2 cells.
WindowArrangementAction makeGridArrangementAction(int index, int columns, int zones);
// The 26 actions: the common ones, the monitor ones, then the grids of 4, 6 and 8.
const QList<WindowArrangementAction> &allWindowArrangementActions();

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::WindowArrangementAction)
