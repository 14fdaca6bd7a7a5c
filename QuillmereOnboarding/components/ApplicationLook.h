#pragma once

// One dark look for the whole application, set once at start-up before any window:
// the Fusion style (the same on every desktop) and the token palette, which Qt's own
// popups (menus, tooltips, alerts, the calibration-failed alert) take as well, and the
// text family for every menu.
namespace quillmere {

void applyApplicationLook();

} // namespace quillmere
