#include "calibration/CalibrationChildProcess.h"

#include "calibration/CalibrationHelpers.h"
#include "runtime_files/TextConventions.h"
#include "services/RuntimeProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace quillmere {

namespace {

const QString kTrainingMarker = QStringLiteral("[headless] Training on");
const QString kRetrainingMarker = QStringLiteral("[headless] Retraining on");
const QString kSavedModelMarker = QStringLiteral("[headless] Saved model to");
// The cancel command of the child's standard input.
const QByteArray kCancelCommand = QByteArrayLiteral("{\"cmd\":\"cancel\"}\n");

// The line's text when it is valid UTF-8; nothing otherwise (no replacement characters).
std::optional<QString> decodeStrictly(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Read at most this much at a time; the pipe's own size, so one read can empty it.
constexpr qsizetype kSliceBytes = 64 * 1024;
// After each slice the reader rests this many times as long as the slice took (and at
// least a millisecond): a child writing without pause gets at most about a tenth of the
// GUI thread, and waits on its full pipe meanwhile.
constexpr qint64 kRestFactor = 9;
constexpr qint64 kMinRestNs = 1000000;
// What is read at once when the child has exited: the most a pipe can hold.
constexpr qint64 kDrainMaxBytes = 1024 * 1024;

} // namespace

// The reading end of one of the child's output pipes, read on this thread a slice at a
// time with a rest after each.
class CalibrationPipeReader
{
public:
    using Take = std::function<void(QByteArrayView)>;

    CalibrationPipeReader(int fd, Take take, QObject *owner)
        : m_fd(fd)
        , m_take(std::move(take))
        , m_notifier(fd, QSocketNotifier::Read)
        , m_buffer(kSliceBytes, Qt::Uninitialized)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_rest.setSingleShot(true);
        m_rest.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, owner, [this] { readSlice(); });
        QObject::connect(&m_rest, &QTimer::timeout, owner, [this] {
            if (m_fd >= 0)
                m_notifier.setEnabled(true);
        });
    }
    ~CalibrationPipeReader() { close(); }
    CalibrationPipeReader(const CalibrationPipeReader &) = delete;
    CalibrationPipeReader &operator=(const CalibrationPipeReader &) = delete;

    // Takes what the pipe holds now, at once, and closes it: whatever outlived the child
    // and still holds the pipe open cannot keep the run waiting.
    void drainAndClose()
    {
        int available = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FIONREAD, &available) == 0) {
            for (qint64 left = std::min<qint64>(available, kDrainMaxBytes); left > 0;) {
                const ssize_t read = ::read(m_fd, m_buffer.data(), size_t(std::min<qint64>(left, m_buffer.size())));
                if (read <= 0)
                    break;
                left -= read;
                m_take(QByteArrayView(m_buffer.constData(), read));
            }
        }
        close();
    }

private:
    void readSlice()
    {
        QElapsedTimer took;
        took.start();
        const ssize_t read = ::read(m_fd, m_buffer.data(), size_t(m_buffer.size()));
        if (read < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (read <= 0) {
            close();
            return;
        }
        m_take(QByteArrayView(m_buffer.constData(), read));
        if (m_fd < 0)
            return;
        m_notifier.setEnabled(false);
        const qint64 restNs = std::max(kMinRestNs, kRestFactor * took.nsecsElapsed());
        m_rest.start(int((restNs + 999999) / 1000000));
    }
    void close()
    {
        if (m_fd < 0)
            return;
        m_notifier.setEnabled(false);
        m_rest.stop();
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    Take m_take;
    QSocketNotifier m_notifier;
    QTimer m_rest;
    QByteArray m_buffer;
};

CalibrationChildProcess::CalibrationChildProcess(int killAfterTerminateMs, QObject *parent)
    : QObject(parent)
    , m_killAfterTerminateMs(killAfterTerminateMs)
{
    connect(&m_process, &QProcess::finished, this, [this](int exitCode) { handleFinished(exitCode); });
}

CalibrationChildProcess::~CalibrationChildProcess()
{
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        signalGroup(SIGKILL);
        m_process.waitForFinished(5000);
    }
}

