/*
 * Draws a fixed 38 x 26 preview of where an arrangement action places a window. cellRects divides
 * the inner area into the action's columns and rows, and highlightedCell accepts the selected
 * index only when it falls among those cells. paintEvent fills the cells, with the lit one in
 * accent blue, and outlines the frame. When the action carries a symbol, it draws that symbol
 * centred in the frame instead.
 */
#include "components/WindowArrangementPreview.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "platform/SystemSymbols.h"

#include <QPainter>

namespace quillmere {

WindowArrangementPreview::WindowArrangementPreview(WindowArrangementAction action, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    // The fixed size matches sizeHint, so layouts never stretch the drawing.
    setFixedSize(int(kWidth), int(kHeight));
    // Hidden from assistive technologies: an empty name and no focus.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

QList<QRectF> WindowArrangementPreview::cellRects(const WindowArrangementAction &action)
{
    QList<QRectF> cells;
    // A symbol action, or a grid with fewer than one column or row, has no cells.
    if (action.symbol || action.columns < 1 || action.rows < 1)
        return cells;
    const qreal innerWidth = kWidth - 2 * kInset;
    const qreal innerHeight = kHeight - 2 * kInset;
    // The gaps are taken off before dividing. For 2 columns the inner width is 32 and each cell is
    // (32 - 2) / 2 = 15 wide, at x 3 and x 20. For 2 rows the inner height is 20 and each cell is
    // 9 high, at y 3 and y 14.
    const qreal cellWidth = (innerWidth - kGap * (action.columns - 1)) / action.columns;
    const qreal cellHeight = (innerHeight - kGap * (action.rows - 1)) / action.rows;
    for (int row = 0; row < action.rows; ++row) {
        for (int column = 0; column < action.columns; ++column)
            cells << QRectF(kInset + column * (cellWidth + kGap), kInset + row * (cellHeight + kGap), cellWidth,
                            cellHeight);
    }
    return cells;
}

int WindowArrangementPreview::highlightedCell(const WindowArrangementAction &action)
{
    const qsizetype count = cellRects(action).size();
    // An index outside the grid, or any index when there are no cells, lights nothing.
    return action.selectedCell >= 0 && action.selectedCell < count ? action.selectedCell : -1;
}

QSize WindowArrangementPreview::sizeHint() const
{
    return QSize(int(kWidth), int(kHeight));
}

void WindowArrangementPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, kWidth, kHeight);
    if (m_action.symbol) {
        // The symbol's square is centred on the frame's centre.
        const qreal side = platform::SystemSymbols::glyphSide(14);
        platform::SystemSymbols::paint(p, QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                       *m_action.symbol, 14, QFont::Medium, tokens::textSecondary());
        return;
    }
    const QList<QRectF> cells = cellRects(m_action);
    const int lit = highlightedCell(m_action);
    for (int i = 0; i < cells.size(); ++i) {
        p.fillPath(continuousRoundedRect(cells.at(i), 1.5), i == lit
                                                                ? tokens::withOpacity(tokens::accentBlue(), 0.8)
                                                                : tokens::withOpacity(tokens::textTertiary(), 0.14));
    }
    // The frame is inset by half a pixel, so the 1-pixel stroke falls on whole pixels.
    p.strokePath(continuousRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4),
                 QPen(tokens::withOpacity(tokens::controlBorder(), 0.8), 1));
}

} // namespace quillmere
