/*
 * Turns one line of the runtime's event stream into a CalibrationEvent: the line is parsed as a
 * JSON object, its string "type" is mapped to a kind, and then only the fields that kind uses are
 * read. Every field goes through the lenient readers in eventfields, so a missing or ill-typed
 * value leaves that field empty and never rejects the line. Strings are capped before they reach
 * the GUI. The kind must be set before the start fields are read, because the duration key of a
 * check start depends on it.
 */
#include "calibration/CalibrationEvents.h"

#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace quillmere {

std::optional<QJsonObject> parseCalibrationEventLine(const QString &line)
{
    // The text is encoded to UTF-8 once, so the whole-line parse and the fallback slice both work
    // on the same bytes.
    const QByteArray bytes = line.toUtf8();
    if (auto object = json::parseObject(bytes))
        return object;
    // For log text around one object, such as `note {"type":"init"} ok`, the slice runs from the
    // first "{" to the last "}", giving `{"type":"init"}`. With no braces, or a "}" only before
    // the first "{", nothing is returned.
    const qsizetype first = bytes.indexOf('{');
    const qsizetype last = bytes.lastIndexOf('}');
    if (first < 0 || last <= first)
        return std::nullopt;
    return json::parseObject(bytes.sliced(first, last - first + 1));
}

QString cappedEventText(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // The cut is made at the character boundary at or before maxLength, so a character spanning
    // two UTF-16 units is never split.
    return text.left(text::characterBoundaryBefore(text, maxLength));
}

