/*
 * Pending vocabulary edits are kept as JSON records. Typed constructors build each kind of record,
 * checkedVocabularyEdit validates a record against per-kind rules, and applyVocabularyEdits
 * replays records in order onto a document through VocabularyDocumentEdits. The records persist in
 * one file holding an "edits" array. readPendingVocabularyEdits reads that file within the byte
 * and record bounds, and keepPendingVocabularyEdits appends to it under a process-wide mutex. When
 * the existing file can't be read or would outgrow the bounds, it is moved aside to a fresh name
 * instead of being overwritten, and only the new records are written.
 */
#include "vocabulary/VocabularyPendingEdits.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyLearning.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillmere {
namespace {

// Every record carries its kind under this key; the constructors, description, check and apply all
// branch on the same five kind values.
const QLatin1String kKind("kind");
// Longer than any id, key, application name or term an edit carries (UTF-16 units).
constexpr qsizetype kMaxFieldUnits = 1024;
// The log names a word up to this many units.
constexpr qsizetype kLoggedWordUnits = 64;

QString quoted(const QString &text)
{
    // Cuts to 64 units and drops a trailing high surrogate so no half pair is logged; anything cut
    // gets an ellipsis, so a 70-unit word shows 64 units (or 63) and then "…".
    QString shown = text.left(kLoggedWordUnits);
    if (!shown.isEmpty() && shown.back().isHighSurrogate())
        shown.chop(1);
    if (shown.size() < text.size())
        shown += QChar(0x2026);
    return QStringLiteral("\u201C%1\u201D").arg(shown);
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
    // The constructors store fields unchecked; checkedVocabularyEdit rebuilds records through them
    // from validated values.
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
    // Each pair is stored as a two-element array, heard then preferred; description and apply read
    // indices 0 and 1 by that order.
    for (const ReplacementPair &pair : pairs)
        list.append(QJsonArray{pair.heard, pair.preferred});
    return {QJsonObject{{kKind, QStringLiteral("learned")},
                        {QStringLiteral("pairs"), list},
                        {QStringLiteral("app_name"), appName},
                        {QStringLiteral("context_terms"), toArray(contextTerms)}}};
}

QString VocabularyEditRecord::description() const
{
    // Missing fields read as empty text, so even a malformed record gets a description, and an
    // unrecognised kind gets a fixed phrase.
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
        // With no heard text this gives "saving “B”", otherwise "saving “B” heard as “A”".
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
        // Names only the preferred side of each pair.
        for (const QJsonValue &pair : fields.value(QStringLiteral("pairs")).toArray())
            words.append(quoted(pair.toArray().at(1).toString()));
        return QStringLiteral("learning %1").arg(words.join(QStringLiteral(", ")));
    }
    return QStringLiteral("an edit of an unknown kind");
}

