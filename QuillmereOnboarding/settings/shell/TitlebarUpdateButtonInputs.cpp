/*
 * Maps the updater's raw status string to the update capsule's state. An unparsable status hides
 * it, a busy status shows "Updating…" disabled, and any other status shows "Update" enabled.
 */
#include "settings/shell/TitlebarUpdateButtonInputs.h"

#include "services/UpdateBridgeState.h"

namespace quillmere {

TitlebarUpdateButtonInputs titlebarUpdateButtonInputs(const QString &status)
{
    const auto parsed = updateBridgeStatusFromRawValue(status);
    const bool busy = parsed && isBusyUpdateStatus(*parsed);
    TitlebarUpdateButtonInputs inputs;
    inputs.isVisible = parsed && isUpdateInHandStatus(*parsed);
    inputs.label = busy ? QStringLiteral("Updating\u2026") : QStringLiteral("Update");
    inputs.isEnabled = !busy;
    return inputs;
}

} // namespace quillmere
