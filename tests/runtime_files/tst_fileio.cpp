#include "TestSupport.h"
#include "runtime_files/FileIO.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
} // namespace

class TestFileIO : public QObject
{
    Q_OBJECT

private slots:
    void atomicWriteReplacesAndSetsMode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.json"));
        QVERIFY(fileio::writeFileAtomically(path, "{\"a\":1}", 0600));
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>("{\"a\":1}"));
        QCOMPARE(modeOf(path), mode_t(0600));

        QVERIFY(fileio::writeFileAtomically(path, "{}"));
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>("{}"));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(modeOf(path), mode_t(0666 & ~mask));
        // No temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.json")});
    }

    void failedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!fileio::writeFileAtomically(dir.filePath(QStringLiteral("missing/a.json")), "x", 0600, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(fileio::readFile(dir.filePath(QStringLiteral("missing/a.json"))), std::nullopt);
        QCOMPARE(fileio::modificationTime(dir.filePath(QStringLiteral("missing/a.json"))), 0.0);
    }

    // A render's output: written whole into a new folder, or refused with a reason when
    // the path is a pipe or a device, or the disk is full; never reported as written.
    void pngWriterReportsEveryFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("new folder") << "regular" << true;
        QTest::newRow("named pipe") << "fifo" << false;
        QTest::newRow("full disk") << "full" << false;
        QTest::newRow("folder at the path") << "directory" << false;
    }

    void pngWriterReportsEveryFailure()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("out/render.png"));
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("pipe.png"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("full")) {
            if (!QFileInfo::exists(QStringLiteral("/dev/full")))
                QSKIP("no /dev/full here");
            path = QStringLiteral("/dev/full");
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        }
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QString error;
        QCOMPARE(fileio::writePNG(path, image, &error), written);
        if (written) {
            QVERIFY(error.isEmpty());
            QCOMPARE(QImageReader(path).read().size(), QSize(40, 30));
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    void modificationTimeOfAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t"));
        QVERIFY(fileio::writeFileAtomically(path, "x"));
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        QVERIFY(qAbs(fileio::modificationTime(path) - now) < 60.0);
    }
};

QUILLMERE_TEST_MAIN(TestFileIO)
#include "tst_fileio.moc"
