/*
 * Pure layout rules for the titlebar: a floor for the sidebar toggle's left edge, and a clamped
 * inset that is reported only when it changes by half a point or more.
 */
#include "settings/shell/TitlebarRules.h"

#include <algorithm>
#include <cmath>

namespace quillmere {

qreal titlebarSidebarToggleLeadingEdge(bool isSidebarCompact, qreal sidebarRightEdge,
                                       std::optional<qreal> closeButtonRightEdge)
{
    qreal minimum = isSidebarCompact ? 88 : 30;
    if (closeButtonRightEdge)
        minimum += *closeButtonRightEdge;
    // Compact, with a close button ending at 20: the floor is 108, so a sidebar edge of 100 gives
    // 108.
    return std::max(sidebarRightEdge, minimum);
}

std::optional<qreal> windowChromeInsetToPublish(qreal measuredOverlap, qreal lastPublishedInset)
{
    const qreal inset = std::clamp<qreal>(measuredOverlap, 0, 44);
    if (std::abs(inset - lastPublishedInset) < 0.5)
        return std::nullopt;
    return inset;
}

} // namespace quillmere
