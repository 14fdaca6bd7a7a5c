#include "vocabulary/VocabularyDocument.h"

#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <cstdio>

namespace quillmere {
namespace {

} // namespace

VocabularyEntry defaultVocabularyEntry()
{
    return defaultVocabularyEntry(text::newUuidString());
}

VocabularyEntry defaultVocabularyEntry(QString id)
{
    static const QString manual = QStringLiteral("manual");
    static const QString global = QStringLiteral("global");
    VocabularyEntry entry;
    entry.id = std::move(id);
    entry.source = manual;
    entry.scope = global;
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

namespace {

enum class EntryKey {
    id,
    originalWord,
    replacementWord,
    source,
    appName,
    createdAt,
    updatedAt,
    occurrences,
    useCount,
    evidenceIds,
    casingEvidenceIds,
    state,
    positiveEvidence,
    negativeEvidence,
    lastSeenAt,
    lastUsedAt,
    scope,
    appEvidence,
    contextTerms,
    other
};

EntryKey entryKey(const QString &key)
{
    static const QHash<QString, EntryKey> keys{
        {QStringLiteral("id"), EntryKey::id},
        {QStringLiteral("original_word"), EntryKey::originalWord},
        {QStringLiteral("replacement_word"), EntryKey::replacementWord},
        {QStringLiteral("source"), EntryKey::source},
        {QStringLiteral("app_name"), EntryKey::appName},
        {QStringLiteral("created_at"), EntryKey::createdAt},
        {QStringLiteral("updated_at"), EntryKey::updatedAt},
        {QStringLiteral("occurrences"), EntryKey::occurrences},
        {QStringLiteral("use_count"), EntryKey::useCount},
        {QStringLiteral("evidence_ids"), EntryKey::evidenceIds},
        {QStringLiteral("casing_evidence_ids"), EntryKey::casingEvidenceIds},
        {QStringLiteral("state"), EntryKey::state},
        {QStringLiteral("positive_evidence"), EntryKey::positiveEvidence},
        {QStringLiteral("negative_evidence"), EntryKey::negativeEvidence},
        {QStringLiteral("last_seen_at"), EntryKey::lastSeenAt},
        {QStringLiteral("last_used_at"), EntryKey::lastUsedAt},
        {QStringLiteral("scope"), EntryKey::scope},
        {QStringLiteral("app_evidence"), EntryKey::appEvidence},
        {QStringLiteral("context_terms"), EntryKey::contextTerms},
    };
    return keys.value(key, EntryKey::other);
}

template<typename T, typename Read>
void readValue(const QJsonValue &value, T &field, Read read)
{
    if (auto typed = read(value))
        field = std::move(*typed);
}

} // namespace

std::optional<VocabularyEntry> decodeVocabularyEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // The default entry, its id made only when the element has none it can use.
    VocabularyEntry e = defaultVocabularyEntry(QString());
    bool hasId = false;
    // One pass over the members: a lookup per key costs more than the parse.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QJsonValue v = it.value();
        switch (entryKey(it.key())) {
        case EntryKey::id:
            if (v.isString()) {
                e.id = v.toString();
                hasId = true;
            }
            break;
        case EntryKey::originalWord:
            readValue(v, e.originalWord, json::toString);
            break;
        case EntryKey::replacementWord:
            readValue(v, e.replacementWord, json::toString);
            break;
        case EntryKey::source:
            readValue(v, e.source, json::toString);
            break;
        case EntryKey::appName:
            readValue(v, e.appName, json::toString);
            break;
        case EntryKey::createdAt:
            readValue(v, e.createdAt, json::toString);
            break;
        case EntryKey::updatedAt:
            readValue(v, e.updatedAt, json::toString);
            break;
        case EntryKey::occurrences:
            readValue(v, e.occurrences, json::toInteger);
            break;
        case EntryKey::useCount:
            readValue(v, e.useCount, json::toInteger);
            break;
        case EntryKey::evidenceIds:
            readValue(v, e.evidenceIds, json::toStringList);
            break;
        case EntryKey::casingEvidenceIds:
            readValue(v, e.casingEvidenceIds, json::toStringList);
            break;
        case EntryKey::state:
            readValue(v, e.state, json::toString);
            break;
        case EntryKey::positiveEvidence:
            readValue(v, e.positiveEvidence, json::toDouble);
            break;
        case EntryKey::negativeEvidence:
            readValue(v, e.negativeEvidence, json::toDouble);
            break;
        case EntryKey::lastSeenAt:
            readValue(v, e.lastSeenAt, json::toString);
            break;
        case EntryKey::lastUsedAt:
            readValue(v, e.lastUsedAt, json::toString);
            break;
        case EntryKey::scope:
            readValue(v, e.scope, json::toString);
            break;
        case EntryKey::appEvidence:
            readValue(v, e.appEvidence, json::toIntegerMap);
            break;
        case EntryKey::contextTerms:
            readValue(v, e.contextTerms, json::toStringList);
            break;
        case EntryKey::other:
            break;
        }
    }
    if (!hasId)
        e.id = text::newUuidString();
    e.useCount = std::max<qint64>(e.useCount, 0);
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
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == QLatin1String("entries")) {
            if (!v.isArray())
                continue;
            const QJsonArray array = v.toArray();
            d.entries.reserve(array.size());
            for (const QJsonValue element : array) {
                LossyVocabularyEntry lossy = decodeLossyVocabularyEntry(element);
                if (lossy.value)
                    d.entries.append(std::move(*lossy.value));
            }
        } else if (key == QLatin1String("schema_version")) {
            readValue(v, d.schemaVersion, json::toInteger);
        } else if (key == QLatin1String("automatic_learning_enabled")) {
            readValue(v, d.automaticLearningEnabled, json::toBool);
        } else if (key == QLatin1String("dismissed_corrections")) {
            readValue(v, d.dismissedCorrections, json::toStringList);
        } else if (key == QLatin1String("diagnostics")) {
            readValue(v, d.diagnostics, json::toIntegerMap);
        }
    }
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
        // Runs of bytes that need no escape go in at once.
        const char *run = utf8.constData();
        const char *end = run + utf8.size();
        for (const char *p = run; p != end; ++p) {
            const uchar c = uchar(*p);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            bytes.append(run, p - run);
            run = p + 1;
            switch (c) {
            case '"':
                bytes.append("\\\"", 2);
                break;
            case '\\':
                bytes.append("\\\\", 2);
                break;
            case '\n':
                bytes.append("\\n", 2);
                break;
            case '\r':
                bytes.append("\\r", 2);
                break;
            case '\t':
                bytes.append("\\t", 2);
                break;
            default: {
                char escaped[7];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                bytes.append(escaped, 6);
            }
            }
        }
        bytes.append(run, end - run);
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
        bytes.append(4 * m_first.size(), ' ');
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
