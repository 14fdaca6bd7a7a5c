#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

// The one atomic writer. It sits in the platform layer so that the platform's own files
// (the symbol masks' cache) are written as the shared files are; `runtime_files/FileIO.h`
// brings it to everyone else.
namespace quillmere::fileio {

// Writes to a temporary file in the same folder, then renames it into place, so a
// reader sees the old bytes or the new ones, never a part. With `mode`, the temporary
// file carries that mode from its creation (it is never readable by others, even for
// an instant); without it, the process's default permissions apply. The folder must
// exist. Returns false, leaving the old file, on any failure; `error` then says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode = std::nullopt,
                         QString *error = nullptr);
// writeFileAtomically() that does not wait for the bytes to reach the disk: for a backup of
// bytes just written durably to another file. A crash soon after can leave it old or
// empty; the other file holds the bytes either way.
bool writeBackupAtomically(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode = std::nullopt,
                           QString *error = nullptr);

// Removes what writes of `path` killed before their rename left beside it: the regular
// files of this user's whose names are exactly the temporary names writeFileAtomically
// gives for it, which carry a mark of this application's own (a link, a folder, another
// user's file, the runtime's temporary files and any other name stay). With
// `unchangedFor`, only those last written at least that long ago: a write under way
// changes its temporary file all along, so where another instance may be writing the file
// (no lock held, or writers that take none), age is what tells a file cut off from one
// still being written. Gives the names removed.
QStringList removeLeftoverTemporaries(const QString &path, std::chrono::seconds unchangedFor = std::chrono::seconds(0));

// Tests make atomic writes fail as a full disk would (root ignores a read-only folder):
// while set, a write whose path the predicate accepts fails and leaves the old file.
// Returns the predicate it replaces.
std::function<bool(const QString &path)>
setAtomicWriteFailureForTesting(std::function<bool(const QString &path)> fails);

// The steps every atomic write shares, for the other writers of runtime_files/FileIO.cpp.
namespace detail {
QString systemError(const char *what);
bool writeAll(int fd, const char *data, qint64 size, QString *error);
// The temporary file filled through `fill(fd)` (which sets `error` itself and returns
// false to give up), on disk (unless `durable` is false) and with its final mode;
// `temporary` receives its name. False, with nothing left behind, on any failure.
bool fillTemporary(const QString &path, std::optional<mode_t> mode, QString *error,
                   const std::function<bool(int fd)> &fill, QByteArray *temporary, bool durable = true);
// fillTemporary(), then renamed over `path`.
bool writeThroughTemporary(const QString &path, std::optional<mode_t> mode, QString *error,
                           const std::function<bool(int fd)> &fill, bool durable = true);
} // namespace detail

} // namespace quillmere::fileio
