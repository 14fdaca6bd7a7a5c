#pragma once

#include "calibration/CalibrationSessionScope.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quillmere {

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

// "The distant past": the initial value of every time point of a run.
QDateTime calibrationDistantPast();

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

// What a run shows, published whole by the runner: the screens bind to this value.
struct CalibrationRunState {
    CalibrationPhase calibrationPhase = CalibrationPhase::idle;
    bool faceDetected = false;
    int activeZone = -1;
    ZonePhase zonePhase = ZonePhase::idle;
    double settleDuration = 0.0;
    double captureDuration = 0.0;
    QDateTime zoneStartTime = calibrationDistantPast();
    int currentStep = 0;
    int totalSteps = 0;
    double secsRemaining = 0.0;
    QDateTime secsRemainingBaseTime = calibrationDistantPast();
    double totalSecs = 0.0;
    double progressFloor = 0.0;
    int refinementStep = 0;
    int refinementTotalSteps = 0;
    QString phaseLabel;
    int nZones = 8;
    bool isProcessRunning = false;
    bool isFullscreenPresented = false;
    std::optional<QString> currentDisplayID;
    QString currentDisplayName;
    int currentDisplayIndex = 0;
    int currentDisplayCount = 0;
    QString currentPhaseKind;
    std::optional<QString> transitionMessage;
    std::optional<double> targetX;
    std::optional<double> targetY;
    int displayCountConnected = 0;
    int displayCountTargeted = 0;
    CalibrationSessionScope sessionScope = CalibrationSessionScope::fullMultiDisplay;
    bool legacyUpgrade = false;
    bool succeeded = false;
    std::optional<QString> errorMessage;

    friend bool operator==(const CalibrationRunState &, const CalibrationRunState &) = default;
};

// What the watchdog keeps of a run besides what it shows.
struct CalibrationRunTracking {
    // The introduction holds the phase until it has been shown.
    bool introGate = false;
    // From the runtime's first start event on, else from the reset of the run.
    QDateTime runStartedAt = calibrationDistantPast();
    QDateTime lastProgressAt = calibrationDistantPast();
    bool hasReceivedRuntimeStartEvent = false;
    std::optional<QDateTime> trainingStartedAt;
    bool reachedCollectionOrLater = false;

    friend bool operator==(const CalibrationRunTracking &, const CalibrationRunTracking &) = default;
};

// A run's state and its watchdog's bookkeeping: what the event reducer reads and writes.
struct CalibrationRun {
    CalibrationRunState state;
    CalibrationRunTracking tracking;

    friend bool operator==(const CalibrationRun &, const CalibrationRun &) = default;
};

// "2/3 · Name" for a run over several displays, else the display's name.
QString currentDisplayLabel(const CalibrationRunState &state);
// "Improvement 1 of 2 · " before the display label during an improvement pass.
QString refinementProgressLabel(const CalibrationRunState &state);
QVariantMap calibrationTelemetryProperties(const CalibrationRunState &state);

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::CalibrationPhase)
Q_DECLARE_METATYPE(quillmere::ZonePhase)
Q_DECLARE_METATYPE(quillmere::CalibrationRunState)
