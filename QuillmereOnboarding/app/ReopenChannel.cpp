#include "app/ReopenChannel.h"

#include "platform/QuitRequest.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillmere {
namespace {
constexpr QByteArrayView kReopenMessage = "reopen\n";
// The running instance's answer to it: the launch is taken, its windows come forward.
constexpr QByteArrayView kTakenAnswer = "taken\n";
// As many launches as may wait at once to be accepted.
constexpr int kListenBacklog = 50;
// A launch says "reopen" at once; connections that say nothing are dropped, the oldest
// first, beyond this many, so idle peers cannot take every descriptor.
constexpr int kMaxConnections = 16;
// Accepts per readiness of the listener: a flood of connections cannot hold the GUI thread.
constexpr int kAcceptsPerTurn = 64;
// How long the listener rests when an accept fails for want of resources.
constexpr int kAcceptPauseMs = 250;

// A name without a folder is in the temporary folder, as Qt's local sockets put it.
QByteArray socketPath(const QString &name)
{
    return QFile::encodeName(name.startsWith(u'/') ? name : QDir::tempPath() + u'/' + name);
}

bool socketAddress(const QByteArray &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// A listener of another user is not a running instance of ours: handing it the launch
// would silently end it. (The socket's folder is private; this holds for any name.)
bool peerIsThisUser(int fd)
{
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

// What stands at the socket's name.
struct NameCheck {
    enum Kind { free, ourSocket, foreign } kind = free;
    // Why a foreign name cannot be ours.
    QString why;
};

// Never follows a link at the name: a link to another socket of this user's is not a
// running instance of ours.
NameCheck checkName(const QByteArray &path)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return {NameCheck::foreign, QStringLiteral("the path is longer than a socket's name may be")};
    struct stat status {
    };
    if (::lstat(path.constData(), &status) != 0) {
        if (errno == ENOENT)
            return {};
        return {NameCheck::foreign, QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (S_ISLNK(status.st_mode))
        return {NameCheck::foreign, QStringLiteral("a symbolic link stands there")};
    if (S_ISDIR(status.st_mode))
        return {NameCheck::foreign, QStringLiteral("a folder stands there")};
    if (!S_ISSOCK(status.st_mode))
        return {NameCheck::foreign, QStringLiteral("a file that is not a socket stands there")};
    if (status.st_uid != ::getuid())
        return {NameCheck::foreign, QStringLiteral("another user's socket stands there")};
    return {NameCheck::ourSocket, {}};
}

// Until `fd` is ready for `events`, at most until `deadline`. Only a launch that has
// shown nothing yet waits here (handing itself off, or probing for a running instance).
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd ready{fd, events, 0};
        const int count = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (count > 0)
            return (ready.revents & events) != 0;
        if (count == 0 || errno != EINTR)
            return false;
    }
}

// A connection to a listener of this user's at `path`, or -1 when none answers in time.
int connectToThisUser(const QByteArray &path, int timeoutMs)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    auto closeFd = qScopeGuard([fd] { ::close(fd); });
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t size = sizeof error;
            if (!waitFor(fd, POLLOUT, deadline) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
                error != 0)
                return -1;
            break;
        }
        // The listener's queue is full: it may make room before the deadline.
        if (errno != EAGAIN || deadline.hasExpired())
            return -1;
        ::usleep(10000);
    }
    if (!peerIsThisUser(fd))
        return -1;
    closeFd.dismiss();
    return fd;
}

