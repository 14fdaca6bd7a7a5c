#include "runtime_files/PermissionState.h"

namespace quillmere {

// Converts between PermissionState and the text names used by the runtime's state file and by
// usage events.
PermissionState permissionStateFromText(const QString &text)
{
    if (text == QLatin1String("granted"))
        return PermissionState::granted;
    if (text == QLatin1String("not_determined"))
        return PermissionState::notDetermined;
    if (text == QLatin1String("restricted"))
        return PermissionState::restricted;
    // "denied" and any unrecognised or empty text both end here, so an unknown state reads as
    // refused.
    return PermissionState::denied;
}

QString permissionStateText(PermissionState state)
{
    switch (state) {
    case PermissionState::granted:
        return QStringLiteral("granted");
    case PermissionState::notDetermined:
        return QStringLiteral("not_determined");
    case PermissionState::denied:
        return QStringLiteral("denied");
    case PermissionState::restricted:
        return QStringLiteral("restricted");
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer.
    return QStringLiteral("denied");
}

} // namespace quillmere
