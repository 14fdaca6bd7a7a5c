#include "TestSupport.h"
#include "runtime_files/FileChangeWatch.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// Another process changes the file, as the runtime would.
bool runShell(const QString &script, const QString &folder)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return shell.waitForFinished(30000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

} // namespace

class TestFileChangeWatch : public QObject
{
    Q_OBJECT

private slots:
    // The fallback poll is an hour away: only the watch can report these. Each change
    // happens twice, so a watch that was not re-armed after the first fails the second.
    void changesAreReportedWithoutThePoll_data()
    {
        // The scripts run one folder above the watched one, where they can keep a marker
        // that no watch sees.
        QTest::addColumn<bool>("fileAtStart");
        QTest::addColumn<QString>("change");
        QTest::newRow("written in place") << true << QStringLiteral("printf '{\"n\":%s}' $$ >> w/state.json");
        QTest::newRow("replaced by rename")
            << true << QStringLiteral("printf '{\"n\":%s}' $$ > w/.state.tmp && mv w/.state.tmp w/state.json");
        // The second write reaches only a watch set on the file that replaced the first.
        QTest::newRow("replaced, then written in place")
            << true
            << QStringLiteral("if [ -e marker ]; then printf x >> w/state.json; "
                              "else touch marker; printf '{}' > w/.state.tmp && mv w/.state.tmp w/state.json; fi");
        QTest::newRow("created, then deleted")
            << false
            << QStringLiteral("if [ -e w/state.json ]; then rm w/state.json; else printf '{}' > w/state.json; fi");
        QTest::newRow("touched") << true << QStringLiteral("touch w/state.json");
    }
    void changesAreReportedWithoutThePoll()
    {
        QFETCH(bool, fileAtStart);
        QFETCH(QString, change);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("w")));
        const QString path = dir.filePath(QStringLiteral("w/state.json"));
        if (fileAtStart)
            QVERIFY(testing::writeFileMakingFolder(path, "{}"));
        FileChangeWatch watch({path}, 1h);
        QSignalSpy changed(&watch, &FileChangeWatch::changed);
        watch.start();
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(runShell(change, dir.path()));
            QVERIFY2(changed.wait(10000), qPrintable(QStringLiteral("round %1").arg(round)));
            changed.clear();
        }
    }

    // Files next to the watched one, and a burst of changes, make one signal each time
    // the loop comes round rather than one per event.
    void aBurstMakesOneSignal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        QVERIFY(testing::writeFileMakingFolder(path, "{}"));
        FileChangeWatch watch({path}, 1h);
        QSignalSpy changed(&watch, &FileChangeWatch::changed);
        watch.start();
        QVERIFY(runShell(QStringLiteral("for i in 1 2 3 4 5 6 7 8; do printf $i >> state.json; "
                                        "printf $i > other.$i; done"),
                         dir.path()));
        QVERIFY(changed.wait(10000));
        testing::expectNothingWithin(100ms);
        QCOMPARE(changed.size(), 1);
    }

    // A folder made after the start cannot be watched then: the fallback poll reports
    // its files and watches the folder from then on.
    void theFallbackTakesUpAFolderMadeLater()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("later"));
        const QString path = folder + QStringLiteral("/state.json");
        FileChangeWatch watch({path}, 50ms);
        QSignalSpy changed(&watch, &FileChangeWatch::changed);
        watch.start();
        QVERIFY(watch.watchedPaths().isEmpty());
        QVERIFY(changed.wait(10000)); // a tick, with nothing to watch yet
        QVERIFY(testing::writeFileMakingFolder(path, "{}"));
        QTRY_COMPARE(watch.watchedPaths().size(), 2);
        QVERIFY(watch.watchedPaths().contains(folder));
        QVERIFY(watch.watchedPaths().contains(path));

        // A deleted folder drops out of the watch, and comes back when it is made again.
        QVERIFY(QDir(folder).removeRecursively());
        QTRY_VERIFY(watch.watchedPaths().isEmpty());
        QVERIFY(testing::writeFileMakingFolder(path, "{}"));
        QTRY_COMPARE(watch.watchedPaths().size(), 2);
    }

    // Watches share one inotify instance: a path another watch still follows stays
    // watched when one stops or goes, and a replaced file is re-armed for both.
    void watchesOfOnePathKeepEachOther()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        const QString other = dir.filePath(QStringLiteral("other.json"));
        QVERIFY(testing::writeFileMakingFolder(path, "{}"));
        QVERIFY(testing::writeFileMakingFolder(other, "{}"));
        auto first = std::make_unique<FileChangeWatch>(QStringList{path, other}, 1h);
        FileChangeWatch second({path}, 1h);
        QSignalSpy changed(&second, &FileChangeWatch::changed);
        first->start();
        second.start();
        QCOMPARE(first->watchedPaths().size(), 3);
        QCOMPARE(second.watchedPaths(), (QStringList{path, dir.path()}));

        first->stop();
        QVERIFY(first->watchedPaths().isEmpty());
        QCOMPARE(second.watchedPaths(), (QStringList{path, dir.path()}));
        first->start();
        QVERIFY(runShell(QStringLiteral("printf 1 > s.tmp && mv s.tmp state.json"), dir.path()));
        QVERIFY(changed.wait(10000));
        first.reset();
        for (int round = 0; round < 2; ++round) {
            changed.clear();
            QVERIFY(runShell(QStringLiteral("printf x >> state.json"), dir.path()));
            QVERIFY2(changed.wait(10000), qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QCOMPARE(second.watchedPaths(), (QStringList{path, dir.path()}));
    }

    // Every tick of the poll speaks, the file unchanged: the readers whose state also
    // rests on the clock or on other processes count on it. A stopped watch is silent.
    void eachTickSpeaksUntilStopped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        QVERIFY(testing::writeFileMakingFolder(path, "{}"));
        FileChangeWatch watch({path}, 20ms);
        QSignalSpy changed(&watch, &FileChangeWatch::changed);
        watch.start();
        QTRY_VERIFY(changed.size() >= 3);
        watch.stop();
        QVERIFY(!watch.isActive());
        changed.clear();
        QVERIFY(runShell(QStringLiteral("printf x >> state.json"), dir.path()));
        testing::expectNothingWithin(150ms);
        QCOMPARE(changed.size(), 0);
    }
};

QUILLMERE_TEST_MAIN(TestFileChangeWatch)
#include "tst_filechangewatch.moc"