namespace {

VocabularyError refused(int code, const QString &message)
{
    return VocabularyError::vocabulary(code, message);
}

// What no typed edit of the editor's can carry.
VocabularyError notAnEdit()
{
    return refused(VocabularyError::kInvalidInput,
                   QStringLiteral("Quillmere couldn\u2019t make that vocabulary edit."));
}

// A text field within the bound; nothing when it is missing, not text, or too long.
std::optional<QString> boundedText(const QJsonValue &value)
{
    // Non-strings, including missing values, and texts over 1024 UTF-16 units all give nothing;
    // callers treat that as a malformed edit, except for context terms, which are dropped.
    if (!value.isString() || value.toString().size() > kMaxFieldUnits)
        return std::nullopt;
    return value.toString();
}

VocabularyResult<VocabularyEditRecord> checkedWords(const QJsonValue &items)
{
    QStringList accepted;
    QSet<QString> seen;
    // Empty items are skipped, but a non-string item or a word that isn't a single vocabulary word
    // refuses the whole edit. Duplicates match case-insensitively and keep the first spelling, so
    // ["Cat", " cat ", ""] keeps ["Cat"].
    for (const QJsonValue &item : items.toArray()) {
        if (!item.isString())
            return refused(VocabularyError::kInvalidInput, QStringLiteral("Enter individual words only."));
        const QString word = text::trimmed(item.toString());
        if (word.isEmpty())
            continue;
        if (!isSingleVocabularyWord(word, false))
            return refused(VocabularyError::kInvalidInput, QStringLiteral("Enter individual words only."));
        const QString lower = text::lowercased(word);
        if (seen.contains(lower))
            continue;
        seen.insert(lower);
        accepted.append(word);
    }
    // Nothing left after skipping, which includes an absent or non-array "words", refuses with its
    // own message.
    if (accepted.isEmpty())
        return refused(VocabularyError::kInvalidInput, QStringLiteral("Enter at least one word."));
    return VocabularyEditRecord::addWords(accepted);
}

VocabularyResult<VocabularyEditRecord> checkedCorrection(const QJsonObject &fields)
{
    const auto id = boundedText(fields.value(QStringLiteral("id")));
    const QJsonValue heard = fields.value(QStringLiteral("original_word"));
    const QJsonValue preferred = fields.value(QStringLiteral("replacement_word"));
    // The id must be bounded, but the two words only need to be text; their content is judged by
    // validateManualCorrection after trimming.
    if (!id || !heard.isString() || !preferred.isString())
        return notAnEdit();
    const QString original = text::trimmed(heard.toString());
    const QString replacement = text::trimmed(preferred.toString());
    if (auto error = validateManualCorrection(replacement, original))
        return *error;
    return VocabularyEditRecord::manualCorrection(*id, original, replacement);
}

VocabularyResult<VocabularyEditRecord> checkedRemoval(const QJsonObject &fields)
{
    const auto id = boundedText(fields.value(QStringLiteral("id")));
    const auto key = boundedText(fields.value(QStringLiteral("dismissed_key")));
    const auto word = boundedText(fields.value(QStringLiteral("replacement_word")));
    // A key is heard text, U+001F, preferred text.
    if (!id || !key || !word || (!key->isEmpty() && key->count(QChar(0x1F)) != 1))
        return notAnEdit();
    return VocabularyEditRecord::removal(*id, *key, text::trimmed(*word));
}

VocabularyResult<VocabularyEditRecord> checkedLearning(const QJsonObject &fields)
{
    QList<ReplacementPair> pairs;
    // Every pair must be exactly two bounded texts, neither blank after trimming, and one bad pair
    // refuses the whole edit; the pairs are stored untrimmed.
    for (const QJsonValue &item : fields.value(QStringLiteral("pairs")).toArray()) {
        const QJsonArray pair = item.toArray();
        const auto heard = boundedText(pair.at(0));
        const auto preferred = boundedText(pair.at(1));
        if (pair.size() != 2 || !heard || !preferred || text::trimmed(*heard).isEmpty() ||
            text::trimmed(*preferred).isEmpty())
            return notAnEdit();
        pairs.append({*heard, *preferred});
    }
    // A term beyond the bound is one the entry would not keep anyway.
    const QJsonArray given = fields.value(QStringLiteral("context_terms")).toArray();
    QStringList terms;
    for (const QJsonValue &item : given) {
        if (const auto term = boundedText(item))
            terms.append(*term);
    }
    const auto app = boundedText(fields.value(QStringLiteral("app_name")));
    // An empty "pairs" or "context_terms" array, or a blank app name, refuses the edit. The check
    // is on `given`, not `terms`, so a list whose terms were all too long passes with no terms.
    if (pairs.isEmpty() || given.isEmpty() || !app || text::trimmed(*app).isEmpty())
        return notAnEdit();
    return VocabularyEditRecord::learnedCorrections(pairs, text::trimmed(*app), terms);
}

} // namespace

// Dispatches on kind and returns a freshly built record rather than the input, so fields outside a
// kind's own set are dropped; a missing or unknown kind is refused like a malformed one.
VocabularyResult<VocabularyEditRecord> checkedVocabularyEdit(const VocabularyEditRecord &record)
{
    const QJsonObject &fields = record.fields;
    const QString kind = fields.value(kKind).toString();
    if (kind == QLatin1String("add_words"))
        return checkedWords(fields.value(QStringLiteral("words")));
    if (kind == QLatin1String("correction"))
        return checkedCorrection(fields);
    if (kind == QLatin1String("remove"))
        return checkedRemoval(fields);
    if (kind == QLatin1String("learning")) {
        const QJsonValue enabled = fields.value(QStringLiteral("enabled"));
        if (!enabled.isBool())
            return notAnEdit();
        return VocabularyEditRecord::learning(enabled.toBool());
    }
    if (kind == QLatin1String("learned"))
        return checkedLearning(fields);
    return notAnEdit();
}

void applyVocabularyEdits(VocabularyDocument &document, const QList<VocabularyEditRecord> &records, const QString &now)
{
    // One edits session covers every record, applied in list order, and finish runs once after all
    // of them.
    VocabularyDocumentEdits edits(document);
    for (const VocabularyEditRecord &record : records) {
        const QJsonObject &fields = record.fields;
        const QString kind = fields.value(kKind).toString();
        const auto text = [&fields](const char *key) { return fields.value(QLatin1String(key)).toString(); };
        // A record of an unknown kind falls through every branch and is skipped.
        if (kind == QLatin1String("add_words")) {
            edits.addManualWords(toStrings(fields.value(QStringLiteral("words"))), now);
        } else if (kind == QLatin1String("correction")) {
            edits.applyManualCorrection(text("id"), text("original_word"), text("replacement_word"), now);
        } else if (kind == QLatin1String("remove")) {
            edits.removeEntry(text("id"), text("dismissed_key"));
        } else if (kind == QLatin1String("learning")) {
            // The learning switch is set on the document directly, outside the edits session.
            document.automaticLearningEnabled = fields.value(QStringLiteral("enabled")).toBool();
        } else if (kind == QLatin1String("learned")) {
            QList<ReplacementPair> pairs;
            for (const QJsonValue &pair : fields.value(QStringLiteral("pairs")).toArray())
                pairs.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
            edits.upsertExplicitCorrections(pairs, text("app_name"),
                                            toStrings(fields.value(QStringLiteral("context_terms"))), now);
        }
    }
    edits.finish();
}

