#pragma once

// Return and keypad Enter do on a focused button whatever Space does there: it goes down
// while the key is held and clicks as it comes up, a menu button opens its menu. Every
// clickable control (cards, rows, chips, switches, Qt's own push and tool buttons) is a
// QAbstractButton, so the keyboard user can use either key on any of them. Controls that
// are no buttons take both keys themselves (the vocabulary list, the home page's
// selectors); a text box keeps Return for itself. A shortcut bound to Return (a card's
// default button) still comes first: Qt delivers shortcuts before key presses.
namespace quillmere::returnkey {

// Called through applicationfilters::install() (components/ApplicationFilters.h); a second
// call does nothing.
void install();

} // namespace quillmere::returnkey