namespace eventfields {

int clampToInt(double value)
{
    // NaN is handled first because every comparison with NaN is false, and converting it to int
    // would be undefined.
    if (std::isnan(value))
        return 0;
    // Truncating before the range checks lets a value such as 2147483647.5 become exactly the int
    // maximum rather than overflow. An infinity lands on one of the two bounds.
    value = std::trunc(value);
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

std::optional<int> integer(const QJsonObject &event, const QString &key)
{
    const QJsonValue value = event.value(key);
    // A 64-bit integer is narrowed by clamping: 5000000000 gives the int maximum rather than a
    // wrapped value.
    if (const auto whole = json::toInteger(value)) {
        if (*whole > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (*whole < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return int(*whole);
    }
    // Integral values beyond 64 bits are integers too; they clamp.
    if (value.isDouble() && std::isfinite(value.toDouble()) && std::trunc(value.toDouble()) == value.toDouble())
        return clampToInt(value.toDouble());
    return std::nullopt;
}

std::optional<double> number(const QJsonObject &event, const QString &key)
{
    const auto value = json::toDouble(event.value(key));
    // Infinite and NaN values are refused, so callers only ever see finite numbers.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> lenientNumber(const QJsonObject &event, const QString &key)
{
    // The Boolean is tried first, so true gives 1.0 and false gives 0.0. Any other value falls
    // through to the finite-number rule.
    if (const auto flag = json::toBool(event.value(key)))
        return *flag ? 1.0 : 0.0;
    return number(event, key);
}

std::optional<int> lenientInteger(const QJsonObject &event, const QString &key)
{
    // The lenient number is truncated, so 3.9 gives 3 and true gives 1.
    if (const auto value = lenientNumber(event, key))
        return clampToInt(*value);
    return std::nullopt;
}

std::optional<QString> string(const QJsonObject &event, const QString &key)
{
    const std::optional<QString> value = json::toString(event.value(key));
    return value ? std::optional<QString>(cappedEventText(*value)) : std::nullopt;
}

std::optional<bool> boolean(const QJsonObject &event, const QString &key)
{
    return json::toBool(event.value(key));
}

std::optional<QString> textForm(const QJsonObject &event, const QString &key)
{
    const QJsonValue value = event.value(key);
    switch (value.type()) {
    // Undefined means the key is absent, which is the only case where nothing is returned. An
    // explicit JSON null becomes the text "null".
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // The shortest form keeps identifiers readable: 2 gives "2" and 0.1 gives "0.1", not a
        // padded decimal.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    // This is reached only for a value type the switch does not list.
    return std::nullopt;
}

} // namespace eventfields

namespace {

using Kind = CalibrationEvent::Kind;

Kind eventKind(const QString &type)
{
    // The table is built on first use. Several runtime names share one kind, such as the three
    // capture types. Any unknown type falls back to Kind::other.
    static const QHash<QString, Kind> kinds{
        {QStringLiteral("init"), Kind::init},
        {QStringLiteral("face_check"), Kind::faceCheck},
        {QStringLiteral("face_status"), Kind::faceStatus},
        {QStringLiteral("face_ready"), Kind::faceReady},
        {QStringLiteral("display_transition"), Kind::displayTransition},
        {QStringLiteral("zone_start"), Kind::zoneStart},
        {QStringLiteral("validate_start"), Kind::validateStart},
        {QStringLiteral("remedy_start"), Kind::remedyStart},
        {QStringLiteral("zone_capture"), Kind::capture},
        {QStringLiteral("validate_capture"), Kind::capture},
        {QStringLiteral("remedy_capture"), Kind::capture},
        {QStringLiteral("zone_done"), Kind::zoneDone},
        {QStringLiteral("validate_done"), Kind::checkDone},
        {QStringLiteral("remedy_done"), Kind::checkDone},
        {QStringLiteral("training"), Kind::training},
        {QStringLiteral("retrain"), Kind::training},
        {QStringLiteral("complete"), Kind::complete},
        {QStringLiteral("error"), Kind::error},
        {QStringLiteral("cancelled"), Kind::cancelled},
    };
    return kinds.value(type, Kind::other);
}

void readDisplayFields(const QJsonObject &object, CalibrationEvent &event)
{
    using namespace eventfields;
    // textForm is used for the identifier, so a numeric id and a string id both arrive as text.
    event.displayID = textForm(object, QStringLiteral("display_id"));
    event.displayName = string(object, QStringLiteral("display_name"));
    event.displayIndex = integer(object, QStringLiteral("display_index"));
    event.displayCount = integer(object, QStringLiteral("display_count"));
    event.phaseKind = string(object, QStringLiteral("phase_kind"));
}

void readInitFields(const QJsonObject &object, CalibrationEvent &event)
{
    using namespace eventfields;
    event.nZones = integer(object, QStringLiteral("n_zones"));
    event.totalSteps = integer(object, QStringLiteral("total_steps"));
    event.totalSecs = number(object, QStringLiteral("total_secs"));
    event.displayCountConnected = integer(object, QStringLiteral("display_count_connected"));
    event.displayCountTargeted = integer(object, QStringLiteral("display_count_targeted"));
    // The scope is parsed only when "session_scope" is a string. Otherwise sessionScope stays
    // empty.
    if (const auto raw = string(object, QStringLiteral("session_scope")))
        event.sessionScope = parseSessionScope(*raw);
}

void readStartFields(const QJsonObject &object, CalibrationEvent &event)
{
    using namespace eventfields;
    event.zone = integer(object, QStringLiteral("zone"));
    event.step = integer(object, QStringLiteral("step"));
    event.totalSteps = integer(object, QStringLiteral("total_steps"));
    event.phase = string(object, QStringLiteral("phase"));
    event.settle = number(object, QStringLiteral("settle"));
    // A check start (validate_start) gives its duration as "hold", while the other starts use
    // "capture". This is why event.kind must already be set when this runs.
    event.capture =
        number(object, event.kind == Kind::validateStart ? QStringLiteral("hold") : QStringLiteral("capture"));
    event.secsRemaining = lenientNumber(object, QStringLiteral("secs_remaining"));
    event.refinementStep = lenientInteger(object, QStringLiteral("refinement_step"));
    event.refinementTotalSteps = lenientInteger(object, QStringLiteral("refinement_total_steps"));
    event.startedAtUnix = lenientNumber(object, QStringLiteral("started_at_unix"));
    event.targetX = number(object, QStringLiteral("target_x"));
    event.targetY = number(object, QStringLiteral("target_y"));
}

} // namespace

std::optional<CalibrationEvent> parseCalibrationEvent(const QString &line)
{
    const std::optional<QJsonObject> object = parseCalibrationEventLine(line);
    // An empty object counts as no event, just as an unparsable line does.
    if (!object || object->isEmpty())
        return std::nullopt;
    const std::optional<QString> type = eventfields::string(*object, QStringLiteral("type"));
    if (!type)
        return std::nullopt;
    CalibrationEvent event;
    event.kind = eventKind(*type);
    // Only these five kinds mark the runtime's start. Every other kind, including other, leaves
    // the flag false.
    event.marksRuntimeStart = event.kind == Kind::init || event.kind == Kind::faceCheck ||
                              event.kind == Kind::faceStatus || event.kind == Kind::faceReady ||
                              event.kind == Kind::zoneStart;
    // The display fields are read for every kind, before the kind-specific fields.
    readDisplayFields(*object, event);
    switch (event.kind) {
    case Kind::init:
        readInitFields(*object, event);
        break;
    case Kind::faceStatus:
        event.detected = eventfields::boolean(*object, QStringLiteral("detected"));
        break;
    case Kind::displayTransition:
    case Kind::error:
        event.message = eventfields::string(*object, QStringLiteral("message"));
        break;
    case Kind::zoneStart:
    case Kind::validateStart:
    case Kind::remedyStart:
        readStartFields(*object, event);
        break;
    // Any kind not listed keeps only its kind, the start flag and the display fields.
    default:
        break;
    }
    return event;
}

} // namespace quillmere
