#pragma once

#include "calibration/CalibrationSessionScope.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillmere {

// One line of the runtime's event stream as a JSON object: the whole line, else the
// text from its first "{" to its last "}" (log text around one object). Nothing for
// anything else.
std::optional<QJsonObject> parseCalibrationEventLine(const QString &line);

// Runtime texts are laid out on the GUI thread: longer ones are cut to this many UTF-16
// units, at a character boundary.
inline constexpr qsizetype kEventTextMaxLength = 1000;
QString cappedEventText(const QString &text, qsizetype maxLength = kEventTextMaxLength);

// The lenient readers of event fields. Each gives nothing when the key is absent or its
// value does not fit, and the caller takes the field's default. Strings are capped.
namespace eventfields {

// A JSON number with an integral value, clamped to int.
std::optional<int> integer(const QJsonObject &event, const QString &key);
// A finite JSON number.
std::optional<double> number(const QJsonObject &event, const QString &key);
// A finite JSON number, or a Boolean as 0 or 1.
std::optional<double> lenientNumber(const QJsonObject &event, const QString &key);
// The lenient number's integer part, clamped to int.
std::optional<int> lenientInteger(const QJsonObject &event, const QString &key);
std::optional<QString> string(const QJsonObject &event, const QString &key);
std::optional<bool> boolean(const QJsonObject &event, const QString &key);
// Any value as text: a string unchanged, a number as its shortest decimal text (2 gives
// "2"), anything else as its compact JSON text.
std::optional<QString> textForm(const QJsonObject &event, const QString &key);

// A double turned into an int without undefined behaviour: truncated, clamped, NaN as 0.
int clampToInt(double value);

} // namespace eventfields

// One line of the runtime's event stream, read once: its kind and every field the
// application uses, each absent when the line lacks it or its value does not fit.
struct CalibrationEvent {
    enum class Kind {
        init,
        faceCheck,
        faceStatus,
        faceReady,
        displayTransition,
        zoneStart,
        validateStart,
        remedyStart,
        // zone_capture, validate_capture, remedy_capture
        capture,
        zoneDone,
        // validate_done, remedy_done
        checkDone,
        // training, retrain
        training,
        complete,
        error,
        cancelled,
        // Any other type: still a sign of life.
        other,
    };
    Kind kind = Kind::other;
    // init, face_check, face_status, face_ready and zone_start mark the runtime's start.
    bool marksRuntimeStart = false;

    // On any line.
    std::optional<QString> displayID;
    std::optional<QString> displayName;
    std::optional<int> displayIndex;
    std::optional<int> displayCount;
    std::optional<QString> phaseKind;

    // init
    std::optional<int> nZones;
    std::optional<int> totalSteps;
    std::optional<double> totalSecs;
    std::optional<int> displayCountConnected;
    std::optional<int> displayCountTargeted;
    std::optional<CalibrationSessionScope> sessionScope;

    // face_status
    std::optional<bool> detected;
    // display_transition, error
    std::optional<QString> message;

    // The starts of a zone, a check and a remedy.
    std::optional<int> zone;
    std::optional<int> step;
    std::optional<QString> phase;
    std::optional<double> settle;
    // "capture", or "hold" for a check.
    std::optional<double> capture;
    std::optional<double> secsRemaining;
    std::optional<int> refinementStep;
    std::optional<int> refinementTotalSteps;
    std::optional<double> startedAtUnix;
    std::optional<double> targetX;
    std::optional<double> targetY;

    friend bool operator==(const CalibrationEvent &, const CalibrationEvent &) = default;
};

// The event of one line; nothing for a line that is no event (no object, an empty one,
// or no string "type").
std::optional<CalibrationEvent> parseCalibrationEvent(const QString &line);

} // namespace quillmere
