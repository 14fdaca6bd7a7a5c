#include "onboarding/DeviceNames.h"

#include "runtime_files/TextConventions.h"

namespace quillmere {

QString shownDeviceName(const QString &name)
{
    if (name.size() <= kMaxShownDeviceNameLength)
        return name;
    // A character around the cut depends only on its neighbours: look at a short head.
    const QString head = name.left(kMaxShownDeviceNameLength + 32);
    return head.left(text::characterBoundaryBefore(head, kMaxShownDeviceNameLength)) + QChar(0x2026);
}

} // namespace quillmere
