#include "platform/ModuleLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillmere::platform {
namespace {

// Why the file open at `fd` cannot be handed to the loader, or null: it must be a regular
// file of this machine's ELF kind whose size covers every segment the loader maps.
const char *unloadableReason(int fd)
{
    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        return "cannot be examined";
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    const auto size = quint64(status.st_size);
    ElfW(Ehdr) header{};
    if (::pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not a library";
    // The loader itself turns away another machine's code, before it maps anything.
    constexpr unsigned char nativeClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char nativeData = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
    if (header.e_ident[EI_CLASS] != nativeClass || header.e_ident[EI_DATA] != nativeData || header.e_type != ET_DYN ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
        return "not a library for this machine";
    const quint64 headersSize = quint64(header.e_phnum) * sizeof(ElfW(Phdr));
    if (header.e_phoff > size || headersSize > size - header.e_phoff)
        return "truncated";
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (::pread(fd, segments.data(), size_t(headersSize), off_t(header.e_phoff)) != ssize_t(headersSize))
        return "cannot be read";
    for (const ElfW(Phdr) & segment : segments) {
        if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return "truncated";
    }
    return nullptr;
}

QString cannotLoad(const QString &path, const char *reason)
{
    return QStringLiteral("cannot load %1 (%2)").arg(path, QString::fromLocal8Bit(reason));
}

} // namespace

QString moduleBesideExecutable(const QString &fileName)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName;
}

LoadedModule loadCheckedModule(const QString &path, const char *symbol)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {nullptr, cannotLoad(path, std::strerror(errno))};
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (const char *problem = unloadableReason(fd))
        return {nullptr, cannotLoad(path, problem)};
    const QByteArray viaDescriptor = "/proc/self/fd/" + QByteArray::number(fd);
    void *handle = ::dlopen(viaDescriptor.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = ::dlerror();
        return {nullptr, cannotLoad(path, error ? error : "unknown error")};
    }
    const auto entry = reinterpret_cast<QFunctionPointer>(::dlsym(handle, symbol));
    if (!entry) {
        ::dlclose(handle);
        return {nullptr, QStringLiteral("%1 has no %2").arg(path, QLatin1String(symbol))};
    }
    return {entry, {}};
}

} // namespace quillmere::platform
