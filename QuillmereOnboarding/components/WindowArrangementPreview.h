#pragma once

#include "runtime_files/WindowArrangementAction.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace quillmere {

// A 38 x 26 miniature of a screen showing where an arrangement action puts the window:
// a small grid with the target cell lit, or the action's symbol when it names no place.
// Decorative: the action's title beside it carries the meaning.
class WindowArrangementPreview : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kWidth = 38;
    static constexpr qreal kHeight = 26;
    static constexpr qreal kInset = 3;
    static constexpr qreal kGap = 2;

    explicit WindowArrangementPreview(WindowArrangementAction action, QWidget *parent = nullptr);

    const WindowArrangementAction &action() const { return m_action; }

    // The cells of the action's grid, row by row from the top-left, in widget
    // coordinates; empty when the action shows a symbol or a count is below 1.
    static QList<QRectF> cellRects(const WindowArrangementAction &action);
    // The lit cell's index, or -1 when none is lit.
    static int highlightedCell(const WindowArrangementAction &action);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WindowArrangementAction m_action;
};

} // namespace quillmere
