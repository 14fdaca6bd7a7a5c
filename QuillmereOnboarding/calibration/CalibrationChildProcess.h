#pragma once

#include "calibration/CalibrationBackend.h"
#include "calibration/CalibrationLines.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

#include <memory>

namespace quillmere {

class CalibrationPipeReader;

// The runtime's calibration module run as a child process, read on the GUI thread in
// slices with a rest after each, so that a child writing without pause neither keeps
// that thread busy nor grows this process (it waits on its full pipe instead):
// standard output as event lines, standard error as the log whose last lines are kept
// and whose markers are reported. Lines end at a line feed and must be valid UTF-8;
// other lines are dropped, and so is an event line over the line cap (a log line keeps
// its start). It deletes itself once the child has exited and what its pipes held then
// has been read. The child leads a process group of its own, and every signal goes
// to the group: whatever it started (a camera helper) ends with it.
class CalibrationChildProcess : public QObject
{
    Q_OBJECT

public:
    // At most this many standard-error lines are kept for the failure message.
    static constexpr int kTailLines = 120;
    // A kept line is cut to this many characters.
    static constexpr int kTailLineCharacters = 1000;

    CalibrationChildProcess(int killAfterTerminateMs, QObject *parent = nullptr);
    // A child still running is killed: nothing outlives its owner.
    ~CalibrationChildProcess() override;

    // Starts the child and waits until it runs. False, with the error in
    // errorString(), when it could not start.
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    QString errorString() const { return m_startError.isEmpty() ? m_process.errorString() : m_startError; }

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
    // Once the child has exited and what its pipes held then was read: the exit status
    // (the signal's number for a child ended by a signal) and the tail.
    void exited(int status, const QString &tail);

private:
    void handleStandardErrorLine(const QString &line);
    void handleFinished(int exitCode);
    void emitEventLine(QByteArrayView line, bool truncated);
    void takeStandardErrorLine(QByteArrayView line, bool truncated);
    // The signal to the child's whole process group while it can still be there.
    void signalGroup(int signal);

    QProcess m_process;
    QString m_startError;
    int m_killAfterTerminateMs;
    qint64 m_groupID = 0;
    std::unique_ptr<CalibrationPipeReader> m_stdout;
    std::unique_ptr<CalibrationPipeReader> m_stderr;
    BoundedLineSplitter m_stdoutLines;
    BoundedLineSplitter m_stderrBytes;
    QStringList m_stderrLines;
    bool m_savedModelHandedOn = false;
    bool m_finished = false;
};

// The arguments of the runtime's calibration module for a launch.
QStringList headlessCalibrationArguments(const CalibrationLaunch &launch);

// The backend of a runtime run as a child process of this application. It lives as
// long as its child once the runner has let go of it.
class CalibrationChildBackend final : public CalibrationBackend
{
    Q_OBJECT

public:
    // `cancelTerminateMs`: from a cancel to the polite terminate of a child still
    // running; `killAfterTerminateMs`: from that terminate to the kill.
    CalibrationChildBackend(int cancelTerminateMs, int killAfterTerminateMs, QObject *parent = nullptr);

    bool start(const CalibrationLaunch &launch, QString *error) override;
    // Asks the child on its standard input, and terminates it a moment later.
    void cancel() override;
    void terminate() override;
    void release() override;

private:
    int m_cancelTerminateMs;
    int m_killAfterTerminateMs;
    QPointer<CalibrationChildProcess> m_child;
    bool m_released = false;
};

} // namespace quillmere
