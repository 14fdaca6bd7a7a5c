#include "calibration/CalibrationEvents.h"

#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace quillmere {

namespace {

std::optional<QJsonObject> parseObject(QByteArrayView bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

std::optional<QJsonObject> parseCalibrationEventLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    if (auto object = parseObject(bytes))
        return object;
    const qsizetype first = bytes.indexOf('{');
    const qsizetype last = bytes.lastIndexOf('}');
    if (first < 0 || last <= first)
        return std::nullopt;
    return parseObject(QByteArrayView(bytes).sliced(first, last - first + 1));
}

QString cappedEventText(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    return text.left(text::characterBoundaryBefore(text, maxLength));
}

namespace eventfields {

int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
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
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> lenientNumber(const QJsonObject &event, const QString &key)
{
    if (const auto flag = json::toBool(event.value(key)))
        return *flag ? 1.0 : 0.0;
    return number(event, key);
}

std::optional<int> lenientInteger(const QJsonObject &event, const QString &key)
{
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
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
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
    return std::nullopt;
}

} // namespace eventfields

} // namespace quillmere
