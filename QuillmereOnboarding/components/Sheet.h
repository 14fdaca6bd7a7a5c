#pragma once

#include <QRect>
#include <QSize>

class QDialog;

// A sheet is a dialog in a window of its own over the window it belongs to (its parent
// widget's), modal to that window: the transcript report, the vocabulary editor, the
// calibration-failed alert. Every sheet opens through open(), so all share one placement
// and one focus rule.
namespace quillmere::sheet {

// Where a sheet's frame of `sheetFrame` goes over a window whose frame is `windowFrame`, on
// a screen whose available area is `available` (all in the screen's coordinates): centred
// on the window, so inside the window's frame where it fits; then moved, in each direction
// on its own, as little as keeps it within the available area, which it never leaves (a
// sheet larger than that area is cut down to it).
QRect frameOver(const QRect &windowFrame, const QSize &sheetFrame, const QRect &available);

// Opens `sheet`, modal to its parent's window. Each time it is shown it is placed by
// frameOver() on the available area of that window's screen, before the window system
// maps it (its frame counted as wide as the parent window's). Opened by a control pressed
// from the keyboard, its first control takes the focus with the ring.
void open(QDialog *sheet);

} // namespace quillmere::sheet
