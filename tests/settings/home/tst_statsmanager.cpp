/*
 * Tests StatsManager and its free functions: decodeStats turns the stats file's JSON into
 * QuillmereStats, keeping each key with the expected type and dropping the rest, and
 * estimatedMinutesSaved derives minutes from word and window counts. At construction the manager
 * reads the file, or writes a "{}" placeholder with mode 0600 when none exists, and it sets mode
 * 0600 on any file it finds. It then watches the file and also polls it, publishing statsChanged
 * when what it reads changes. Tests reach the watch by running the event loop and reach the poll
 * by calling pollStatsFile directly; init deletes the file and remakes its folder before each
 * test.
 */
#include "TestSupport.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "settings/home/StatsManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

using namespace quillmere;
using testing::fileMode;
using namespace std::chrono_literals;

namespace {

// Only the watch can publish within a test: the poll would take an hour.
const StatsManager::Timing kWatchOnly{std::chrono::hours(1)};

// Arguments follow QuillmereStats's member order, since the braces fill the members in order;
// windows come before words.
QuillmereStats stats(qint64 windows, qint64 words, qint64 commands, qint64 injections, const QString &session,
                     double seconds)
{
    return {windows, words, commands, injections, session, seconds};
}

} // namespace

class TestStatsManager : public QObject
{
    Q_OBJECT

private:
    // The stats file's path, read once for the whole run.
    QString m_path;

private slots:
    void initTestCase() { m_path = paths::statsFileURL(); }
    void init()
    {
        QFile::remove(m_path);
        // Remade because one test replaces the folder with a plain file.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QuillmereStats>("expected");
        // The unknown key "other" is ignored rather than failing the record.
        QTest::newRow("full") << QByteArray("{\"windows_activated\":3,\"words_transcribed\":150,\"commands_sent\":2,"
                                            "\"text_injections\":7,\"session_start\":\"2026-01-01T00:00:00Z\","
                                            "\"total_active_seconds\":12.5,\"other\":true}")
                              << stats(3, 150, 2, 7, "2026-01-01T00:00:00Z", 12.5);
        // A wrong-typed key falls back to its default while the other keys are kept.
        QTest::newRow("one bad key costs only that key")
            << QByteArray("{\"words_transcribed\":\"many\",\"commands_sent\":4}") << stats(0, 0, 4, 0, "", 0);
        // Each key has the wrong type for its field: null, a fraction or a boolean for a count, a
        // number for the session text and text for the seconds.
        QTest::newRow("null, fraction, boolean and number-as-text")
            << QByteArray("{\"windows_activated\":null,\"words_transcribed\":1.5,\"commands_sent\":true,"
                          "\"session_start\":5,\"total_active_seconds\":\"3\"}")
            << QuillmereStats{};
        // Whole-number seconds are accepted for the double field, and a count beyond 32 bits is
        // kept exactly.
        QTest::newRow("integral seconds and 64-bit counts")
            << QByteArray("{\"total_active_seconds\":60,\"words_transcribed\":9007199254740992}")
            << stats(0, 9007199254740992LL, 0, 0, "", 60.0);
        // Negative counts are stored as given, not clamped.
        QTest::newRow("negative counts kept")
            << QByteArray("{\"words_transcribed\":-1000}") << stats(0, -1000, 0, 0, "", 0);
        // Input that is empty, is not an object or is cut mid-way yields the whole default record,
        // unlike one bad key.
        QTest::newRow("empty file") << QByteArray() << QuillmereStats{};
        QTest::newRow("array") << QByteArray("[]") << QuillmereStats{};
        QTest::newRow("null") << QByteArray("null") << QuillmereStats{};
        QTest::newRow("number") << QByteArray("42") << QuillmereStats{};
        QTest::newRow("half written") << QByteArray("{\"words_transcribed\":150,\"windo") << QuillmereStats{};
    }
    void decodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QuillmereStats, expected);
        // The same bytes are checked through the free function and through a manager reading them
        // from disk, which must agree.
        QCOMPARE(decodeStats(bytes), expected);
        testing::writeFile(m_path, bytes);
        StatsManager manager(kWatchOnly);
        QCOMPARE(manager.stats(), expected);
    }

    void estimate_data()
    {
        QTest::addColumn<qint64>("words");
        QTest::addColumn<qint64>("windows");
        QTest::addColumn<qint64>("minutes");
        // The rows expect 150 words to give one minute, and 30 windows to add a second.
        QTest::newRow("150 words, 30 windows") << qint64(150) << qint64(30) << qint64(2);
        // Partial minutes are dropped: 149 words give zero.
        QTest::newRow("149 words truncate to 0") << qint64(149) << qint64(0) << qint64(0);
        QTest::newRow("75 words truncate to 0") << qint64(75) << qint64(0) << qint64(0);
        QTest::newRow("150 words") << qint64(150) << qint64(0) << qint64(1);
        // Negative totals give zero minutes rather than a negative saving.
        QTest::newRow("negative words") << qint64(-1000) << qint64(0) << qint64(0);
        QTest::newRow("negative total with windows") << qint64(-1000) << qint64(100) << qint64(0);
        // The extreme counts must neither overflow nor go negative.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::min()
                                       << qint64(0);
        QTest::newRow("largest counts") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max()
                                        << qint64(368934881474191040LL);
    }
    void estimate()
    {
        QFETCH(qint64, words);
        QFETCH(qint64, windows);
        QFETCH(qint64, minutes);
        QuillmereStats figures;
        figures.words_transcribed = words;
        figures.windows_activated = windows;
        QCOMPARE(estimatedMinutesSaved(figures), minutes);
    }

    void noFileAtStartCreatesThePlaceholderAndThePollRepublishes()
    {
        StatsManager manager(kWatchOnly);
        QCOMPARE(manager.stats(), QuillmereStats{});
        QCOMPARE(manager.lastMtime(), 0.0);
        // With no file the manager writes the "{}" placeholder, private to the owner.
        QCOMPARE(fileio::readFile(m_path).value_or("missing"), QByteArray("{}"));
        QCOMPARE(fileMode(m_path), mode_t(0600));
        QVERIFY(manager.isWatching());

        QSignalSpy published(&manager, &StatsManager::statsChanged);
        // The placeholder's modification time differs from the recorded 0, so the first poll reads
        // it and publishes once even though the values are unchanged.
        manager.pollStatsFile();
        QCOMPARE(published.size(), 1);
        QCOMPARE(manager.stats(), QuillmereStats{});
        QCOMPARE(manager.lastMtime(), fileio::modificationTime(m_path));
        // The second poll finds the same time and publishes nothing.
        manager.pollStatsFile();
        QCOMPARE(published.size(), 1);
    }

    void theTimerPolls()
    {
        // A 20 ms interval lets the timer's own poll publish within the test.
        StatsManager manager(StatsManager::Timing{20ms});
        QSignalSpy published(&manager, &StatsManager::statsChanged);
        QTRY_COMPARE(published.size(), 1);
    }

    void anotherProcessesFileBecomesPrivateWithItsBytesKept()
    {
        const QByteArray bytes("{\"words_transcribed\": 300}");
        testing::writeFile(m_path, bytes);
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QCOMPARE(fileMode(m_path), mode_t(0644));
        StatsManager manager(kWatchOnly);
        // Only the mode changes; the bytes and the counts read from them stay as written.
        QCOMPARE(fileMode(m_path), mode_t(0600));
        QCOMPARE(fileio::readFile(m_path).value_or(""), bytes);
        QCOMPARE(manager.stats().words_transcribed, 300);
    }

    // A rewrite that keeps the modification time (within one tick of the clock, here put
    // back) is published when its bytes differ, also when the file given back has the
    // inode read; the very same bytes publish nothing.
    void aRewriteKeepingTheModificationTimeIsReadByItsBytes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("words");
        // Identical bytes at an unchanged time must publish nothing.
        QTest::newRow("the same bytes in place") << "in place" << QByteArray("{\"words_transcribed\": 1}") << qint64(1);
        QTest::newRow("other bytes of the same size in place")
            << "in place" << QByteArray("{\"words_transcribed\": 2}") << qint64(2);
        QTest::newRow("other size in place") << "in place" << QByteArray("{\"words_transcribed\": 30}") << qint64(30);
        // The original inode comes back at the name after another file held it, carrying new bytes
        // and its old time.
        QTest::newRow("replaced twice, the first file back with other bytes")
            << "first file back" << QByteArray("{\"words_transcribed\": 4}") << qint64(4);
    }
    void aRewriteKeepingTheModificationTimeIsReadByItsBytes()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, words);
        testing::writeFile(m_path, "{\"words_transcribed\": 1}");
        const QString kept = m_path + QStringLiteral(".kept");
        QFile::remove(kept);
        if (how == QLatin1String("first file back"))
            QCOMPARE(::link(QFile::encodeName(m_path).constData(), QFile::encodeName(kept).constData()), 0);
        StatsManager manager(kWatchOnly);
        struct stat before {
        };
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &before), 0);
        // The access and modification times, so utimensat can put them back after the rewrite.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QString written = m_path;
        if (how == QLatin1String("first file back")) {
            // What a reused inode amounts to: the file read comes back at the name, same
            // inode and time, after another took its place.
            QVERIFY(fileio::writeFileAtomically(m_path, "{\"words_transcribed\": 3}"));
            written = kept;
        }
        testing::writeFile(written, bytes);
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0), 0);
        if (written != m_path)
            QCOMPARE(::rename(QFile::encodeName(kept).constData(), QFile::encodeName(m_path).constData()), 0);
        // The path now has the inode and time the manager read before, so only the bytes differ.
        QCOMPARE(fileio::currentStamp(m_path)->inode, before.st_ino);
        QCOMPARE(fileio::modificationTime(m_path), manager.lastMtime());
        QSignalSpy published(&manager, &StatsManager::statsChanged);
        // The watch event and a poll tick both see the same time, and the bytes decide.
        QCoreApplication::processEvents();
        manager.pollStatsFile();
        QCOMPARE(manager.stats().words_transcribed, words);
        // Words of 1 means the same bytes as before, which publish nothing; every other row
        // publishes once.
        QCOMPARE(published.size(), words == 1 ? 0 : 1);
        manager.pollStatsFile();
        QCOMPARE(published.size(), words == 1 ? 0 : 1);
    }

    void aDeletedFileIsNotRecreated()
    {
        testing::writeFile(m_path, "{\"words_transcribed\": 5}");
        StatsManager manager(kWatchOnly);
        QSignalSpy published(&manager, &StatsManager::statsChanged);
        // The manager's stats held 5 words before the deletion.
        QVERIFY(QFile::remove(m_path));
        // The watch reports the deletion and publishes the zero record, and stops watching.
        QTRY_VERIFY(!manager.isWatching());
        QTRY_COMPARE(manager.stats(), QuillmereStats{});
        QCOMPARE(manager.lastMtime(), 0.0);
        // A poll does not recreate a deleted file, unlike construction with no file.
        manager.pollStatsFile();
        QVERIFY(!QFileInfo::exists(m_path));

        // When the runtime writes it again, the poll reads it.
        testing::writeFile(m_path, "{\"words_transcribed\": 9}");
        // The poll finds the rewritten file and reads it, though the watch had stopped.
        manager.pollStatsFile();
        QCOMPARE(manager.stats().words_transcribed, 9);
    }

    void aRuntimeRewriteIsPublishedThroughTheWatch_data()
    {
        QTest::addColumn<bool>("atomically");
        QTest::newRow("in place") << false;
        QTest::newRow("replaced by rename") << true;
    }
    void aRuntimeRewriteIsPublishedThroughTheWatch()
    {
        QFETCH(bool, atomically);
        StatsManager manager(kWatchOnly);
        for (qint64 words : {11, 12}) {
            const QByteArray bytes = QByteArray("{\"words_transcribed\": ") + QByteArray::number(words) + "}";
            // Written with mode 0644 by rename, so a new inode replaces the watched one.
            if (atomically)
                QVERIFY(fileio::writeFileAtomically(m_path, bytes, 0644));
            else
                testing::writeFile(m_path, bytes);
            QTRY_COMPARE(manager.stats().words_transcribed, words);
            // Re-armed after each event, and the mode restored on the new file.
            QTRY_COMPARE(fileMode(m_path), mode_t(0600));
            QVERIFY(manager.isWatching());
        }
    }

    void aFolderThatCannotBeMadeLeavesOnlyThePoll()
    {
        const QString folder = QFileInfo(m_path).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        // A plain file where the folder should be means neither the folder nor the placeholder can
        // be created.
        testing::writeFile(folder, "not a folder");
        StatsManager manager(kWatchOnly);
        // With no watch the manager still answers with the default record, and a poll changes
        // nothing.
        QVERIFY(!manager.isWatching());
        QCOMPARE(manager.stats(), QuillmereStats{});
        manager.pollStatsFile();
        QCOMPARE(manager.stats(), QuillmereStats{});
        // Removed so the next init can make the folder again.
        QVERIFY(QFile::remove(folder));
    }
};

// Expands to the test executable's entry point for this class.
QUILLMERE_TEST_MAIN(TestStatsManager)
#include "tst_statsmanager.moc"
