#include "calibration/CalibrationChildProcess.h"

#include "calibration/CalibrationHelpers.h"
#include "runtime_files/TextConventions.h"
#include "services/RuntimeProcess.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <optional>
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

} // namespace

CalibrationChildProcess::CalibrationChildProcess(int killAfterTerminateMs, QObject *parent)
    : QObject(parent)
    , m_killAfterTerminateMs(killAfterTerminateMs)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &CalibrationChildProcess::readStandardOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &CalibrationChildProcess::readStandardError);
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
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process.start(QIODevice::ReadWrite);
    if (!m_process.waitForStarted())
        return false;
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

void CalibrationChildProcess::readStandardOutput()
{
    // In pieces, so a flood never sits whole in this process.
    for (QByteArray bytes = m_process.read(kCalibrationLineMaxBytes); !bytes.isEmpty();
         bytes = m_process.read(kCalibrationLineMaxBytes))
        m_stdoutLines.append(bytes, [this](QByteArrayView line, bool truncated) { emitEventLine(line, truncated); });
}

void CalibrationChildProcess::emitEventLine(QByteArrayView line, bool truncated)
{
    // A cut event line is no event.
    if (truncated)
        return;
    if (const auto text = decodeStrictly(line); text && !text->isEmpty())
        emit eventLine(*text);
}

void CalibrationChildProcess::readStandardError()
{
    m_process.setReadChannel(QProcess::StandardError);
    for (QByteArray bytes = m_process.read(kCalibrationLineMaxBytes); !bytes.isEmpty();
         bytes = m_process.read(kCalibrationLineMaxBytes))
        m_stderrBytes.append(bytes,
                             [this](QByteArrayView line, bool truncated) { takeStandardErrorLine(line, truncated); });
    m_process.setReadChannel(QProcess::StandardOutput);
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
    readStandardOutput();
    readStandardError();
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
