#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace quillmere::platform {

// One camera or microphone: a unique identifier (a row's identity) and the name shown
// to the user and stored as the configured camera.
struct CaptureDevice {
    QString uniqueID;
    QString localizedName;
    friend bool operator==(const CaptureDevice &, const CaptureDevice &) = default;
};

// The capture devices the system knows, in the system's order.
class CaptureDevices
{
public:
    virtual ~CaptureDevices() = default;

    virtual QList<CaptureDevice> cameras() const = 0;
    virtual QList<CaptureDevice> microphones() const = 0;
    virtual std::optional<CaptureDevice> defaultCamera() const = 0;
    virtual std::optional<CaptureDevice> defaultMicrophone() const = 0;

    // The system's devices are read only in the capture-device helper (QtCaptureDevices,
    // see DeviceDiscovery); a test may put its own in place of them in the application.
    static void setSystemForTesting(const CaptureDevices *devices);
    // The test's devices, or null.
    static const CaptureDevices *replacementForTesting();
};

} // namespace quillmere::platform

Q_DECLARE_METATYPE(quillmere::platform::CaptureDevice)
