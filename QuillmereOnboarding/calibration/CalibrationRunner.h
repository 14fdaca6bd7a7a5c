#pragma once

#include "services/CalibrationConnectedDisplay.h"
#include "calibration/CalibrationSessionScope.h"
#include "calibration/RunWorkItem.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

class CalibrationBridgeFollower;
class CalibrationChildProcess;
class CalibrationRunner;
class FullscreenPresenter;

// The phase of a run; the last three are terminal.
enum class CalibrationPhase {
    idle,
    intro,
    faceDetection,
    collecting,
    validating,
    remediating,
    training,
    complete,
    error,
    cancelled,
};

bool isTerminalPhase(CalibrationPhase phase);

// The stage of the current target.
enum class ZonePhase { idle, settle, capture };

// The parameters of one run.
struct CalibrationLaunch {
    QString pythonPath;
    int cameraIndex = -1;
    QString modelPath;
    std::optional<QString> cameraName;
    CalibrationSessionScope sessionScope = CalibrationSessionScope::fullMultiDisplay;
    QStringList targetDisplayIDs;
    QList<CalibrationConnectedDisplay> connectedDisplays;
    bool legacyUpgrade = false;

    friend bool operator==(const CalibrationLaunch &, const CalibrationLaunch &) = default;
};

// How the application itself ended a run whose backend may still be winding down.
struct PendingTerminalState {
    enum class Kind { cancelled, error };
    Kind kind = Kind::cancelled;
    std::optional<QString> message;

    static PendingTerminalState cancelled(std::optional<QString> message = std::nullopt)
    {
        return {Kind::cancelled, std::move(message)};
    }
    static PendingTerminalState error(const QString &message) { return {Kind::error, message}; }

    friend bool operator==(const PendingTerminalState &, const PendingTerminalState &) = default;
};

// The arguments of the runtime's calibration module for a launch.
QStringList headlessCalibrationArguments(const CalibrationLaunch &launch);

// A seam in place of the real backends (bridge files, child process) for tests: it is
// told of each launch and of each cancel, and ends its run by calling the runner's
// handleProcessExit.
class CalibrationBackendOverride
{
public:
    virtual ~CalibrationBackendOverride() = default;
    // The runner counts the backend as running from here on.
    virtual void launch(CalibrationRunner &runner, const CalibrationLaunch &launch) = 0;
    virtual void cancel() { }
    virtual void terminate() { }
};

// Holds the runner weakly for work that must not keep it alive. Read only on the GUI
// thread.
struct WeakCalibrationRunnerBox {
    QPointer<CalibrationRunner> runner;
};

