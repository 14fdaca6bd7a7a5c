#include "app/ReopenChannel.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace quillmere {
namespace {
constexpr QByteArrayView kReopenMessage = "reopen\n";

// A listener of another user is not a running instance of ours: handing it the launch
// would silently end it. (The socket's folder is private; this holds for any name.)
bool peerIsThisUser(const QLocalSocket &socket)
{
    const int fd = int(socket.socketDescriptor());
#ifdef SO_PEERCRED
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::getuid();
#endif
}
} // namespace

ReopenChannel::ReopenChannel(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}

ReopenChannel::~ReopenChannel() = default;

namespace {
// A real folder (not a link), this user's, that no one else may enter.
bool isPrivateFolderOfThisUser(const QString &path)
{
    struct stat status {
    };
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}
} // namespace

QString ReopenChannel::privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolderOfThisUser(runtime))
        return QDir::cleanPath(runtime);
    const QString own = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/quillmere-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (isPrivateFolderOfThisUser(own))
        return own;
    // Taken by someone else: the shared runtime folder is in this user's home.
    fileio::ensureDirectory(paths::runtimeCacheDirectory());
    return paths::runtimeCacheDirectory();
}

QString ReopenChannel::defaultName()
{
    return privateFolder() + QStringLiteral("/quillmere-onboarding.sock");
}

QString ReopenChannel::launchLockPath()
{
    return privateFolder() + QStringLiteral("/quillmere-onboarding.launch.lock");
}

LaunchLock::LaunchLock(const QString &path, int timeoutMs)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() >= timeoutMs) {
            ::close(fd);
            return;
        }
        ::usleep(10000);
    }
    m_fd = fd;
}

LaunchLock::~LaunchLock()
{
    release();
}

void LaunchLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool ReopenChannel::handToRunningInstance(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs) || !peerIsThisUser(socket))
        return false;
    socket.write(kReopenMessage.data(), kReopenMessage.size());
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool ReopenChannel::listen()
{
    if (m_server)
        return true;
    // Another instance that answers owns the name. A socket file nobody answers on was
    // left by a crash and is taken over.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(200) && peerIsThisUser(probe))
            return false;
    }
    QLocalServer::removeServer(m_name);
    auto *server = new QLocalServer(this);
    // Only this user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto readMessage = [this, socket] {
                if (socket->canReadLine() && socket->readLine() == kReopenMessage)
                    emit reopenRequested();
            };
            connect(socket, &QLocalSocket::readyRead, this, readMessage);
            readMessage();
        }
    });
    m_server = server;
    return true;
}

} // namespace quillmere
