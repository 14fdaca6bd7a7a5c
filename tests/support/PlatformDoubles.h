#pragma once

#include "platform/AppInfo.h"
#include "platform/ApplicationActivation.h"
#include "platform/CaptureAuthorization.h"
#include "platform/CaptureDevices.h"
#include "platform/ClipPlayback.h"
#include "platform/CrashReportingClient.h"
#include "platform/HttpClient.h"
#include "platform/ProcessTable.h"
#include "platform/QuitRequest.h"
#include "platform/RunningApplications.h"
#include "platform/Screens.h"
#include "platform/SystemValues.h"
#include "platform/UrlOpener.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstring>
#include <elf.h>
#include <functional>
#include <link.h>
#include <sys/stat.h>
#include <type_traits>
#include <utility>

// Stand-ins for the platform layer, for tests and benchmarks only.
namespace quillmere::platform {

// A fixed list of screens.
class FixedScreenSource final : public ScreenSource
{
public:
    explicit FixedScreenSource(QList<ScreenDescription> screens = {})
        : m_screens(std::move(screens))
    {
    }
    void setScreens(QList<ScreenDescription> screens) { m_screens = std::move(screens); }
    QList<ScreenDescription> screens() const override { return m_screens; }

private:
    QList<ScreenDescription> m_screens;
};

// Answers exactly what a test gave it.
class FixedSystemValues : public SystemValues
{
public:
    int queryByName(const char *name, void *value, std::size_t *size) const override;
    quint64 physicalMemory() const override { return m_physicalMemory; }
    qint64 activeProcessorCount() const override { return m_activeProcessorCount; }

    void setPhysicalMemory(quint64 bytes) { m_physicalMemory = bytes; }
    void setActiveProcessorCount(qint64 count) { m_activeProcessorCount = count; }
    // A 32-bit value under `name`.
    void setInt32(const QByteArray &name, qint32 value);
    // Raw bytes under `name`, for answers of the wrong size.
    void setRaw(const QByteArray &name, const QByteArray &bytes) { m_values.insert(name, bytes); }
    void remove(const QByteArray &name) { m_values.remove(name); }

private:
    QHash<QByteArray, QByteArray> m_values;
    quint64 m_physicalMemory = 8ull << 30;
    qint64 m_activeProcessorCount = 4;
};

// A fixed list, for tests of the callers.
class StaticProcessTable : public ProcessTable
{
public:
    StaticProcessTable() = default;
    explicit StaticProcessTable(std::optional<QList<RunningProcess>> processes)
        : m_processes(std::move(processes))
    {
    }
    void setProcesses(std::optional<QList<RunningProcess>> processes) { m_processes = std::move(processes); }
    std::optional<QList<RunningProcess>> currentUserProcesses() const override { return m_processes; }

private:
    std::optional<QList<RunningProcess>> m_processes = QList<RunningProcess>{};
};

} // namespace quillmere::platform

namespace quillmere::testing {

class FakeRunningApplications : public platform::RunningApplications
{
public:
    QList<platform::RunningApplication> withBundleIdentifier(const QString &bundleIdentifier) const override
    {
        ++queries;
        QList<platform::RunningApplication> matching;
        for (const auto &app : apps) {
            if (app.bundleIdentifier == bundleIdentifier)
                matching.append(app);
        }
        return matching;
    }
    QList<platform::RunningApplication> apps;
    // How often the table was asked.
    mutable int queries = 0;
};

// An empty table that notes the threads that scan it. While `hold` is set, a scan off the
// application's thread goes on until `hold` is cleared or a quit stops it, as the real scan
// of a busy machine does (within 60 s, so a scan that never learns of the quit fails its
// test instead of hanging it).
class WatchedProcessTable : public platform::ProcessTable
{
public:
    std::optional<QList<platform::RunningProcess>> currentUserProcesses() const override
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_threads.append(QThread::currentThread());
        }
        if (!hold.load() || QThread::currentThread() == QCoreApplication::instance()->thread())
            return QList<platform::RunningProcess>{};
        held.release();
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        while (hold.load() && !platform::ScansStopOnQuit::stopsNow() && !deadline.hasExpired())
            QThread::msleep(2);
        if (platform::ScansStopOnQuit::stopsNow())
            return std::nullopt;
        return QList<platform::RunningProcess>{};
    }
    QList<QThread *> scanningThreads() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_threads;
    }
    std::atomic<bool> hold = false;
    // Released as each held scan starts.
    mutable QSemaphore held;

