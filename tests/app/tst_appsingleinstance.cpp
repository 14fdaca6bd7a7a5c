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

class TestAppSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A socket left by a killed run must not stand for a running instance.
        QDir(AppProcess::socketFolder()).removeRecursively();
    }

    // Launches made at the same moment leave exactly one instance; the others hand off.
    void simultaneousLaunchesLeaveOneInstance()
    {
        std::vector<std::unique_ptr<AppProcess>> launches;
        for (int i = 0; i < 8; ++i)
            launches.push_back(std::make_unique<AppProcess>(QStringList{}));
        const auto running = [&] {
            return std::count_if(launches.begin(), launches.end(),
                                 [](const auto &l) { return l->process().state() != QProcess::NotRunning; });
        };
        QTRY_COMPARE_WITH_TIMEOUT(running(), 1, 90000);
        for (const auto &launch : launches) {
            if (launch->process().state() == QProcess::NotRunning) {
                QCOMPARE(launch->process().exitStatus(), QProcess::NormalExit);
                QCOMPARE(launch->process().exitCode(), 0);
            }
        }
        for (const auto &launch : launches) {
            if (launch->process().state() != QProcess::NotRunning) {
                // The one left is the instance: it listens, and no other came back.
                QVERIFY(launch->waitUntilListening());
                QCOMPARE(running(), 1);
                ::kill(pid_t(launch->process().processId()), SIGTERM);
                QVERIFY(launch->finishedWith(0));
            }
        }
    }

    // The hand-off needs no network library: Qt Network comes only with the HTTP module,
    // at the first request, and nothing is sent without consent.
    void secondBareLaunchIsAReopen()
    {
        AppProcess first({});
        QVERIFY(first.waitUntilListening());
        const auto mapped = [&first](const char *name) {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(first.process().processId()));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
        };
        QVERIFY(mapped("libQt6Core"));
        AppProcess second({});
        QVERIFY(second.finishedWith(0));
        QVERIFY(first.process().state() == QProcess::Running);
        QVERIFY(!mapped("libQt6Network"));
        QVERIFY(!mapped("libquillmere-http"));
        ::kill(pid_t(first.process().processId()), SIGTERM);
        QVERIFY(first.finishedWith(0));
    }
};

QUILLMERE_TEST_MAIN(TestAppSingleInstance)
#include "tst_appsingleinstance.moc"
