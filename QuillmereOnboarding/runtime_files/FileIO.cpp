#include "runtime_files/FileIO.h"

#include "platform/AllocatorArenas.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillmere::fileio {

using detail::fillTemporary;
using detail::systemError;
using detail::writeAll;
using detail::writeThroughTemporary;

namespace {

Failure failure(int code, const QString &what, const QString &path)
{
    return Failure{code, QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code)))};
}

// `lookedAt` is the clock read just before the stat.
FileStamp stampOf(const struct stat &status, const timespec &lookedAt)
{
    const bool settled = status.st_mtim.tv_sec + kStampSettleSeconds < lookedAt.tv_sec &&
                         status.st_ctim.tv_sec + kStampSettleSeconds < lookedAt.tv_sec;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim, settled};
}

timespec clockNow()
{
    timespec time{};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

// Closes the descriptor on every path out.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The reader itself. With `known`, a file whose stamp equals it is not read: `*same`
// is set and no bytes are returned. `seen` receives the stamp of a file that was read
// and did not change while it was read.
Result<MaybeBytes> readWithStamp(const QString &path, ReadRule rule, const FileStamp *known,
                                 std::optional<FileStamp> *seen, bool *same, std::optional<FileStamp> *stable = nullptr)
{
    const timespec startedAt = clockNow();
    const QByteArray native = QFile::encodeName(path);
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!rule.followFinalLink)
        flags |= O_NOFOLLOW;
    Descriptor file;
    do {
        file.fd = ::open(native.constData(), flags);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) {
        const int code = errno;
        if (code == ENOENT)
            return MaybeBytes{};
        return failure(code == 0 ? EIO : code, QStringLiteral("open"), path);
    }
    struct stat status {
    };
    if (::fstat(file.fd, &status) != 0)
        return failure(errno, QStringLiteral("fstat"), path);
    if (!S_ISREG(status.st_mode))
        return failure(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, QStringLiteral("not a regular file:"), path);
    if (status.st_size > rule.maxBytes)
        return failure(EFBIG, QStringLiteral("over %1 bytes:").arg(rule.maxBytes), path);
    const FileStamp before = stampOf(status, startedAt);
    if (known && *known == before) {
        *same = true;
        return MaybeBytes{};
    }

    // Read straight into a buffer of the size fstat gave. The file may still shrink or grow
    // meanwhile: a short read ends it, and once the buffer is full a small probe says
    // whether there is more, so an unchanged file costs one allocation and no copy. The
    // cap holds even for a file that grows while it is read.
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    platform::preferLargePages(bytes.data(), size_t(bytes.size()));
    platform::backInBulk(bytes.data(), size_t(bytes.size()));
    qsizetype filled = 0;
    const auto readSome = [&](char *into, qsizetype room) {
        ssize_t n;
        do {
            n = ::read(file.fd, into, size_t(room));
        } while (n < 0 && errno == EINTR);
        return n;
    };
    for (;;) {
        if (filled < bytes.size()) {
            const ssize_t n = readSome(bytes.data() + filled, bytes.size() - filled);
            if (n < 0)
                return failure(errno == 0 ? EIO : errno, QStringLiteral("read"), path);
            if (n == 0)
                break;
            filled += n;
            continue;
        }
        char probe[4096];
        const ssize_t n = readSome(probe, sizeof probe);
        if (n < 0)
            return failure(errno == 0 ? EIO : errno, QStringLiteral("read"), path);
        if (n == 0)
            break;
        if (qint64(filled) + n > rule.maxBytes)
            return failure(EFBIG, QStringLiteral("over %1 bytes:").arg(rule.maxBytes), path);
        // Grown since fstat: room for as much again, within the cap.
        const qint64 room = std::min<qint64>(qint64(filled) + n + std::max<qint64>(filled, 65536), rule.maxBytes);
        bytes.resize(qsizetype(room));
        std::memcpy(bytes.data() + filled, probe, size_t(n));
        filled += n;
    }
    bytes.truncate(filled);
    const bool unchanged = ::fstat(file.fd, &status) == 0 && stampOf(status, startedAt) == before;
    if (stable && unchanged)
        *stable = before;
    // A write in the same timestamp tick as this read could leave the stamp as it is, so
    // only a settled stamp is trusted.
    if (seen && unchanged && before.settled)
        *seen = before;
    return MaybeBytes{std::move(bytes)};
}

} // namespace

Result<MaybeBytes> read(const QString &path, ReadRule rule)
{
    return readWithStamp(path, rule, nullptr, nullptr, nullptr);
}

Result<MaybeBytes> readStamped(const QString &path, ReadRule rule, std::optional<FileStamp> *stamp)
{
    stamp->reset();
    return readWithStamp(path, rule, nullptr, nullptr, nullptr, stamp);
}

std::optional<FileStamp> currentStamp(const QString &path)
{
    const timespec lookedAt = clockNow();
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return stampOf(status, lookedAt);
}

StampComparison compareStamps(const std::optional<FileStamp> &earlier, const std::optional<FileStamp> &now)
{
    if (!earlier || !now)
        return !earlier && !now ? StampComparison::same : StampComparison::different;
    if (!(*earlier == *now))
        return StampComparison::different;
    return earlier->settled ? StampComparison::same : StampComparison::undecided;
}

std::optional<FileStamp> unsettled(std::optional<FileStamp> stamp)
{
    if (stamp)
        stamp->settled = false;
    return stamp;
}

std::optional<QByteArray> readFile(const QString &path, ReadRule rule)
{
    auto result = read(path, rule);
    return result ? result.value() : std::nullopt;
}

