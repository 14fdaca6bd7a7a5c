#include "runtime_files/PermissionState.h"

namespace quillmere {

PermissionState permissionStateFromText(const QString &text)
{
    if (text == QLatin1String("granted"))
        return PermissionState::granted;
    if (text == QLatin1String("not_determined"))
        return PermissionState::notDetermined;
    if (text == QLatin1String("restricted"))
        return PermissionState::restricted;
    return PermissionState::denied;
}

} // namespace quillmere
