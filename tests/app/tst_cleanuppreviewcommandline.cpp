/*
 * Runs the cleanup preview renderer through the built executable for each row of a data table, and
 * checks its exit status, its standard error, what it leaves in a fresh temporary folder and the
 * width of the PNG it writes. Usage errors end with status 2 and write nothing. A render that
 * cannot be written or activated ends with status 1.
 */
#include "CleanupPreviewRun.h"
#include "TestSupport.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillmere;
using namespace quillmere::testing;

// The cleanup preview's command lines through the built executable: what it writes,
// how wide, and what it says when it cannot.
class TestCleanupPreviewCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commandLines_data()
    {
        // Each row gives the arguments and the expected exit status and standard error. It also
        // gives the file expected relative to the temporary folder, empty when nothing is to be
        // written, and that file's pixel width.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("pixelWidth");
        const QByteArray noPath = "Provide a PNG output path after --render-cleanup-preview.\n";
        QTest::newRow("no path") << QStringList{"--render-cleanup-preview"} << 2 << noPath << QString() << 0;
        QTest::newRow("a flag for a path")
            << QStringList{"--render-cleanup-preview", "--state", "ready"} << 2 << noPath << QString() << 0;
        QTest::newRow("default width") << preview("c.png") << 0 << QByteArray() << "c.png" << 960;
        // Widths are expected to be clamped: 200 gives 640 and 2000 gives 1600. A width that is
        // not a number falls back to the default of 960.
        QTest::newRow("narrow") << preview("c.png", {"--width", "200"}) << 0 << QByteArray() << "c.png" << 640;
        QTest::newRow("wide") << preview("c.png", {"--width", "2000"}) << 0 << QByteArray() << "c.png" << 1600;
        QTest::newRow("words for a width")
            << preview("c.png", {"--width", "wide"}) << 0 << QByteArray() << "c.png" << 960;
        QTest::newRow("new nested folder")
            << preview("a/b/c.png", {"--state", "failed"}) << 0 << QByteArray() << "a/b/c.png" << 960;
        // The test body makes a plain file named "file" in the folder, so this path's parent
        // cannot become a folder.
        QTest::newRow("parent is a file")
            << preview("file/c.png") << 1 << QByteArray("Could not write cleanup preview.\n") << QString() << 0;
        QTest::newRow("active without a display")
            << preview("c.png", {"--active"}) << 1 << QByteArray("Could not activate the isolated native preview.\n")
            << QString() << 0;
    }

    void commandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        QFETCH(QString, written);
        QFETCH(int, pixelWidth);
        QTemporaryDir folder;
        // The plain file that the "parent is a file" row writes under. Rows that write nothing
        // must leave it as the only entry.
        QFile file(folder.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const PreviewRun run = runPreview(arguments, folder.path(), arguments.contains(QStringLiteral("--active")));
        QCOMPARE(run.status, status);
        QCOMPARE(run.standardError, message);
        const QStringList left = QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        // Rows that write nothing must leave the folder as it was, holding only that file.
        if (written.isEmpty()) {
            QCOMPARE(left, QStringList{"file"});
            return;
        }
        QImageReader reader(folder.filePath(written));
        const QSize size = reader.size();
        QCOMPARE(size.width(), pixelWidth);
        // The rows do not fix the height; it is only required to be positive and even.
        QVERIFY(size.height() > 0 && size.height() % 2 == 0);
        QCOMPARE(reader.imageFormat(), QImage::Format_ARGB32);
        // Nothing of the application's start-up ran: the shared folder stays empty.
        QVERIFY(QDir(paths::userDataDirectory()).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestCleanupPreviewCommandLine)
#include "tst_cleanuppreviewcommandline.moc"
