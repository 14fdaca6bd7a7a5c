#include "services/DeviceDiscovery.h"

#include "platform/QuitRequest.h"
#include "runtime_files/JsonValues.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace quillmere {
namespace {

QJsonObject encodeDevice(const CaptureDevice &device)
{
    return {{QStringLiteral("id"), device.uniqueID}, {QStringLiteral("name"), device.localizedName}};
}

QJsonArray encodeDevices(const QList<CaptureDevice> &devices)
{
    QJsonArray array;
    for (const CaptureDevice &device : devices)
        array.append(encodeDevice(device));
    return array;
}

// Nothing for a non-array, or as soon as any element's id or name gives nothing from
// json::toString, so one bad entry rejects the whole list instead of dropping just that device.
std::optional<QList<CaptureDevice>> decodeDevices(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<CaptureDevice> devices;
    for (const QJsonValue element : value.toArray()) {
        const QJsonObject object = element.toObject();
        const auto id = json::toString(object.value(QLatin1String("id")));
        const auto name = json::toString(object.value(QLatin1String("name")));
        if (!id || !name)
            return std::nullopt;
        devices.append({*id, *name});
    }
    return devices;
}

} // namespace

CaptureDeviceSnapshot discoverCaptureDevices(const platform::CaptureDevices &devices)
{
    CaptureDeviceSnapshot snapshot;
    snapshot.cameras = devices.cameras();
    snapshot.microphones = devices.microphones();
    const auto camera = devices.defaultCamera();
    snapshot.defaultCameraName = camera ? camera->localizedName : QString::fromLatin1(kFallbackCameraName);
    const auto mic = devices.defaultMicrophone();
    snapshot.defaultMicName = mic ? mic->localizedName : QString::fromLatin1(kFallbackMicName);
    return snapshot;
}

QByteArray encodeCaptureDeviceSnapshot(const CaptureDeviceSnapshot &snapshot)
{
    const QJsonObject object{{QStringLiteral("cameras"), encodeDevices(snapshot.cameras)},
                             {QStringLiteral("microphones"), encodeDevices(snapshot.microphones)},
                             {QStringLiteral("default_camera_name"), snapshot.defaultCameraName},
                             {QStringLiteral("default_mic_name"), snapshot.defaultMicName}};
    // Compact JSON under the same four keys that decodeCaptureDeviceSnapshot() reads back.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// All four keys must decode; one absent or malformed value makes the whole snapshot nothing, which
// endHelper() treats as a failed search.
std::optional<CaptureDeviceSnapshot> decodeCaptureDeviceSnapshot(const QByteArray &bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const auto cameras = decodeDevices(object->value(QLatin1String("cameras")));
    const auto microphones = decodeDevices(object->value(QLatin1String("microphones")));
    const auto cameraName = json::toString(object->value(QLatin1String("default_camera_name")));
    const auto micName = json::toString(object->value(QLatin1String("default_mic_name")));
    if (!cameras || !microphones || !cameraName || !micName)
        return std::nullopt;
    return CaptureDeviceSnapshot{*cameras, *microphones, *cameraName, *micName};
}

DeviceDiscovery::DeviceDiscovery(QObject *parent)
    : QObject(parent)
{
    // Killed as the quit starts, the helper is gone by the time this object is.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DeviceDiscovery::killHelper);
    // m_searching is already true when the constructor returns, so isSearching() reports the first
    // search and an immediate refreshDevices() call does nothing.
    refreshDevices();
}

DeviceDiscovery::~DeviceDiscovery()
{
    if (m_helper) {
        killHelper();
        // Only reaps the killed process, which cannot hold the kill off.
        m_helper->waitForFinished(1000);
    }
}

void DeviceDiscovery::killHelper()
{
    if (!m_helper)
        return;
    // Disconnecting first keeps the finished signal caused by the kill away from endHelper(), so
    // nothing is published or warned about; m_helper itself stays set.
    m_helper->disconnect(this);
    m_helper->kill();
}

void DeviceDiscovery::refreshDevices()
{
    // m_searching stays true from here until publish() or a failure path clears it.
    if (m_searching)
        return;
    m_searching = true;
    // The step belongs to the application, not to this object, and holds it weakly: an
    // owner destroyed before the step runs starts no search.
    QObject *context = QCoreApplication::instance();
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [self = QPointer<DeviceDiscovery>(this)] {
            if (!self)
                return;
            // The answer would only serve a window that is about to go.
            if (platform::quitRequested()) {
                // Clearing the flag without publishing, so no devicesRefreshed is emitted for this
                // search.
                self->m_searching = false;
                return;
            }
            const platform::CaptureDevices *replacement = platform::CaptureDevices::replacementForTesting();
            if (!replacement) {
                self->startHelper();
                return;
            }
            // A test's stand-in devices, read here; a slow one may see its owner go.
            const CaptureDeviceSnapshot snapshot = discoverCaptureDevices(*replacement);
            if (self)
                self->publish(snapshot);
        },
        Qt::QueuedConnection);
}

