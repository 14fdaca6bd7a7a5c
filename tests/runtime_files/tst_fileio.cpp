#include "TestSupport.h"
#include "runtime_files/FileIO.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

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
