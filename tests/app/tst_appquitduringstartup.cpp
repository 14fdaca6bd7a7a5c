#include "AppProcess.h"
#include "TestSupport.h"
#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/HostQuitIntent.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace quillmere;
using quillmere::testing::AppProcess;

namespace {

// Whether the process has a handler for SIGTERM, from the caught-signal mask in /proc.
bool catchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

// The application's executable, copied into a folder of its own: the capture-device
// helper it looks for beside itself is then missing, and trying to start it says so.
QString executableWithoutHelper()
{
    const QString folder = testing::isolatedRoot() + QStringLiteral("/alone");
    QDir().mkpath(folder);
    const QString copy = folder + QLatin1Char('/') + QFileInfo(QStringLiteral(QUILLMERE_APP_EXECUTABLE)).fileName();
    if (!QFileInfo::exists(copy))
        QFile::copy(QStringLiteral(QUILLMERE_APP_EXECUTABLE), copy);
    return copy;
}

} // namespace

class TestAppQuitDuringStartUp : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A socket left by a killed run must not stand for a running instance.
        QDir(AppProcess::socketFolder()).removeRecursively();
    }

    // A quit asked for at any moment of start-up, from the first line of main() on, is
    // an orderly one: the helper leaves its quit intent and exits 0.
    void sigtermDuringStartUp_data()
    {
        QTest::addColumn<int>("delayMs"); // -1: sent before main() runs
        for (const int delay : {-1, 0, 20, 50, 100})
            QTest::addRow("%d ms", delay) << delay;
    }

    void sigtermDuringStartUp()
    {
        QFETCH(int, delayMs);
        QFile::remove(hostQuitIntentURL());
        AppProcess app({QStringLiteral("--quillmere-settings-helper")}, {}, true, delayMs < 0);
        QVERIFY(app.process().waitForStarted());
        const qint64 pid = app.process().processId();
        if (delayMs >= 0) {
            // The process has entered main() once it catches SIGTERM.
            QElapsedTimer waited;
            waited.start();
            while (!catchesSigterm(pid)) {
                QVERIFY(waited.elapsed() < 10000);
                QVERIFY(app.process().state() == QProcess::Running);
                QThread::usleep(200);
            }
            QThread::msleep(ulong(delayMs));
        }
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(0));
        const QJsonObject intent = testing::jsonObjectInFile(hostQuitIntentURL());
        QCOMPARE(intent.value("host_pid").toInteger(), pid);
    }

    // The steps start-up leaves to its event loop start nothing once a quit is asked
    // (here the device search, whose helper is missing); a start left alone takes them.
    // The configuration's normalising rewrite is no such step: the runtime reads the file,
    // so it is made either way.
    void earlyQuitSkipsDeferredSteps_data()
    {
        QTest::addColumn<bool>("quitFirst");
        QTest::addRow("quit pending at start") << true;
        QTest::addRow("left alone") << false;
    }

    void earlyQuitSkipsDeferredSteps()
    {
        QFETCH(bool, quitFirst);
        static const QByteArray searchLine = "Capture devices: no helper at";
        // An outdated residency version, which the normalising rewrite brings up to date.
        QJsonObject outdated = encodePersistableConfig(defaultConfig());
        outdated.insert(QStringLiteral("whisper_residency_policy_version"), 2);
        QVERIFY(fileio::ensureDirectory(paths::runtimeCacheDirectory()));
        QVERIFY(fileio::writeFileAtomically(paths::configFileURL(), serializeConfigJSON(outdated), mode_t(0600)));

        AppProcess::Launch alone;
        alone.executable = executableWithoutHelper();
        QVERIFY(QFileInfo(alone.executable).isExecutable());
        // Sent while SIGTERM is still blocked, it is taken as main() starts.
        AppProcess app({QStringLiteral("--force-settings")}, {}, true, true, alone);
        QProcess &process = app.process();
        QVERIFY(process.waitForStarted());
        QByteArray errors;
        if (!quitFirst)
            QTRY_VERIFY_WITH_TIMEOUT((errors += process.readAllStandardError()).contains(searchLine), 90000);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(app.finishedWith(0));
        errors += process.readAllStandardError();
        QCOMPARE(errors.contains(searchLine), !quitFirst);
        const QJsonObject saved = testing::jsonObjectInFile(paths::configFileURL());
        QCOMPARE(saved.value(QStringLiteral("whisper_residency_policy_version")).toInt(), 3);
    }
};

QUILLMERE_TEST_MAIN(TestAppQuitDuringStartUp)
#include "tst_appquitduringstartup.moc"
