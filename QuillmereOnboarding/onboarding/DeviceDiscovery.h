#pragma once

#include "platform/CaptureDevices.h"

#include <QList>
#include <QObject>
#include <QString>

namespace quillmere {

using CaptureDevice = platform::CaptureDevice;

// What one search finds.
struct CaptureDeviceSnapshot {
    QList<CaptureDevice> cameras;
    QList<CaptureDevice> microphones;
    QString defaultCameraName;
    QString defaultMicName;
};

inline constexpr const char *kFallbackCameraName = "System camera";
inline constexpr const char *kFallbackMicName = "System mic";

// One complete search of the capture devices; the default names fall back to "System
// camera" and "System mic" when the system has no default device. Reads the platform's
// device lists, which Qt keeps on the GUI thread, so call it there.
CaptureDeviceSnapshot discoverCaptureDevices();

// The cameras and microphones and the names of the default ones, for the views. A
// search runs at creation and on each refreshDevices() unless one is running already;
// it runs in a step of its own on the GUI thread, so neither the constructor nor
// refreshDevices() waits for it, and a burst of calls makes one search.
class DeviceDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<quillmere::platform::CaptureDevice> cameras READ cameras NOTIFY camerasChanged)
    Q_PROPERTY(QList<quillmere::platform::CaptureDevice> microphones READ microphones NOTIFY microphonesChanged)
    Q_PROPERTY(QString defaultCameraName READ defaultCameraName NOTIFY defaultCameraNameChanged)
    Q_PROPERTY(QString defaultMicName READ defaultMicName NOTIFY defaultMicNameChanged)

public:
    explicit DeviceDiscovery(QObject *parent = nullptr);

    QList<CaptureDevice> cameras() const { return m_cameras; }
    QList<CaptureDevice> microphones() const { return m_microphones; }
    QString defaultCameraName() const { return m_defaultCameraName; }
    QString defaultMicName() const { return m_defaultMicName; }

    // Whether a search is running (queued or under way).
    bool isSearching() const { return m_searching; }

    void refreshDevices();

signals:
    void camerasChanged();
    void microphonesChanged();
    void defaultCameraNameChanged();
    void defaultMicNameChanged();
    // After a search published its result, changed or not.
    void devicesRefreshed();

private:
    void publish(const CaptureDeviceSnapshot &snapshot);

    QList<CaptureDevice> m_cameras;
    QList<CaptureDevice> m_microphones;
    QString m_defaultCameraName = QString::fromLatin1(kFallbackCameraName);
    QString m_defaultMicName = QString::fromLatin1(kFallbackMicName);
    bool m_searching = false;
};

} // namespace quillmere
