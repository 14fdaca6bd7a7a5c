#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/ClipPlayback.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace quillmere;
using testing::mappedFiles;

class TestClipPlayback : public QObject
{
    Q_OBJECT

private slots:
    // This test links no Qt Multimedia, as the application does not: it comes with the
    // module, from the executable's own folder, on the first clip.
    void moduleLoadsWithTheFirstClip()
    {
        QVERIFY2(mappedFiles(QStringLiteral("libQt6Multimedia")).isEmpty(), "linked, not loaded with the module");
        const QString clip = testing::isolatedRoot() + QStringLiteral("/clip.wav");
        QVERIFY(testing::writeFileMakingFolder(clip, "not audio"));

        platform::ModuleClipPlayback playback;
        QVERIFY(mappedFiles(platform::ModuleClipPlayback::moduleFileName()).isEmpty());
        // Whether the clip plays depends on the machine's media backend; the load does not.
        // It runs on a thread of its own: the player comes at once.
        const std::unique_ptr<platform::ClipPlayer> player = playback.open(clip);
        QVERIFY(player);
        const QString besideExecutable =
            QFileInfo(QCoreApplication::applicationDirPath() + u'/' + platform::ModuleClipPlayback::moduleFileName())
                .canonicalFilePath();
        QTRY_COMPARE(mappedFiles(platform::ModuleClipPlayback::moduleFileName()), QStringList{besideExecutable});
        QVERIFY(playback.isAvailable());
        QVERIFY(!mappedFiles(QStringLiteral("libQt6Multimedia")).isEmpty());
    }

    void moduleThatCannotBeUsedPlaysNothing_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << testing::isolatedRoot() + QStringLiteral("/none/module.so")
                                 << QStringLiteral("No such file or directory");
        // A real library: Qt Core, loaded already.
        const QStringList core = mappedFiles(QStringLiteral("libQt6Core.so"));
        QVERIFY(!core.isEmpty());
        const QString otherBytes =
            QStringLiteral("its bytes differ from the build's: a module stripped or rewritten after the "
                           "build (its RPATH, its debug symbols split off) is not loaded");
        QTest::newRow("Qt Core") << core.first() << otherBytes;
        // The dynamic loader faults on the damaged ones (a page past the end, relocations
        // read from zeros) and never returns from a FIFO: none reaches it.
        const QList<std::pair<const char *, QString>> kinds{{"not a library", otherBytes},
                                                            {"truncated", otherBytes},
                                                            {"zeroed after 4 KiB", otherBytes},
                                                            {"another library", otherBytes},
                                                            {"stripped", otherBytes},
                                                            {"fifo", QStringLiteral("not a regular file")},
                                                            {"folder", QStringLiteral("not a regular file")}};
        for (const auto &[name, reason] : kinds) {
            const QString kind = QString::fromLatin1(name);
            const QString path =
                testing::isolatedRoot() + u'/' + kind + u'/' + platform::ModuleClipPlayback::moduleFileName();
            QVERIFY(testing::makeDamagedClipPlaybackModule(kind, path));
            QTest::newRow(name) << path << reason;
        }
    }

    void moduleThatCannotBeUsedPlaysNothing()
    {
        QFETCH(QString, module);
        QFETCH(QString, reason);
        const QString clip = testing::isolatedRoot() + QStringLiteral("/clip.wav");
        QVERIFY(testing::writeFileMakingFolder(clip, "not audio"));
        const QStringList mappedBefore = mappedFiles(QFileInfo(module).fileName());
        platform::ModuleClipPlayback playback(module);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Clip playback: cannot load %1 \\(%2\\)")
                                                                  .arg(QRegularExpression::escape(module),
                                                                       QRegularExpression::escape(reason))));
        // The player made while the module loads finishes unsuccessfully, once.
        const std::unique_ptr<platform::ClipPlayer> player = playback.open(clip);
        QVERIFY(player);
        QSignalSpy finished(player.get(), &platform::ClipPlayer::finished);
        player->play();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!playback.isAvailable());
        QCOMPARE(mappedFiles(QFileInfo(module).fileName()), mappedBefore);
        // Tried once: no second attempt, no player.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Clip playback")));
        QVERIFY(!playback.open(clip));
    }
};

QUILLMERE_TEST_MAIN(TestClipPlayback)
#include "tst_clipplayback.moc"
