#include "calibration/CalibrationBridge.h"

#include "calibration/CalibrationHelpers.h"
#include "runtime_files/FileIO.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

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
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
        return lines;
    const QByteArray bytes = file.read(kEventsChunkBytes);
    if (more)
        *more = bytes.size() == kEventsChunkBytes && !file.atEnd();
    file.close();
    if (bytes.isEmpty())
        return lines;
    m_offset += bytes.size();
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

std::atomic<int> liveFollowers{0};

// Where hand-overs run: an object on the GUI thread that outlives every runner.
QObject *handOverTarget()
{
    static QObject *target = [] {
        auto *object = new QObject;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return target;
}

} // namespace

CalibrationBridgeFollower::CalibrationBridgeFollower(std::shared_ptr<WeakCalibrationRunnerBox> box, const QString &path,
                                                     const QString &requestID, bool events, int pollMs)
    : m_box(std::move(box))
    , m_path(path)
    , m_requestID(requestID)
    , m_events(events)
    , m_pollMs(pollMs)
    , m_target(handOverTarget())
{
    ++liveFollowers;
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

CalibrationBridgeFollower *CalibrationBridgeFollower::followEvents(std::shared_ptr<WeakCalibrationRunnerBox> box,
                                                                   const QString &path, int pollMs)
{
    auto *follower = new CalibrationBridgeFollower(std::move(box), path, QString(), true, pollMs);
    follower->start();
    return follower;
}

CalibrationBridgeFollower *CalibrationBridgeFollower::followResult(std::shared_ptr<WeakCalibrationRunnerBox> box,
                                                                   const QString &path, const QString &requestID,
                                                                   int pollMs)
{
    auto *follower = new CalibrationBridgeFollower(std::move(box), path, requestID, false, pollMs);
    follower->start();
    return follower;
}

void CalibrationBridgeFollower::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
}

void CalibrationBridgeFollower::pause()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_pollMs), [this] { return m_cancelled.load(); });
}

void CalibrationBridgeFollower::handOver(std::function<void(CalibrationRunner &)> call)
{
    const std::shared_ptr<WeakCalibrationRunnerBox> box = m_box;
    QMetaObject::invokeMethod(
        m_target,
        [box, call] {
            if (CalibrationRunner *runner = box->runner)
                call(*runner);
        },
        Qt::BlockingQueuedConnection);
}

void CalibrationBridgeFollower::run()
{
    if (m_events)
        followEventsFile();
    else
        followResultFile();
}

void CalibrationBridgeFollower::followEventsFile()
{
    bridge::EventsFileReader reader;
    while (!m_cancelled) {
        bool more = false;
        for (const QString &line : reader.poll(m_path, &more)) {
            if (m_cancelled)
                break;
            handOver([line](CalibrationRunner &runner) { runner.handleCalibrationEvent(line); });
        }
        if (!m_cancelled && !more)
            pause();
    }
}

void CalibrationBridgeFollower::followResultFile()
{
    while (!m_cancelled) {
        if (QFileInfo(m_path).isFile()) {
            if (const auto bytes = fileio::readFile(m_path)) {
                const QJsonDocument document = QJsonDocument::fromJson(*bytes);
                const QJsonValue id = document.object().value(QStringLiteral("request_id"));
                if (document.isObject() && id.isString() && id.toString() == m_requestID) {
                    const QJsonObject result = document.object();
                    handOver([result](CalibrationRunner &runner) { runner.handleBridgeResult(result); });
                    return;
                }
            }
        }
        pause();
    }
}

} // namespace quillmere
