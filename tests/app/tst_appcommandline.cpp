/*
 * Starts the built application as a separate process with command-line arguments it must refuse or
 * handle without a window, and checks the exit status, the text on standard error and what is left
 * on disk. Each exitModes row runs in its own temporary folder, and init clears the socket folder
 * before each test so a socket left by a killed run does not look like a running instance.
 * cleanupPreviewNeedsNoDisplay is the one case here that succeeds, with no display at all.
 */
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
        QTest::addColumn<bool>("display"); // false: no platform to show windows on
        QTest::newRow("cleanup preview without a path")
            << QStringList{"--render-cleanup-preview"} << 2
            << "Provide a PNG output path after --render-cleanup-preview." << true;
        QTest::newRow("cleanup preview path is a flag")
            << QStringList{"--render-cleanup-preview", "--force-settings"} << 2
            << "Provide a PNG output path after --render-cleanup-preview." << true;
        QTest::newRow("cleanup preview path is empty")
            << QStringList{"--render-cleanup-preview", ""} << 2
            << "Provide a PNG output path after --render-cleanup-preview." << true;
        QTest::newRow("empty preview path")
            << QStringList{"--render-preview", ""} << 2 << "Provide a PNG output path after --render-preview." << true;
        QTest::newRow("empty preview path, no display")
            << QStringList{"--render-preview", ""} << 2 << "Provide a PNG output path after --render-preview." << false;
        // A path under /proc cannot be written, so this run gets past the argument checks and
        // fails at the write, exiting 1 rather than the 2 of the rows above; the message is
        // matched as a substring, so the reason after the colon is left open.
        QTest::newRow("shell geometry preview that cannot be written")
            << QStringList{"--render-shell-geometry-preview", "--render-preview", "/proc/quillmere-shell.png"} << 1
            << "Failed to write direct shell preview: " << true;
    }

    void exitModes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, display);
        QTemporaryDir dir;
        // The fourth value of each row picks whether the process gets a platform to show windows
        // on; the temporary folder goes into the Launch value, and the check below reads that
        // folder for stray files.
        AppProcess app(arguments, {}, display, false, AppProcess::Launch{dir.path(), false});
        QVERIFY(app.finishedWith(status));
        QVERIFY2(app.process().readAllStandardError().contains(message.toUtf8()), qPrintable(message));
        // Nothing was written where a PNG was asked for.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void cleanupPreviewNeedsNoDisplay()
    {
        QTemporaryDir dir;
        // The third argument is false, so the process runs with no display, as in the rows whose
        // display column is false.
        AppProcess app({QStringLiteral("--render-cleanup-preview"), dir.filePath(QStringLiteral("c.png"))}, {}, false);
        QVERIFY(app.finishedWith(0));
        // A size above zero shows the PNG was written, and not merely that the process exited 0.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("c.png"))).size() > 0);
    }
};

QUILLMERE_TEST_MAIN(TestAppCommandLine)
#include "tst_appcommandline.moc"
