#include "onboarding/PermissionManager.h"

namespace quillmere {

PermissionManager::PermissionManager(QObject *parent)
    : QObject(parent)
{
}

} // namespace quillmere
