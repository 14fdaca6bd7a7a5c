#pragma once

// QAbstractButton draws its whole window at once (QWidget::repaint) as it goes down or
// comes up, before it emits: a click that switches a page would draw the window twice,
// once for the button and once for the page. An application-wide filter holds the
// updates of every button (ours and Qt's) over the events on which it would: a left
// press, double click or release, a move of the held pointer across its edge, Space,
// Select, Return or Enter pressed or released, its shortcut, and the timer that lets go
// of a click made from the keyboard. The updates come back at the next turn of the event
// loop (inside a menu or dialog the click opened, too), or before anything is drawn
// sooner, so the button's new look is drawn by the next ordinary paint, together with
// what the click changed. A button deleted meanwhile is forgotten.
namespace quillmere::buttonpainthold {

// Installed as the application object is made in every process with this library; a
// statically linked executable calls it to keep the filter. Once per application.
void install();

} // namespace quillmere::buttonpainthold
