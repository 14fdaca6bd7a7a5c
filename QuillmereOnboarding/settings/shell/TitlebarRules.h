#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The pure rules behind the titlebar controls and the window chrome inset.
namespace quillmere {

// Renders only when a hosting view exists and the state differs from the last one
// rendered; a state seen without a hosting view is not recorded.
template<typename State>
struct TitlebarRenderGate {
    std::optional<State> lastState;

    bool shouldRender(const State &state, bool hasHostingView)
    {
        if (!hasHostingView)
            return false;
        if (lastState && *lastState == state)
            return false;
        lastState = state;
        return true;
    }
};

struct TitlebarSidebarRenderState {
    bool isSidebarCompact = false;
    QColor dividerColor;

    bool operator==(const TitlebarSidebarRenderState &) const = default;
};

struct TitlebarUpdateRenderState {
    bool isVisible = false;
    QString label;
    bool isEnabled = false;

    bool operator==(const TitlebarUpdateRenderState &) const = default;
};

// The toggle's left edge: the sidebar's right edge, but at least 88 (compact) or 30
// (expanded) past the close button's right edge, or past the strip's left edge when the
// window shows no close button there.
qreal titlebarSidebarToggleLeadingEdge(bool isSidebarCompact, qreal sidebarRightEdge,
                                       std::optional<qreal> closeButtonRightEdge);

// The inset to hand on for a measured overlap (content top minus layout top), clamped
// to 0...44; nothing when it is within 0.5 of the last one handed on (-1 at first).
std::optional<qreal> windowChromeInsetToPublish(qreal measuredOverlap, qreal lastPublishedInset);

} // namespace quillmere
