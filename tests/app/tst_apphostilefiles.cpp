#include "AppProcess.h"
#include "TestSupport.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/HostQuitIntent.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using quillmere::testing::AppProcess;

// Built once per kind of hostile entry (see CMakeLists.txt), so no run comes near its
// time limit.
#ifndef QUILLMERE_HOSTILE_KIND
#error "QUILLMERE_HOSTILE_KIND names the kind of hostile entry this build tries"
#endif

class TestAppHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A socket left by a killed run must not stand for a running instance.
        QDir(AppProcess::socketFolder()).removeRecursively();
    }

    // Whatever another process puts at a shared name, the application starts, shows its
    // window and quits in order.
    void hostileSharedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        const QStringList names{"quillmere_config.json",           "quillmere_runtime_ready.json",
                                "whisper-runtime-provenance.json", "quillmere_writing_state.json",
                                "quillmere_settings_route.json",   "install_id",
                                "quillmere_device_install_id",     "pending_analytics_events.jsonl"};
        for (const QString &name : names)
            QTest::addRow("%s %s", qPrintable(name), QUILLMERE_HOSTILE_KIND)
                << name << QStringLiteral(QUILLMERE_HOSTILE_KIND);
    }

    void hostileSharedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        const QByteArray path = QFile::encodeName(paths::runtimeCacheDirectory() + QLatin1Char('/') + name);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
        else if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(QFile::decodeName(path)));
        else
            QCOMPARE(::symlink("missing-target", path.constData()), 0);

        AppProcess app({QStringLiteral("--quillmere-settings-helper")});
        // Listening comes after the window is built, which reads the shared files.
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(0));
        QCOMPARE(testing::jsonObjectInFile(hostQuitIntentURL()).value("host_pid").toInteger(), pid);
        QFile::remove(hostQuitIntentURL());
    }
};

QUILLMERE_TEST_MAIN(TestAppHostileFiles)
#include "tst_apphostilefiles.moc"
