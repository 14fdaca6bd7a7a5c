#pragma once

#include "calibration/CalibrationBackend.h"
#include "calibration/CalibrationLines.h"
#include "calibration/CalibrationRunState.h"
#include "calibration/RunWorkItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace quillmere {

// The files through which a packaged runtime runs a calibration: the application writes
// a start (later a cancel) request, the runtime appends event lines and writes a result.
namespace bridge {

// The longest a change of either file waits to be read: each follower watches its file,
// and looks at it at least this often.
inline constexpr int kPollIntervalMs = 150;

// "2026-01-01T12:00:00Z": UTC to the whole second.
QString requestTimestamp(const QDateTime &moment);
QJsonObject startRequest(const CalibrationLaunch &launch, const QString &requestID, const QDateTime &now,
                         bool auditOnly);
QJsonObject cancelRequest(const QString &requestID, const QDateTime &now);
// Compact JSON, keys sorted, no trailing newline.
QByteArray requestBytes(const QJsonObject &request);

// One poll reads at most this much of the events file.
inline constexpr qint64 kEventsChunkBytes = 1024 * 1024;

// What the events follower keeps for its whole life: the byte offset it has read up
// to and the start of the line after the last line feed. Each look opens the file anew,
// seeks to the offset and reads only what is new, one chunk at most; a file that shrank
// or was replaced is read from the same offset once it is longer. A line over the line
// cap is dropped.
class EventsFileReader
{
public:
    // The complete new lines, valid UTF-8 and not empty (a carriage return stays).
    // `more` says whether the file had more than one chunk to give.
    QStringList poll(const QString &path, bool *more = nullptr);
    qint64 offset() const { return m_offset; }

private:
    qint64 m_offset = 0;
    BoundedLineSplitter m_lines;
};

} // namespace bridge

class CalibrationBridgeBackend;

// Holds the backend weakly for the followers' threads. Read only on the GUI thread.
struct WeakBridgeBackendBox {
    QPointer<CalibrationBridgeBackend> backend;
};

// One follower of a bridge file on a thread of its own, which looks at the file when its
// watch says it changed (the watch's poll bounds the wait). It hands each event line (or
// the run's result) to its backend on the GUI thread and waits until that call returned,
// so the backend sees them one at a time and in file order. Cancelling raises a flag and
// ends the thread's loop without waiting: the hand-over may itself cancel its follower,
// and waiting there would deadlock. The thread then ends by itself and is deleted.
class CalibrationBridgeFollower final : public QThread
{
    Q_OBJECT

public:
    // Follows the events file from its start for the life of the follower.
    static CalibrationBridgeFollower *followEvents(std::shared_ptr<WeakBridgeBackendBox> box, const QString &path,
                                                   int pollMs = bridge::kPollIntervalMs);
    // Waits for a result object whose request_id is exactly `requestID`.
    static CalibrationBridgeFollower *followResult(std::shared_ptr<WeakBridgeBackendBox> box, const QString &path,
                                                   const QString &requestID, int pollMs = bridge::kPollIntervalMs);

    ~CalibrationBridgeFollower() override;

    void cancel();

    // Followers whose thread object still exists (tests check that they all go).
    static int liveCount();

protected:
    void run() override;

private:
    CalibrationBridgeFollower(std::shared_ptr<WeakBridgeBackendBox> box, const QString &path, const QString &requestID,
                              bool events, int pollMs);
    // Each reads what is new; true when the follower is done.
    bool readEvents(bridge::EventsFileReader &reader);
    bool readResult();
    // Runs `call` with the backend on the GUI thread and waits for it to return.
    void handOver(std::function<void(CalibrationBridgeBackend &)> call);

    std::shared_ptr<WeakBridgeBackendBox> m_box;
    QString m_path;
    QString m_requestID;
    bool m_events;
    int m_pollMs;
    QObject *m_target;
    std::atomic<bool> m_cancelled{false};
};

// The backend of a run of the packaged runtime: a start request (or a run the runtime
// started itself), both followers, and a cancel request when the application ends it.
class CalibrationBridgeBackend final : public CalibrationBackend
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    // `resultGraceMs`: how long a run the application ended waits for the runtime's
    // result before it is released anyway (a runtime that never read the request, or is
    // gone).
    CalibrationBridgeBackend(Clock clock, int pollMs, int resultGraceMs, QObject *parent = nullptr);
    ~CalibrationBridgeBackend() override;

    // Writes a start request under a new id and follows its run.
    bool start(const CalibrationLaunch &launch, QString *error) override;
    // Takes the run the runtime started itself under `requestID`; follow() starts the
    // followers (no request is written).
    void attach(const QString &requestID);
    void follow();
    void cancel() override;
    // Nothing to end here: the runtime owns its process.
    void terminate() override { }
    void release() override;
    std::optional<QString> requestID() const override { return m_requestID; }

    // From the followers.
    void takeEventLine(const QString &line) { emit eventLine(line); }
    void takeResult(const QJsonObject &result);

private:
    void stopFollowing();

    Clock m_clock;
    int m_pollMs;
    int m_resultGraceMs;
    std::optional<QString> m_requestID;
    QPointer<CalibrationBridgeFollower> m_eventsFollower;
    QPointer<CalibrationBridgeFollower> m_resultFollower;
    RunWorkItem m_grace;
    std::shared_ptr<WeakBridgeBackendBox> m_box;
};

} // namespace quillmere
