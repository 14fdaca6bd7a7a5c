#include "LoadedWait.h"
#include "TestSupport.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "settings/home/StatsManager.h"
#include "transcripts/TranscriptHistoryManager.h"

#include <QDebug>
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

const QByteArray kCutOff("[{\"inserted_text\":\"cut off");

void plantFile(const QString &path, std::chrono::seconds age)
{
    testing::writeFile(path, kCutOff);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    makeOlder(path, age);
}

// What the atomic writer leaves of a write of `target` killed before its rename: the
// writer's own steps up to the rename. Empty when it could not be written.
QString leftOverByWriteOf(const QString &target)
{
    QByteArray temporary;
    QString error;
    const auto fill = [&](int fd) { return fileio::detail::writeAll(fd, kCutOff.constData(), kCutOff.size(), &error); };
    if (!fileio::detail::fillTemporary(target, mode_t(0600), &error, fill, &temporary)) {
        qWarning().noquote() << error;
        return {};
    }
    return QFile::decodeName(temporary);
}

// The mark our temporary names carry between the target's name and mkstemp's characters
// (checked against the writer's names below).
constexpr char kMark[] = ".quillmere-onboarding-tmp-";

// What writes killed before their rename leave, one per store that scans: gone once the
// store's scan has run.
const QStringList &sentinelTargets()
{
    static const QStringList names{QStringLiteral("quillmere_config.json"),
                                   QStringLiteral("quillmere_transcript_history.json")};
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
    // the history left long ago goes, and nothing else does: names of the same shape that
    // the runtime, another program or a person left stay, however old.
    void removedAtStartOnlyWhenOursAndAbandoned_data()
    {
        QTest::addColumn<QString>("writtenFor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("removed");
        // A leftover of the writer's own, of a write of `target`.
        const auto ours = [](const char *title, const char *target, std::chrono::seconds age, bool removed) {
            QTest::newRow(title) << QString::fromLatin1(target) << QString() << QStringLiteral("file")
                                 << qint64(age.count()) << removed;
        };
        // A file planted under `name` (%1 is our mark).
        const auto row = [](const char *title, const char *name, const char *kind, std::chrono::seconds age,
                            bool removed) {
            QTest::newRow(title) << QString()
                                 << QString::fromLatin1(name).replace(QStringLiteral("%1"), QLatin1String(kMark))
                                 << QString::fromLatin1(kind) << qint64(age.count()) << removed;
        };
        const auto young = std::chrono::duration_cast<std::chrono::seconds>(fileio::kAbandonedTemporaryAge) - 60s;
        // One row per writer of ours.
        ours("configuration, cut off", "quillmere_config.json", kOld, true);
        ours("transcript history, cut off", "quillmere_transcript_history.json", kOld, true);
        ours("kept transcript deletions, cut off", "quillmere_transcript_history.pending.json", kOld, true);
        // A write could still be under way.
        ours("configuration, just written", "quillmere_config.json", 0s, false);
        ours("configuration, unchanged a minute short", "quillmere_config.json", young, false);
        ours("transcript history, just written", "quillmere_transcript_history.json", 0s, false);
        // Only the runtime writes the usage figures; no store of ours scans beside them.
        ours("usage figures", "quillmere_stats.json", kOld, false);
        // The runtime's temporary files, whatever their form: one it holds open for over an
        // hour is still renamed into place.
        row("the runtime's temporary file", ".runtime.k2_9x8ab", "file", kOld, false);
        row("the runtime's, in our former form, open an hour", ".quillmere_config.json.k2x9Qa", "held open", kOld,
            false);
        row("our former form", ".quillmere_transcript_history.jso.q1W2e3", "file", kOld, false);
        // A person's copies.
        row("a user's copy", ".quillmere_config.json.bak", "file", kOld, false);
        row("a user's backup", ".quillmere_config.json.backup", "file", kOld, false);
        row("a user's BACKUP", ".quillmere_config.json.BACKUP", "file", kOld, false);
        row("a user's copy from before", ".quillmere_config.json.before", "file", kOld, false);
        row("a dated copy", ".quillmere_config.json.2026-12-01", "file", kOld, false);
        // Names near one of ours.
        row("no leading dot", "quillmere_config.json%1AbC123", "file", kOld, false);
        row("five characters", ".quillmere_config.json%1AbC12", "file", kOld, false);
        row("seven characters", ".quillmere_config.json%1AbC1234", "file", kOld, false);
        row("not mkstemp's characters", ".quillmere_config.json%1Ab-123", "file", kOld, false);
        row("the history's whole name", ".quillmere_transcript_history.json%1q1W2e3", "file", kOld, false);
        row("without the mark's last dash", ".quillmere_config.json.quillmere-onboarding-tmpAbC123", "file", kOld,
            false);
        // One of our names on something else.
        row("symbolic link", ".quillmere_config.json%1LnK123", "link", kOld, false);
        row("folder", ".quillmere_transcript_history.jso%1DiR123", "folder", kOld, false);
        if (::geteuid() == 0)
            row("another user's file", ".quillmere_config.json%1Oth123", "other user's", kOld, false);
    }

    void removedAtStartOnlyWhenOursAndAbandoned()
    {
        QFETCH(QString, writtenFor);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, removed);
        const std::chrono::seconds age(ageSeconds);
        QString path = inRuntimeFolder(name);
        const QString target =
            inRuntimeFolder(QStringLiteral("elsewhere/.quillmere_config.json%1AbC123").arg(QLatin1String(kMark)));
        int heldOpen = -1;
        if (!writtenFor.isEmpty()) {
            path = leftOverByWriteOf(inRuntimeFolder(writtenFor));
            QVERIFY(!path.isEmpty());
            // The rows above spell the writer's names.
            QVERIFY2(QFileInfo(path).fileName().startsWith(u'.' + writtenFor.left(32) + QLatin1String(kMark)),
                     qPrintable(path));
            makeOlder(path, age);
        } else if (kind == QLatin1String("link")) {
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
            } else if (kind == QLatin1String("held open")) {
                heldOpen = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                QVERIFY(heldOpen >= 0);
            }
        }
        QStringList sentinels;
        for (const QString &sentinelTarget : sentinelTargets()) {
            sentinels.append(leftOverByWriteOf(inRuntimeFolder(sentinelTarget)));
            QVERIFY(!sentinels.back().isEmpty());
            makeOlder(sentinels.back(), kOld);
        }

        {
            ConfigManager config;
            StatsManager stats;
            TranscriptHistoryManager history;
            for (const QString &sentinel : std::as_const(sentinels))
                QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(sentinel), testing::kLoadedWaitMs);
        }
        // The stores are gone: every job of their workers has run.
        QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY(QFileInfo(target).isFile());
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QFileInfo(path).isDir());
        } else if (heldOpen >= 0) {
            // The runtime finishes its write and renames it into place.
            const QByteArray rest("\"}]");
            const bool written = ::write(heldOpen, rest.constData(), size_t(rest.size())) == rest.size();
            ::close(heldOpen);
            QVERIFY(written);
            const QString renamed = inRuntimeFolder(QStringLiteral("renamed by the runtime.json"));
            QCOMPARE(::rename(QFile::encodeName(path).constData(), QFile::encodeName(renamed).constData()), 0);
            QCOMPARE(fileio::readFile(renamed), std::optional<QByteArray>(kCutOff + rest));
        }
        QVERIFY(QFileInfo::exists(paths::configFileURL()));
    }
};

QUILLMERE_TEST_MAIN(TestLeftoverTemporaries)
#include "tst_leftovertemporaries.moc"
