// The built application on its vocabulary page while another process holds the
// vocabulary lock: the page opens without waiting for it, and SIGTERM ends the process
// at once instead of after the lock is released.
#include "AppProcess.h"
#include "TestSupport.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

using namespace quillmere;
using quillmere::testing::AppProcess;

namespace {

// A second process that takes the lock and holds it until its input closes.
class LockHolder
{
public:
    explicit LockHolder(const QString &lockPath)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import fcntl, os, sys\n"
                                        "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                        "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                        "print('locked', flush=True)\n"
                                        "sys.stdin.readline()\n"),
                         lockPath});
    }
    ~LockHolder() { release(); }
    bool locked()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) { }
        return m_process.readLine().trimmed() == "locked";
    }
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
};

// Whether the process has `path` open: it has reached the lock.
bool hasOpen(qint64 pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == path)
            return true;
    }
    return false;
}

} // namespace

class TestVocabularyLock : public QObject
{
    Q_OBJECT

private slots:
    // The main file is missing, so opening the page re-creates it from the backup, which
    // needs the lock; the other process holds it for as long as the test likes.
    void sigtermEndsThePageWaitingForTheLock()
    {
        QDir().mkpath(paths::userDataDirectory());
        QFile::remove(paths::vocabularyFileURL());
        QFile backup(paths::vocabularyBackupFileURL());
        QVERIFY(backup.open(QIODevice::WriteOnly | QIODevice::Truncate));
        backup.write(R"({"schema_version": 5, "entries": [{"id": "W", "replacement_word": "Kubectl"}]})");
        backup.close();
        // As /proc names it: through no symbolic link.
        const QString lockPath = QFileInfo(paths::userDataDirectory()).canonicalFilePath() + QLatin1Char('/') +
                                 QFileInfo(paths::vocabularyLockFileURL()).fileName();
        LockHolder holder(lockPath);
        QVERIFY(holder.locked());

        AppProcess app({QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("vocabulary")});
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        QTRY_VERIFY_WITH_TIMEOUT(hasOpen(pid, lockPath), 30000);
        QVERIFY(!QFileInfo::exists(paths::vocabularyFileURL()));

        ::kill(pid_t(pid), SIGTERM);
        // Still held by the other process: a window waiting in flock would never end.
        QVERIFY(app.finishedWith(0, 20000));
        QVERIFY(!QFileInfo::exists(paths::vocabularyFileURL()));
        holder.release();

        // Without the other process the same open re-creates the file from the backup.
        AppProcess again({QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("vocabulary")});
        QVERIFY(again.waitUntilListening());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(paths::vocabularyFileURL()), 30000);
        ::kill(pid_t(again.process().processId()), SIGTERM);
        QVERIFY(again.finishedWith(0, 20000));
        QFile main(paths::vocabularyFileURL());
        QVERIFY(main.open(QIODevice::ReadOnly));
        QVERIFY(main.readAll().contains("\"Kubectl\""));
    }
};

QUILLMERE_TEST_MAIN(TestVocabularyLock)
#include "tst_vocabularylock.moc"
