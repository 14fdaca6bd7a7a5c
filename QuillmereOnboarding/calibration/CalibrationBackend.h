#pragma once

#include "calibration/CalibrationRunState.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace quillmere {

// A failure message carries at most this many characters of the runtime's log.
inline constexpr int kCalibrationTailCharacters = 800;

// The last `count` characters as the user sees them (grapheme clusters).
QString lastCharacters(const QString &text, int count);

// How a backend's run ended.
struct CalibrationBackendExit {
    // The exit status (a signal's number for a child ended by one).
    int status = 0;
    // What a failure message adds after its first line: the runtime's error, or the
    // end of its log.
    std::optional<QString> detail;
    // The child's log, written to standard output when its run failed.
    QString log;

    // A process's exit: the end of its log as the detail.
    static CalibrationBackendExit ofProcess(int status, const QString &tail);
};

// What runs a calibration for the runner: the runtime's module as a child process, or
// the packaged runtime through the bridge files (tests put a double in their place). It
// hands on what the runtime reports, in order; the runner decides what that means.
class CalibrationBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts the run. False, with the reason in `error`, when it could not start.
    virtual bool start(const CalibrationLaunch &launch, QString *error) = 0;
    // The application ended the run: the runtime is asked to stop.
    virtual void cancel() = 0;
    // The run is stuck: it is ended.
    virtual void terminate() = 0;
    // The runner lets go of the run: nothing more reaches it, and the backend goes once
    // nothing of it runs.
    virtual void release() = 0;
    // The bridge request the run follows, for a bridge run.
    virtual std::optional<QString> requestID() const { return std::nullopt; }

signals:
    void eventLine(const QString &line);
    // The runtime's log reported that it builds the model, or that it saved it.
    void trainingStarted();
    void modelSaved();
    void finished(const quillmere::CalibrationBackendExit &exit);
};

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::CalibrationBackendExit)