bool FileStamp::operator==(const FileStamp &other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

ChangeAwareReader::ChangeAwareReader(ReadRule rule)
    : m_rule(rule)
{
}

Result<MaybeBytes> ChangeAwareReader::read(const QString &path, bool *unchanged)
{
    if (path != m_path) {
        m_path = path;
        m_stamp.reset();
    }
    bool same = false;
    std::optional<FileStamp> seen;
    const std::optional<FileStamp> known = std::exchange(m_stamp, std::nullopt);
    auto result = readWithStamp(path, m_rule, known ? &*known : nullptr, &seen, &same);
    if (unchanged)
        *unchanged = same;
    if (same) {
        m_stamp = known;
        return m_bytes;
    }
    m_bytes = result ? result.value() : MaybeBytes{};
    // A read without a stable stamp (no file, a failure, a file changing under the read)
    // is never reused.
    if (result && result.value())
        m_stamp = seen;
    return result;
}

bool copyFileAtomically(const QString &source, const QString &destination, std::optional<mode_t> mode, QString *error,
                        bool *sourceUnreadable)
{
    if (sourceUnreadable)
        *sourceUnreadable = false;
    const auto unreadable = [&](int code, const char *what) {
        if (error)
            *error = failure(code == 0 ? EIO : code, QLatin1String(what), source).message;
        if (sourceUnreadable)
            *sourceUnreadable = true;
        return false;
    };
    Descriptor in;
    do {
        in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (in.fd < 0 && errno == EINTR);
    if (in.fd < 0)
        return unreadable(errno, "open");
    struct stat status {
    };
    if (::fstat(in.fd, &status) != 0)
        return unreadable(errno, "fstat");
    if (!S_ISREG(status.st_mode))
        return unreadable(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, "not a regular file:");
    return writeThroughTemporary(destination, mode, error, [&](int out) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return unreadable(errno, "read");
            }
            if (n == 0)
                return true;
            if (!writeAll(out, buffer, n, error))
                return false;
        }
    });
}

namespace {

bool sameFileUnmoved(const FileStamp &a, const FileStamp &b)
{
    // A rename changes the file's change time, and nothing else.
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

} // namespace

ReplaceOutcome replaceFileIfUnchanged(const QString &path, const QByteArray &bytes, const FileStamp &expected,
                                      std::optional<mode_t> mode, QString *error)
{
    QByteArray temporary;
    if (!fillTemporary(
            path, mode, error, [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size(), error); },
            &temporary))
        return ReplaceOutcome::failed;
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const auto discard = [&](ReplaceOutcome outcome) {
        ::unlink(temporary.constData());
        return outcome;
    };
    if (currentStamp(path) != expected)
        return discard(ReplaceOutcome::changed);
    // Swapped rather than renamed over, so that a file put there since the check is not
    // lost: it comes out under the temporary name and is put back.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            if (error)
                *error = systemError("rename");
            return discard(ReplaceOutcome::failed);
        }
        // A file system without the swap: the check above is the last word.
        if (::rename(temporary.constData(), target.constData()) != 0) {
            if (error)
                *error = systemError("rename");
            return discard(ReplaceOutcome::failed);
        }
        return ReplaceOutcome::replaced;
    }
    const std::optional<FileStamp> takenOut = currentStamp(QFile::decodeName(temporary));
    if (takenOut && sameFileUnmoved(*takenOut, expected))
        return discard(ReplaceOutcome::replaced);
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
        // Theirs stays under the temporary name rather than being deleted.
        if (error)
            *error = systemError("rename back");
        return ReplaceOutcome::failed;
    }
    return discard(ReplaceOutcome::changed);
}

bool writePNG(const QString &path, const QImage &image, QString *error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("there is no image to write");
        return false;
    }
    const std::optional<QByteArray> bytes = encodePNG(image);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("PNG encoding failed");
        return false;
    }
    return writeRenderFile(path, *bytes, error);
}

std::optional<QByteArray> encodePNG(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

bool writeRenderFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (const auto refused = unwritableOutputPath(path))
        return failed(*refused);
    // A folder the user names for a render gets the usual permissions.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failed(QStringLiteral("cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return failed(file.errorString());
    }
    // The data reaches the disk (or fails, on a full one) only here.
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

std::optional<QString> unwritableOutputPath(const QString &path)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return QStringLiteral("%1 exists and is not a regular file").arg(path);
    return std::nullopt;
}

void removeAbandonedTemporaries(const QStringList &paths)
{
    for (const QString &path : paths) {
        for (const QString &removed : removeLeftoverTemporaries(path, kAbandonedTemporaryAge))
            qInfo().noquote() << QStringLiteral("Removed %1, left by a write that did not finish").arg(removed);
    }
}

bool createIfMissing(const QString &path, QByteArrayView bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    return written == bytes.size();
}

bool ensureDirectory(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat status {
    };
    if (::stat(QFile::encodeName(absolute).constData(), &status) == 0)
        return S_ISDIR(status.st_mode);
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !ensureDirectory(parent))
        return false;
    // 0700 whatever the umask: only this user reads what the shared folders hold.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return ::stat(QFile::encodeName(absolute).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

double modificationTime(const QString &path)
{
    return modificationTime(currentStamp(path));
}

double modificationTime(const std::optional<FileStamp> &stamp)
{
    if (!stamp)
        return 0;
    return double(stamp->modified.tv_sec) + double(stamp->modified.tv_nsec) / 1e9;
}

} // namespace quillmere::fileio
