#pragma once

#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyError.h"
#include "vocabulary/VocabularyPendingEdits.h"

#include <QMutex>

#include <array>
#include <functional>
#include <optional>

// The vocabulary's files: the public reads and saves, and the manager's file work, run on
// its worker.
namespace quillmere {

// The files of one vocabulary: the document, its backup, the lock and the old location;
// and the edits kept at a quit for the next start (none kept when empty).
struct VocabularyPaths {
    QString vocabulary;
    QString backup;
    QString lock;
    QString legacy;
    QString pending;

    // The shared paths of the user data and runtime folders.
    static VocabularyPaths shared();
};

// The read cap of the document and its backup, and what their writer keeps to
// (fileio::sizedForReadBack), so that whatever the application writes it reads back: a
// document is pretty-printed (about 700 bytes a typed word, some 95,000 of them) while
// that fits, written compact (about 420 bytes, some 160,000) when only that fits, and not
// written at all beyond (the edit fails, the files stay as they were). The cap bounds what
// a read holds in memory.
inline constexpr qint64 kVocabularyMaxBytes = qint64(64) * 1024 * 1024;
inline constexpr fileio::ReadRule kVocabularyFile{kVocabularyMaxBytes, true};

// The bytes to write for a normalised document under that rule; nothing when it does not fit.
std::optional<QByteArray> vocabularyFileBytes(const VocabularyDocument &normalized);

// Reads the main file, else the backup, else gives the default document. `unreadable`
// is set when either file exists but neither reads and decodes: a save would then
// replace a file that could not be read. Each such failure is logged once.
VocabularyDocument readVocabularyDocument(const QString &vocabularyPath, const QString &backupPath,
                                          bool *unreadable = nullptr);
// Normalised, in the form vocabularyFileBytes gives, to the main file and then the same
// bytes to the backup, each atomically and 0600. Refuses a document newer than this
// application (code 3), and one too large to read back (EFBIG).
VocabularyStatus saveVocabularyDocument(const VocabularyDocument &document, const QString &vocabularyPath,
                                        const QString &backupPath);
// The entries to show: single words, and observed phrases of one or two words, latest
// first by their update and then creation texts.
QList<VocabularyEntry> displayedVocabularyEntries(const VocabularyDocument &document);
// Seconds since 1970; 0 when missing or unreadable.
double vocabularyFileMtime(const QString &path);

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

// An edit the manager's going (a quit) cut off: what names it in the log, and its record.
// The pass over the kept edits has none: its file simply stays.
struct EditCutByQuit {
    QString description;
    std::optional<VocabularyEditRecord> record;
};

// The edits are kept, in order, in the pending-edits file for the next start, or the log
// says why they could not be. `why` says in the log why they did not land.
void keepForNextStart(const VocabularyPaths &paths, const QList<EditCutByQuit> &edits, const QString &why);

} // namespace quillmere
