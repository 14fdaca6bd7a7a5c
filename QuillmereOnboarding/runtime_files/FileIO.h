#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

class QImage;

// Small file helpers shared by every owner of a shared file.
namespace quillmere::fileio {

// The whole file, or nothing when it cannot be read.
std::optional<QByteArray> readFile(const QString &path);

// Writes to a temporary file in the same folder, then renames it into place, so a
// reader sees the old bytes or the new ones, never a part. With `mode`, the temporary
// file carries that mode from its creation (it is never readable by others, even for
// an instant); without it, the process's default permissions apply. The folder must
// exist. Returns false, leaving the old file, on any failure; `error` then says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode = std::nullopt,
                         QString *error = nullptr);

// Tests make atomic writes fail as a full disk would (root ignores a read-only folder):
// while set, a write whose path the predicate accepts fails and leaves the old file.
void setAtomicWriteFailureForTesting(std::function<bool(const QString &path)> fails);

// Writes `image` as a PNG file the user asked for (a render's output path): creates the
// folder, refuses a path that exists and is not a regular file (a pipe, a device), and
// reports success only when every byte reached the file. `error` then says why not.
bool writePNG(const QString &path, const QImage &image, QString *error = nullptr);

// Creates a folder with its intermediate folders; true when it exists afterwards.
bool ensureDirectory(const QString &path);

// Modification time in seconds since 1970, with sub-second precision; 0 when unreadable.
double modificationTime(const QString &path);

} // namespace quillmere::fileio
