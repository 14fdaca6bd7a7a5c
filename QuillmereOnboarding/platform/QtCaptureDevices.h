#pragma once

#include "platform/CaptureDevices.h"

namespace quillmere::platform {

// Qt Multimedia's device lists. Its backends can wait on the sound server for ever and
// bring a dozen sound libraries with them, so only the capture-device helper process
// reads them (see DeviceDiscovery); the application does not link them.
class QtCaptureDevices : public CaptureDevices
{
public:
    QList<CaptureDevice> cameras() const override;
    QList<CaptureDevice> microphones() const override;
    std::optional<CaptureDevice> defaultCamera() const override;
    std::optional<CaptureDevice> defaultMicrophone() const override;
};

} // namespace quillmere::platform
