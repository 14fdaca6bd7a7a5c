#pragma once

#include <QList>

#include <functional>

class QWidget;

// Tab in the order a reader meets the controls. Qt's order is the order the widgets were
// made in, so content made later (a page switched to, rows revealed, a view rebuilt) comes
// after everything that was there before it, wherever it shows.
namespace quillmere::taborder {

// The Tab stops in `root` and below it (shown, enabled, taking Tab), in reading order:
// the widgets of each parent in lines from the top, each line from the left, each one's
// own stops right after it. The focused widget keeps its place while it hides, so the
// focus it hands on goes to the stop after it.
QList<QWidget *> readingOrder(QWidget *root);

// From now on, until `owner` goes, Tab and Backtab in `owner`'s window follow `stops()`:
// its window's focus chain is put in that order before each Tab or Backtab the window
// takes and before its focused widget hands its focus on as it hides. While the focus is
// on `owner`, on a widget it sits in or on none, Tab goes to the first stop and Backtab
// to the last. Stops of other widgets in the window keep their order among themselves.
void follow(QWidget *owner, std::function<QList<QWidget *>()> stops);

} // namespace quillmere::taborder
