#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quillmere;
using quillmere::testing::AppProcess;

class TestAppRenderPreview : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A socket left by a killed run must not stand for a running instance.
        QDir(AppProcess::socketFolder()).removeRecursively();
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

QUILLMERE_TEST_MAIN(TestAppRenderPreview)
#include "tst_apprenderpreview.moc"
