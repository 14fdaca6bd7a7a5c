/*
 * Builds default entries and documents, and turns a parsed JSON value into a VocabularyDocument
 * one member at a time. decodeVocabularyDocument walks the top-level members and hands each
 * element of "entries" to decodeLossyVocabularyEntry, keeping only the elements that decode.
 * decodeVocabularyEntry starts from a default entry and overwrites a field only when the json::
 * converter for that member gives a value, through readValue. The entryKey hash maps member names
 * to EntryKey, and unknown names are skipped at both levels, so extra or unreadable members never
 * make the document fail.
 */
#include "vocabulary/VocabularyDocument.h"

#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEntryKeys.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quillmere {

using vocabulary_detail::EntryKey;

// Each call makes a new id through text::newUuidString; a caller that already has an id passes it
// to the overload below instead.
VocabularyEntry defaultVocabularyEntry()
{
    return defaultVocabularyEntry(text::newUuidString());
}

VocabularyEntry defaultVocabularyEntry(QString id)
{
    // Built once and then assigned by copy, so every default entry shares these two QString
    // buffers through Qt's implicit sharing instead of allocating its own.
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
    // Built on the first call and constant from then on, so callers copy it before they change
    // anything; only schemaVersion differs from a value-initialised VocabularyDocument.
    static const VocabularyDocument document = [] {
        VocabularyDocument d;
        d.schemaVersion = kCurrentVocabularySchemaVersion;
        return d;
    }();
    return document;
}

namespace {

// Looks a member name up in a hash built once; any name not listed, including one that differs
// only in case, gives EntryKey::other, which the decoder skips.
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
    // Assigns only when the converter gives a value; otherwise the field keeps its default, so a
    // member the converter rejects reads the same as a missing one.
    if (auto typed = read(value))
        field = std::move(*typed);
}

} // namespace

std::optional<VocabularyEntry> decodeVocabularyEntry(const QJsonValue &value)
{
    // Only a non-object fails the whole entry, and the document then drops that element.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // The default entry, its id made only when the element has none it can use.
    VocabularyEntry e = defaultVocabularyEntry(QString());
    // Set by any string id, an empty one included; a number or null id still gets a new UUID
    // below.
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
    // A negative use_count is clamped, so -3 reads as 0; occurrences and the two evidence values
    // get no such floor.
    e.useCount = std::max<qint64>(e.useCount, 0);
    return e;
}

LossyVocabularyEntry decodeLossyVocabularyEntry(const QJsonValue &value)
{
    // Wraps the result unchanged: a failed element becomes an empty value, not an error for the
    // document.
    return {decodeVocabularyEntry(value)};
}

std::optional<VocabularyDocument> decodeVocabularyDocument(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // Starts from the struct defaults, not defaultVocabularyDocument(): a file without
    // schema_version reads as version 1, and one without automatic_learning_enabled as learning
    // on.
    VocabularyDocument d;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == QLatin1String("entries")) {
            // A non-array "entries" member is skipped, leaving the list empty instead of failing
            // the document.
            if (!v.isArray())
                continue;
            const QJsonArray array = v.toArray();
            // Room for every element, including any that are dropped below as non-objects.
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
    // Unknown top-level members are not kept, so they are missing from anything later serialised
    // from this document.
    return d;
}

} // namespace quillmere
