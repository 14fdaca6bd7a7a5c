#include "AppProcess.h"
#include "TestSupport.h"
#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/DeviceDiscovery.h"
#include "services/HostQuitIntent.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace quillmere;
using quillmere::testing::AppProcess;

namespace {

// A signal set of the process's status ("SigIgn:", "SigCgt:"), bit n - 1 for signal n.
quint64 signalSet(qint64 pid, const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

// Running, or dead but not yet reaped by its parent.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().isEmpty();
}

// A sound server that accepts connections and never answers.
class SilentSoundServer
{
public:
    SilentSoundServer()
    {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection())
                m_held << socket;
        });
        m_server.listen(m_dir.filePath(QStringLiteral("native")));
    }
    bool isListening() const { return m_server.isListening(); }
    // Whether a client waits on it.
    bool holds() const { return !m_held.isEmpty(); }
    // The environment assignment that sends the sound clients here.
    QString environment() const { return QStringLiteral("PULSE_SERVER=unix:") + m_server.fullServerName(); }

private:
    QTemporaryDir m_dir;
    QLocalServer m_server;
    QList<QLocalSocket *> m_held;
};

// Running: neither gone nor a zombie waiting for a parent that may never reap it.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

} // namespace

class TestAppQuit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A socket left by a killed run must not stand for a running instance.
        QDir(AppProcess::socketFolder()).removeRecursively();
    }

    // SIGTERM and SIGHUP (a closed terminal) are an orderly quit: the helper leaves its quit
    // intent and exits 0. A hang-up ignored by whoever started the application (nohup)
    // stays ignored; SIGQUIT keeps its default, a core dump on request.
    void quitSignals_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("hangUpIgnoredAtStart");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGHUP, a closed terminal") << SIGHUP << false;
        QTest::newRow("SIGHUP under nohup") << SIGHUP << true;
        QTest::newRow("SIGQUIT") << SIGQUIT << false;
    }

    void quitSignals()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, hangUpIgnoredAtStart);
        QFile::remove(hostQuitIntentURL());
        // No core file of the SIGQUIT row in the test's folder: the limit passes on to the child.
        const rlimit noCoreFile{0, 0};
        QCOMPARE(::setrlimit(RLIMIT_CORE, &noCoreFile), 0);
        std::optional<testing::ScopedHangUpDisposition> hangUp;
        hangUp.emplace(hangUpIgnoredAtStart);
        AppProcess app({QStringLiteral("--quillmere-settings-helper"), QStringLiteral("--runtime-bundle-id"),
                        QStringLiteral("com.example.host")});
        hangUp.reset();
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        QCOMPARE(bool(signalSet(pid, "SigIgn:") & (1ull << (SIGHUP - 1))), hangUpIgnoredAtStart);
        ::kill(pid_t(pid), signalNumber);
        if (signalNumber == SIGQUIT) {
            QVERIFY(app.process().waitForFinished(90000));
            QCOMPARE(app.process().exitStatus(), QProcess::CrashExit);
            QCOMPARE(app.process().exitCode(), SIGQUIT);
            QVERIFY(!QFile::exists(hostQuitIntentURL()));
            return;
        }
        if (hangUpIgnoredAtStart) {
            // Dropped as it was sent: the process still runs, and a SIGTERM still quits it.
            QCOMPARE(app.process().state(), QProcess::Running);
            QVERIFY(!QFile::exists(hostQuitIntentURL()));
            ::kill(pid_t(pid), SIGTERM);
        }
        QVERIFY(app.finishedWith(0));
        const QJsonObject intent = testing::jsonObjectInFile(hostQuitIntentURL());
        QCOMPARE(intent.keys(), (QStringList{"host_pid", "requested_at", "runtime_bundle_id"}));
        QCOMPARE(intent.value("host_pid").toInteger(), pid);
        QCOMPARE(intent.value("runtime_bundle_id").toString(), QStringLiteral("com.example.host"));
    }

    // Another process holding the configuration lock: the window still comes up, and a
    // quit is still an orderly one, while the lock is held.
    void heldConfigurationLock()
    {
        QFile::remove(hostQuitIntentURL());
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        QProcess holder;
        holder.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import fcntl, os, sys\n"
                                     "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                     "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                     "print('locked', flush=True)\n"
                                     "sys.stdin.read()\n"),
                      configLockFilePath(paths::configFileURL())});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        AppProcess app({QStringLiteral("--quillmere-settings-helper")});
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(0));
        QVERIFY(holder.state() == QProcess::Running);
        QCOMPARE(testing::jsonObjectInFile(hostQuitIntentURL()).value("host_pid").toInteger(), pid);
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
    }

    // A quit while the capture-device search hangs (a sound server that never answers)
    // is prompt and orderly, and leaves no helper behind.
    void quitWhileTheDeviceSearchHangs()
    {
        QTemporaryDir dir;
        QLocalServer server;
        QVERIFY(server.listen(dir.filePath(QStringLiteral("native"))));
        QList<QLocalSocket *> held;
        connect(&server, &QLocalServer::newConnection, &server, [&] {
            while (QLocalSocket *socket = server.nextPendingConnection())
                held << socket;
        });
        AppProcess app({QStringLiteral("--force-settings")},
                       {QStringLiteral("PULSE_SERVER=unix:") + server.fullServerName()});
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 60000); // the helper waits on the server now
        const QList<qint64> helpers = testing::childProcessesOf(pid);
        QCOMPARE(helpers.size(), 1);

        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(0));
        // Well within the search's own time-out, which the quit does not wait for.
        QVERIFY2(quitting.elapsed() < DeviceDiscovery::kSearchTimeout.count(),
                 qPrintable(QString::number(quitting.elapsed())));
        QTRY_VERIFY(!isAlive(helpers.first()));
    }

    // Killed outright while its helper waits on a sound server that never answers, the
    // application leaves no helper behind: the helper goes with it.
    void killedApplicationTakesTheHangingHelperWithIt()
    {
        SilentSoundServer server;
        QVERIFY(server.isListening());
        AppProcess app({QStringLiteral("--force-settings")}, {server.environment()});
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        QTRY_VERIFY_WITH_TIMEOUT(server.holds(), 60000); // the helper waits on the server now
        const QList<qint64> helpers = testing::childProcessesOf(pid);
        QCOMPARE(helpers.size(), 1);

        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(app.process().waitForFinished(30000));
        // Sooner than the helper's own deadline, twice the search time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(helpers.first()), int(DeviceDiscovery::kSearchTimeout.count()));
    }

    // Whatever becomes of its parent, the helper does not wait on a silent server for
    // longer than it was given.
    void helperEndsAtItsOwnDeadline()
    {
        SilentSoundServer server;
        QVERIFY(server.isListening());
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString assignment = server.environment();
        environment.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
        helper.setProcessEnvironment(environment);
        helper.start(QCoreApplication::applicationDirPath() + u'/' + QLatin1String(kCaptureDeviceHelperName),
                     {QLatin1String(kCaptureDeviceHelperDeadlineOption), QStringLiteral("1")});
        QVERIFY(helper.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.holds(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, 60000);
        QVERIFY(helper.exitStatus() == QProcess::CrashExit || helper.exitCode() != 0);
        QVERIFY(helper.readAllStandardOutput().isEmpty());
    }

    void windowApplicationLeavesNoQuitIntent()
    {
        QFile::remove(hostQuitIntentURL());
        AppProcess app({QStringLiteral("--force-settings")});
        QVERIFY(app.waitUntilListening());
        ::kill(pid_t(app.process().processId()), SIGINT);
        QVERIFY(app.finishedWith(0));
        QVERIFY(!QFile::exists(hostQuitIntentURL()));
    }
};

QUILLMERE_TEST_MAIN(TestAppQuit)
#include "tst_appquit.moc"
