#pragma once

#include "runtime_files/ReadBackSize.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The personal vocabulary file that this application and the runtime both rewrite: its
// types, the tolerant reader and the writer that always writes every key.
namespace quillmere {

inline constexpr qint64 kCurrentVocabularySchemaVersion = 5;

// One correction: when the recogniser hears `originalWord`, write `replacementWord`.
struct VocabularyEntry {
    QString id;
    QString originalWord;
    QString replacementWord;
    QString source;
    QString appName;
    QString createdAt;
    QString updatedAt;
    qint64 occurrences = 0;
    qint64 useCount = 0;
    QStringList evidenceIds;
    QStringList casingEvidenceIds;
    QString state;
    double positiveEvidence = 0;
    double negativeEvidence = 0;
    QString lastSeenAt;
    QString lastUsedAt;
    QString scope;
    QMap<QString, qint64> appEvidence;
    QStringList contextTerms;

    bool operator==(const VocabularyEntry &) const = default;
};

struct VocabularyDocument {
    qint64 schemaVersion = 1;
    bool automaticLearningEnabled = true;
    QList<VocabularyEntry> entries;
    QStringList dismissedCorrections;
    QMap<QString, qint64> diagnostics;
};

// One element of "entries" while it is read; absent when it could not be read.
struct LossyVocabularyEntry {
    std::optional<VocabularyEntry> value;
};

// A fresh upper-case UUID as "id", "manual" source, "global" scope, everything else empty.
VocabularyEntry defaultVocabularyEntry();
// The same with the given id, for callers with an id of their own.
VocabularyEntry defaultVocabularyEntry(QString id);
// Schema 5, learning on, nothing else.
const VocabularyDocument &defaultVocabularyDocument();

// Fails only when the value is not a JSON object; every key is read on its own.
std::optional<VocabularyEntry> decodeVocabularyEntry(const QJsonValue &value);
LossyVocabularyEntry decodeLossyVocabularyEntry(const QJsonValue &value);
std::optional<VocabularyDocument> decodeVocabularyDocument(const QJsonValue &value);
// Parses and decodes file bytes; nothing for bytes that are not a JSON object.
std::optional<VocabularyDocument> decodeVocabularyDocument(const QByteArray &bytes);
// The same through Qt's JSON tree, which the above falls back to for anything unusual.
std::optional<VocabularyDocument> decodeVocabularyDocumentThroughTree(const QByteArray &bytes);

// UTF-8 JSON with sorted keys and every key written, as the files hold it: pretty-printed,
// or compact where that form would not fit (see kVocabularyMaxBytes).
using VocabularyLayout = fileio::JsonLayout;
QByteArray serializeVocabularyDocument(const VocabularyDocument &document,
                                       VocabularyLayout layout = VocabularyLayout::pretty);

} // namespace quillmere
