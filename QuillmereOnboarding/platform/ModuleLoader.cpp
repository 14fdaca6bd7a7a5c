#include "platform/ModuleLoader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillmere::platform {
namespace {

// Why the file open at `fd` cannot be handed to the dynamic loader, or null: it must be a
// regular file whose bytes, read through that very descriptor, have the SHA-256 digest
// `expectedSha256`.
const char *unloadableReason(int fd, const char *expectedSha256)
{
    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        return "cannot be examined";
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
        return "cannot be read";
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!digest.addData(&file))
        return "cannot be read";
    if (digest.result().toHex() != QByteArrayView(expectedSha256))
        return "its bytes differ from the build's: a module stripped or rewritten after the build (its RPATH, "
               "its debug symbols split off) is not loaded";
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

LoadedModule loadCheckedModule(const QString &path, const char *symbol, const char *expectedSha256)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {nullptr, cannotLoad(path, std::strerror(errno))};
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (const char *problem = unloadableReason(fd, expectedSha256))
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

void loadCheckedModuleInBackground(const QString &path, const char *symbol, const char *expectedSha256,
                                   QObject *context, std::function<void(const LoadedModule &)> done)
{
    // The thread only ever reaches `context` under the lock, and a context going away
    // clears it under the same lock: a result posted before that is dropped with the
    // context's other pending events.
    struct Receiver {
        QMutex lock;
        QObject *context = nullptr;
    };
    auto receiver = std::make_shared<Receiver>();
    receiver->context = context;
    QObject::connect(context, &QObject::destroyed, [receiver] {
        const QMutexLocker locked(&receiver->lock);
        receiver->context = nullptr;
    });
    std::thread([receiver, path, symbol, expectedSha256, done = std::move(done)] {
        const LoadedModule module = loadCheckedModule(path, symbol, expectedSha256);
        const QMutexLocker locked(&receiver->lock);
        if (receiver->context)
            QMetaObject::invokeMethod(
                receiver->context, [done, module] { done(module); }, Qt::QueuedConnection);
    }).detach();
}

} // namespace quillmere::platform
