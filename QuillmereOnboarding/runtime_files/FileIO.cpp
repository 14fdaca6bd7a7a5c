#include "runtime_files/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::fileio {
namespace {

mode_t defaultFileMode()
{
    // umask can only be read by setting it; do it once, early, before threads write.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

std::function<bool(const QString &)> &writeFailureForTesting()
{
    static std::function<bool(const QString &)> fails;
    return fails;
}

} // namespace

void setAtomicWriteFailureForTesting(std::function<bool(const QString &path)> fails)
{
    writeFailureForTesting() = std::move(fails);
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode, QString *error)
{
    if (writeFailureForTesting() && writeFailureForTesting()(path)) {
        if (error)
            *error = QStringLiteral("write: simulated failure");
        return false;
    }
    const mode_t finalMode = mode.value_or(defaultFileMode());
    const QFileInfo target(path);
    QByteArray templ =
        QFile::encodeName(target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1String(".XXXXXX"));
    // mkstemp creates the file 0600, so nobody else can read it before the rename.
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        if (error)
            *error = systemError("mkstemp");
        return false;
    }
    const auto fail = [&](const char *what) {
        if (error)
            *error = systemError(what);
        ::close(fd);
        ::unlink(templ.constData());
        return false;
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("write");
        }
        written += n;
    }
    if (::fchmod(fd, finalMode) != 0)
        return fail("fchmod");
    if (::fsync(fd) != 0)
        return fail("fsync");
    if (::close(fd) != 0) {
        if (error)
            *error = systemError("close");
        ::unlink(templ.constData());
        return false;
    }
    if (::rename(templ.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        if (error)
            *error = systemError("rename");
        ::unlink(templ.constData());
        return false;
    }
    return true;
}

bool writePNG(const QString &path, const QImage &image, QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (image.isNull())
        return failed(QStringLiteral("there is no image to write"));
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return failed(QStringLiteral("%1 exists and is not a regular file").arg(path));
    if (!ensureDirectory(QFileInfo(path).absolutePath()))
        return failed(QStringLiteral("cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return failed(QStringLiteral("PNG encoding failed"));
    }
    // The data reaches the disk (or fails, on a full one) only here.
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

bool ensureDirectory(const QString &path)
{
    return QDir().mkpath(path);
}

double modificationTime(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

} // namespace quillmere::fileio