// The one object that owns a gaze-calibration run: it starts a run or queues it behind
// the current one, opens the fullscreen window, launches a backend, publishes the run's
// state and ends the run exactly once (success, error or cancellation).
class CalibrationRunner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CalibrationPhase calibrationPhase READ calibrationPhase NOTIFY calibrationPhaseChanged)
    Q_PROPERTY(bool faceDetected READ faceDetected NOTIFY faceDetectedChanged)
    Q_PROPERTY(int activeZone READ activeZone NOTIFY activeZoneChanged)
    Q_PROPERTY(ZonePhase zonePhase READ zonePhase NOTIFY zonePhaseChanged)
    Q_PROPERTY(double settleDuration READ settleDuration NOTIFY settleDurationChanged)
    Q_PROPERTY(double captureDuration READ captureDuration NOTIFY captureDurationChanged)
    Q_PROPERTY(QDateTime zoneStartTime READ zoneStartTime NOTIFY zoneStartTimeChanged)
    Q_PROPERTY(int currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(int totalSteps READ totalSteps NOTIFY totalStepsChanged)
    Q_PROPERTY(double secsRemaining READ secsRemaining NOTIFY secsRemainingChanged)
    Q_PROPERTY(QDateTime secsRemainingBaseTime READ secsRemainingBaseTime NOTIFY secsRemainingBaseTimeChanged)
    Q_PROPERTY(double totalSecs READ totalSecs NOTIFY totalSecsChanged)
    Q_PROPERTY(double progressFloor READ progressFloor NOTIFY progressFloorChanged)
    Q_PROPERTY(int refinementStep READ refinementStep NOTIFY refinementStepChanged)
    Q_PROPERTY(int refinementTotalSteps READ refinementTotalSteps NOTIFY refinementTotalStepsChanged)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY phaseLabelChanged)
    Q_PROPERTY(int nZones READ nZones NOTIFY nZonesChanged)
    Q_PROPERTY(bool isProcessRunning READ isProcessRunning NOTIFY isProcessRunningChanged)
    Q_PROPERTY(bool isFullscreenPresented READ isFullscreenPresented NOTIFY isFullscreenPresentedChanged)
    Q_PROPERTY(std::optional<QString> currentDisplayID READ currentDisplayID NOTIFY currentDisplayIDChanged)
    Q_PROPERTY(QString currentDisplayName READ currentDisplayName NOTIFY currentDisplayNameChanged)
    Q_PROPERTY(int currentDisplayIndex READ currentDisplayIndex NOTIFY currentDisplayIndexChanged)
    Q_PROPERTY(int currentDisplayCount READ currentDisplayCount NOTIFY currentDisplayCountChanged)
    Q_PROPERTY(QString currentPhaseKind READ currentPhaseKind NOTIFY currentPhaseKindChanged)
    Q_PROPERTY(std::optional<QString> transitionMessage READ transitionMessage NOTIFY transitionMessageChanged)
    Q_PROPERTY(std::optional<double> targetX READ targetX NOTIFY targetXChanged)
    Q_PROPERTY(std::optional<double> targetY READ targetY NOTIFY targetYChanged)
    Q_PROPERTY(int displayCountConnected READ displayCountConnected NOTIFY displayCountConnectedChanged)
    Q_PROPERTY(int displayCountTargeted READ displayCountTargeted NOTIFY displayCountTargetedChanged)
    Q_PROPERTY(CalibrationSessionScope sessionScope READ sessionScope NOTIFY sessionScopeChanged)
    Q_PROPERTY(bool legacyUpgrade READ legacyUpgrade NOTIFY legacyUpgradeChanged)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY succeededChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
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

    // "The distant past": the initial value of every time point.
    static QDateTime distantPast();
    QDateTime now() const;

    CalibrationPhase calibrationPhase() const { return m_calibrationPhase; }
    bool faceDetected() const { return m_faceDetected; }
    int activeZone() const { return m_activeZone; }
    ZonePhase zonePhase() const { return m_zonePhase; }
    double settleDuration() const { return m_settleDuration; }
    double captureDuration() const { return m_captureDuration; }
    QDateTime zoneStartTime() const { return m_zoneStartTime; }
    int currentStep() const { return m_currentStep; }
    int totalSteps() const { return m_totalSteps; }
    double secsRemaining() const { return m_secsRemaining; }
    QDateTime secsRemainingBaseTime() const { return m_secsRemainingBaseTime; }
    double totalSecs() const { return m_totalSecs; }
    double progressFloor() const { return m_progressFloor; }
    int refinementStep() const { return m_refinementStep; }
    int refinementTotalSteps() const { return m_refinementTotalSteps; }
    QString phaseLabel() const { return m_phaseLabel; }
    int nZones() const { return m_nZones; }
    bool isProcessRunning() const { return m_isProcessRunning; }
    bool isFullscreenPresented() const { return m_isFullscreenPresented; }
    std::optional<QString> currentDisplayID() const { return m_currentDisplayID; }
    QString currentDisplayName() const { return m_currentDisplayName; }
    int currentDisplayIndex() const { return m_currentDisplayIndex; }
    int currentDisplayCount() const { return m_currentDisplayCount; }
    QString currentPhaseKind() const { return m_currentPhaseKind; }
    std::optional<QString> transitionMessage() const { return m_transitionMessage; }
    std::optional<double> targetX() const { return m_targetX; }
    std::optional<double> targetY() const { return m_targetY; }
    int displayCountConnected() const { return m_displayCountConnected; }
    int displayCountTargeted() const { return m_displayCountTargeted; }
    CalibrationSessionScope sessionScope() const { return m_sessionScope; }
    bool legacyUpgrade() const { return m_legacyUpgrade; }
    bool succeeded() const { return m_succeeded; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    // Called once at the end of a successful run.
    std::function<void()> onComplete;

    // Starts the run now, or queues it and cancels the current run.
    void startOrQueue(const CalibrationLaunch &launch);
    // A backend of the current run still exists (also queued, or winding down).
    bool isBusy() const;
    bool hasActiveRun() const { return isBusy(); }
    std::optional<CalibrationLaunch> pendingLaunch() const { return m_pendingLaunch; }
    std::optional<PendingTerminalState> pendingTerminalState() const { return m_pendingTerminalState; }

    void resetForRun(const std::optional<QString> &modelPath = std::nullopt);
    void startCalibration(const CalibrationLaunch &launch);
    void finishRun(const PendingTerminalState &state);
    // finishRun with an error, unless the run already ended.
    void failRun(const QString &message);
    void cancelWithMessage();
    void completeRun(bool overrideError);
    void endRunCleanup();

    // Display and progress texts for the fullscreen view.
    QString currentDisplayLabel() const;
    QString refinementProgressLabel() const;
    QVariantMap calibrationTelemetryProperties() const;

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

    // The end of a backend: its exit status and the tail of its log.
    void handleProcessExit(int status, const QString &tail);
    // The bridge backend: follow the events file, wait for the result of a request,
    // and end the run from that result.
    void startBridgeEventsTask();
    void startBridgeResultTask(const QString &requestID);
    void handleBridgeResult(const QJsonObject &result);
    void finishFromExitCode(int exitCode, const std::optional<QString> &error, const std::optional<QString> &tail);
    std::optional<QString> bridgeRequestID() const { return m_bridgeRequestID; }
    // Follows a run the runtime started itself: a new run's state, the request's id, the
    // window, then both followers (no request is written).
    void attachToBridgeRun(const std::optional<QString> &modelPath, const QString &requestID);

    // The child's log reported that it builds the model, or that it saved it.
    void markTrainingStarted();
    void handleModelSaved();

    FullscreenPresenter &fullscreenController() const { return *m_fullscreenController; }

    // The override replaces the real backends for every later launch; nullptr removes it.
    void setBackendOverrideForTesting(CalibrationBackendOverride *backend) { m_backendOverride = backend; }

signals:
    void calibrationPhaseChanged();
    void faceDetectedChanged();
    void activeZoneChanged();
    void zonePhaseChanged();
    void settleDurationChanged();
    void captureDurationChanged();
    void zoneStartTimeChanged();
    void currentStepChanged();
    void totalStepsChanged();
    void secsRemainingChanged();
    void secsRemainingBaseTimeChanged();
    void totalSecsChanged();
    void progressFloorChanged();
    void refinementStepChanged();
    void refinementTotalStepsChanged();
    void phaseLabelChanged();
    void nZonesChanged();
    void isProcessRunningChanged();
    void isFullscreenPresentedChanged();
    void currentDisplayIDChanged();
    void currentDisplayNameChanged();
    void currentDisplayIndexChanged();
    void currentDisplayCountChanged();
    void currentPhaseKindChanged();
    void transitionMessageChanged();
    void targetXChanged();
    void targetYChanged();
    void displayCountConnectedChanged();
    void displayCountTargetedChanged();
    void sessionScopeChanged();
    void legacyUpgradeChanged();
    void succeededChanged();
    void errorMessageChanged();
    // After any published property changed.
    void changed();

private:
    void setCalibrationPhase(CalibrationPhase value);
    void setFaceDetected(bool value);
    void setActiveZone(int value);
    void setZonePhase(ZonePhase value);
    void setSettleDuration(double value);
    void setCaptureDuration(double value);
    void setZoneStartTime(const QDateTime &value);
    void setCurrentStep(int value);
    void setTotalSteps(int value);
    void setSecsRemaining(double value);
    void setSecsRemainingBaseTime(const QDateTime &value);
    void setTotalSecs(double value);
    void setProgressFloor(double value);
    void setRefinementStep(int value);
    void setRefinementTotalSteps(int value);
    void setPhaseLabel(const QString &value);
    void setNZones(int value);
    void setIsProcessRunning(bool value);
    void setIsFullscreenPresented(bool value);
    void setCurrentDisplayID(const std::optional<QString> &value);
    void setCurrentDisplayName(const QString &value);
    void setCurrentDisplayIndex(int value);
    void setCurrentDisplayCount(int value);
    void setCurrentPhaseKind(const QString &value);
    void setTransitionMessage(const std::optional<QString> &value);
    void setTargetX(const std::optional<double> &value);
    void setTargetY(const std::optional<double> &value);
    void setDisplayCountConnected(int value);
    void setDisplayCountTargeted(int value);
    void setSessionScope(CalibrationSessionScope value);
    void setLegacyUpgrade(bool value);
    void setSucceeded(bool value);
    void setErrorMessage(const std::optional<QString> &value);
    // Publishes a property: only a real change, then its signal and changed().
    template<typename T>
    void publish(T &field, const T &value, void (CalibrationRunner::*notify)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*notify)();
        emit changed();
    }
    // No active zone, target, transition message or improvement pass.
    void clearTarget();
    void applyInitialDisplay(const CalibrationLaunch &launch);
    void presentFullscreenAndLaunch(int retriesLeft, const CalibrationLaunch &launch);
    void retryFullscreenPresentation(int retriesLeft, std::function<void(bool)> completion);
    void scheduleBackendLaunch(bool windowOpened, const CalibrationLaunch &launch);
    void launchBackend(const CalibrationLaunch &launch);
    void launchHeadlessProcess(const CalibrationLaunch &launch);
    void launchViaBridge(const CalibrationLaunch &launch);
    void presentFullscreenForBridge(int retriesLeft, const QString &requestID);
    void attachBridgeAfterFullscreen(bool windowOpened, const QString &requestID);
    void scheduleIntroEnd();
    void endIntro();
    void releaseIntroGate();
    void scheduleWatchdog();
    void scheduleRunTimeout();
    void dismissFullscreen();
    void sendCancel();
    void cancelBridgeTasks();
    void installCancelHandler();
    // Ends the current backend (the watchdogs' "terminate the child").
    void terminateBackend();

    void noteRuntimeStartEvent(const QString &type);
    void applyDisplayFields(const QJsonObject &event);
    void applyTargetFields(const QJsonObject &event);
    void applySecsRemaining(const QJsonObject &event);
    void raiseProgressFloor();
    void applyRefinementFields(const QJsonObject &event);
    QDateTime eventStartDate(const QJsonObject &event) const;
    void startSettleTimer(double seconds);
    // The zone, validation and remedy starts, after their own fields.
    void applyZoneStartSteps(const QJsonObject &event, bool readTarget);
    void setPhaseFromEvent(CalibrationPhase phase);
    QString collectingLabel() const;
    double secondsSince(const QDateTime &moment) const;

    Intervals m_intervals;
    Clock m_clock;

    CalibrationPhase m_calibrationPhase = CalibrationPhase::idle;
    bool m_faceDetected = false;
    int m_activeZone = -1;
    ZonePhase m_zonePhase = ZonePhase::idle;
    double m_settleDuration = 0.0;
    double m_captureDuration = 0.0;
    QDateTime m_zoneStartTime = distantPast();
    int m_currentStep = 0;
    int m_totalSteps = 0;
    double m_secsRemaining = 0.0;
    QDateTime m_secsRemainingBaseTime = distantPast();
    double m_totalSecs = 0.0;
    double m_progressFloor = 0.0;
    int m_refinementStep = 0;
    int m_refinementTotalSteps = 0;
    QString m_phaseLabel = QString();
    int m_nZones = 8;
    bool m_isProcessRunning = false;
    bool m_isFullscreenPresented = false;
    std::optional<QString> m_currentDisplayID = std::nullopt;
    QString m_currentDisplayName = QString();
    int m_currentDisplayIndex = 0;
    int m_currentDisplayCount = 0;
    QString m_currentPhaseKind = QString();
    std::optional<QString> m_transitionMessage = std::nullopt;
    std::optional<double> m_targetX = std::nullopt;
    std::optional<double> m_targetY = std::nullopt;
    int m_displayCountConnected = 0;
    int m_displayCountTargeted = 0;
    CalibrationSessionScope m_sessionScope = CalibrationSessionScope::fullMultiDisplay;
    bool m_legacyUpgrade = false;
    bool m_succeeded = false;
    std::optional<QString> m_errorMessage = std::nullopt;
    // Private run state.
    // The child process and its standard input, set and cleared together.
    QPointer<CalibrationChildProcess> m_process;
    std::optional<QString> m_bridgeRequestID;
    QPointer<CalibrationBridgeFollower> m_bridgeEventsTask;
    QPointer<CalibrationBridgeFollower> m_bridgeResultTask;
    // Gives up on the result of a bridge run the application ended (see Intervals).
    RunWorkItem m_bridgeGraceWorkItem;
    RunWorkItem m_settleTimer;
    RunWorkItem m_completionWatchdog;
    RunWorkItem m_runTimeoutWorkItem;
    std::optional<QString> m_runModelURL;
    QDateTime m_runStartedAt;
    // When the run time-out's count began (the reset of the run).
    QDateTime m_runTimeoutBase;
    bool m_hasReceivedRuntimeStartEvent = false;
    std::optional<QDateTime> m_trainingStartedAt;
    QDateTime m_lastProgressAt;
    bool m_reachedCollectionOrLater = false;
    std::optional<CalibrationLaunch> m_pendingLaunch;
    std::optional<PendingTerminalState> m_pendingTerminalState;
    RunWorkItem m_fullscreenRetryWorkItem;
    RunWorkItem m_backendLaunchWorkItem;
    // The introduction's two steps, stopped by a reset and by the end of a run so that
    // an earlier run's timers never cut a later introduction short.
    RunWorkItem m_introTimer;
    RunWorkItem m_introGateTimer;
    bool m_introGate = false;
    std::unique_ptr<FullscreenPresenter> m_fullscreenController;
    CalibrationBackendOverride *m_backendOverride = nullptr;
    // How the bridge followers reach this runner without keeping it alive.
    std::shared_ptr<WeakCalibrationRunnerBox> m_box;
    bool m_overrideRunning = false;
};

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::CalibrationPhase)
Q_DECLARE_METATYPE(quillmere::ZonePhase)
