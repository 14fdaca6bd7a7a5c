#pragma once

#include "calibration/CalibrationEvents.h"
#include "calibration/CalibrationRunState.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmere {

// What one event line does to a run: the run after it, and what the runner must do
// besides taking that run.
struct CalibrationStep {
    CalibrationRun run;
    // The run had already ended: the line changes nothing.
    bool ignored = false;
    // The run's own estimate changed: the time-out is counted again from the run's start.
    bool rearmRunTimeout = false;
    // A target appeared: its settle ends after this many seconds.
    std::optional<double> settleSeconds;
    // The runtime ended the run.
    bool complete = false;
    std::optional<PendingTerminalState> finish;
};

// The runtime's event applied to a run at `now`. Pure: the runner carries out the rest.
CalibrationStep apply(const CalibrationRun &run, const CalibrationEvent &event, const QDateTime &now);

// The child's log reported that it builds the model.
CalibrationRun applyTrainingMarker(const CalibrationRun &run, const QDateTime &now);

// The run once it ended with an error or a cancellation, and once it succeeded.
CalibrationRun endedRun(const CalibrationRun &run, const PendingTerminalState &ending);
CalibrationRun completedRun(const CalibrationRun &run);

// What the watchdog, run every half second during a run, makes of it.
struct WatchdogVerdict {
    enum class Kind {
        // The run has ended: the watchdog stops.
        stop,
        keepWatching,
        // The model was written: the run succeeded.
        complete,
        fail,
    };
    Kind kind = Kind::keepWatching;
    QString message;
    // The backend is ended too (it is stuck, not gone).
    bool terminateBackend = false;

    friend bool operator==(const WatchdogVerdict &, const WatchdogVerdict &) = default;
};

// `modelWritten`: the run's model was written since the run started; `backendBusy`: a
// backend of the run still exists.
WatchdogVerdict watchdogVerdict(const CalibrationRun &run, const QDateTime &now, bool modelWritten, bool backendBusy);

} // namespace quillmere
