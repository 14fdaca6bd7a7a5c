#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;

namespace quillmere {

// A second bare launch while the application runs stands for a Dock reopen: the new
// process hands "reopen" to the running one over a per-user Unix-domain socket and exits
// once the running one answers that it took it. The running instance reads its
// connections without blocking, as they become readable, keeps a few at a time, and
// answers and closes each once it has said "reopen". Once its quit has begun it takes no
// more launches: they start instances of their own.
class ReopenChannel : public QObject
{
    Q_OBJECT

public:
    explicit ReopenChannel(const QString &name = defaultName(), QObject *parent = nullptr);
    ~ReopenChannel() override;

    // The socket, in privateFolder().
    static QString defaultName();
    // Where this user's socket and launch lock live: $XDG_RUNTIME_DIR when it is a folder
    // of this user's that nobody else may enter; else "quillmere-<uid>" in the temporary
    // folder, made 0700 and checked to be ours; else the shared runtime folder. Another
    // user can take no name here.
    static QString privateFolder();
    static QString launchLockPath();

    // How long a launch waits for the running instance to take it. One that is quitting
    // refuses at once; only one that does not answer at all (stopped, hung) takes this long.
    static constexpr int kHandOffBoundMs = 5000;

    // Sends "reopen" to a running instance; true when one answered within `timeoutMs` that
    // it took it. A refusal, a closed connection or silence is false: the launch then
    // starts an instance of its own.
    bool handToRunningInstance(int timeoutMs = kHandOffBoundMs) const;
    // Starts answering later launches; false when another instance already listens, or
    // when the name cannot be ours (a folder, a link or another user's socket stands
    // there, the path is too long for a socket): that is logged, and this instance runs
    // on without answering.
    bool listen();
    // The quit has begun: the name goes (while it still holds the socket bound here), the
    // listener closes, and launches not answered yet are closed unanswered, so each starts
    // an instance of its own.
    void stopListening();

signals:
    void reopenRequested();

private:
    struct Connection {
        QSocketNotifier *notifier = nullptr;
        QByteArray line;
        bool skippingLine = false;
    };
    void acceptConnections();
    void readConnection(int fd);
    void closeConnection(int fd);
    void pauseAccepting();

    QString m_name;
    QByteArray m_path;
    // The socket file bound at m_path.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_listener = -1;
    QSocketNotifier *m_listenerNotifier = nullptr;
    QHash<int, Connection> m_connections;
    // The connections' descriptors, oldest first.
    QList<int> m_order;
};

// Held by a launch from its hand-off attempt until it listens, so that of launches made
// at the same moment exactly one becomes the running instance. Waits at most
// `timeoutMs` for another launch; then goes on without it.
class LaunchLock
{
public:
    explicit LaunchLock(const QString &path = ReopenChannel::launchLockPath(), int timeoutMs = 10000);
    ~LaunchLock();
    LaunchLock(const LaunchLock &) = delete;
    LaunchLock &operator=(const LaunchLock &) = delete;

    void release();

private:
    int m_fd = -1;
};

} // namespace quillmere
