#pragma once

#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPendingEdits.h"

#include <QMutex>

#include <array>
#include <functional>
#include <optional>

// The manager's file work, run on its worker (the public reads and saves are declared in
// VocabularyManager.h).
namespace quillmere {

// The main file's bytes as last read or written here and the document they hold,
// normalised: an edit or reload that finds the same bytes again skips the decode, and one
// that finds the same file (its stamp) skips the read too. The bytes are kept as they are
// until settle() keeps only their size and two hashes instead (a job queued once they are
// published), so the first list need not wait for hashing, and an edit queued meanwhile
// compares bytes instead of hashing megabytes. Shared by the GUI thread's reads and the
// file worker.
struct KnownVocabularyDocument {
    QMutex mutex;
    qsizetype size = -1;
    // The bytes not settled yet, else nothing and their hashes.
    QByteArray bytes;
    std::array<size_t, 2> hashes{};
    // Only a stamp no later write can repeat (see settledStamp in the source).
    std::optional<fileio::FileStamp> stamp;
    VocabularyDocument document;

    static std::array<size_t, 2> hashesOf(const QByteArray &bytes);
    // With `take`, a match hands the document over and nothing is known any more: an edit
    // that will remember what it writes edits the entries without copying them.
    std::optional<VocabularyDocument> documentFor(const fileio::FileStamp &current, bool take = false);
    // A match takes `settled` as the stamp of these bytes.
    std::optional<VocabularyDocument> documentFor(const QByteArray &bytes,
                                                  const std::optional<fileio::FileStamp> &settled, bool take = false);
    void remember(const QByteArray &bytes, const VocabularyDocument &normalized,
                  const std::optional<fileio::FileStamp> &settled);
    // The bytes kept give way to their hashes.
    void settle();
};

QString folderOf(const QString &path);
// A file or a link, dangling or not, stands at `path`.
bool fileExists(const QString &path);

// readVocabularyDocument, normalised; the main file's bytes go through `known`. With
// `take`, for an edit, the document known is handed over and what is decoded is not
// remembered (the edit remembers what it writes).
VocabularyDocument readNormalizedDocument(const QString &vocabularyPath, const QString &backupPath, bool *unreadable,
                                          KnownVocabularyDocument *known, bool take = false);
// The save of a document already in canonical form, as `bytes`.
VocabularyStatus writeDocumentBytes(const QByteArray &bytes, const QString &vocabularyPath, const QString &backupPath);

// The legacy document to copy to the main path: only while no main file is there.
std::optional<VocabularyDocument> legacyDocumentToMigrate(const QString &vocabularyPath, const QString &legacyPath);
void copyLegacyUnderLock(const VocabularyDocument &legacy, const QString &vocabularyPath, const QString &backupPath);
// Under the lock, and only while the main file is still missing, so a document the
// runtime has just written is never replaced. The default document only when there is
// no backup: one that is there but cannot be read is never replaced.
void recreateMissingMainUnderLock(const VocabularyPaths &paths);

// Takes the lock in waits of `wait.limit`, calling `onBusy` after each one that ran out,
// until it has it or the wait is cancelled.
std::optional<ConfigFileError> withLockWaitingOn(const QString &lockPath, const std::function<void()> &body,
                                                 const LockWait &wait, const std::function<void()> &onBusy);

// The manager went (a quit) while another process still held the lock: the edit is kept
// in the pending-edits file for the next start, or the log says why it could not be.
void keepForNextStart(const VocabularyPaths &paths, const QString &description,
                      const std::optional<VocabularyEditRecord> &record);

} // namespace quillmere
