#pragma once

#include "calibration/CalibrationRunState.h"
#include "calibration/RunWorkItem.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

class CalibrationBackend;
struct CalibrationBackendExit;
class FullscreenPresenter;

// The one object that owns a gaze-calibration run: it starts a run or queues it behind
// the current one, opens the fullscreen window, launches a backend, publishes the run's
// state and ends the run exactly once (success, error or cancellation).
class CalibrationRunner : public QObject
{
    Q_OBJECT
public:
    // Named intervals of a run, in milliseconds; tests shorten them.
    struct Intervals {
        int intro = 3000;
        int introGate = 500;
        int watchdog = 500;
        int runTimeout = 240000;
        // From a cancel to the polite terminate of a child still running.
        int cancelTerminate = 1000;
        // From that terminate to the kill of a child that ignored it.
        int killAfterTerminate = 3000;
        // How often the bridge followers look at their files.
        int bridgePoll = 150;
        // How long a bridge run ended by the application waits for the runtime's result
        // before it is released anyway (a runtime that never read the request, or is gone).
        int bridgeResultGrace = 5000;
    };
    using Clock = std::function<QDateTime()>;

    explicit CalibrationRunner(QObject *parent = nullptr);
    CalibrationRunner(const Intervals &intervals, Clock clock, QObject *parent = nullptr);
    ~CalibrationRunner() override;

    QDateTime now() const;

    // What the run shows: published whole by stateChanged.
    const CalibrationRunState &state() const { return m_run.state; }
    // What the watchdog keeps besides: the introduction's gate and the run's marks.
    const CalibrationRunTracking &tracking() const { return m_run.tracking; }

    // Starts the run now, or queues it and cancels the current run.
    void startOrQueue(const CalibrationLaunch &launch);
    // A backend of the current run still exists (also queued, or winding down).
    bool isBusy() const;
    bool hasActiveRun() const { return isBusy(); }
    std::optional<PendingTerminalState> pendingTerminalState() const { return m_pendingTerminalState; }

    void resetForRun(const std::optional<QString> &modelPath = std::nullopt);
    void startCalibration(const CalibrationLaunch &launch);
    void finishRun(const PendingTerminalState &state);
    // finishRun with an error, unless the run already ended.
    void failRun(const QString &message);
    void cancelWithMessage();
    void completeRun(bool overrideError);
    void endRunCleanup();

    // Presents again during a run whose window was left.
    void reopenFullscreenIfRunning();

    // Applies one line of the runtime's event stream.
    void handleCalibrationEvent(const QString &line);

    // The watchdog's check, run every half second during a run, and the run time-out;
    // both read the clock, so tests drive them directly.
    void watchdogTick();
    void runTimedOut();
    // The run's model (a file, or a calibration folder's manifest) was written since
    // shortly before the run started.
    bool modelWrittenDuringRun() const;
    // How long after its start a run times out: 240 s, or longer for a run whose own
    // estimate needs it.
    double runTimeoutSeconds() const;

    // The end of the current backend's run.
    void handleBackendExit(const CalibrationBackendExit &exit);
    // The request the current bridge run follows.
    std::optional<QString> bridgeRequestID() const;
    // Follows a run the runtime started itself: a new run's state, the request's id, the
    // window, then both followers (no request is written).
    void attachToBridgeRun(const std::optional<QString> &modelPath, const QString &requestID);

    // The child's log reported that it builds the model, or that it saved it.
    void markTrainingStarted();
    void handleModelSaved();

    FullscreenPresenter &fullscreenController() const { return *m_fullscreenController; }

    // A double in place of the real backends for every later launch; nullptr removes it.
    void setBackendForTesting(CalibrationBackend *backend);

signals:
    // The published state changed: once per event line, and once per step of a run's
    // life (its start, the window, the backend, its end). `previous` is the state
    // before it.
    void stateChanged(const quillmere::CalibrationRunState &previous);
    // A run succeeded; after its window was put back.
    void completed();

private:
    // Emits stateChanged when the state differs from the last one published.
    void publishState();
    // Sets the flag and publishes it at once, as a step of its own.
    void setProcessRunning(bool running);
    void setFullscreenPresented(bool presented);
    void applyInitialDisplay(const CalibrationLaunch &launch);
    void presentFullscreenAndLaunch(int retriesLeft, const CalibrationLaunch &launch);
    void retryFullscreenPresentation(int retriesLeft, std::function<void(bool)> completion);
    void scheduleBackendLaunch(bool windowOpened, const CalibrationLaunch &launch);
    void launchBackend(const CalibrationLaunch &launch);
    // Makes `backend` the run's: its reports reach this runner until it is let go of.
    void adoptBackend(CalibrationBackend *backend);
    void dropBackend();
    void attachBridgeAfterFullscreen(bool windowOpened);
    void scheduleIntroEnd();
    void endIntro();
    void releaseIntroGate();
    void scheduleWatchdog();
    void scheduleRunTimeout();
    void dismissFullscreen();
    void installCancelHandler();
    // Ends the current backend (the watchdogs' "terminate the child").
    void terminateBackend();

    void startSettleTimer(double seconds);

    Intervals m_intervals;
    Clock m_clock;

    // The run's state and the watchdog's bookkeeping; the state as last published.
    CalibrationRun m_run;
    CalibrationRunState m_published;
    // The current run's backend; a test's double is not owned.
    QPointer<CalibrationBackend> m_backend;
    QPointer<CalibrationBackend> m_testBackend;
    RunWorkItem m_settleTimer;
    RunWorkItem m_completionWatchdog;
    RunWorkItem m_runTimeoutWorkItem;
    std::optional<QString> m_runModelURL;
    // When the run time-out's count began (the reset of the run).
    QDateTime m_runTimeoutBase;
    std::optional<CalibrationLaunch> m_pendingLaunch;
    std::optional<PendingTerminalState> m_pendingTerminalState;
    RunWorkItem m_fullscreenRetryWorkItem;
    RunWorkItem m_backendLaunchWorkItem;
    // The introduction's two steps, stopped by a reset and by the end of a run so that
    // an earlier run's timers never cut a later introduction short.
    RunWorkItem m_introTimer;
    RunWorkItem m_introGateTimer;
    std::unique_ptr<FullscreenPresenter> m_fullscreenController;
};

} // namespace quillmere