void DeviceDiscovery::startHelper()
{
    const QString program =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kCaptureDeviceHelperName);
    // Without a runnable helper the fallback names set at construction, or the last published
    // values, remain.
    if (!QFileInfo(program).isExecutable()) {
        qWarning("Capture devices: no helper at %s; the default names stay.", qPrintable(program));
        m_searching = false;
        return;
    }
    // Owned by this object: an owner that goes away kills the search with it.
    m_helper = new QProcess(this);
    // The output buffer and timeout flag are reset for each helper because endHelper() reads both
    // to decide between publishing and its two warnings.
    m_helperOutput.clear();
    m_helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_helper->setStandardInputFile(QProcess::nullDevice());
    m_helperTimedOut = false;
    connect(m_helper, &QProcess::readyReadStandardOutput, this, [this] {
        m_helperOutput += m_helper->readAllStandardOutput();
        // A helper writing past kMaxHelperOutput is killed; its crash exit and the size check in
        // endHelper() both keep the partial output from being decoded.
        if (m_helperOutput.size() > kMaxHelperOutput)
            m_helper->kill();
    });
    connect(m_helper, &QProcess::finished, this, &DeviceDiscovery::endHelper);
    connect(m_helper, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only FailedToStart ends the search here: it brings no finished signal, while a crash or
        // other error is followed by finished, which already calls endHelper().
        if (error == QProcess::FailedToStart)
            endHelper();
    });
    // The timer's context is the helper, so a helper deleted after finishing early never gets this
    // kill.
    QTimer::singleShot(kSearchTimeout, m_helper, [this] {
        m_helperTimedOut = true;
        m_helper->kill();
    });
    // Killed with this process, had it died before the helper could ask; and a deadline
    // of its own, should neither of them get to kill it.
    m_helper->setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Runs in the child before exec: if this process died before prctl took effect, the parent
        // pid has changed and the child exits with 127 instead of searching as an orphan.
        if (::getppid() != parent)
            ::_exit(127);
    });
    // Twice kSearchTimeout in whole seconds, 2 × 15000 ms giving 30, so the helper's own deadline
    // comes after this side's kill.
    const auto deadline = std::chrono::duration_cast<std::chrono::seconds>(2 * kSearchTimeout);
    m_helper->start(program, {QLatin1String(kCaptureDeviceHelperDeadlineOption), QString::number(deadline.count())});
}

void DeviceDiscovery::endHelper()
{
    // Taking the pointer out first makes any repeated call return at once.
    QProcess *helper = std::exchange(m_helper, nullptr);
    if (!helper)
        return;
    // Picks up output still buffered after the last readyReadStandardOutput.
    m_helperOutput += helper->readAllStandardOutput();
    const bool exited = helper->exitStatus() == QProcess::NormalExit && helper->exitCode() == 0 &&
                        helper->error() != QProcess::FailedToStart;
    helper->disconnect(this);
    // deleteLater because this usually runs inside one of the helper's own signals.
    helper->deleteLater();
    const auto snapshot = exited && m_helperOutput.size() <= kMaxHelperOutput
                              ? decodeCaptureDeviceSnapshot(m_helperOutput)
                              : std::nullopt;
    m_helperOutput.clear();
    if (!snapshot) {
        if (m_helperTimedOut)
            qWarning("Capture devices: the search did not finish within %lld ms; the previous values stay.",
                     static_cast<long long>(kSearchTimeout.count()));
        else
            qWarning("Capture devices: the search failed; the previous values stay.");
        m_searching = false;
        return;
    }
    publish(*snapshot);
}

void DeviceDiscovery::publish(const CaptureDeviceSnapshot &snapshot)
{
    // Each property signal fires only when its value differs; m_searching is cleared before
    // devicesRefreshed so a handler of that signal can start another refresh.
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
    m_searching = false;
    emit devicesRefreshed();
}

} // namespace quillmere
