#pragma once

#include <QString>

namespace quillmere {

// The state of one system permission (camera, microphone or accessibility).
enum class PermissionState {
    granted,
    notDetermined,
    denied,
    restricted,
};

// Reads a state as the runtime's permission state file writes it: "granted",
// "not_determined", "restricted" or "denied"; any other text is denied.
PermissionState permissionStateFromText(const QString &text);

// The state as usage events name it: "granted", "not_determined", "denied", "restricted".
QString permissionStateText(PermissionState state);

} // namespace quillmere
