/*
 * Lists cameras and microphones and names the default of each, using a fixed fallback name when
 * the system has no default device. DeviceDiscovery queues each search on the application object
 * and holds only a guarded pointer to itself. m_searching makes later refreshDevices calls return
 * until publish clears it. publish emits a change signal only for fields that differ, then emits
 * devicesRefreshed every time.
 */
#include "onboarding/DeviceDiscovery.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace quillmere {

CaptureDeviceSnapshot discoverCaptureDevices()
{
    const auto &devices = platform::CaptureDevices::system();
    CaptureDeviceSnapshot snapshot;
    snapshot.cameras = devices.cameras();
    snapshot.microphones = devices.microphones();
    const auto camera = devices.defaultCamera();
    snapshot.defaultCameraName = camera ? camera->localizedName : QString::fromLatin1(kFallbackCameraName);
    const auto mic = devices.defaultMicrophone();
    snapshot.defaultMicName = mic ? mic->localizedName : QString::fromLatin1(kFallbackMicName);
    return snapshot;
}

DeviceDiscovery::DeviceDiscovery(QObject *parent)
    : QObject(parent)
{
    // Until this queued search runs, the lists are empty and the names are the fallbacks.
    refreshDevices();
}

void DeviceDiscovery::refreshDevices()
{
    // While a search is queued or running, further calls do nothing, so a burst of calls makes one
    // search.
    if (m_searching)
        return;
    m_searching = true;
    // The step belongs to the application, not to this object, and holds it weakly: an
    // owner destroyed before or during the search gets nothing published.
    QObject *context = QCoreApplication::instance();
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [self = QPointer<DeviceDiscovery>(this)] {
            if (!self)
                return;
            const CaptureDeviceSnapshot snapshot = discoverCaptureDevices();
            if (!self)
                return;
            self->publish(snapshot);
        },
        Qt::QueuedConnection);
}

void DeviceDiscovery::publish(const CaptureDeviceSnapshot &snapshot)
{
    if (m_cameras != snapshot.cameras) {
        m_cameras = snapshot.cameras;
        emit camerasChanged();
    }
    if (m_microphones != snapshot.microphones) {
        m_microphones = snapshot.microphones;
        emit microphonesChanged();
    }
    if (m_defaultCameraName != snapshot.defaultCameraName) {
        m_defaultCameraName = snapshot.defaultCameraName;
        emit defaultCameraNameChanged();
    }
    if (m_defaultMicName != snapshot.defaultMicName) {
        m_defaultMicName = snapshot.defaultMicName;
        emit defaultMicNameChanged();
    }
    // The flag is cleared only after the change signals, so a refresh requested from one of those
    // handlers is ignored, while one from devicesRefreshed starts a new search.
    m_searching = false;
    emit devicesRefreshed();
}

} // namespace quillmere
