#include "platform/ClipPlayback.h"

#include "platform/ClipPlaybackModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

#include <atomic>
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

std::atomic<ClipPlayback *> g_override{nullptr};

class ModuleClipPlayer final : public ClipPlayer
{
public:
    // Takes the clip the module opened with this player as the callback's context.
    void attach(clip_module::Clip *clip) { m_clip.reset(clip); }

    static void clipFinished(void *context, bool successfully)
    {
        emit static_cast<ModuleClipPlayer *>(context)->finished(successfully);
    }

    void play() override { m_clip->play(); }
    void stop() override { m_clip->stop(); }

private:
    std::unique_ptr<clip_module::Clip> m_clip;
};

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

} // namespace

ClipPlayback &ClipPlayback::system()
{
    if (ClipPlayback *playback = g_override.load())
        return *playback;
    static ModuleClipPlayback instance;
    return instance;
}

void ClipPlayback::setSystemForTesting(ClipPlayback *playback)
{
    g_override.store(playback);
}

ModuleClipPlayback::ModuleClipPlayback() = default;

ModuleClipPlayback::ModuleClipPlayback(QString modulePath)
    : m_modulePath(std::move(modulePath))
{
}

// The module stays loaded: players it made may outlive this object.
ModuleClipPlayback::~ModuleClipPlayback() = default;

QString ModuleClipPlayback::moduleFileName()
{
    return QStringLiteral(QUILLMERE_CLIP_PLAYBACK_MODULE);
}

bool ModuleClipPlayback::load()
{
    if (m_state != State::notLoaded)
        return m_state == State::loaded;
    m_state = State::failed;
    // Only the executable's own folder (found through /proc/self/exe, not the command
    // line or the environment) and an absolute path, so no search path is consulted.
    const QString path = m_modulePath.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + moduleFileName()
                             : m_modulePath;
    // Opened without waiting (a FIFO there would block the open for good) and checked
    // before the loader maps it: a truncated library faults when its missing pages are
    // touched. The loader then opens this very file through its descriptor.
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        qWarning("Clip playback: cannot load %s (%s); clips cannot be played.", qPrintable(path), std::strerror(errno));
        return false;
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (const char *problem = unloadableReason(fd)) {
        qWarning("Clip playback: cannot load %s (%s); clips cannot be played.", qPrintable(path), problem);
        return false;
    }
    const QByteArray viaDescriptor = "/proc/self/fd/" + QByteArray::number(fd);
    void *handle = ::dlopen(viaDescriptor.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = ::dlerror();
        qWarning("Clip playback: cannot load %s (%s); clips cannot be played.", qPrintable(path),
                 error ? error : "unknown error");
        return false;
    }
    m_openClip = reinterpret_cast<QFunctionPointer>(::dlsym(handle, clip_module::kOpenClipSymbol));
    if (!m_openClip) {
        qWarning("Clip playback: %s has no %s; clips cannot be played.", qPrintable(path),
                 clip_module::kOpenClipSymbol);
        ::dlclose(handle);
        return false;
    }
    m_state = State::loaded;
    return true;
}

bool ModuleClipPlayback::isAvailable()
{
    return load();
}

std::unique_ptr<ClipPlayer> ModuleClipPlayback::open(const QString &path)
{
    if (!load())
        return nullptr;
    auto player = std::make_unique<ModuleClipPlayer>();
    const auto openClip = reinterpret_cast<clip_module::OpenClipFunction>(m_openClip);
    clip_module::Clip *clip = openClip(path, &ModuleClipPlayer::clipFinished, player.get());
    if (!clip)
        return nullptr;
    player->attach(clip);
    return player;
}

} // namespace quillmere::platform
