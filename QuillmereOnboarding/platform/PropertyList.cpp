/*
 * Converts between XML property-list bytes and QVariant trees. Parsing checks for a plist root,
 * steps onto its first child and hands it to readValue. readValue dispatches on the element name
 * and recurses through readDict and readArray, carrying a depth count. Any unknown element,
 * malformed number or date, or XML error discards the whole result. Writing walks the variant the
 * same way, one element per value, and refuses types a property list has no element for.
 * serializePropertyList wraps the output in the plist header and drops everything on any refusal.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace quillmere::platform {
namespace {

// Far deeper than any real property list. The reader recurses once per level, so a
// file nested deeper would overflow the stack instead of being refused.
constexpr int kMaxNesting = 512;

// Declared ahead because readDict and readArray call back into it for each child.
std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth);

// Reads the children of <dict>; the reader stands on its start element.
std::optional<QVariant> readDict(QXmlStreamReader &xml, int depth)
{
    QVariantMap map;
    // Returns false on reaching </dict>, and also on a parse error, which is why hasError is
    // checked after the loop.
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key")
            return std::nullopt;
        // readElementText leaves the reader on </key>, so the next readNextStartElement lands on
        // the value that belongs to this key.
        const QString key = xml.readElementText();
        // A key with no value after it fails the whole document rather than being dropped.
        if (!xml.readNextStartElement())
            return std::nullopt;
        auto value = readValue(xml, depth + 1);
        if (!value)
            return std::nullopt;
        // A repeated key replaces the earlier value, so the last one wins.
        map.insert(key, *value);
    }
    if (xml.hasError())
        return std::nullopt;
    return QVariant(map);
}

std::optional<QVariant> readArray(QXmlStreamReader &xml, int depth)
{
    QVariantList list;
    while (xml.readNextStartElement()) {
        auto value = readValue(xml, depth + 1);
        if (!value)
            return std::nullopt;
        list.append(*value);
    }
    if (xml.hasError())
        return std::nullopt;
    return QVariant(list);
}

// Reads one value element; the reader stands on its start element and ends on its end.
std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth)
{
    // The root value comes in at depth 1 and each dict or array child adds one, so at most 512
    // nested values are read.
    if (depth > kMaxNesting)
        return std::nullopt;
    const auto name = xml.name();
    if (name == u"dict")
        return readDict(xml, depth);
    if (name == u"array")
        return readArray(xml, depth);
    if (name == u"string")
        return QVariant(xml.readElementText());
    if (name == u"integer") {
        bool ok = false;
        // Surrounding whitespace is tolerated. Text that is not a whole 64-bit integer, such as
        // "12a" or a number of twenty digits, sets ok to false and fails the document.
        const qlonglong v = xml.readElementText().trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    if (name == u"real") {
        bool ok = false;
        const double v = xml.readElementText().trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    if (name == u"true" || name == u"false") {
        const bool v = name == u"true";
        // These elements carry no text. Skipping moves the reader to the end element, as the loops
        // in readDict and readArray expect.
        xml.skipCurrentElement();
        return QVariant(v);
    }
    if (name == u"date") {
        const QDateTime d = QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate);
        return d.isValid() ? std::optional<QVariant>(QVariant(d)) : std::nullopt;
    }
    if (name == u"data")
        return QVariant(QByteArray::fromBase64(xml.readElementText().simplified().toLatin1()));
    // Any other element name, including a bare <key> inside an array, fails the document.
    return std::nullopt;
}

bool writeValue(QXmlStreamWriter &xml, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        xml.writeStartElement(QStringLiteral("dict"));
        // QVariantMap iterates in key order, so keys come out sorted.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            // A refused nested value aborts at once. The partly written bytes are thrown away by
            // serializePropertyList.
            if (!writeValue(xml, it.value()))
                return false;
        }
        xml.writeEndElement();
        return true;
    }
    case QMetaType::QVariantList:
    // A QStringList goes through toList(), so each element is written as a string.
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant &element : value.toList()) {
            if (!writeValue(xml, element))
                return false;
        }
        xml.writeEndElement();
        return true;
    }
    case QMetaType::QString:
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        return true;
    case QMetaType::Bool:
        // Written as <true/> or <false/>, the empty forms readValue accepts.
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every signed kind is widened to 64 bits before formatting.
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN and infinity have no property-list text, so the whole value is refused.
        if (!std::isfinite(d))
            return false;
        // Seventeen significant digits let the text read back as the same double. For example, 0.1
        // is written as 0.10000000000000001.
        xml.writeTextElement(QStringLiteral("real"), QString::number(d, 'g', 17));
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime d = value.toDateTime();
        if (!d.isValid())
            return false;
        // Converted to UTC first, so the ISO text carries a Z suffix whatever the value's original
        // time zone.
        xml.writeTextElement(QStringLiteral("date"), d.toUTC().toString(Qt::ISODate));
        return true;
    }
    case QMetaType::QByteArray:
        // Base64 output is plain ASCII, so reading it as Latin-1 loses nothing.
        xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QByteArray> serializePropertyList(const QVariant &value)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1); // one tab per level
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // The buffer already holds the header and part of the body at this point. Returning nothing
    // keeps that fragment from reaching the caller.
    if (!writeValue(xml, value))
        return std::nullopt;
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError())
        return std::nullopt;
    return bytes;
}

std::optional<QVariant> parsePropertyList(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    // The XML declaration and DOCTYPE are not elements, so the first start element must be plist
    // itself.
    if (!xml.readNextStartElement() || xml.name() != u"plist")
        return std::nullopt;
    // An empty <plist/> has no value and fails.
    if (!xml.readNextStartElement())
        return std::nullopt;
    // Only the first child is read; nothing after it inside plist is examined.
    auto value = readValue(xml, 1);
    if (!value || xml.hasError())
        return std::nullopt;
    return value;
}

std::optional<QVariant> readPropertyListFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives the same empty result as bad content.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parsePropertyList(file.readAll());
}

} // namespace quillmere::platform
