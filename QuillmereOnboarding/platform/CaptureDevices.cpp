#include "platform/CaptureDevices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include <atomic>

namespace quillmere::platform {
namespace {

std::atomic<const CaptureDevices *> g_override{nullptr};

CaptureDevice fromCamera(const QCameraDevice &device)
{
    return {QString::fromUtf8(device.id()), device.description()};
}

CaptureDevice fromAudio(const QAudioDevice &device)
{
    return {QString::fromUtf8(device.id()), device.description()};
}

} // namespace

const CaptureDevices &CaptureDevices::system()
{
    if (const CaptureDevices *devices = g_override.load())
        return *devices;
    static QtCaptureDevices instance;
    return instance;
}

void CaptureDevices::setSystemForTesting(const CaptureDevices *devices)
{
    g_override.store(devices);
}

bool CaptureDevices::isReplacedForTesting()
{
    return g_override.load() != nullptr;
}

QList<CaptureDevice> QtCaptureDevices::cameras() const
{
    QList<CaptureDevice> result;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        result.append(fromCamera(device));
    return result;
}

QList<CaptureDevice> QtCaptureDevices::microphones() const
{
    QList<CaptureDevice> result;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        result.append(fromAudio(device));
    return result;
}

std::optional<CaptureDevice> QtCaptureDevices::defaultCamera() const
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return std::nullopt;
    return fromCamera(device);
}

std::optional<CaptureDevice> QtCaptureDevices::defaultMicrophone() const
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return std::nullopt;
    return fromAudio(device);
}

} // namespace quillmere::platform
