#pragma once

#include <QtGlobal>

class QWidget;

// The focus ring is for keyboard focus only: it shows on a widget that a Tab, Backtab or
// shortcut key press the application received moved focus to, and goes once a mouse
// button is pressed anywhere. A click never leaves a ring and a window's first focus draws
// none. When the ringed widget is disabled or hidden, the widget Qt hands its focus on to
// takes the ring; focus handed on by a widget without a ring draws none.
// Every control that takes focus draws the ring when isVisible() says so.
namespace quillmere::focusring {

// Starts watching the application's keys, focus and mouse presses; before any window is
// made, so that the first focus change is seen too. Called through
// applicationfilters::install() (components/ApplicationFilters.h); a second call does
// nothing. Without it no ring is ever drawn.
void install();

// `widget` has focus and the ring is to be drawn on it.
bool isVisible(const QWidget *widget);

// For a control whose painting is Qt's (a text field): the ring is drawn over it, a
// rounded rectangle of `radius` along its edge.
void drawOver(QWidget *control, qreal radius);

} // namespace quillmere::focusring
