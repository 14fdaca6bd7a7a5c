/*
 * Checks the socket through which a later launch reaches the running instance: which folder holds
 * it, that a second launch is answered and exits 0 while the first runs on, that silent
 * connections are dropped, that quit removes only its own socket, and that names which cannot be
 * its own are reported and left alone. The helpers build Unix addresses, make blocking connections
 * and tell when the peer has closed; Descriptors closes what a test holds. Each test starts from
 * an emptied socket folder, waits for the first instance to listen, and ends it with SIGTERM,
 * expecting exit 0.
 */
#include "AppProcess.h"
#include "TestSupport.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace quillmere;
using quillmere::testing::AppProcess;

namespace {

// The encoded path is copied into sun_path but cut to leave its last byte as the zero from
// value-initialisation; on Linux, where sun_path has 108 bytes, at most 107 are copied, so a
// longer path names some other file.
sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), std::min(size_t(bytes.size()), sizeof address.sun_path - 1));
    return address;
}

// A blocking connection to the socket at `path` (the connect waits while the listener's
// queue is full, up to its own limit); -1 when none is made.
int connectTo(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The send time-out also bounds how long a blocking connect waits on a full listen queue, so
    // one stuck connection fails after 60 s instead of hanging the test.
    const timeval limit{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The peer has closed the connection.
bool closedByPeer(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    // A zero time-out makes this a check, not a wait: a connection with nothing to read counts as
    // still open.
    if (::poll(&ready, 1, 0) != 1)
        return false;
    char byte;
    // A peek returning 0 is an orderly end from the peer and consumes nothing; POLLHUP or POLLERR
    // count as closed even when unread data is still queued.
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0 || (ready.revents & (POLLHUP | POLLERR)) != 0;
}

// Descriptors closed when the test's scope ends.
struct Descriptors {
    std::vector<int> fds;
    ~Descriptors()
    {
        for (const int fd : fds)
            ::close(fd);
    }
};

} // namespace

class TestAppReopenSocket : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A socket left by a killed run must not stand for a running instance.
        QDir(AppProcess::socketFolder()).removeRecursively();
    }

    // Where the socket goes, and that a name another user took changes nothing.
    void reopenSocketFolder_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::newRow("private temporary folder") << "none";
        QTest::newRow("XDG_RUNTIME_DIR") << "runtime";
        QTest::newRow("folder of another user") << "squatted";
        QTest::newRow("folder open to everyone") << "open";
    }

    void reopenSocketFolder()
    {
        QFETCH(QString, setUp);
        QStringList environment;
        // With no runtime folder given, the socket is expected in the private temporary folder.
        QString expected = AppProcess::privateSocketFolder();
        const QByteArray own = QFile::encodeName(AppProcess::privateSocketFolder());
        QTemporaryDir runtime;
        if (setUp == QLatin1String("runtime")) {
            // Only the owner may use the runtime folder, so the application accepts it as the
            // socket's place.
            QVERIFY(QFile::setPermissions(runtime.path(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            environment << QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path();
            expected = runtime.path();
        } else if (setUp == QLatin1String("squatted")) {
            if (::getuid() != 0)
                QSKIP("giving a folder to another user needs root");
            // Giving the folder to uid 65534 leaves the private name held by another user; the
            // expected place becomes the runtime cache folder.
            QCOMPARE(::mkdir(own.constData(), 0700), 0);
            QCOMPARE(::chown(own.constData(), 65534, 65534), 0);
            expected = paths::runtimeCacheDirectory();
        } else if (setUp == QLatin1String("open")) {
            QCOMPARE(::mkdir(own.constData(), 0777), 0);
            // mkdir's mode passes through the umask, so chmod sets 0777 outright.
            QCOMPARE(::chmod(own.constData(), 0777), 0);
            expected = paths::runtimeCacheDirectory();
        }
        // Both launches share one environment, so the second finds the first's socket, hands over
        // and exits 0 while the first keeps running.
        AppProcess first({}, environment);
        QVERIFY(first.waitUntilListening(90000, expected));
        AppProcess second({}, environment);
        QVERIFY(second.finishedWith(0));
        QVERIFY(first.process().state() == QProcess::Running);
        if (setUp == QLatin1String("none")) {
            struct stat status {
            };
            // lstat does not follow a link, so this checks the folder the application made at the
            // name itself, with mode 0700.
            QCOMPARE(::lstat(own.constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
        }
        ::kill(pid_t(first.process().processId()), SIGTERM);
        QVERIFY(first.finishedWith(0));
    }

    // Connections that say nothing cannot take the running instance's descriptors: past a
    // few, the oldest are dropped, and a reopen that comes after them is still answered.
    void idleConnectionsLeaveReopensAnswered()
    {
        // More connections than the application's 1,024 descriptors, so it must drop some to stay
        // able to answer.
        constexpr int kIdle = 1100;
        // The application starts with the usual limit of 1,024 descriptors, fewer than the
        // connections; this process holds them all.
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        if (limit.rlim_max < rlim_t(kIdle + 200))
            QSKIP("this process may not hold 1,300 descriptors");
        const rlim_t given = limit.rlim_cur;
        const auto restore = qScopeGuard([&limit, given] {
            limit.rlim_cur = given;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        // The child takes the soft limit in force when it starts: at most 1,024 for the
        // application, then at least 1,300 for this process. With a soft limit of 4,096 the child
        // gets 1,024 and this process keeps 4,096.
        limit.rlim_cur = std::min<rlim_t>(given, 1024);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        AppProcess first({});
        limit.rlim_cur = std::max<rlim_t>(given, kIdle + 200);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        QVERIFY(first.waitUntilListening());
        const QString socket = AppProcess::privateSocketFolder() + QStringLiteral("/quillmere-onboarding.sock");
        Descriptors idle;
        for (int i = 0; i < kIdle; ++i) {
            const int fd = connectTo(socket);
            QVERIFY2(fd >= 0, qPrintable(QStringLiteral("connection %1: %2").arg(i).arg(std::strerror(errno))));
            idle.fds.push_back(fd);
        }
        const auto closed = [&idle] { return std::count_if(idle.fds.begin(), idle.fds.end(), closedByPeer); };
        // Only a handful stay open; the rest were closed by the application.
        QTRY_VERIFY_WITH_TIMEOUT(closed() >= kIdle - 64, 90000);

        // A launch saying "reopen" is read, handled, and its connection closed.
        Descriptors reopen;
        reopen.fds.push_back(connectTo(socket));
        QVERIFY(reopen.fds[0] >= 0);
        // MSG_NOSIGNAL turns a connection already closed into an error return instead of a SIGPIPE
        // that would end the test.
        QCOMPARE(::send(reopen.fds[0], "reopen\n", 7, MSG_NOSIGNAL), ssize_t(7));
        QTRY_VERIFY_WITH_TIMEOUT(closedByPeer(reopen.fds[0]), 90000);
        // After all the silent connections, a real second launch still reaches the first instance
        // and exits 0.
        AppProcess second({});
        QVERIFY(second.finishedWith(0));
        QCOMPARE(first.process().state(), QProcess::Running);
        ::kill(pid_t(first.process().processId()), SIGTERM);
        QVERIFY(first.finishedWith(0));
    }

    // At quit the socket is removed only while its name still holds it: whatever took the
    // name after the start (the socket itself removed or moved away) is left as it is.
    void quitRemovesOnlyItsOwnSocket_data()
    {
        QTest::addColumn<QString>("putThere");
        QTest::newRow("nothing: the socket is removed") << "nothing";
        QTest::newRow("regular file") << "file";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("symbolic link to the moved socket") << "link";
        QTest::newRow("another process's socket") << "socket";
    }

    void quitRemovesOnlyItsOwnSocket()
    {
        QFETCH(QString, putThere);
        AppProcess first({});
        QVERIFY(first.waitUntilListening());
        const QByteArray name =
            QFile::encodeName(AppProcess::privateSocketFolder() + QStringLiteral("/quillmere-onboarding.sock"));
        // Every row but "nothing" moves the live socket to this name, freeing the original name
        // for what the row puts there.
        const QByteArray moved = name + ".moved";
        int otherListener = -1;
        const auto closeOther = qScopeGuard([&otherListener] {
            if (otherListener >= 0)
                ::close(otherListener);
        });
        if (putThere != QLatin1String("nothing"))
            QCOMPARE(::rename(name.constData(), moved.constData()), 0);
        if (putThere == QLatin1String("file")) {
            QVERIFY(testing::writeFileMakingFolder(QFile::decodeName(name), "mine"));
        } else if (putThere == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (putThere == QLatin1String("link")) {
            QCOMPARE(::symlink(moved.constData(), name.constData()), 0);
        } else if (putThere == QLatin1String("socket")) {
            // Bound but not listening: a socket file at the name that belongs to this process, not
            // to the application.
            otherListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = addressOf(QFile::decodeName(name));
            QCOMPARE(::bind(otherListener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        }
        struct stat before {
        };
        // The inode and mode taken now show after the quit whether the same object still stands at
        // the name.
        const bool wasThere = ::lstat(name.constData(), &before) == 0;

        ::kill(pid_t(first.process().processId()), SIGTERM);
        QVERIFY(first.finishedWith(0));
        struct stat after {
        };
        const int found = ::lstat(name.constData(), &after);
        if (putThere == QLatin1String("nothing")) {
            // With the socket left where it was, the quit removes it and lstat finds nothing.
            QCOMPARE(found, -1);
            return;
        }
        QVERIFY(wasThere);
        QCOMPARE(found, 0);
        // An equal inode rules out a removal followed by a new file at the same name.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (putThere == QLatin1String("file"))
            QCOMPARE(fileio::readFile(QFile::decodeName(name)), std::optional<QByteArray>("mine"));
    }

    // What stands at the socket's name and cannot be this instance's is reported, left as
    // it is, never connected to, and the application runs on.
    void nameThatCannotBeOurs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("path too long for a socket") << "long";
        QTest::newRow("link to another socket of the user") << "link";
        QTest::newRow("plain file") << "file";
    }

    void nameThatCannotBeOurs()
    {
        QFETCH(QString, kind);
        QString folder = AppProcess::privateSocketFolder();
        QStringList environment;
        QTemporaryDir elsewhere(quillmere::testing::isolatedRoot() + QStringLiteral("/elsewhere-XXXXXX"));
        QVERIFY(elsewhere.isValid());
        if (kind == QLatin1String("long")) {
            // One hundred characters below the temporary folder make the socket's path longer than
            // sun_path can hold; the runtime folder points there so the application tries that
            // name.
            folder = elsewhere.path() + QLatin1Char('/') + QString(100, QLatin1Char('x'));
            QCOMPARE(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
            environment << QStringLiteral("XDG_RUNTIME_DIR=") + folder;
        } else {
            QCOMPARE(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        }
        const QString name = folder + QStringLiteral("/quillmere-onboarding.sock");
        const QByteArray nameBytes = QFile::encodeName(name);
        // Another program's socket, which a link at the name points to.
        const QString other = elsewhere.filePath(QStringLiteral("other.sock"));
        // Another program's listening socket, reached only through the link in the "link" row; it
        // lets the test see whether anyone connected.
        const int otherListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const auto closeOther = qScopeGuard([otherListener] { ::close(otherListener); });
        const sockaddr_un otherAddress = addressOf(other);
        QCOMPARE(::bind(otherListener, reinterpret_cast<const sockaddr *>(&otherAddress), sizeof otherAddress), 0);
        QCOMPARE(::listen(otherListener, 8), 0);
        if (kind == QLatin1String("folder"))
            QCOMPARE(::mkdir(nameBytes.constData(), 0700), 0);
        else if (kind == QLatin1String("link"))
            QCOMPARE(::symlink(QFile::encodeName(other).constData(), nameBytes.constData()), 0);
        else if (kind == QLatin1String("file"))
            QVERIFY(testing::writeFileMakingFolder(name, "mine"));

        AppProcess first({}, environment);
        QByteArray errors;
        // Each read takes the bytes it returns, so stderr is gathered across retries until the
        // report appears.
        QTRY_VERIFY_WITH_TIMEOUT((errors += first.process().readAllStandardError())
                                     .contains("Quillmere cannot answer later launches at " + nameBytes),
                                 90000);
        QCOMPARE(first.process().state(), QProcess::Running);
        // Nobody connected to the other program's socket.
        pollfd pending{otherListener, POLLIN, 0};
        // No pending connection on the other listener: the application never connected through the
        // link.
        QCOMPARE(::poll(&pending, 1, 0), 0);
        struct stat status {
        };
        const int found = ::lstat(nameBytes.constData(), &status);
        // The object at the name keeps its kind; the plain file keeps its 4 bytes, "mine".
        if (kind == QLatin1String("folder"))
            QVERIFY(found == 0 && S_ISDIR(status.st_mode));
        else if (kind == QLatin1String("link"))
            QVERIFY(found == 0 && S_ISLNK(status.st_mode));
        else if (kind == QLatin1String("file"))
            QVERIFY(found == 0 && S_ISREG(status.st_mode) && status.st_size == 4);
        ::kill(pid_t(first.process().processId()), SIGTERM);
        QVERIFY(first.finishedWith(0));
    }
};

QUILLMERE_TEST_MAIN(TestAppReopenSocket)
#include "tst_appreopensocket.moc"
