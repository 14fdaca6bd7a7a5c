// The capture-device helper: one search of the cameras and microphones, written to the
// standard output. A process of its own, so that a sound server that never answers
// holds up only this process, which the application kills after its time-out.
#include "platform/QtCaptureDevices.h"
#include "services/DeviceDiscovery.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A search that hangs ends here even when no parent is left to kill it.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype option = arguments.indexOf(QLatin1String(quillmere::kCaptureDeviceHelperDeadlineOption));
    if (option > 0 && option + 1 < arguments.size()) {
        bool ok = false;
        const uint seconds = arguments.at(option + 1).toUInt(&ok);
        if (ok && seconds > 0) {
            std::signal(SIGALRM, SIG_DFL);
            ::alarm(seconds);
        }
    }
    const QByteArray output = quillmere::encodeCaptureDeviceSnapshot(
        quillmere::discoverCaptureDevices(quillmere::platform::QtCaptureDevices()));
    const bool written = std::fwrite(output.constData(), 1, size_t(output.size()), stdout) == size_t(output.size());
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
