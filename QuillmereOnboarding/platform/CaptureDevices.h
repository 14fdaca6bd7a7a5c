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

    static const CaptureDevices &system();
    static void setSystemForTesting(const CaptureDevices *devices);
    // Whether a test put its own devices in place of the system's.
    static bool isReplacedForTesting();
};

// Qt Multimedia's device lists. Its backends can wait on the sound server for ever, so
// only the capture-device helper process reads them (see DeviceDiscovery).
class QtCaptureDevices : public CaptureDevices
{
public:
    QList<CaptureDevice> cameras() const override;
    QList<CaptureDevice> microphones() const override;
    std::optional<CaptureDevice> defaultCamera() const override;
    std::optional<CaptureDevice> defaultMicrophone() const override;
};

} // namespace quillmere::platform

Q_DECLARE_METATYPE(quillmere::platform::CaptureDevice)
