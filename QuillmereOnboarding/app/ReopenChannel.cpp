#include "app/ReopenChannel.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace quillmere {
namespace {
constexpr QByteArrayView kReopenMessage = "reopen\n";

// The socket lies in a folder every user may write to. A listener of another user
// is not a running instance of ours: handing it the launch would silently end it.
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

QString ReopenChannel::defaultName()
{
    return QStringLiteral("quillmere-onboarding-%1").arg(::getuid());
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
