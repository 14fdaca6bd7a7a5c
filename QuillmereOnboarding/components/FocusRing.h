#pragma once

#include <QtGlobal>

class QWidget;

// The focus ring is for keyboard focus only: it shows on a widget that a Tab, Backtab or
// shortcut key press the application received moved focus to, and goes once a mouse
// button is pressed anywhere. A click never leaves a ring, a window's first focus draws
// none, and neither does focus that Qt hands on when the focused widget is removed.
// Every control that takes focus draws the ring when isVisible() says so.
namespace quillmere::focusring {

// `widget` has focus and the ring is to be drawn on it.
bool isVisible(const QWidget *widget);

// For a control whose painting is Qt's (a text field): the ring is drawn over it, a
// rounded rectangle of `radius` along its edge.
void drawOver(QWidget *control, qreal radius);

} // namespace quillmere::focusring
