#include "TestSupport.h"
#include "runtime_files/FileIO.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using testing::fileMode;

namespace {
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
        QCOMPARE(fileMode(path), mode_t(0600));

        QVERIFY(fileio::writeFileAtomically(path, "{}"));
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>("{}"));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(fileMode(path), mode_t(0666 & ~mask));
        // No temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.json")});
    }

    // The temporary file's name stays short, so any name the system allows can be written;
    // a copy reads its source in pieces and tells an unreadable source from a failed write.
    void atomicWriteAndCopyOfTheLongestName()
    {
        QTemporaryDir dir;
        const QString name = QString(251, u'n') + QStringLiteral(".wav");
        QString error;
        QVERIFY2(fileio::writeFileAtomically(dir.filePath(name), "clip", std::nullopt, &error), qPrintable(error));
        const QString copy = dir.filePath(QString(255, u'c'));
        bool unreadable = true;
        QVERIFY2(fileio::copyFileAtomically(dir.filePath(name), copy, std::nullopt, &error, &unreadable),
                 qPrintable(error));
        QVERIFY(!unreadable);
        QCOMPARE(fileio::readFile(copy), std::optional<QByteArray>("clip"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        QVERIFY(
            !fileio::copyFileAtomically(dir.filePath(QStringLiteral("gone")), copy, std::nullopt, &error, &unreadable));
        QVERIFY(unreadable);
        QVERIFY(!fileio::copyFileAtomically(dir.filePath(name), dir.filePath(QStringLiteral("missing/x")), std::nullopt,
                                            &error, &unreadable));
        QVERIFY(!unreadable);
        QCOMPARE(fileio::readFile(copy), std::optional<QByteArray>("clip"));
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

    // Whatever sits at a shared name, the reader returns at once: the bytes of a regular
    // file within the cap, nothing for a missing one, a reason for the rest.
    void readerRefusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("followLink");
        QTest::addColumn<QString>("outcome"); // "bytes", "absent" or "failure"
        QTest::newRow("regular file") << "regular" << true << "bytes";
        QTest::newRow("missing") << "missing" << true << "absent";
        QTest::newRow("named pipe") << "fifo" << true << "failure";
        QTest::newRow("link to /dev/zero") << "zero" << true << "failure";
        QTest::newRow("directory") << "directory" << true << "failure";
        QTest::newRow("over the cap") << "large" << true << "failure";
        QTest::newRow("dangling link") << "dangling" << true << "absent";
        QTest::newRow("link to a file, followed") << "link" << true << "bytes";
        QTest::newRow("link to a file, owned") << "link" << false << "failure";
        QTest::newRow("dangling link, owned") << "dangling" << false << "failure";
    }

    void readerRefusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, followLink);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shared.json"));
        const QString target = dir.filePath(QStringLiteral("target.json"));
        const QByteArray nativePath = QFile::encodeName(path);
        QVERIFY(fileio::writeFileAtomically(target, "{}"));
        if (kind == QLatin1String("regular"))
            QVERIFY(fileio::writeFileAtomically(path, "{}"));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(nativePath.constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QCOMPARE(::symlink("/dev/zero", nativePath.constData()), 0);
        else if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("large"))
            QVERIFY(fileio::writeFileAtomically(path, QByteArray(64, 'x')));
        else if (kind == QLatin1String("dangling"))
            QCOMPARE(::symlink("nowhere.json", nativePath.constData()), 0);
        else if (kind == QLatin1String("link"))
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), nativePath.constData()), 0);

        const auto result = fileio::read(path, fileio::ReadRule{32, followLink});
        if (outcome == QLatin1String("failure")) {
            QVERIFY(!result);
            QVERIFY(!result.error().message.isEmpty());
            QCOMPARE(fileio::readFile(path, fileio::ReadRule{32, followLink}), std::nullopt);
        } else if (outcome == QLatin1String("absent")) {
            QVERIFY(result);
            QCOMPARE(result.value(), std::nullopt);
        } else {
            QVERIFY(result);
            QCOMPARE(result.value(), std::optional<QByteArray>("{}"));
        }
    }

    // The poll's reader trusts a settled file's stamp, and sees every kind of write.
    void changeAwareReaderRereadsOnlyAChangedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.json"));
        const auto settle = [&] {
            // As if the last write was a minute ago.
            const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
            return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0) == 0;
        };
        QVERIFY(fileio::writeFileAtomically(path, "{\"a\": 1}"));
        QVERIFY(settle());
        fileio::ChangeAwareReader reader(fileio::kConfigurationFile);
        bool unchanged = true;
        QCOMPARE(reader.read(path, &unchanged).value(), std::optional<QByteArray>("{\"a\": 1}"));
        QVERIFY(!unchanged);
        QCOMPARE(reader.read(path, &unchanged).value(), std::optional<QByteArray>("{\"a\": 1}"));
        QVERIFY(unchanged);

        // Rewritten in place, same size.
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write("{\"a\": 2}"), qint64(8));
        }
        QCOMPARE(reader.read(path, &unchanged).value(), std::optional<QByteArray>("{\"a\": 2}"));
        QVERIFY(!unchanged);
        // Modified just now: read again rather than trusted.
        QCOMPARE(reader.read(path, &unchanged).value(), std::optional<QByteArray>("{\"a\": 2}"));
        QVERIFY(!unchanged);

        // Replaced by rename, then removed.
        QVERIFY(fileio::writeFileAtomically(path, "{\"a\": 3}"));
        QVERIFY(settle());
        QCOMPARE(reader.read(path, &unchanged).value(), std::optional<QByteArray>("{\"a\": 3}"));
        QVERIFY(QFile::remove(path));
        QCOMPARE(reader.read(path, &unchanged).value(), std::nullopt);
        QVERIFY(!unchanged);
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
