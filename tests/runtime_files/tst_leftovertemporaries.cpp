#include "LoadedWait.h"
#include "TestSupport.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "settings/home/StatsManager.h"
#include "transcripts/TranscriptHistoryManager.h"

#include <QDir>
#include <QFileInfo>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

QString inRuntimeFolder(const QString &name)
{
    return paths::runtimeCacheDirectory() + u'/' + name;
}

// Sets the modification time of the entry itself (never a link's target) `age` back.
void makeOlder(const QString &path, std::chrono::seconds age)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ::time(nullptr) - time_t(age.count());
    times[1].tv_nsec = 0;
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

void plantFile(const QString &path, std::chrono::seconds age)
{
    testing::writeFile(path, QByteArray("[{\"inserted_text\":\"cut off"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    makeOlder(path, age);
}

// What a write killed before its rename leaves, one per store that scans: gone once the
// store's scan has run.
const QStringList &sentinels()
{
    static const QStringList names{QStringLiteral(".quillmere_config.json.Sent01"),
                                   QStringLiteral(".quillmere_transcript_history.jso.Sent02")};
    return names;
}

constexpr std::chrono::seconds kOld =
    std::chrono::duration_cast<std::chrono::seconds>(fileio::kAbandonedTemporaryAge) + 60s;

} // namespace

class TestLeftoverTemporaries : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
        QVERIFY(fileio::ensureDirectory(paths::runtimeCacheDirectory()));
    }

    // The stores of the shared runtime folder start; what the writes of the configuration and
    // the history left long ago goes, and nothing else does.
    void removedAtStartOnlyWhenOursAndAbandoned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("removed");
        const auto row = [](const char *title, const char *name, const char *kind, std::chrono::seconds age,
                            bool removed) {
            QTest::newRow(title) << QString::fromLatin1(name) << QString::fromLatin1(kind) << qint64(age.count())
                                 << removed;
        };
        const auto young = std::chrono::duration_cast<std::chrono::seconds>(fileio::kAbandonedTemporaryAge) - 60s;
        // One row per writer of ours.
        row("configuration, cut off", ".quillmere_config.json.AbC123", "file", kOld, true);
        row("transcript history, cut off", ".quillmere_transcript_history.jso.q1W2e3", "file", kOld, true);
        row("kept transcript deletions, cut off", ".quillmere_transcript_history.pen.Xy9Zz0", "file", kOld, true);
        // A write could still be under way.
        row("configuration, just written", ".quillmere_config.json.AbC123", "file", 0s, false);
        row("configuration, unchanged a minute short", ".quillmere_config.json.AbC123", "file", young, false);
        row("transcript history, just written", ".quillmere_transcript_history.jso.q1W2e3", "file", 0s, false);
        // Only the runtime writes the usage figures; the application never does through a
        // temporary file.
        row("usage figures", ".quillmere_stats.json.AbC123", "file", kOld, false);
        row("the runtime's temporary file", ".runtime.k2_9x8ab", "file", kOld, false);
        // Names near a temporary one.
        row("a user's copy", ".quillmere_config.json.bak", "file", kOld, false);
        row("a dated copy", ".quillmere_config.json.2026-12-01", "file", kOld, false);
        row("no leading dot", "quillmere_config.json.AbC123", "file", kOld, false);
        row("five characters", ".quillmere_config.json.AbC12", "file", kOld, false);
        row("seven characters", ".quillmere_config.json.AbC1234", "file", kOld, false);
        row("not mkstemp's characters", ".quillmere_config.json.Ab-123", "file", kOld, false);
        row("the history's whole name", ".quillmere_transcript_history.json.q1W2e3", "file", kOld, false);
        // The temporary name on something else.
        row("symbolic link", ".quillmere_config.json.LnK123", "link", kOld, false);
        row("folder", ".quillmere_transcript_history.jso.DiR123", "folder", kOld, false);
        if (::geteuid() == 0)
            row("another user's file", ".quillmere_config.json.Oth123", "other user's", kOld, false);
    }

    void removedAtStartOnlyWhenOursAndAbandoned()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, removed);
        const std::chrono::seconds age(ageSeconds);
        const QString path = inRuntimeFolder(name);
        const QString target = inRuntimeFolder(QStringLiteral("elsewhere/.quillmere_config.json.AbC123"));
        if (kind == QLatin1String("link")) {
            plantFile(target, kOld);
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
            makeOlder(path, age);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
            makeOlder(path, age);
        } else {
            plantFile(path, age);
            if (kind == QLatin1String("other user's")) {
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
                makeOlder(path, age);
            }
        }
        for (const QString &sentinel : sentinels())
            plantFile(inRuntimeFolder(sentinel), kOld);

        {
            ConfigManager config;
            StatsManager stats;
            TranscriptHistoryManager history;
            for (const QString &sentinel : sentinels())
                QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(inRuntimeFolder(sentinel)), testing::kLoadedWaitMs);
        }
        // The stores are gone: every job of their workers has run.
        QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY(QFileInfo(target).isFile());
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QFileInfo(path).isDir());
        }
        QVERIFY(QFileInfo::exists(paths::configFileURL()));
    }
};

QUILLMERE_TEST_MAIN(TestLeftoverTemporaries)
#include "tst_leftovertemporaries.moc"
