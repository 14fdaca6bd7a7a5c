/*
 * Writes a file by filling a temporary file beside it, then renaming that file over the target, so
 * a reader gets either the whole old contents or the whole new ones. fillTemporary creates the
 * temporary file with mkstemp, fills it through a callback, sets its final mode, optionally fsyncs
 * it and closes it, and unlinks it on any failure. writeThroughTemporary adds the rename. The two
 * public writers differ only in whether fsync runs. removeLeftoverTemporaries lists the target's
 * folder for names built by the same prefix and removes matching files. A test predicate held in a
 * function-local static can make writes fail before anything is created.
 */
#include "platform/AtomicWrite.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillmere::fileio {
namespace {

// Reading the umask means setting it, so the value is read once, in a static initialiser, and put
// back straight away.
mode_t defaultFileMode()
{
    // umask can only be read by setting it; do it once, early, before threads write.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    // For example, a umask of 022 gives 0666 & ~022 = 0644, and a umask of 077 gives 0600.
    return 0666 & ~mask;
}

// An empty function means no simulated failure. setAtomicWriteFailureForTesting swaps the function
// in and hands back the previous one.
std::function<bool(const QString &)> &writeFailureForTesting()
{
    static std::function<bool(const QString &)> fails;
    return fails;
}

// The temporary file beside `target`: a dot, at most the first 32 units of the target's
// name (so that a name near the 255-byte limit still has one), our mark and mkstemp's six
// characters. The mark is what makes a name ours: the runtime, other programs and people
// leave names of the same shape beside the shared files ("...json.backup", a mkstemp of
// their own), and those are never removed.
constexpr int kTemporaryUniqueCharacters = 6;
constexpr QLatin1StringView kTemporaryMark(".quillmere-onboarding-tmp-");

// Keeps the first 32 UTF-16 units of the name and drops a trailing high surrogate, so a surrogate
// pair is never split. For "settings.json" the result is
// ".settings.json.quillmere-onboarding-tmp-".
QString temporaryPrefix(const QFileInfo &target)
{
    QString stem = target.fileName().left(32);
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    return QLatin1Char('.') + stem + kTemporaryMark;
}

// The template is the absolute folder, the prefix and six 'X' characters, in the file-name
// encoding. mkstemp overwrites the X characters in place.
QByteArray temporaryTemplate(const QFileInfo &target)
{
    return QFile::encodeName(target.absolutePath() + QLatin1Char('/') + temporaryPrefix(target) +
                             QString(kTemporaryUniqueCharacters, QLatin1Char('X')));
}

// mkstemp's characters.
bool isTemporaryUnique(QByteArrayView text)
{
    // Requires exactly six ASCII letters or digits. A name with anything after the unique part,
    // such as a ".backup" suffix, fails the length check and is left alone.
    return text.size() == kTemporaryUniqueCharacters && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

} // namespace

std::function<bool(const QString &path)> setAtomicWriteFailureForTesting(std::function<bool(const QString &path)> fails)
{
    return std::exchange(writeFailureForTesting(), std::move(fails));
}

namespace detail {

QString systemError(const char *what)
{
    // Reads errno, so it must run straight after the call that failed.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool fillTemporary(const QString &path, std::optional<mode_t> mode, QString *error,
                   const std::function<bool(int fd)> &fill, QByteArray *temporary, bool durable)
{
    // The simulated failure is checked first, so no temporary file is created for it.
    if (writeFailureForTesting() && writeFailureForTesting()(path)) {
        if (error)
            *error = QStringLiteral("write: simulated failure");
        return false;
    }
    const mode_t finalMode = mode.value_or(defaultFileMode());
    const QFileInfo target(path);
    QByteArray templ = temporaryTemplate(target);
    // mkstemp creates the file 0600, so nobody else can read it before the rename.
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        if (error)
            *error = systemError("mkstemp");
        return false;
    }
    // When `what` is null, `error` keeps whatever fill set. The descriptor is closed and the
    // temporary file unlinked, so nothing is left behind.
    const auto fail = [&](const char *what) {
        if (error && what)
            *error = systemError(what);
        ::close(fd);
        ::unlink(templ.constData());
        return false;
    };
    if (!fill(fd))
        return fail(nullptr);
    // The mode is set after filling and before the rename, so the file has its final mode from the
    // moment it appears under `path`.
    if (::fchmod(fd, finalMode) != 0)
        return fail("fchmod");
    // Only the backup writer passes durable as false, which skips fsync.
    if (durable && ::fsync(fd) != 0)
        return fail("fsync");
    // A failed close has already released the descriptor, so the fail lambda, which closes it
    // again, is not used here.
    if (::close(fd) != 0) {
        if (error)
            *error = systemError("close");
        ::unlink(templ.constData());
        return false;
    }
    *temporary = templ;
    return true;
}

bool writeThroughTemporary(const QString &path, std::optional<mode_t> mode, QString *error,
                           const std::function<bool(int fd)> &fill, bool durable)
{
    QByteArray temporary;
    if (!fillTemporary(path, mode, error, fill, &temporary, durable))
        return false;
    // The temporary file sits in the target's folder, so rename replaces the target in one step.
    // On failure the temporary file is removed and the old file stays.
    if (::rename(temporary.constData(), QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData()) != 0) {
        if (error)
            *error = systemError("rename");
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// Loops because write may accept fewer bytes than asked, and retries when a signal interrupts it
// (EINTR). A size of 0 writes nothing and returns true.
bool writeAll(int fd, const char *data, qint64 size, QString *error)
{
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size_t(size - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = systemError("write");
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace detail

using detail::writeAll;
using detail::writeThroughTemporary;

bool writeFileAtomically(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode, QString *error)
{
    return writeThroughTemporary(path, mode, error,
                                 [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size(), error); });
}

bool writeBackupAtomically(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode, QString *error)
{
    return writeThroughTemporary(
        path, mode, error, [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size(), error); }, false);
}

QStringList removeLeftoverTemporaries(const QString &path, std::chrono::seconds unchangedFor)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A time ahead of the clock (set back since) counts as a write just now.
    const auto young = [&](const struct stat &status) {
        // With unchangedFor at zero, no file counts as young, so every match is removed. With 60 s
        // and a clock at 1000, a file modified at 950 (more than 940) is kept, and one modified at
        // 930 is removed. A modification time in the future also counts as young.
        return unchangedFor.count() > 0 && status.st_mtim.tv_sec > now.tv_sec - time_t(unchangedFor.count());
    };
    const QFileInfo target(path);
    const QByteArray prefix = QFile::encodeName(temporaryPrefix(target));
    QStringList removed;
    // The checks and the removal work relative to this one folder descriptor. A folder that cannot
    // be opened gives an empty list.
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return removed;
    // On success fdopendir takes over the descriptor, and closedir later closes it. On failure it
    // is closed here.
    DIR *listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return removed;
    }
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArrayView name(entry->d_name);
        // Only the exact shape prefix plus six letters or digits matches.
        if (!name.startsWith(prefix) || !isTemporaryUnique(name.sliced(prefix.size())))
            continue;
        struct stat status {
        };
        // AT_SYMLINK_NOFOLLOW makes a symlink fail S_ISREG. Another user's files and young files
        // are skipped as well.
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid() || young(status))
            continue;
        // Only names actually unlinked are reported, each as a full path.
        if (::unlinkat(folder, entry->d_name, 0) == 0)
            removed.append(target.absolutePath() + QLatin1Char('/') + QFile::decodeName(entry->d_name));
    }
    ::closedir(listing);
    return removed;
}

} // namespace quillmere::fileio