void CalibrationChildProcess::signalGroup(int signal)
{
    // The group outlives its leader while anything it started runs; its number is not
    // handed out again until the last of them is gone.
    if (m_groupID > 0 && ::kill(pid_t(-m_groupID), signal) == 0)
        return;
    if (m_process.state() != QProcess::NotRunning && m_process.processId() > 0)
        ::kill(pid_t(m_process.processId()), signal);
}

bool CalibrationChildProcess::start(const QString &program, const QStringList &arguments,
                                    const QProcessEnvironment &environment)
{
    // The output streams are pipes of this object's own rather than QProcess's: QProcess
    // reads all a child writes as fast as it comes, which a child writing without pause
    // turns into a busy GUI thread.
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        m_startError = QString::fromLocal8Bit(std::strerror(errno));
        for (const int fd : {output[0], output[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
        return false;
    }
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([output = output[1], error = error[1]] {
        ::setpgid(0, 0);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(error, STDERR_FILENO);
    });
    m_process.start(QIODevice::WriteOnly);
    ::close(output[1]);
    ::close(error[1]);
    m_stdout = std::make_unique<CalibrationPipeReader>(
        output[0],
        [this](QByteArrayView bytes) {
            m_stdoutLines.append(bytes,
                                 [this](QByteArrayView line, bool truncated) { emitEventLine(line, truncated); });
        },
        this);
    m_stderr = std::make_unique<CalibrationPipeReader>(
        error[0],
        [this](QByteArrayView bytes) {
            m_stderrBytes.append(
                bytes, [this](QByteArrayView line, bool truncated) { takeStandardErrorLine(line, truncated); });
        },
        this);
    if (!m_process.waitForStarted()) {
        m_stdout.reset();
        m_stderr.reset();
        return false;
    }
    m_groupID = m_process.processId();
    return true;
}

void CalibrationChildProcess::write(const QByteArray &bytes)
{
    if (m_process.state() == QProcess::Running)
        m_process.write(bytes);
}

void CalibrationChildProcess::terminate()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    signalGroup(SIGTERM);
    QTimer::singleShot(m_killAfterTerminateMs, this, [this] {
        if (m_process.state() != QProcess::NotRunning)
            signalGroup(SIGKILL);
    });
}

void CalibrationChildProcess::emitEventLine(QByteArrayView line, bool truncated)
{
    // A cut event line is no event.
    if (truncated)
        return;
    if (const auto text = decodeStrictly(line); text && !text->isEmpty())
        emit eventLine(*text);
}

void CalibrationChildProcess::takeStandardErrorLine(QByteArrayView line, bool truncated)
{
    if (const auto text = decodeStrictly(truncated ? wholeUtf8Prefix(line) : line))
        handleStandardErrorLine(*text);
}

void CalibrationChildProcess::handleStandardErrorLine(const QString &line)
{
    // The tail is for a person to read; a line is kept short.
    m_stderrLines.append(
        line.size() > kTailLineCharacters ? line.left(text::characterBoundaryBefore(line, kTailLineCharacters)) : line);
    if (m_stderrLines.size() > kTailLines)
        m_stderrLines.remove(0, m_stderrLines.size() - kTailLines);
    if (line.contains(kTrainingMarker) || line.contains(kRetrainingMarker)) {
        emit trainingMarker();
    } else if (!m_savedModelHandedOn && line.contains(kSavedModelMarker)) {
        m_savedModelHandedOn = true;
        emit modelSavedMarker();
    }
}

void CalibrationChildProcess::handleFinished(int exitCode)
{
    if (m_finished)
        return;
    m_finished = true;
    // Everything the child wrote is handled before its exit, last partial lines too.
    if (m_stdout)
        m_stdout->drainAndClose();
    if (m_stderr)
        m_stderr->drainAndClose();
    m_stdoutLines.finish([this](QByteArrayView line, bool truncated) { emitEventLine(line, truncated); });
    m_stderrBytes.finish([this](QByteArrayView line, bool truncated) { takeStandardErrorLine(line, truncated); });
    // What the child started does not outlive the run: asked to stop, then killed.
    if (m_groupID > 0 && ::kill(pid_t(-m_groupID), SIGTERM) == 0) {
        QTimer::singleShot(m_killAfterTerminateMs, QCoreApplication::instance(),
                           [group = m_groupID] { ::kill(pid_t(-group), SIGKILL); });
    }
    // For a child ended by a signal, Qt's exit code is the signal's number.
    emit exited(exitCode, tail());
    deleteLater();
}

QStringList headlessCalibrationArguments(const CalibrationLaunch &launch)
{
    QStringList arguments{QStringLiteral("-m"),
                          QStringLiteral("quillmere.core.calibrate_headless"),
                          QStringLiteral("--output"),
                          launch.modelPath,
                          QStringLiteral("--camera"),
                          QString::number(launch.cameraIndex > 0 ? launch.cameraIndex : -1),
                          QStringLiteral("--session-scope"),
                          rawValue(launch.sessionScope)};
    if (auditCalibrationRequested())
        arguments.append(QStringLiteral("--audit-only"));
    if (!launch.targetDisplayIDs.isEmpty())
        arguments << QStringLiteral("--target-display-ids") << launch.targetDisplayIDs.join(QLatin1Char(','));
    if (!launch.connectedDisplays.isEmpty()) {
        arguments << QStringLiteral("--connected-displays-json")
                  << QString::fromUtf8(
                         QJsonDocument(connectedDisplaysJson(launch.connectedDisplays)).toJson(QJsonDocument::Compact));
    }
    if (launch.cameraName && !launch.cameraName->trimmed().isEmpty())
        arguments << QStringLiteral("--camera-name") << *launch.cameraName;
    return arguments;
}

CalibrationChildBackend::CalibrationChildBackend(int cancelTerminateMs, int killAfterTerminateMs, QObject *parent)
    : CalibrationBackend(parent)
    , m_cancelTerminateMs(cancelTerminateMs)
    , m_killAfterTerminateMs(killAfterTerminateMs)
{
}

bool CalibrationChildBackend::start(const CalibrationLaunch &launch, QString *error)
{
    auto *child = new CalibrationChildProcess(m_killAfterTerminateMs, this);
    m_child = child;
    connect(child, &QObject::destroyed, this, [this] {
        if (m_released)
            deleteLater();
    });
    connect(child, &CalibrationChildProcess::eventLine, this, &CalibrationBackend::eventLine);
    connect(child, &CalibrationChildProcess::trainingMarker, this, &CalibrationBackend::trainingStarted);
    connect(child, &CalibrationChildProcess::modelSavedMarker, this, &CalibrationBackend::modelSaved);
    connect(child, &CalibrationChildProcess::exited, this, [this](int status, const QString &tail) {
        CalibrationBackendExit exit = CalibrationBackendExit::ofProcess(status, tail);
        exit.log = tail;
        emit finished(exit);
    });

    QProcessEnvironment environment =
        runtime::sanitizedRuntimeEnvironment(QProcessEnvironment::systemEnvironment(), launch.pythonPath);
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    environment = runtime::injectRuntimeSourceRoot(environment, launch.pythonPath);
    if (!child->start(launch.pythonPath, headlessCalibrationArguments(launch), environment)) {
        if (error)
            *error = child->errorString();
        child->deleteLater();
        return false;
    }
    return true;
}

void CalibrationChildBackend::cancel()
{
    if (CalibrationChildProcess *child = m_child) {
        child->write(kCancelCommand);
        // The child taken now, not whichever runs a second later.
        QTimer::singleShot(m_cancelTerminateMs, child, [child] { child->terminate(); });
    }
}

void CalibrationChildBackend::terminate()
{
    if (m_child)
        m_child->terminate();
}

void CalibrationChildBackend::release()
{
    // The child winds down by itself (a cancel's terminate still follows); this goes with it.
    m_released = true;
    if (!m_child)
        deleteLater();
}

} // namespace quillmere
