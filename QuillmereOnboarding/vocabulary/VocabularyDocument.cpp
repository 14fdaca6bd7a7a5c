#include "vocabulary/VocabularyDocument.h"

#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <cstdio>

namespace quillmere {
namespace {

template<typename T, typename Read>
void readKey(const QJsonObject &object, const char *key, T &field, Read read)
{
    const auto value = read(object.value(QLatin1String(key)));
    if (value)
        field = *value;
}

} // namespace

VocabularyEntry defaultVocabularyEntry()
{
    VocabularyEntry entry;
    entry.id = text::newUuidString();
    entry.source = QStringLiteral("manual");
    entry.scope = QStringLiteral("global");
    return entry;
}

const VocabularyDocument &defaultVocabularyDocument()
{
    static const VocabularyDocument document = [] {
        VocabularyDocument d;
        d.schemaVersion = kCurrentVocabularySchemaVersion;
        return d;
    }();
    return document;
}

std::optional<VocabularyEntry> decodeVocabularyEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    VocabularyEntry e = defaultVocabularyEntry();
    readKey(o, "id", e.id, json::toString);
    readKey(o, "original_word", e.originalWord, json::toString);
    readKey(o, "replacement_word", e.replacementWord, json::toString);
    readKey(o, "source", e.source, json::toString);
    readKey(o, "app_name", e.appName, json::toString);
    readKey(o, "created_at", e.createdAt, json::toString);
    readKey(o, "updated_at", e.updatedAt, json::toString);
    readKey(o, "occurrences", e.occurrences, json::toInteger);
    readKey(o, "use_count", e.useCount, json::toInteger);
    e.useCount = std::max<qint64>(e.useCount, 0);
    readKey(o, "evidence_ids", e.evidenceIds, json::toStringList);
    readKey(o, "casing_evidence_ids", e.casingEvidenceIds, json::toStringList);
    readKey(o, "state", e.state, json::toString);
    readKey(o, "positive_evidence", e.positiveEvidence, json::toDouble);
    readKey(o, "negative_evidence", e.negativeEvidence, json::toDouble);
    readKey(o, "last_seen_at", e.lastSeenAt, json::toString);
    readKey(o, "last_used_at", e.lastUsedAt, json::toString);
    readKey(o, "scope", e.scope, json::toString);
    readKey(o, "app_evidence", e.appEvidence, json::toIntegerMap);
    readKey(o, "context_terms", e.contextTerms, json::toStringList);
    return e;
}

LossyVocabularyEntry decodeLossyVocabularyEntry(const QJsonValue &value)
{
    return {decodeVocabularyEntry(value)};
}

std::optional<VocabularyDocument> decodeVocabularyDocument(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    VocabularyDocument d;
    readKey(o, "schema_version", d.schemaVersion, json::toInteger);
    readKey(o, "automatic_learning_enabled", d.automaticLearningEnabled, json::toBool);
    const QJsonValue entries = o.value(QLatin1String("entries"));
    if (entries.isArray()) {
        const QJsonArray array = entries.toArray();
        d.entries.reserve(array.size());
        for (const QJsonValue element : array) {
            LossyVocabularyEntry lossy = decodeLossyVocabularyEntry(element);
            if (lossy.value)
                d.entries.append(std::move(*lossy.value));
        }
    }
    readKey(o, "dismissed_corrections", d.dismissedCorrections, json::toStringList);
    readKey(o, "diagnostics", d.diagnostics, json::toIntegerMap);
    return d;
}

std::optional<VocabularyDocument> decodeVocabularyDocument(const QByteArray &bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return decodeVocabularyDocument(QJsonValue(*object));
}

namespace {

// A pretty-printing JSON writer for the vocabulary's fixed shape; keys are written in
// sorted order. Much faster than building QJsonObjects for ten thousand entries.
class Writer
{
public:
    QByteArray bytes;