std::optional<QList<VocabularyEditRecord>> readPendingVocabularyEdits(const QString &path)
{
    // Reads through ownedFile with the byte cap; a failed read gives nothing, so callers can tell
    // an unreadable file from one with no edits.
    const auto read = fileio::read(path, fileio::ownedFile(kPendingEditsMaxBytes));
    if (!read)
        return std::nullopt;
    QList<VocabularyEditRecord> records;
    // A read that yields no content gives an empty list, not a failure.
    if (!read.value())
        return records;
    const auto object = json::parseObject(*read.value());
    if (!object)
        return std::nullopt;
    const QJsonValue edits = object->value(QStringLiteral("edits"));
    // A body that isn't an object, lacks an "edits" array, or holds more than
    // kPendingEditsMaxRecords records is treated as unreadable.
    if (!edits.isArray() || edits.toArray().size() > kPendingEditsMaxRecords)
        return std::nullopt;
    const QJsonArray list = edits.toArray();
    records.reserve(list.size());
    // Items are not checked here: a non-object item becomes an empty object, whose missing kind
    // checkedVocabularyEdit refuses and applyVocabularyEdits skips.
    for (const QJsonValue &edit : list)
        records.append({edit.toObject()});
    return records;
}

namespace {

// Moves the file at `path` to a name beside it that nothing holds yet; the new name, or
// nothing when it could not be moved.
std::optional<QString> moveAside(const QString &path)
{
    // Names start with the path, ".set-aside-" and the current UTC time to the second; when a name
    // is taken, suffixes "-1" up to "-99" are tried, for 100 names in all.
    const QString stem = path + QStringLiteral(".set-aside-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = attempt == 0 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        const QByteArray to = QFile::encodeName(name);
        // Never over another file; without the flag's support, a link fails the same way.
        int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // EINVAL is taken as a filesystem without RENAME_NOREPLACE; link then creates the new name
        // only if it is free, and the old name is removed afterwards.
        if (moved != 0 && errno == EINVAL) {
            moved = ::link(from.constData(), to.constData());
            if (moved == 0)
                ::unlink(from.constData());
        }
        if (moved == 0)
            return name;
        // Only a taken name moves on to the next suffix; any other failure gives up at once.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

namespace {

QByteArray pendingEditsBytes(const QList<VocabularyEditRecord> &records)
{
    QJsonArray edits;
    for (const VocabularyEditRecord &kept : records)
        edits.append(kept.fields);
    // The whole file is one object with the records under "edits", in the order given.
    return QJsonDocument(QJsonObject{{QStringLiteral("edits"), edits}}).toJson();
}

// Bytes the reader takes for `records`; nothing when they are too many or too long.
std::optional<QByteArray> readableBytes(const QList<VocabularyEditRecord> &records)
{
    // These are the same bounds readPendingVocabularyEdits enforces, so whatever is written here
    // can be read back.
    if (records.size() > kPendingEditsMaxRecords)
        return std::nullopt;
    QByteArray bytes = pendingEditsBytes(records);
    if (bytes.size() > kPendingEditsMaxBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

bool keepPendingVocabularyEdits(const QString &path, const QList<VocabularyEditRecord> &records, QString *setAside)
{
    // The worker keeps an edit cut off while it waits for the lock, the quitting thread
    // those that never started: one read-modify-write at a time.
    static QMutex mutex;
    const QMutexLocker locker(&mutex);
    // Existing records come first and the new ones after, so apply order follows the order in
    // which edits were kept.
    auto kept = readPendingVocabularyEdits(path);
    std::optional<QByteArray> bytes;
    if (kept) {
        kept->append(records);
        bytes = readableBytes(*kept);
    }
    // A file that cannot be read is never replaced, what it holds would be lost; nor is one
    // without room added to.
    if (!bytes) {
        // Reached when the file couldn't be read or the combined records exceed either bound; the
        // old file keeps its records under the new name, and if it can't be moved nothing is
        // written.
        const auto aside = moveAside(path);
        if (!aside)
            return false;
        // setAside is optional and tells the caller where the old edits went.
        if (setAside)
            *setAside = *aside;
        bytes = readableBytes(records);
        // If the new records alone exceed the bounds, the call returns false with the old file
        // already moved aside.
        if (!bytes)
            return false;
    }
    // Written atomically, readable and writable by the owner only.
    return fileio::writeFileAtomically(path, *bytes, mode_t(0600));
}

} // namespace quillmere
