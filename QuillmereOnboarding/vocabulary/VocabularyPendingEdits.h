#pragma once

#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyDocument.h"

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

    // For the log, naming the words: adding “Kubernetes”.
    QString description() const;
    // Runs the edit on a document read under the lock; `now` stamps what it changes.
    void apply(VocabularyDocument &document, const QString &now) const;
};

// The edits kept for the next start, oldest first: empty when there is no file, nullopt
// when one is there that cannot be read (it is then left alone).
std::optional<QList<VocabularyEditRecord>> readPendingVocabularyEdits(const QString &path);
// Adds `record` after those kept already; the file is replaced atomically, mode 0600.
bool keepPendingVocabularyEdit(const QString &path, const VocabularyEditRecord &record);

} // namespace quillmere