private:
    mutable QMutex m_mutex;
    mutable QList<QThread *> m_threads;
};

// Statuses set by the test; requests are answered by the test through answer(), or at
// once (queued) with `autoAnswer`.
class FakeCaptureAuthorization : public platform::CaptureAuthorization
{
public:
    platform::CaptureAuthorizationStatus status(platform::CaptureMediaType type) const override
    {
        return type == platform::CaptureMediaType::video ? video : audio;
    }
    void requestAccess(platform::CaptureMediaType type, QObject *context, std::function<void(bool)> answer) override
    {
        requests.append(type);
        pending.append({type, QPointer<QObject>(context), std::move(answer)});
    }
    // Answers the oldest pending request on the GUI thread, as the system would.
    bool answerNext(bool granted)
    {
        if (pending.isEmpty())
            return false;
        Pending next = pending.takeFirst();
        if (!next.context)
            return true;
        QMetaObject::invokeMethod(
            next.context, [answer = next.answer, granted] { answer(granted); }, Qt::QueuedConnection);
        return true;
    }

    struct Pending {
        platform::CaptureMediaType type;
        QPointer<QObject> context;
        std::function<void(bool)> answer;
    };
    platform::CaptureAuthorizationStatus video = platform::CaptureAuthorizationStatus::notDetermined;
    platform::CaptureAuthorizationStatus audio = platform::CaptureAuthorizationStatus::notDetermined;
    QList<platform::CaptureMediaType> requests;
    QList<Pending> pending;
};

// Records every URL asked for; those in `opens` open. Reveals are recorded only.
class FakeUrlOpener : public platform::UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        asked.append(url.toString());
        return opens.contains(url.toString());
    }
    void revealFiles(const QList<QUrl> &files, RevealHandler done = {}) override
    {
        revealed.append(files);
        if (done)
            done(revealOutcome);
    }
    bool opensSystemSettings() const override { return settingsPanes; }
    QStringList opens;
    RevealOutcome revealOutcome = RevealOutcome::revealed;
    bool settingsPanes = true;
    QStringList asked;
    QList<QList<QUrl>> revealed;
};

// Records what was asked of the application, in order.
class FakeApplicationActivation : public platform::ApplicationActivation
{
public:
    bool isActive() const override { return active; }
    QWindow *keyWindow() const override { return key; }
    QList<QWindow *> windows() const override { return windowList; }
    void activate() override { calls.append(QStringLiteral("activate")); }
    void bringForward(QWindow *) override { calls.append(QStringLiteral("bringForward")); }
    void bringEveryWindowForward() override { calls.append(QStringLiteral("bringEveryWindowForward")); }
    void sendWindowsBack() override { calls.append(QStringLiteral("sendWindowsBack")); }
    bool activateApplication(const platform::RunningApplication &application) override
    {
        calls.append(QStringLiteral("activateApplication:") + application.bundleIdentifier);
        return true;
    }
    int count(const QString &call) const { return int(calls.count(call)); }

    bool active = false;
    QWindow *key = nullptr;
    QList<QWindow *> windowList;
    QStringList calls;
};

