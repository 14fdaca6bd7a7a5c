// The capture-device helper: one search of the cameras and microphones, written to the
// standard output. A process of its own, so that a sound server that never answers
// holds up only this process, which the application kills after its time-out.
#include "platform/QtCaptureDevices.h"
#include "services/DeviceDiscovery.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray output = quillmere::encodeCaptureDeviceSnapshot(
        quillmere::discoverCaptureDevices(quillmere::platform::QtCaptureDevices()));
    const bool written = std::fwrite(output.constData(), 1, size_t(output.size()), stdout) == size_t(output.size());
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
