#pragma once

class QWidget;

// The focus ring is for keyboard focus only: it shows on a widget the keyboard moved
// focus to (Tab, Backtab, a shortcut) and goes once a mouse button is pressed anywhere,
// so a click never leaves a ring and a window's first focus draws none.
namespace quillmere::focusring {

// `widget` has focus and the ring is to be drawn on it.
bool isVisible(const QWidget *widget);

} // namespace quillmere::focusring
