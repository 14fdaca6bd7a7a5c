#include "AppProcess.h"
#include "TestSupport.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quillmere;
using quillmere::testing::AppProcess;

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
        QString expected = AppProcess::privateSocketFolder();
        const QByteArray own = QFile::encodeName(AppProcess::privateSocketFolder());
        QTemporaryDir runtime;
        if (setUp == QLatin1String("runtime")) {
            QVERIFY(QFile::setPermissions(runtime.path(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            environment << QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path();
            expected = runtime.path();
        } else if (setUp == QLatin1String("squatted")) {
            if (::getuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::mkdir(own.constData(), 0700), 0);
            QCOMPARE(::chown(own.constData(), 65534, 65534), 0);
            expected = paths::runtimeCacheDirectory();
        } else if (setUp == QLatin1String("open")) {
            QCOMPARE(::mkdir(own.constData(), 0777), 0);
            QCOMPARE(::chmod(own.constData(), 0777), 0);
            expected = paths::runtimeCacheDirectory();
        }
        AppProcess first({}, environment);
        QVERIFY(first.waitUntilListening(90000, expected));
        AppProcess second({}, environment);
        QVERIFY(second.finishedWith(0));
        QVERIFY(first.process().state() == QProcess::Running);
        if (setUp == QLatin1String("none")) {
            struct stat status {
            };
            QCOMPARE(::lstat(own.constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
        }
        ::kill(pid_t(first.process().processId()), SIGTERM);
        QVERIFY(first.finishedWith(0));
    }
};

QUILLMERE_TEST_MAIN(TestAppReopenSocket)
#include "tst_appreopensocket.moc"
