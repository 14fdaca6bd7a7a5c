#pragma once

#include "platform/AtomicWrite.h"
#include "runtime_files/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <sys/types.h>

class QImage;

namespace quillmere {
// A file's bytes; absent when there is no file.
using MaybeBytes = std::optional<QByteArray>;
} // namespace quillmere

// Small file helpers shared by every owner of a shared file.
namespace quillmere::fileio {

// How one kind of file is read. Another process (or another user, through a link) can
// put anything at a shared name: a pipe, a device, a directory, a huge file. The cap
// bounds memory; a file we replace ourselves is never read through a final link.
struct ReadRule {
    qint64 maxBytes = 0;
    bool followFinalLink = true;
};

inline constexpr qint64 kConfigurationMaxBytes = qint64(64) * 1024 * 1024;
inline constexpr qint64 kDocumentMaxBytes = qint64(64) * 1024 * 1024;
inline constexpr qint64 kRuntimeStateMaxBytes = qint64(1) * 1024 * 1024;
inline constexpr qint64 kIdentifierMaxBytes = 4096;

// "quillmere_config.json".
inline constexpr ReadRule kConfigurationFile{kConfigurationMaxBytes, true};
// Files the runtime writes for us to read: ready, provenance, writing state, route.
inline constexpr ReadRule kRuntimeStateFile{kRuntimeStateMaxBytes, true};
// Larger documents kept in the shared folders (transcript history and the like).
inline constexpr ReadRule kDocumentFile{kDocumentMaxBytes, true};
// Identifiers this application creates and replaces (install ids).
inline constexpr ReadRule kOwnedIdentifierFile{kIdentifierMaxBytes, false};
// Any other file this application creates and replaces, with its own cap.
constexpr ReadRule ownedFile(qint64 maxBytes)
{
    return {maxBytes, false};
}

// The one reader of shared files. Opens without blocking (a pipe never waits for a
// writer), refuses anything but a regular file, refuses a file over the rule's cap and,
// for an owned file, a final symbolic link. Absent when there is no file (a dangling
// link included); a Failure, with the reason, for everything else that cannot be read.
Result<MaybeBytes> read(const QString &path, ReadRule rule);

// read() for callers to whom a missing and an unreadable file are the same: the bytes,
// or nothing.
std::optional<QByteArray> readFile(const QString &path, ReadRule rule = kDocumentFile);

// What stat said of a file at one look. Every write, rename onto the name or change of
// mode sets the change time to the file system's clock, which nobody can set back; but
// that clock ticks coarsely (a few milliseconds, up to two seconds on some file systems),
// so a file written twice within one tick, or replaced by one that gets the freed inode
// back, can show the same stamp again with other bytes.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    // Both times lay at least kStampSettleSeconds before this look: any later change
    // gives another change time, so an equal stamp at a later look means the same bytes.
    bool settled = false;
    // The file's fields; `settled` is not compared.
    bool operator==(const FileStamp &other) const;
};

inline constexpr time_t kStampSettleSeconds = 2;

enum class StampComparison {
    // The same bytes: equal stamps and the earlier one settled, or no file both times.
    same,
    // Equal stamps, the earlier one not settled: only the bytes can tell.
    undecided,
    // Another file, size or time (or a file where there was none).
    different,
};

// What a look at a file (`now`) says of the bytes read when it had the stamp `earlier`.
// The one rule for every reader that skips a read on an equal stamp.
StampComparison compareStamps(const std::optional<FileStamp> &earlier, const std::optional<FileStamp> &now);

// `stamp` marked as proving nothing at a later look (for one whose bytes were not read
// whole while it held).
std::optional<FileStamp> unsettled(std::optional<FileStamp> stamp);

// read() of one path, repeated: a read whose file has the stamp of the previous one
// gives the previous bytes again without reading them. Not thread-safe; one per reader.
class ChangeAwareReader
{
public:
    explicit ChangeAwareReader(ReadRule rule);
    // `unchanged`, when given, says whether the result is the previous read's.
    Result<MaybeBytes> read(const QString &path, bool *unchanged = nullptr);

private:
    ReadRule m_rule;
    QString m_path;
    std::optional<FileStamp> m_stamp;
    MaybeBytes m_bytes;
};

// read() that also gives, in `stamp`, what the file was while it was read; nothing there
// when there was no file or it changed under the read.
Result<MaybeBytes> readStamped(const QString &path, ReadRule rule, std::optional<FileStamp> *stamp);

// What the file at `path` (links followed) is now; nothing when there is none.
std::optional<FileStamp> currentStamp(const QString &path);

// A regular file (never a pipe or a device) copied to `destination` the way
// writeFileAtomically writes, read in pieces so that its size costs no memory.
// `sourceUnreadable` tells a source that could not be read from a failed write.
bool copyFileAtomically(const QString &source, const QString &destination, std::optional<mode_t> mode = std::nullopt,
                        QString *error = nullptr, bool *sourceUnreadable = nullptr);

enum class ReplaceOutcome { replaced, changed, failed };

// writeFileAtomically() for a file another process rewrites without a lock: the new bytes
// replace the file only while it is still the one read (`expected`). That is checked once
// the new bytes are on disk, just before the rename, and again through the rename (the
// file taken out must be the one expected, else it is put back). `changed` leaves the file
// as the other process left it, for the caller to start again from its bytes.
ReplaceOutcome replaceFileIfUnchanged(const QString &path, const QByteArray &bytes, const FileStamp &expected,
                                      std::optional<mode_t> mode = std::nullopt, QString *error = nullptr);

// Writes `image` as a PNG file the user asked for (a render's output path): creates the
// folder, refuses a path that exists and is not a regular file (a pipe, a device), and
// reports success only when every byte reached the file. `error` then says why not.
bool writePNG(const QString &path, const QImage &image, QString *error = nullptr);
// The two halves of writePNG, for callers that report an encoding failure apart from a
// write failure: the image as PNG bytes (nothing when it cannot be encoded), and the
// bytes written to a render's path under the same rules.
std::optional<QByteArray> encodePNG(const QImage &image);
bool writeRenderFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// Why writePNG() would refuse `path` whatever the moment (something that is not a
// regular file stands there), or nothing.
std::optional<QString> unwritableOutputPath(const QString &path);

// Longer than any write of ours lasts: every write() moves the temporary file's
// modification time.
inline constexpr std::chrono::minutes kAbandonedTemporaryAge{60};

// For files that another instance of ours may be writing while this one starts (no lock
// held here): removes the temporary files that our writes of `paths` left
// (removeLeftoverTemporaries) once kAbandonedTemporaryAge old, naming each in the log. For
// the files' worker at start.
void removeAbandonedTemporaries(const QStringList &paths);

// Creates `path` holding `bytes`, 0600, only when nothing is there: a file another process
// creates a moment earlier is never replaced or truncated (nor is a link followed). True
// when this call created it and wrote every byte.
bool createIfMissing(const QString &path, QByteArrayView bytes);

// Creates a folder with its intermediate folders, each one it creates with mode 0700
// (folders that exist keep theirs); true when a folder is there afterwards.
bool ensureDirectory(const QString &path);

// Modification time in seconds since 1970, with sub-second precision; 0 when unreadable.
double modificationTime(const QString &path);
// The same, of a file already looked at; 0 when there was none.
double modificationTime(const std::optional<FileStamp> &stamp);

} // namespace quillmere::fileio
