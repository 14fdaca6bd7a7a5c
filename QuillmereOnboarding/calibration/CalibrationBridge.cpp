/*
 * Runs a calibration of the packaged runtime through shared files. The backend clears the old
 * events and result files, writes a start request atomically and starts two follower threads. Each
 * follower watches one file, reads what is new and hands it to the backend on the GUI thread with
 * a blocking call, so event lines and the result arrive in file order. The followers reach the
 * backend only through a shared box holding a QPointer, so a hand-over after the backend is gone
 * does nothing. A cancel writes a cancel request and arms a grace timer, which a received result
 * clears.
 */
#include "calibration/CalibrationBridge.h"

#include "calibration/CalibrationEvents.h"
#include "calibration/CalibrationHelpers.h"
#include "runtime_files/FileChangeWatch.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quillmere {

namespace bridge {

QString requestTimestamp(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QJsonObject startRequest(const CalibrationLaunch &launch, const QString &requestID, const QDateTime &now,
                         bool auditOnly)
{
    QJsonObject request{
        {QStringLiteral("action"), QStringLiteral("start")},
        {QStringLiteral("audit_only"), auditOnly},
        {QStringLiteral("camera_index"), launch.cameraIndex > 0 ? launch.cameraIndex : -1},
        {QStringLiteral("connected_displays"), connectedDisplaysJson(launch.connectedDisplays)},
        {QStringLiteral("model_path"), launch.modelPath},
        {QStringLiteral("request_id"), requestID},
        {QStringLiteral("session_scope"), rawValue(launch.sessionScope)},
        {QStringLiteral("target_display_ids"), QJsonArray::fromStringList(launch.targetDisplayIDs)},
        {QStringLiteral("updated_at"), requestTimestamp(now)},
    };
    // Omitted when absent or only whitespace; when present, the name is sent untrimmed.
    if (launch.cameraName && !launch.cameraName->trimmed().isEmpty())
        request.insert(QStringLiteral("camera_name"), *launch.cameraName);
    return request;
}

QJsonObject cancelRequest(const QString &requestID, const QDateTime &now)
{
    return {
        {QStringLiteral("action"), QStringLiteral("cancel")},
        {QStringLiteral("request_id"), requestID},
        {QStringLiteral("updated_at"), requestTimestamp(now)},
    };
}

QByteArray requestBytes(const QJsonObject &request)
{
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

QStringList EventsFileReader::poll(const QString &path, bool *more)
{
    QStringList lines;
    if (more)
        *more = false;
    // Only a regular file: opening a pipe would block the follower beyond cancelling.
    QFile file(path);
    // A missing file, or a failed open or seek, returns nothing and leaves the offset unchanged,
    // so the next poll retries from the same place.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
        return lines;
    const QByteArray bytes = file.read(kEventsChunkBytes);
    // Only a full chunk with bytes left after it sets `more`. For a 2.5 MiB file read from offset
    // 0, the first two polls set it and the third, reading 0.5 MiB, clears it.
    if (more)
        *more = bytes.size() == kEventsChunkBytes && !file.atEnd();
    file.close();
    if (bytes.isEmpty())
        return lines;
    // The offset counts raw bytes. A partial last line is kept by the splitter rather than read
    // again.
    m_offset += bytes.size();
    // Lines cut at the cap and lines that are not valid UTF-8 are dropped, not repaired with
    // replacement characters.
    m_lines.append(bytes, [&lines](QByteArrayView line, bool truncated) {
        if (truncated)
            return;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(line);
        if (!decoder.hasError() && !text.isEmpty())
            lines.append(std::move(text));
    });
    return lines;
}

} // namespace bridge

namespace {

// Raised in each follower's constructor and lowered in its destructor.
std::atomic<int> liveFollowers{0};

// Where hand-overs run: an object on the GUI thread that outlives every backend.
QObject *handOverTarget()
{
    // Made once, on the first call, and never deleted. When no application exists yet, it stays on
    // the calling thread.
    static QObject *target = [] {
        auto *object = new QObject;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return target;
}

} // namespace

CalibrationBridgeFollower::CalibrationBridgeFollower(std::shared_ptr<WeakBridgeBackendBox> box, const QString &path,
                                                     const QString &requestID, bool events, int pollMs)
    : m_box(std::move(box))
    , m_path(path)
    , m_requestID(requestID)
    , m_events(events)
    , m_pollMs(pollMs)
    , m_target(handOverTarget())
{
    ++liveFollowers;
    // The follower deletes itself once run() returns, so holders must keep it through a QPointer,
    // as the backend does.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

CalibrationBridgeFollower::~CalibrationBridgeFollower()
{
    --liveFollowers;
}

int CalibrationBridgeFollower::liveCount()
{
    return liveFollowers.load();
}

CalibrationBridgeFollower *CalibrationBridgeFollower::followEvents(std::shared_ptr<WeakBridgeBackendBox> box,
                                                                   const QString &path, int pollMs)
{
    auto *follower = new CalibrationBridgeFollower(std::move(box), path, QString(), true, pollMs);
    follower->start();
    return follower;
}

CalibrationBridgeFollower *CalibrationBridgeFollower::followResult(std::shared_ptr<WeakBridgeBackendBox> box,
                                                                   const QString &path, const QString &requestID,
                                                                   int pollMs)
{
    auto *follower = new CalibrationBridgeFollower(std::move(box), path, requestID, false, pollMs);
    follower->start();
    return follower;
}

void CalibrationBridgeFollower::cancel()
{
    // The flag is checked between lines in readEvents and after each look.
    m_cancelled = true;
    // Safe from any thread; a loop not yet entered returns at once.
    quit();
}

void CalibrationBridgeFollower::handOver(std::function<void(CalibrationBridgeBackend &)> call)
{
    // A copy of the shared pointer keeps the box alive for the queued call even if the follower
    // goes first.
    const std::shared_ptr<WeakBridgeBackendBox> box = m_box;
    QMetaObject::invokeMethod(
        m_target,
        [box, call] {
            // After the backend is deleted, the QPointer reads null and the call is skipped, but
            // the follower still waits for the GUI thread to run this lambda.
            if (CalibrationBridgeBackend *backend = box->backend)
                call(*backend);
        },
        Qt::BlockingQueuedConnection);
}

void CalibrationBridgeFollower::run()
{
    bridge::EventsFileReader reader;
    // Made on this thread, so that its events and its poll come here.
    FileChangeWatch watch({m_path}, std::chrono::milliseconds(m_pollMs));
    // Only the result follower can report done. The events follower runs until cancelled.
    const auto look = [this, &reader] {
        const bool done = m_events ? readEvents(reader) : readResult();
        if (done || m_cancelled)
            quit();
    };
    // The watch is the context object, so look runs on this thread, not the GUI thread.
    connect(&watch, &FileChangeWatch::changed, &watch, look);
    // Watched before the first read: a change made during that read is still seen.
    watch.start();
    // Reads what the file already holds. If that ends the follower, quit() makes the following
    // exec() return at once.
    look();
    exec();
}

bool CalibrationBridgeFollower::readEvents(bridge::EventsFileReader &reader)
{
    bool more = true;
    // Keeps reading while a full chunk left more, so a backlog is taken in one look instead of one
    // chunk per change.
    while (more && !m_cancelled) {
        for (const QString &line : reader.poll(m_path, &more)) {
            if (m_cancelled)
                break;
            handOver([line](CalibrationBridgeBackend &backend) { backend.takeEventLine(line); });
        }
    }
    return false;
}

bool CalibrationBridgeFollower::readResult()
{
    // A missing, unreadable, non-object or other-request result means keep waiting. A stale result
    // from an earlier request is never handed on.
    if (m_cancelled || !QFileInfo(m_path).isFile())
        return false;
    const auto bytes = fileio::readFile(m_path);
    if (!bytes)
        return false;
    const std::optional<QJsonObject> result = json::parseObject(*bytes);
    if (!result || json::toString(result->value(QStringLiteral("request_id"))) != m_requestID)
        return false;
    handOver([result = *result](CalibrationBridgeBackend &backend) { backend.takeResult(result); });
    return true;
}

CalibrationBridgeBackend::CalibrationBridgeBackend(Clock clock, int pollMs, int resultGraceMs, QObject *parent)
    : CalibrationBackend(parent)
    , m_clock(std::move(clock))
    , m_pollMs(pollMs)
    , m_resultGraceMs(resultGraceMs)
    , m_box(std::make_shared<WeakBridgeBackendBox>())
{
    // The QPointer clears itself when this backend is destroyed, which is what turns the
    // followers' hand-overs into no-ops.
    m_box->backend = this;
}

CalibrationBridgeBackend::~CalibrationBridgeBackend()
{
    // The followers end by themselves once told; nothing waits for them here.
    stopFollowing();
}

bool CalibrationBridgeBackend::start(const CalibrationLaunch &launch, QString *error)
{
    const QString requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_requestID = requestID;
    // Clearing the id means requestID() reports no run after a failed start, and cancel() then
    // does nothing.
    const auto fail = [this, error](const QString &description) {
        m_requestID.reset();
        if (error)
            *error = QStringLiteral("Failed to launch calibration: ") + description;
        return false;
    };
    const QString folder = paths::runtimeCacheDirectory();
    if (!fileio::ensureDirectory(folder)) {
        // The system's own words for why the folder cannot be made.
        const int code = ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? 0 : errno;
        return fail(QString::fromLocal8Bit(std::strerror(code ? code : EEXIST)));
    }
    // Removed before the request is written, so the new followers start from empty files and not
    // from a previous run's lines.
    QFile::remove(paths::calibrationEventsFileURL());
    QFile::remove(paths::calibrationResultFileURL());

    const QByteArray request =
        bridge::requestBytes(bridge::startRequest(launch, requestID, m_clock(), auditCalibrationRequested()));
    QString writeError;
    if (!fileio::writeFileAtomically(paths::calibrationRequestFileURL(), request, mode_t(0600), &writeError))
        return fail(writeError);
    // The followers start only once the request file exists.
    follow();
    return true;
}

void CalibrationBridgeBackend::attach(const QString &requestID)
{
    // No files are removed and no followers start until follow() is called.
    m_requestID = requestID;
}

void CalibrationBridgeBackend::follow()
{
    // Cancelling any earlier pair first means repeated calls leave exactly one pair of followers.
    stopFollowing();
    if (!m_requestID)
        return;
    m_eventsFollower = CalibrationBridgeFollower::followEvents(m_box, paths::calibrationEventsFileURL(), m_pollMs);
    m_resultFollower =
        CalibrationBridgeFollower::followResult(m_box, paths::calibrationResultFileURL(), *m_requestID, m_pollMs);
}

void CalibrationBridgeBackend::cancel()
{
    // Without a request id, a cancel writes nothing and arms no grace timer.
    if (!m_requestID)
        return;
    // Ignored when it cannot be written: the grace period still ends the run.
    fileio::writeFileAtomically(paths::calibrationRequestFileURL(),
                                bridge::requestBytes(bridge::cancelRequest(*m_requestID, m_clock())), mode_t(0600));
    // The runtime owes a result only for a run it accepted: one that never read the
    // request, or is gone, must not keep the run open for good.
    m_grace.schedule(m_resultGraceMs, [this] {
        // A run ended by the grace period finishes with status 0 and no detail.
        stopFollowing();
        emit finished(CalibrationBackendExit{});
    });
}

void CalibrationBridgeBackend::release()
{
    // The timer is cleared first, so it cannot emit finished after the runner let go.
    m_grace.clear();
    stopFollowing();
    m_requestID.reset();
    deleteLater();
}

void CalibrationBridgeBackend::stopFollowing()
{
    // Neither follower is waited for; a null QPointer means that follower already ended.
    if (m_eventsFollower)
        m_eventsFollower->cancel();
    if (m_resultFollower)
        m_resultFollower->cancel();
    m_eventsFollower = nullptr;
    m_resultFollower = nullptr;
}

void CalibrationBridgeBackend::takeResult(const QJsonObject &result)
{
    const auto trimmedText = [&result](const char *key) -> std::optional<QString> {
        const QJsonValue value = result.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString().trimmed()) : std::nullopt;
    };
    CalibrationBackendExit exit;
    // A missing or non-integer exit_code counts as status 1.
    exit.status = eventfields::integer(result, QStringLiteral("exit_code")).value_or(1);
    // Both texts reach the failure message: the error's start, the tail's end.
    std::optional<QString> error = trimmedText("error");
    // An error that is empty after trimming falls through to the tail.
    if (error && !error->isEmpty()) {
        exit.detail = cappedEventText(*error);
    } else if (std::optional<QString> tail = trimmedText("stderr_tail")) {
        // The right 6400 UTF-16 units (8 × 800) bound the grapheme scan on a long tail, and the
        // last 800 clusters of those are kept. A tail that is not a string adds no detail.
        exit.detail = lastCharacters(tail->right(8 * kCalibrationTailCharacters), kCalibrationTailCharacters);
    }
    // Clearing the grace timer keeps a cancel's timer from emitting a second finished.
    m_grace.clear();
    emit finished(exit);
}

} // namespace quillmere
