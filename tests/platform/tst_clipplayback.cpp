#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/ClipPlayback.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using namespace quillmere;

namespace {

// The files of the shared objects mapped into this process whose names contain `name`.
QStringList mappedFiles(const QString &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        const QString file = slash < 0 ? QString() : QString::fromLocal8Bit(line.mid(slash));
        if (QFileInfo(file).fileName().contains(name) && !files.contains(file))
            files.append(file);
    }
    return files;
}

} // namespace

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
        // Whether a player comes depends on the machine's media backend; the load does not.
        const std::unique_ptr<platform::ClipPlayer> player = playback.open(clip);
        const QString besideExecutable =
            QFileInfo(QCoreApplication::applicationDirPath() + u'/' + platform::ModuleClipPlayback::moduleFileName())
                .canonicalFilePath();
        QCOMPARE(mappedFiles(platform::ModuleClipPlayback::moduleFileName()), QStringList{besideExecutable});
        QVERIFY(!mappedFiles(QStringLiteral("libQt6Multimedia")).isEmpty());
    }

    void moduleThatCannotBeUsedMakesNoPlayer_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("warning");
        const QString notLoaded = QStringLiteral("cannot load");
        QTest::newRow("missing") << testing::isolatedRoot() + QStringLiteral("/none/module.so") << notLoaded;
        const QString text = testing::isolatedRoot() + QStringLiteral("/text.so");
        QVERIFY(testing::writeFileMakingFolder(text, "not a library\n"));
        QTest::newRow("not a library") << text << notLoaded;
        // A real library without the entry point: Qt Core, loaded already.
        const QStringList core = mappedFiles(QStringLiteral("libQt6Core.so"));
        QVERIFY(!core.isEmpty());
        QTest::newRow("no entry point") << core.first() << QStringLiteral("has no quillmere_open_clip");
        // Loading these would fault when a page past the end is touched, or never return.
        for (const char *name : {"truncated", "fifo", "folder"}) {
            const QString kind = QString::fromLatin1(name);
            const QString path =
                testing::isolatedRoot() + u'/' + kind + u'/' + platform::ModuleClipPlayback::moduleFileName();
            QVERIFY(testing::makeDamagedClipPlaybackModule(kind, path));
            QTest::newRow(qPrintable(kind)) << path << notLoaded;
        }
    }

    void moduleThatCannotBeUsedMakesNoPlayer()
    {
        QFETCH(QString, module);
        QFETCH(QString, warning);
        const QString clip = testing::isolatedRoot() + QStringLiteral("/clip.wav");
        QVERIFY(testing::writeFileMakingFolder(clip, "not audio"));
        platform::ModuleClipPlayback playback(module);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        QVERIFY(!playback.open(clip));
        QVERIFY(!playback.isAvailable());
        // Tried once: no second attempt, no player.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Clip playback")));
        QVERIFY(!playback.open(clip));
    }
};

QUILLMERE_TEST_MAIN(TestClipPlayback)
#include "tst_clipplayback.moc"