// Devices set by the test. A search counts once per cameras() call; with `slowMs` it
// keeps the event loop running that long first, as a slow system would, so a test can
// act while it runs.
class FakeCaptureDevices : public platform::CaptureDevices
{
public:
    QList<platform::CaptureDevice> cameras() const override
    {
        ++searches;
        if (slowMs > 0) {
            QEventLoop loop;
            QTimer::singleShot(slowMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return cameraList;
    }
    QList<platform::CaptureDevice> microphones() const override { return microphoneList; }
    std::optional<platform::CaptureDevice> defaultCamera() const override { return defaultCameraDevice; }
    std::optional<platform::CaptureDevice> defaultMicrophone() const override { return defaultMicDevice; }

    QList<platform::CaptureDevice> cameraList;
    QList<platform::CaptureDevice> microphoneList;
    std::optional<platform::CaptureDevice> defaultCameraDevice;
    std::optional<platform::CaptureDevice> defaultMicDevice;
    int slowMs = 0;
    mutable int searches = 0;
};

// A clip that plays until the test ends it with finish().
class FakeClipPlayer final : public platform::ClipPlayer
{
public:
    explicit FakeClipPlayer(QString path)
        : path(std::move(path))
    {
    }
    void play() override { playing = true; }
    void stop() override { playing = false; }
    void finish(bool successfully) { emit finished(successfully); }

    const QString path;
    bool playing = false;
};

// Opens every clip but those whose file name is in `refused`; keeps track of the players
// it made (a deleted one reads as null).
class FakeClipPlayback : public platform::ClipPlayback
{
public:
    std::unique_ptr<platform::ClipPlayer> open(const QString &path) override
    {
        opened.append(path);
        if (refused.contains(QFileInfo(path).fileName()))
            return nullptr;
        auto player = std::make_unique<FakeClipPlayer>(path);
        players.append(player.get());
        return player;
    }
    // The live player of the clip with this file name, or null.
    FakeClipPlayer *playerOf(const QString &fileName) const
    {
        for (const QPointer<FakeClipPlayer> &player : players) {
            if (player && QFileInfo(player->path).fileName() == fileName)
                return player;
        }
        return nullptr;
    }
    // File names of the clips whose players exist and play.
    QStringList playingClips() const
    {
        QStringList names;
        for (const QPointer<FakeClipPlayer> &player : players) {
            if (player && player->playing)
                names.append(QFileInfo(player->path).fileName());
        }
        return names;
    }

    QStringList refused;
    QStringList opened;
    QList<QPointer<FakeClipPlayer>> players;
};

// The doubles of each seam made through ScopedPlatformDouble and not yet gone, oldest first.
template<typename Interface>
inline QList<Interface *> platformDoublesInForce;

// A double of one platform seam, in force for one scope; `fake` is the double. When it
// goes, the newest double of the seam still there is in force again, or the system's own
// when there is none: a test can swap in another double for a while within a test case's.
template<typename Interface, typename Double>
class ScopedPlatformDouble
{
public:
    template<typename... Args>
    requires std::constructible_from<Double, Args...>
    explicit ScopedPlatformDouble(Args &&...args)
        : fake(std::forward<Args>(args)...)
    {
        platformDoublesInForce<Interface>.append(&fake);
        Interface::setSystemForTesting(&fake);
    }
    ~ScopedPlatformDouble()
    {
        // The process seams are also read on pool threads (a background permission refresh,
        // the wait for the runtime): the double outlives what was started while it was in force.
        if constexpr (std::is_same_v<Interface, platform::ProcessTable> ||
                      std::is_same_v<Interface, platform::RunningApplications>)
            QThreadPool::globalInstance()->waitForDone();
        QList<Interface *> &inForce = platformDoublesInForce<Interface>;
        inForce.removeOne(&fake);
        Interface::setSystemForTesting(inForce.isEmpty() ? nullptr : inForce.last());
    }
    ScopedPlatformDouble(const ScopedPlatformDouble &) = delete;
    ScopedPlatformDouble &operator=(const ScopedPlatformDouble &) = delete;
    Double fake;
};

using ScopedAppInfo = ScopedPlatformDouble<platform::AppInfo, platform::AppInfo>;
using ScopedApplicationActivation = ScopedPlatformDouble<platform::ApplicationActivation, FakeApplicationActivation>;
using ScopedCaptureAuthorization = ScopedPlatformDouble<platform::CaptureAuthorization, FakeCaptureAuthorization>;
using ScopedCaptureDevices = ScopedPlatformDouble<platform::CaptureDevices, FakeCaptureDevices>;
using ScopedClipPlayback = ScopedPlatformDouble<platform::ClipPlayback, FakeClipPlayback>;
using ScopedCrashReportingClient =
    ScopedPlatformDouble<platform::CrashReportingClient, platform::LocalCrashReportingClient>;
// The HTTP module from a path of the test's (one that is not there, say).
using ScopedHttpModuleLoader = ScopedPlatformDouble<platform::HttpModuleLoader, platform::HttpModuleLoader>;
// No process of the user's: a runtime another test started is not seen.
using ScopedProcessTable = ScopedPlatformDouble<platform::ProcessTable, platform::StaticProcessTable>;
using ScopedRunningApplications = ScopedPlatformDouble<platform::RunningApplications, FakeRunningApplications>;
using ScopedScreens = ScopedPlatformDouble<platform::ScreenSource, platform::FixedScreenSource>;
using ScopedSystemValues = ScopedPlatformDouble<platform::SystemValues, platform::FixedSystemValues>;
using ScopedUrlOpener = ScopedPlatformDouble<platform::UrlOpener, FakeUrlOpener>;

// A module built with this tree (`builtFileName`, beside this executable) as a damaged
// install leaves it, at `path` in a fresh folder: "truncated" (cut in the middle of what
// the loader maps), "zeroed after 4 KiB" (full size, zeros after its first 4 KiB),
// "another library" (`otherFileName`'s module, intact, under this name), "stripped" (a
// copy through strip, as a package build may leave it), "intact" (a plain copy), "fifo",
// "folder", "not a library" (a text file) or "missing". False when it could not be made.
inline bool makeDamagedModule(const QString &kind, const QString &builtFileName, const QString &otherFileName,
                              const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const auto builtBytes = [](const QString &fileName) {
        QFile built(QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName);
        return built.open(QIODevice::ReadOnly) ? built.readAll() : QByteArray();
    };
    const auto write = [&path](const QByteArray &bytes) {
        QFile copy(path);
        return !bytes.isEmpty() && copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size();
    };
    if (kind == QLatin1String("truncated")) {
        // Cut inside what the loader maps, not only the debugging sections after it.
        const QByteArray bytes = builtBytes(builtFileName);
        ElfW(Ehdr) header{};
        if (bytes.size() < qsizetype(sizeof header))
            return false;
        std::memcpy(&header, bytes.constData(), sizeof header);
        quint64 mappedEnd = 0;
        for (int i = 0; i < header.e_phnum; ++i) {
            ElfW(Phdr) segment{};
            const quint64 at = header.e_phoff + quint64(i) * sizeof segment;
            if (at + sizeof segment > quint64(bytes.size()))
                return false;
            std::memcpy(&segment, bytes.constData() + at, sizeof segment);
            if (segment.p_type == PT_LOAD)
                mappedEnd = std::max<quint64>(mappedEnd, segment.p_offset + segment.p_filesz);
        }
        return mappedEnd > 0 && write(bytes.first(qsizetype(mappedEnd / 2)));
    }
    if (kind == QLatin1String("zeroed after 4 KiB")) {
        QByteArray bytes = builtBytes(builtFileName);
        if (bytes.size() <= 4096)
            return false;
        std::memset(bytes.data() + 4096, 0, size_t(bytes.size() - 4096));
        return write(bytes);
    }
    if (kind == QLatin1String("another library"))
        return write(builtBytes(otherFileName));
    if (kind == QLatin1String("intact"))
        return write(builtBytes(builtFileName));
    if (kind == QLatin1String("stripped")) {
        if (!write(builtBytes(builtFileName)))
            return false;
        QProcess strip;
        strip.start(QStringLiteral("strip"), {QStringLiteral("--strip-unneeded"), path});
        QFile stripped(path);
        return strip.waitForFinished(60000) && strip.exitStatus() == QProcess::NormalExit && strip.exitCode() == 0 &&
               stripped.open(QIODevice::ReadOnly) && stripped.readAll() != builtBytes(builtFileName);
    }
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("not a library"))
        return write("not a library\n");
    return kind == QLatin1String("missing");
}

// The clip-playback module as a damaged install leaves it (see makeDamagedModule); the
// library put in its place is the HTTP module.
inline bool makeDamagedClipPlaybackModule(const QString &kind, const QString &path)
{
    return makeDamagedModule(kind, platform::ModuleClipPlayback::moduleFileName(),
                             platform::HttpModuleLoader::moduleFileName(), path);
}

} // namespace quillmere::testing
