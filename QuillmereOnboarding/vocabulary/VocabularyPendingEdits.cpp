#include "vocabulary/VocabularyPendingEdits.h"

#include "runtime_files/FileIO.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyLearning.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillmere {
namespace {

const QLatin1String kKind("kind");
// Kept edits never grow past this; the file is the user's own words, not a log.
constexpr qint64 kPendingEditsMaxBytes = qint64(16) * 1024 * 1024;

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

QJsonArray toArray(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

QStringList toStrings(const QJsonValue &value)
{
    QStringList texts;
    for (const QJsonValue &item : value.toArray())
        texts.append(item.toString());
    return texts;
}

} // namespace

VocabularyEditRecord VocabularyEditRecord::addWords(const QStringList &words)
{
    return {QJsonObject{{kKind, QStringLiteral("add_words")}, {QStringLiteral("words"), toArray(words)}}};
}

VocabularyEditRecord VocabularyEditRecord::manualCorrection(const QString &id, const QString &original,
                                                            const QString &replacement)
{
    return {QJsonObject{{kKind, QStringLiteral("correction")},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("original_word"), original},
                        {QStringLiteral("replacement_word"), replacement}}};
}

VocabularyEditRecord VocabularyEditRecord::removal(const QString &id, const QString &dismissedKey, const QString &word)
{
    return {QJsonObject{{kKind, QStringLiteral("remove")},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("dismissed_key"), dismissedKey},
                        {QStringLiteral("replacement_word"), word}}};
}

VocabularyEditRecord VocabularyEditRecord::learning(bool enabled)
{
    return {QJsonObject{{kKind, QStringLiteral("learning")}, {QStringLiteral("enabled"), enabled}}};
}

VocabularyEditRecord VocabularyEditRecord::learnedCorrections(const QList<ReplacementPair> &pairs,
                                                              const QString &appName, const QStringList &contextTerms)
{
    QJsonArray list;
    for (const ReplacementPair &pair : pairs)
        list.append(QJsonArray{pair.heard, pair.preferred});
    return {QJsonObject{{kKind, QStringLiteral("learned")},
                        {QStringLiteral("pairs"), list},
                        {QStringLiteral("app_name"), appName},
                        {QStringLiteral("context_terms"), toArray(contextTerms)}}};
}

QString VocabularyEditRecord::description() const
{
    const QString kind = fields.value(kKind).toString();
    if (kind == QLatin1String("add_words")) {
        QStringList words;
        for (const QString &word : toStrings(fields.value(QStringLiteral("words"))))
            words.append(quoted(word));
        return QStringLiteral("adding %1").arg(words.join(QStringLiteral(", ")));
    }
    if (kind == QLatin1String("correction")) {
        const QString original = fields.value(QStringLiteral("original_word")).toString();
        const QString replacement = quoted(fields.value(QStringLiteral("replacement_word")).toString());
        return original.isEmpty() ? QStringLiteral("saving %1").arg(replacement)
                                  : QStringLiteral("saving %1 heard as %2").arg(replacement, quoted(original));
    }
    if (kind == QLatin1String("remove"))
        return QStringLiteral("removing %1").arg(quoted(fields.value(QStringLiteral("replacement_word")).toString()));
    if (kind == QLatin1String("learning"))
        return fields.value(QStringLiteral("enabled")).toBool() ? QStringLiteral("switching learning on")
                                                                : QStringLiteral("switching learning off");
    if (kind == QLatin1String("learned")) {
        QStringList words;
        for (const QJsonValue &pair : fields.value(QStringLiteral("pairs")).toArray())
            words.append(quoted(pair.toArray().at(1).toString()));
        return QStringLiteral("learning %1").arg(words.join(QStringLiteral(", ")));
    }
    return QStringLiteral("an edit of an unknown kind");
}

void VocabularyEditRecord::apply(VocabularyDocument &document, const QString &now) const
{
    const QString kind = fields.value(kKind).toString();
    const auto text = [this](const char *key) { return fields.value(QLatin1String(key)).toString(); };
    if (kind == QLatin1String("add_words")) {
        addManualWords(document, toStrings(fields.value(QStringLiteral("words"))), now);
    } else if (kind == QLatin1String("correction")) {
        applyManualCorrection(document, text("id"), text("original_word"), text("replacement_word"), now);
    } else if (kind == QLatin1String("remove")) {
        const QString id = text("id");
        const QString key = text("dismissed_key");
        if (!key.isEmpty() && !document.dismissedCorrections.contains(key))
            document.dismissedCorrections.append(key);
        document.entries.removeIf([&](const VocabularyEntry &e) { return e.id == id; });
    } else if (kind == QLatin1String("learning")) {
        document.automaticLearningEnabled = fields.value(QStringLiteral("enabled")).toBool();
    } else if (kind == QLatin1String("learned")) {
        QList<ReplacementPair> pairs;
        for (const QJsonValue &pair : fields.value(QStringLiteral("pairs")).toArray())
            pairs.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        upsertExplicitCorrections(document, pairs, text("app_name"),
                                  toStrings(fields.value(QStringLiteral("context_terms"))));
    }
}

std::optional<QList<VocabularyEditRecord>> readPendingVocabularyEdits(const QString &path)
{
    const auto read = fileio::read(path, fileio::ownedFile(kPendingEditsMaxBytes));
    if (!read)
        return std::nullopt;
    QList<VocabularyEditRecord> records;
    if (!read.value())
        return records;
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(*read.value(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    for (const QJsonValue &edit : json.object().value(QStringLiteral("edits")).toArray())
        records.append({edit.toObject()});
    return records;
}

bool keepPendingVocabularyEdit(const QString &path, const VocabularyEditRecord &record)
{
    // A file that cannot be read is never replaced: what it holds would be lost.
    auto records = readPendingVocabularyEdits(path);
    if (!records)
        return false;
    records->append(record);
    QJsonArray edits;
    for (const VocabularyEditRecord &kept : std::as_const(*records))
        edits.append(kept.fields);
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("edits"), edits}}).toJson();
    return fileio::writeFileAtomically(path, bytes, mode_t(0600));
}

} // namespace quillmere
