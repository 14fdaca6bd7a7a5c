#pragma once

// The event filters that watch the whole application for as long as it runs, installed in
// one place, so that what each sees before the widgets do is known. Each is described
// where it lives:
// - focus into view (components/FocusIntoView.h): a control that takes the focus scrolls
//   into view;
// - focus ring (components/FocusRing.h): which control the keyboard moved the focus to;
// - Return for Space (components/ReturnKey.h): Return presses the focused button;
// - skip taskbar (platform/ActivationPolicy.h): an accessory window's task bar hint;
// - long tooltips (components/CutText.h): a control's own tooltip wider than a readable
//   line shows wrapped.
// Filters that an object installs for its own life (a window's tab order, a hotkey being
// recorded, a full-screen calibration) are not among them.
namespace quillmere::applicationfilters {

// Called once by main, right after the application object exists and before any window is
// made; a test that needs the application's keyboard behaviour calls it the same way. A
// second call does nothing.
void install();

} // namespace quillmere::applicationfilters
