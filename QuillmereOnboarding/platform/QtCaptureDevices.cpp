/*
 * Adapts Qt Multimedia's camera and audio-input lists to CaptureDevice, keeping each device's
 * identifier and description. Lists keep Qt's order, and the default getters return nothing when
 * Qt reports a null device.
 */
#include "platform/QtCaptureDevices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

namespace quillmere::platform {
namespace {

CaptureDevice fromCamera(const QCameraDevice &device)
{
    // Qt gives the identifier as bytes; they are read as UTF-8 so that it fits CaptureDevice's
    // string.
    return {QString::fromUtf8(device.id()), device.description()};
}

CaptureDevice fromAudio(const QAudioDevice &device)
{
    return {QString::fromUtf8(device.id()), device.description()};
}

} // namespace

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
    // A null device means the system names no default camera, which is distinct from a camera with
    // empty fields.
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
