#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace quillmere::platform {

// XML property lists. Dictionaries read as QVariantMap, arrays as QVariantList,
// strings as QString, integers as qlonglong, reals as double, booleans as bool,
// dates as QDateTime and data as QByteArray.
std::optional<QVariant> parsePropertyList(const QByteArray &xml);
std::optional<QVariant> readPropertyListFile(const QString &path);

// The XML form of a value built from the types above (QStringList counts as an array).
// Nothing when the value holds a type a property list cannot carry.
std::optional<QByteArray> serializePropertyList(const QVariant &value);

} // namespace quillmere::platform
