#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>

namespace quillmere {

// The runtime's calibration module run as a child process, read on the GUI thread:
// standard output as event lines, standard error as the log whose last lines are kept
// and whose markers are reported. Lines end at a line feed and must be valid UTF-8;
// other lines are dropped. It deletes itself once the child has exited and both streams
// have been read to their end.
class CalibrationChildProcess : public QObject
{
    Q_OBJECT

public:
    // At most this many standard-error lines are kept for the failure message.
    static constexpr int kTailLines = 120;

    CalibrationChildProcess(int killAfterTerminateMs, QObject *parent = nullptr);
    // A child still running is killed: nothing outlives its owner.
    ~CalibrationChildProcess() override;

    // Starts the child and waits until it runs. False, with the error in
    // errorString(), when it could not start.
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    QString errorString() const { return m_process.errorString(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Writes to the child's standard input; a closed input is ignored.
    void write(const QByteArray &bytes);
    // A polite request to stop; a child still running some seconds later is killed, so
    // that a child ignoring it cannot keep the run open for ever.
    void terminate();

    // The kept standard-error lines joined with line feeds.
    QString tail() const { return m_stderrLines.join(QLatin1Char('\n')); }

signals:
    void eventLine(const QString &line);
    void trainingMarker();
    void modelSavedMarker();
    // After both streams were read to their end: the exit status (the signal's number
    // for a child ended by a signal) and the tail.
    void exited(int status, const QString &tail);

private:
    void readStandardOutput();
    void readStandardError();
    void handleStandardErrorLine(const QString &line);
    void handleFinished(int exitCode);

    QProcess m_process;
    int m_killAfterTerminateMs;
    QByteArray m_stdoutBuffer;
    QByteArray m_stderrBuffer;
    QStringList m_stderrLines;
    bool m_savedModelHandedOn = false;
    bool m_finished = false;
};

} // namespace quillmere
