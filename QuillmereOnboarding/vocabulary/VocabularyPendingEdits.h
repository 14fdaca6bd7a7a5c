#pragma once

#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyError.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// One edit the user asked for, as data: applied under the lock, named in the log, and
// kept on disk for the next start when another process still held the lock at quit, so
// that a typed word is never lost.
struct VocabularyEditRecord {
    QJsonObject fields;

    static VocabularyEditRecord addWords(const QStringList &words);
    static VocabularyEditRecord manualCorrection(const QString &id, const QString &original,
                                                 const QString &replacement);
    // `dismissedKey` is empty for a word entry; `word` only names the edit.
    static VocabularyEditRecord removal(const QString &id, const QString &dismissedKey, const QString &word);
    static VocabularyEditRecord learning(bool enabled);
    static VocabularyEditRecord learnedCorrections(const QList<ReplacementPair> &pairs, const QString &appName,
                                                   const QStringList &contextTerms);

    // For the log, naming the words (a long one cut short): adding “Kubernetes”.
    QString description() const;
};

// The one check of an edit, typed now or read back from the kept file: the record as the
// manager runs it (texts trimmed, repeated words dropped), or the error the editor gives
// for it. Texts beyond any the editor makes are refused too, so nothing a file says can
// put more into the vocabulary than typing could.
VocabularyResult<VocabularyEditRecord> checkedVocabularyEdit(const VocabularyEditRecord &record);

// Runs checked records in order on a document read under the lock, all in one pass over
// its entries; every entry one edit makes or changes is stamped `now`.
void applyVocabularyEdits(VocabularyDocument &document, const QList<VocabularyEditRecord> &records, const QString &now);

// The kept file is read whole under the lock: beyond these it is not read at all (and left
// as it is), and no edit is added to it.
inline constexpr qint64 kPendingEditsMaxBytes = qint64(8) * 1024 * 1024;
inline constexpr qsizetype kPendingEditsMaxRecords = 20000;

// The edits kept for the next start, oldest first, unchecked: empty when there is no
// file, nullopt when one is there that cannot be read (it is then left alone).
std::optional<QList<VocabularyEditRecord>> readPendingVocabularyEdits(const QString &path);
// Adds `records`, in order, after those kept already, in one rewrite; the file is replaced
// atomically, mode 0600, and never beyond what the reader takes. A file there that cannot
// be read, or has no room for them, is never replaced: it is moved aside to a name of its
// own (given in `setAside`) and the records start a new file. Safe from any thread.
bool keepPendingVocabularyEdits(const QString &path, const QList<VocabularyEditRecord> &records,
                                QString *setAside = nullptr);

} // namespace quillmere
