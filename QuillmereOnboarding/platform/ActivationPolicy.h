#pragma once

class QWindow;

namespace quillmere {

// How the application shows itself: regular windows with a taskbar entry, or accessory
// windows without one.
enum class ActivationPolicy { regular, accessory };

} // namespace quillmere

namespace quillmere::platform {

// The application's activation policy. Regular: an ordinary taskbar window. Accessory:
// windows that skip the taskbar (on X11, through _NET_WM_STATE_SKIP_TASKBAR; other
// window systems have no such hint and show the window as a regular one).
void setActivationPolicy(ActivationPolicy policy);

// Applies the current policy to a native window; call before it is first shown.
// Calling it again for the same window changes nothing.
void applyActivationPolicy(QWindow *window);

} // namespace quillmere::platform
