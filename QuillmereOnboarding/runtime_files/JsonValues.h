#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Typed reads of JSON values with the rules every shared file follows: an integer is a
// number with an integral value that fits in 64 bits (6 and 6.0 alike), a boolean is
// only true or false, and a list or map reads only when every element has the type.
namespace quillmere::json {

// The document's top-level object; nothing when the bytes are not JSON or hold anything
// but an object.
inline std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

inline std::optional<bool> toBool(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

inline std::optional<QString> toString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

inline std::optional<qint64> toInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger gives the default for a fraction or a value out of range; two
    // different defaults tell that apart from a real 0 or 1.
    const qint64 first = value.toInteger(0);
    if (first != 0)
        return first;
    if (value.toInteger(1) == 0)
        return qint64(0);
    return std::nullopt;
}

inline std::optional<double> toDouble(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

inline std::optional<QStringList> toStringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue element : array) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

inline std::optional<QList<QStringList>> toStringLists(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QStringList> lists;
    lists.reserve(array.size());
    for (const QJsonValue element : array) {
        auto list = toStringList(element);
        if (!list)
            return std::nullopt;
        lists.append(std::move(*list));
    }
    return lists;
}

inline std::optional<QMap<QString, QString>> toStringMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, QString> map;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

inline std::optional<QMap<QString, qint64>> toIntegerMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, qint64> map;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const auto integer = toInteger(it.value());
        if (!integer)
            return std::nullopt;
        map.insert(it.key(), *integer);
    }
    return map;
}

// A typed field set from the value when the value has the field's type; false leaves the
// field as it is.
template<typename T>
bool assign(std::optional<T> typed, T &field)
{
    if (!typed)
        return false;
    field = std::move(*typed);
    return true;
}
inline bool read(const QJsonValue &value, QString &field)
{
    return assign(toString(value), field);
}
inline bool read(const QJsonValue &value, qint64 &field)
{
    return assign(toInteger(value), field);
}
inline bool read(const QJsonValue &value, bool &field)
{
    return assign(toBool(value), field);
}
inline bool read(const QJsonValue &value, QStringList &field)
{
    return assign(toStringList(value), field);
}
inline bool read(const QJsonValue &value, QList<QStringList> &field)
{
    return assign(toStringLists(value), field);
}

inline QJsonArray fromStringList(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace quillmere::json
