#pragma once

class QWidget;

// A control that takes the focus is scrolled into view in every scroll area it sits in,
// whatever moved the focus there: Tab from outside the area (Qt's own scroll area follows
// only moves that start inside it), a program, or content revealed around it. It shows
// whole with room for its ring around it, before the ring draws. A click moves nothing:
// it landed on what the user sees, and a scroll under the pointer would lose the release.
namespace quillmere::focusintoview {

// The room kept around the control, enough for a ring drawn outside its edge.
constexpr int kRingMargin = 4;

// Scrolls each scroll area `widget` sits in, innermost first, until the widget and its
// margin show; a widget taller than the view shows its top.
void bringIntoView(QWidget *widget);

// Makes the rule the application's, through applicationfilters::install()
// (components/ApplicationFilters.h); a second call does nothing.
void install();

} // namespace quillmere::focusintoview
