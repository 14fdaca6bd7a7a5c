#include "TestSupport.h"
#include "runtime_files/FileIO.h"

#include <QDir>
#include <QElapsedTimer>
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

    // The bytes come whole whatever fstat said of the size: a file at the cap is read, one
    // byte more is refused, and a file longer or shorter than its stat (the kernel's files
    // stand in for one written or truncated between the stat and the read) gives exactly
    // what it holds, still within the cap.
    void readerGivesTheBytesTheFileHolds_data()
    {
        QTest::addColumn<QString>("path"); // empty: a file of `size` bytes written here
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("read");
        QTest::newRow("empty") << QString() << 0 << qint64(32) << true;
        QTest::newRow("exactly at the cap") << QString() << 32 << qint64(32) << true;
        QTest::newRow("one byte over the cap") << QString() << 33 << qint64(32) << false;
        QTest::newRow("several buffers long") << QString() << 300000 << qint64(300000) << true;
        QTest::newRow("megabytes long, its pages made at once") << QString() << 5000000 << qint64(5000000) << true;
        QTest::newRow("longer than its stat") << QStringLiteral("/proc/version") << 0 << qint64(1 << 20) << true;
        QTest::newRow("longer than its stat, past the cap")
            << QStringLiteral("/proc/self/maps") << 0 << qint64(32) << false;
        QTest::newRow("shorter than its stat")
            << QStringLiteral("/sys/devices/system/cpu/online") << 0 << qint64(1 << 20) << true;
    }

    void readerGivesTheBytesTheFileHolds()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QFETCH(qint64, cap);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QByteArray expected;
        if (path.isEmpty()) {
            path = dir.filePath(QStringLiteral("document.json"));
            expected.resize(size);
            for (int i = 0; i < size; ++i)
                expected[i] = char('a' + i % 26);
            QVERIFY(fileio::writeFileAtomically(path, expected));
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                QSKIP("the kernel's file is not here");
            expected = file.readAll();
            QVERIFY(!expected.isEmpty());
            if (path.startsWith(QLatin1String("/proc/")))
                QCOMPARE(QFileInfo(path).size(), qint64(0));
            else
                QVERIFY(QFileInfo(path).size() > expected.size());
        }
        const auto result = fileio::read(path, fileio::ReadRule{cap, true});
        if (!read) {
            QVERIFY(!result);
            QVERIFY(result.error().message.contains(QString::number(cap)));
            return;
        }
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QVERIFY(result.value().has_value());
        QCOMPARE(result.value()->size(), expected.size());
        QCOMPARE(*result.value(), expected);
    }

    // An equal stamp proves the same bytes only once the file's last change lies a while
    // back: until then every change, even one that keeps the size, the inode and the
    // modification time, leaves the stamps undecided or different, never the same.
    void stampsProveTheSameBytesOnlyOnceSettled_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing, a young file") << "none";
        QTest::newRow("same size in place, time put back") << "in place";
        QTest::newRow("time set a minute back") << "time";
        QTest::newRow("removed") << "removed";
    }
    void stampsProveTheSameBytesOnlyOnceSettled()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        const QByteArray native = QFile::encodeName(path);
        QVERIFY(fileio::writeFileAtomically(path, "one"));
        const std::optional<fileio::FileStamp> read = fileio::currentStamp(path);
        QVERIFY(read && !read->settled);
        const timespec times[2] = {{0, UTIME_OMIT}, read->modified};
        if (change == QLatin1String("in place")) {
            testing::writeFile(path, "two");
            QCOMPARE(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
        } else if (change == QLatin1String("time")) {
            const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, native.constData(), past, 0), 0);
            // Its modification time is old, but the change just made is not.
            QVERIFY(!fileio::currentStamp(path)->settled);
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(path));
        }
        const fileio::StampComparison found = fileio::compareStamps(read, fileio::currentStamp(path));
        if (change == QLatin1String("none"))
            QCOMPARE(found, fileio::StampComparison::undecided);
        else
            QVERIFY(found != fileio::StampComparison::same);
        QCOMPARE(fileio::compareStamps(std::nullopt, std::nullopt), fileio::StampComparison::same);
    }

    // The poll's reader trusts a settled file's stamp, and sees every kind of write.
    void changeAwareReaderRereadsOnlyAChangedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.json"));
        // Until the last write lies far enough back for the stamp to be trusted (its
        // change time cannot be set back, so this takes a few seconds).
        const auto settle = [&] {
            QElapsedTimer waited;
            waited.start();
            while (!fileio::currentStamp(path).value_or(fileio::FileStamp{}).settled && waited.elapsed() < 30000)
                QTest::qWait(50);
            return fileio::currentStamp(path).value_or(fileio::FileStamp{}).settled;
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
