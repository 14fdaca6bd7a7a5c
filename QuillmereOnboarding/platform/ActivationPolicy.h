#pragma once

namespace quillmere {

// How the application shows itself: regular windows with a taskbar entry, or accessory
// windows without one.
enum class ActivationPolicy { regular, accessory };

} // namespace quillmere

namespace quillmere::platform {

// The application's activation policy. Regular: an ordinary taskbar window. Accessory:
// windows that skip the taskbar (on X11, through _NET_WM_STATE_SKIP_TASKBAR; other
// window systems have no such hint and show the window as a regular one). Under an
// accessory policy every top-level native window the application makes from then on
// gets the hint, one made again for new window flags included, once the filter below is
// installed.
void setActivationPolicy(ActivationPolicy policy);

// The application event filter that gives the hint while the policy is accessory (it
// does nothing otherwise, and is not installed off X11). Installed once, by main, with
// the application's other filters; a second call does nothing.
void installSkipTaskbarFilter();

} // namespace quillmere::platform