bool sendAll(int fd, QByteArrayView bytes, const QDeadlineTimer &deadline)
{
    while (!bytes.isEmpty()) {
        const ssize_t sent = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes = bytes.sliced(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// The running instance's answer, whole, before `deadline`. A refusal is the connection
// closed (or reset) without it.
bool receivedAnswer(int fd, const QDeadlineTimer &deadline)
{
    QByteArray answer;
    while (answer.size() < kTakenAnswer.size()) {
        char buffer[16];
        const ssize_t got = ::recv(fd, buffer, size_t(kTakenAnswer.size() - answer.size()), 0);
        if (got > 0) {
            answer.append(buffer, got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLIN, deadline))
                return false;
        } else {
            return false;
        }
    }
    return answer == kTakenAnswer;
}

// A listening socket at `path` that only this user may connect to, or -1. It is bound in
// a fresh private folder, made this user's alone and only then moved to its name, so no
// one can connect while its mode is still the default. `boundFile` receives the socket file's
// device and inode, which the move keeps.
int listenPrivately(const QByteArray &path, struct stat *boundFile)
{
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray folder = path.left(slash + 1) + "quillmere-socket-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return -1;
    const QByteArray bound = folder + "/s";
    const auto removeFolder = qScopeGuard([&] {
        const int error = errno;
        ::unlink(bound.constData());
        ::rmdir(folder.constData());
        errno = error;
    });
    sockaddr_un address;
    if (!socketAddress(bound, address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::lstat(bound.constData(), boundFile) != 0 || ::chmod(bound.constData(), S_IRWXU) != 0 ||
        ::listen(fd, kListenBacklog) != 0 || ::rename(bound.constData(), path.constData()) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

ReopenChannel::ReopenChannel(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}

ReopenChannel::~ReopenChannel()
{
    stopListening();
}

void ReopenChannel::stopListening()
{
    if (m_listener >= 0) {
        // First the name, so that a launch refused below finds it free and listens there.
        // The name goes with the instance that answered on it, but only while it is still
        // the socket bound here: whatever was put there since is someone else's. Checked
        // before the close, while the socket file's inode cannot be freed and handed to
        // another file.
        struct stat status {
        };
        if (::lstat(m_path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_dev == m_device &&
            status.st_ino == m_inode)
            ::unlink(m_path.constData());
    }
    while (!m_order.isEmpty())
        closeConnection(m_order.constFirst());
    if (m_listener >= 0) {
        // The notifier may be the sender of the signal being handled.
        m_listenerNotifier->setEnabled(false);
        m_listenerNotifier->deleteLater();
        m_listenerNotifier = nullptr;
        // Launches still queued at the listener find their connections reset.
        ::close(m_listener);
        m_listener = -1;
    }
}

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
    const QByteArray path = socketPath(m_name);
    if (checkName(path).kind != NameCheck::ourSocket)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    const int fd = connectToThisUser(path, timeoutMs);
    if (fd < 0)
        return false;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // Bytes taken by the socket are not yet a launch taken: an instance that is quitting
    // never reads them.
    return sendAll(fd, kReopenMessage, deadline) && receivedAnswer(fd, deadline);
}

bool ReopenChannel::listen()
{
    if (m_listener >= 0)
        return true;
    const QByteArray path = socketPath(m_name);
    const auto report = [&](const QString &why) {
        qWarning().noquote() << QStringLiteral("Quillmere cannot answer later launches at %1 (%2); they start "
                                               "as instances of their own")
                                    .arg(QFile::decodeName(path), why);
        return false;
    };
    const NameCheck name = checkName(path);
    if (name.kind == NameCheck::foreign)
        return report(name.why);
    if (name.kind == NameCheck::ourSocket) {
        // Another instance that answers owns the name. A socket file nobody answers on
        // was left by a crash and is taken over.
        if (const int probe = connectToThisUser(path, 200); probe >= 0) {
            ::close(probe);
            return false;
        }
        ::unlink(path.constData());
    }
    struct stat bound {
    };
    const int fd = listenPrivately(path, &bound);
    if (fd < 0)
        return report(QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)));
    m_listener = fd;
    m_path = path;
    m_device = bound.st_dev;
    m_inode = bound.st_ino;
    m_listenerNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &ReopenChannel::acceptConnections);
    return true;
}

void ReopenChannel::acceptConnections()
{
    // A launch read below may find the quit begun and stop the listener.
    for (int accepted = 0; accepted < kAcceptsPerTurn && m_listener >= 0;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors or memory: the waiting launch stays readable, so the
            // notifier would fire at once again. An idle connection makes room; with none,
            // the listener rests a moment.
            if ((errno == EMFILE || errno == ENFILE) && !m_order.isEmpty()) {
                closeConnection(m_order.constFirst());
                continue;
            }
            pauseAccepting();
            return;
        }
        ++accepted;
        if (m_connections.size() >= kMaxConnections)
            closeConnection(m_order.constFirst());
        auto *notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        m_connections.insert(fd, Connection{notifier, {}, false});
        m_order.append(fd);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { readConnection(fd); });
        // Bytes sent before the accept are there now.
        readConnection(fd);
    }
}

void ReopenChannel::readConnection(int fd)
{
    const auto found = m_connections.find(fd);
    if (found == m_connections.end())
        return;
    Connection *connection = &*found;
    // One read per readiness: what is left makes the notifier fire again at the next pass,
    // so a peer that keeps writing cannot hold the GUI thread here.
    char buffer[512];
    ssize_t got;
    do {
        got = ::recv(fd, buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (got <= 0) {
        closeConnection(fd);
        return;
    }
    for (const char byte : QByteArrayView(buffer, got)) {
        // A line longer than the message can never be it: it is skipped, not kept.
        if (!connection->skippingLine && connection->line.size() < kReopenMessage.size())
            connection->line.append(byte);
        else
            connection->skippingLine = true;
        if (byte != '\n')
            continue;
        const bool reopen = !connection->skippingLine && connection->line == kReopenMessage;
        connection->line.clear();
        connection->skippingLine = false;
        if (!reopen)
            continue;
        // Asked to quit (a signal not acted on yet): the windows are about to go, so the
        // launch is refused and starts an instance of its own.
        if (platform::quitRequested()) {
            stopListening();
            return;
        }
        const bool answered = ::send(fd, kTakenAnswer.data(), size_t(kTakenAnswer.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(kTakenAnswer.size());
        // The launch has said all it has to say; its descriptor is free again.
        closeConnection(fd);
        // One that gave up waiting starts an instance of its own, which shows a window.
        if (answered)
            emit reopenRequested();
        return;
    }
}

void ReopenChannel::pauseAccepting()
{
    if (!m_listenerNotifier->isEnabled())
        return;
    m_listenerNotifier->setEnabled(false);
    QTimer::singleShot(kAcceptPauseMs, this, [this] {
        if (m_listenerNotifier)
            m_listenerNotifier->setEnabled(true);
    });
}

void ReopenChannel::closeConnection(int fd)
{
    const auto found = m_connections.find(fd);
    if (found == m_connections.end())
        return;
    QSocketNotifier *notifier = found->notifier;
    m_connections.erase(found);
    m_order.removeOne(fd);
    // The notifier may be the sender of the signal being handled.
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(fd);
}

} // namespace quillmere
