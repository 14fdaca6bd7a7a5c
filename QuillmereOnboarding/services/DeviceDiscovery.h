#pragma once

#include "platform/CaptureDevices.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QProcess;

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

// One complete search of `devices` in this process; the default names fall back to
// "System camera" and "System mic" when there is no default device. The system's devices
// (platform::QtCaptureDevices) can wait on the sound server for ever, so only the
// capture-device helper program searches them.
CaptureDeviceSnapshot discoverCaptureDevices(const platform::CaptureDevices &devices);

// The helper program, found next to the running executable.
inline constexpr const char *kCaptureDeviceHelperName = "quillmere-capture-devices";
// Followed by a number of seconds: the helper ends itself after that long.
inline constexpr const char *kCaptureDeviceHelperDeadlineOption = "--deadline-seconds";
// What the helper writes on its standard output, and the reading of it back.
QByteArray encodeCaptureDeviceSnapshot(const CaptureDeviceSnapshot &snapshot);
std::optional<CaptureDeviceSnapshot> decodeCaptureDeviceSnapshot(const QByteArray &bytes);

// The cameras and microphones and the names of the default ones, for the views. A
// search runs at creation and on each refreshDevices() unless one is running already.
// It runs in the helper program, started from a queued step, so neither the constructor
// nor refreshDevices() waits for it, a burst of calls makes one search, and a helper that
// hangs (a sound server that never answers) is killed after kSearchTimeout with the
// previous values kept. A test's stand-in devices are read in the queued step itself.
class DeviceDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<quillmere::platform::CaptureDevice> cameras READ cameras NOTIFY camerasChanged)
    Q_PROPERTY(QList<quillmere::platform::CaptureDevice> microphones READ microphones NOTIFY microphonesChanged)
    Q_PROPERTY(QString defaultCameraName READ defaultCameraName NOTIFY defaultCameraNameChanged)
    Q_PROPERTY(QString defaultMicName READ defaultMicName NOTIFY defaultMicNameChanged)

public:
    static constexpr std::chrono::milliseconds kSearchTimeout{15000};
    // More than any device list a system has; a helper writing more is stopped.
    static constexpr qint64 kMaxHelperOutput = 4 * 1024 * 1024;

    explicit DeviceDiscovery(QObject *parent = nullptr);
    // Kills a helper still searching: its result could go nowhere.
    ~DeviceDiscovery() override;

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
    void startHelper();
    void endHelper();
    // Kills a running helper without reaping it, and stops listening to it.
    void killHelper();
    void publish(const CaptureDeviceSnapshot &snapshot);

    QProcess *m_helper = nullptr;
    QByteArray m_helperOutput;
    bool m_helperTimedOut = false;

    QList<CaptureDevice> m_cameras;
    QList<CaptureDevice> m_microphones;
    QString m_defaultCameraName = QString::fromLatin1(kFallbackCameraName);
    QString m_defaultMicName = QString::fromLatin1(kFallbackMicName);
    bool m_searching = false;
};

} // namespace quillmere
