#pragma once

#include <QSize>
#include <QtGlobal>

class QWidget;

// The focus ring is for keyboard focus only: it shows on a widget that a Tab, Backtab or
// shortcut key press the application received moved focus to, and goes once a mouse
// button is pressed anywhere. A click never leaves a ring and a window's first focus draws
// none. When the ringed widget is disabled or hidden, the widget Qt hands its focus on to
// takes the ring; focus handed on by a widget without a ring draws none.
// Every control that takes focus draws the ring when isVisible() says so.
namespace quillmere::focusring {

// The room a control drawn as bare text (a link, a text button) keeps between its text and
// its edge, across and down, so that the ring drawn along the edge stands clear of the text.
inline constexpr QSize kTextPadding(8, 4);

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

// Whether what a control does now was asked from the keyboard (Return or Space): the
// application is handling a key press or release, in this pass of the event loop.
bool isKeyboardAction();

// Where a control pressed from the keyboard leads the user: to `control`, the first control
// of the page or sheet it opened, which takes the focus with the ring, at once when its
// window is active, else as that window becomes active. After a press of the mouse it does
// nothing, and the focus stays as it is. Returns whether the focus was led on.
bool leadTo(QWidget *control);

} // namespace quillmere::focusring
