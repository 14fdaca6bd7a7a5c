#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quillmere;
using quillmere::testing::AppProcess;

class TestAppCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A socket left by a killed run must not stand for a running instance.
        QDir(AppProcess::socketFolder()).removeRecursively();
    }

    void exitModes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("cleanup preview without a path") << QStringList{"--render-cleanup-preview"} << 2
                                                        << "Provide a PNG output path after --render-cleanup-preview.";
        QTest::newRow("cleanup preview path is a flag")
            << QStringList{"--render-cleanup-preview", "--force-settings"} << 2
            << "Provide a PNG output path after --render-cleanup-preview.";
        QTest::newRow("cleanup preview path is empty") << QStringList{"--render-cleanup-preview", ""} << 2
                                                       << "Provide a PNG output path after --render-cleanup-preview.";
        QTest::newRow("empty preview path")
            << QStringList{"--render-preview", ""} << 2 << "Provide a PNG output path after --render-preview.";
        QTest::newRow("shell geometry preview that cannot be written")
            << QStringList{"--render-shell-geometry-preview", "--render-preview", "/proc/quillmere-shell.png"} << 1
            << "Failed to write direct shell preview: ";
    }

    void exitModes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        AppProcess app(arguments);
        app.process().setWorkingDirectory(dir.path());
        QVERIFY(app.finishedWith(status));
        QVERIFY2(app.process().readAllStandardError().contains(message.toUtf8()), qPrintable(message));
        // Nothing was written where a PNG was asked for.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void cleanupPreviewNeedsNoDisplay()
    {
        QTemporaryDir dir;
        AppProcess app({QStringLiteral("--render-cleanup-preview"), dir.filePath(QStringLiteral("c.png"))}, {}, false);
        QVERIFY(app.finishedWith(0));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("c.png"))).size() > 0);
    }

    void renderPreviewCapturesTheWindow_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1x") << "1" << QSize(760, 520);
        QTest::newRow("2x") << "2" << QSize(1520, 1040);
    }

    void renderPreviewCapturesTheWindow()
    {
        QFETCH(QString, scale);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out/preview.png"));
        AppProcess app({QStringLiteral("--force-settings"), QStringLiteral("--render-preview"), path},
                       {QStringLiteral("QT_SCALE_FACTOR=") + scale});
        QVERIFY(app.finishedWith(0));
        QCOMPARE(QImage(path).size(), size);
    }

    // A path that can never hold the PNG ends the render at once with an error.
    void renderPreviewToWhatIsNotAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("full disk") << "/dev/full";
        QTest::newRow("named pipe") << "fifo";
    }

    void renderPreviewToWhatIsNotAFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = kind;
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("preview.png"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (!QFileInfo::exists(path)) {
            QSKIP("no /dev/full here");
        }
        AppProcess app({QStringLiteral("--force-settings"), QStringLiteral("--render-preview"), path});
        QVERIFY(app.finishedWith(1));
        // Refused once, up front, rather than at each of the timed capture attempts.
        const QByteArray errors = app.process().readAllStandardError();
        QCOMPARE(errors.count("Failed to write preview image: "), 1);
        QVERIFY(errors.contains("is not a regular file"));
    }
};

QUILLMERE_TEST_MAIN(TestAppCommandLine)
#include "tst_appcommandline.moc"