    void string(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        bytes.append('"');
        for (const char c : utf8) {
            switch (c) {
            case '"':
                bytes.append("\\\"");
                break;
            case '\\':
                bytes.append("\\\\");
                break;
            case '\n':
                bytes.append("\\n");
                break;
            case '\r':
                bytes.append("\\r");
                break;
            case '\t':
                bytes.append("\\t");
                break;
            default:
                if (uchar(c) < 0x20) {
                    char escaped[7];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(uchar(c)));
                    bytes.append(escaped, 6);
                } else {
                    bytes.append(c);
                }
            }
        }
        bytes.append('"');
    }
    void number(qint64 value) { bytes.append(QByteArray::number(value)); }
    void number(double value)
    {
        bytes.append(std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest)
                                          : QByteArrayLiteral("0"));
    }
    void boolean(bool value) { bytes.append(value ? "true" : "false"); }

    // Members of an object: call key() before each value, then close().
    void open(char bracket)
    {
        bytes.append(bracket);
        m_first.append(true);
    }
    void close(char bracket)
    {
        const bool empty = m_first.takeLast();
        if (!empty)
            newline();
        bytes.append(bracket);
    }
    void key(const char *name)
    {
        element();
        string(QLatin1String(name));
        bytes.append(": ");
    }
    void element()
    {
        if (!m_first.last())
            bytes.append(',');
        m_first.last() = false;
        newline();
    }
    void strings(const QStringList &list)
    {
        open('[');
        for (const QString &item : list) {
            element();
            string(item);
        }
        close(']');
    }
    void integers(const QMap<QString, qint64> &map)
    {
        open('{');
        // QMap orders by UTF-16 units; JSON readers do not depend on key order.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            element();
            string(it.key());
            bytes.append(": ");
            number(it.value());
        }
        close('}');
    }

private:
    void newline()
    {
        bytes.append('\n');
        bytes.append(QByteArray(4 * m_first.size(), ' '));
    }
    QList<bool> m_first;
};

void writeEntry(Writer &w, const VocabularyEntry &e)
{
    w.open('{');
    w.key("app_evidence"), w.integers(e.appEvidence);
    w.key("app_name"), w.string(e.appName);
    w.key("casing_evidence_ids"), w.strings(e.casingEvidenceIds);
    w.key("context_terms"), w.strings(e.contextTerms);
    w.key("created_at"), w.string(e.createdAt);
    w.key("evidence_ids"), w.strings(e.evidenceIds);
    w.key("id"), w.string(e.id);
    w.key("last_seen_at"), w.string(e.lastSeenAt);
    w.key("last_used_at"), w.string(e.lastUsedAt);
    w.key("negative_evidence"), w.number(e.negativeEvidence);
    w.key("occurrences"), w.number(e.occurrences);
    w.key("original_word"), w.string(e.originalWord);
    w.key("positive_evidence"), w.number(e.positiveEvidence);
    w.key("replacement_word"), w.string(e.replacementWord);
    w.key("scope"), w.string(e.scope);
    w.key("source"), w.string(e.source);
    w.key("state"), w.string(e.state);
    w.key("updated_at"), w.string(e.updatedAt);
    w.key("use_count"), w.number(e.useCount);
    w.close('}');
}

} // namespace

QByteArray serializeVocabularyDocument(const VocabularyDocument &d)
{
    Writer w;
    w.bytes.reserve(512 + d.entries.size() * 600);
    w.open('{');
    w.key("automatic_learning_enabled"), w.boolean(d.automaticLearningEnabled);
    w.key("diagnostics"), w.integers(d.diagnostics);
    w.key("dismissed_corrections"), w.strings(d.dismissedCorrections);
    w.key("entries");
    w.open('[');
    for (const VocabularyEntry &entry : d.entries) {
        w.element();
        writeEntry(w, entry);
    }
    w.close(']');
    w.key("schema_version"), w.number(d.schemaVersion);
    w.close('}');
    w.bytes.append('\n');
    return w.bytes;
}

} // namespace quillmere
