#include "calibration/CalibrationChildProcess.h"

#include <QStringDecoder>
#include <QTimer>

#include <optional>

namespace quillmere {

namespace {

const QString kTrainingMarker = QStringLiteral("[headless] Training on");
const QString kRetrainingMarker = QStringLiteral("[headless] Retraining on");
const QString kSavedModelMarker = QStringLiteral("[headless] Saved model to");

// The line's text when it is valid UTF-8; nothing otherwise (no replacement characters).
std::optional<QString> decodeStrictly(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Takes each complete line (up to a line feed) out of the buffer.
template<typename Handle>
void takeLines(QByteArray &buffer, Handle handle)
{
    qsizetype start = 0;
    for (qsizetype feed = buffer.indexOf('\n'); feed >= 0; feed = buffer.indexOf('\n', start)) {
        handle(QByteArrayView(buffer).sliced(start, feed - start));
        start = feed + 1;
    }
    buffer.remove(0, start);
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
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CalibrationChildProcess::start(const QString &program, const QStringList &arguments,
                                    const QProcessEnvironment &environment)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.start(QIODevice::ReadWrite);
    return m_process.waitForStarted();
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
    m_process.terminate();
    QTimer::singleShot(m_killAfterTerminateMs, this, [this] {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    });
}

void CalibrationChildProcess::readStandardOutput()
{
    m_stdoutBuffer += m_process.readAllStandardOutput();
    takeLines(m_stdoutBuffer, [this](QByteArrayView line) {
        if (const auto text = decodeStrictly(line); text && !text->isEmpty())
            emit eventLine(*text);
    });
}

void CalibrationChildProcess::readStandardError()
{
    m_stderrBuffer += m_process.readAllStandardError();
    takeLines(m_stderrBuffer, [this](QByteArrayView line) {
        if (const auto text = decodeStrictly(line))
            handleStandardErrorLine(*text);
    });
}

void CalibrationChildProcess::handleStandardErrorLine(const QString &line)
{
    m_stderrLines.append(line);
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
    if (!m_stdoutBuffer.isEmpty()) {
        if (const auto text = decodeStrictly(m_stdoutBuffer); text && !text->isEmpty())
            emit eventLine(*text);
        m_stdoutBuffer.clear();
    }
    if (!m_stderrBuffer.isEmpty()) {
        if (const auto text = decodeStrictly(m_stderrBuffer))
            handleStandardErrorLine(*text);
        m_stderrBuffer.clear();
    }
    // For a child ended by a signal, Qt's exit code is the signal's number.
    emit exited(exitCode, tail());
    deleteLater();
}

} // namespace quillmere
