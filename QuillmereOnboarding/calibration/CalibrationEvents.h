#pragma once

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

} // namespace quillmere
