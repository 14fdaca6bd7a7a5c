#include "LoadedWait.h"
#include "TestSupport.h"
#include "platform/QuitRequest.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/ReadBackSize.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptPendingDeletions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// JSON written with single quotes, so the tests read without escapes.
QByteArray js(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Long enough that only the watch can bring a change in during a test.
constexpr auto kNoPoll = std::chrono::milliseconds(1h);

QString historyPath()
{
    return paths::transcriptHistoryFileURL();
}

QString clipPath(const QString &name)
{
    return paths::transcriptAudioDirectoryURL() + u'/' + name;
}

QByteArray historyOf(std::initializer_list<const char *> ids, const char *clip = "")
{
    QJsonArray array;
    for (const char *id : ids) {
        QJsonObject object{{QStringLiteral("inserted_text"), QStringLiteral("text %1").arg(QLatin1String(id))}};
        if (*id)
            object.insert(QStringLiteral("id"), QLatin1String(id));
        if (*clip && QByteArray(id) == "A")
            object.insert(QStringLiteral("audio_relative_path"), QLatin1String(clip));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".incoming");
    testing::writeFile(temporary, bytes);
    QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
}

QStringList idsOf(const TranscriptHistory &entries)
{
    QStringList ids;
    for (const TranscriptHistoryEntry &entry : entries)
        ids.append(entry.idGeneratedOnRead ? QStringLiteral("*") + entry.inserted_text : entry.id);
    return ids;
}

QStringList textsOf(const TranscriptHistory &entries)
{
    QStringList texts;
    for (const TranscriptHistoryEntry &entry : entries)
        texts.append(entry.inserted_text);
    return texts;
}

QStringList idsInFile()
{
    return idsOf(*readTranscriptHistoryFile(historyPath()));
}

// A history of `count` records "E000000"..., each with an inserted text of `textBytes`
// bytes, written as the runtime writes it: only those two keys, no whitespace. Made
// straight as bytes, so that a history near the reader's cap takes no time to make.
QByteArray recordsOf(int count, int textBytes)
{
    const QByteArray text(textBytes, 'x');
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * (textBytes + 48) + 2);
    bytes += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            bytes += ',';
        bytes += "{\"id\":\"E";
        bytes += QByteArray::number(i).rightJustified(6, '0');
        bytes += "\",\"inserted_text\":\"";
        bytes += text;
        bytes += "\"}";
    }
    bytes += ']';
    return bytes;
}

// How many such records our writer fits under the reader's cap, laid out as `layout`.
int recordsWithinTheCap(int textBytes, fileio::JsonLayout layout)
{
    const auto size = [&](int count) {
        const QByteArray pretty = encodeTranscriptHistory(*decodeTranscriptHistory(recordsOf(count, textBytes)));
        return layout == fileio::JsonLayout::pretty ? pretty.size() : fileio::withoutLayout(pretty).size();
    };
    const qint64 one = size(1);
    const qint64 each = size(2) - one;
    return int((fileio::kDocumentFile.maxBytes - (one - each)) / each);
}

// How the deletions a quit kept stand beside the history.
enum class KeptForm {
    records,
    // Not a document of deletions.
    unreadable,
    // A symbolic link at the kept file's name, to a file of deletions elsewhere.
    link,
};

// The records kept for deletion, named as idsOf() names them (or "Z", in no history), and
// "name@clip" for one naming another clip.
TranscriptHistory keptRecords(const QStringList &names)
{
    QHash<QString, TranscriptHistoryEntry> byName;
    const TranscriptHistory history = readTranscriptHistoryFile(historyPath()).value_or(TranscriptHistory{});
    for (const TranscriptHistoryEntry &entry : history)
        byName.insert(idsOf({entry}).constFirst(), entry);
    TranscriptHistory records;
    for (const QString &name : names) {
        const QString id = name.section(u'@', 0, 0);
        TranscriptHistoryEntry record = TranscriptHistoryEntry::makeDefault();
        if (id == u"Z")
            record.id = id;
        else
            record = byName.value(id);
        if (name.contains(u'@'))
            record.audio_relative_path = name.section(u'@', 1);
        records.append(record);
    }
    return records;
}

// The messages logged, from any thread, while one lives; they still reach the test's own
// handler, which prints them and matches those a test expects.
class LogLines
{
public:
    LogLines()
    {
        const std::lock_guard lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        const std::lock_guard lock(mutex());
        current() = nullptr;
    }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    // The messages that start with `prefix`, in order.
    QStringList starting(const QString &prefix) const
    {
        const std::lock_guard lock(mutex());
        QStringList lines;
        for (const QString &line : m_lines) {
            if (line.startsWith(prefix))
                lines.append(line);
        }
        return lines;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex lock;
        return lock;
    }
    static LogLines *&current()
    {
        static LogLines *lines = nullptr;
        return lines;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            const std::lock_guard lock(mutex());
            if (current()) {
                current()->m_lines.append(message);
                previous = current()->m_previous;
            }
        }
        if (previous)
            previous(type, context, message);
    }

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Waits for a deletion to be done and hands its result back.
void deleteAndWait(TranscriptHistoryManager &manager, const TranscriptHistoryEntry &entry,
                   TranscriptDeletionResult *result)
{
    bool done = false;
    manager.deleteHistoryEntry(entry, [&](const TranscriptDeletionResult &outcome) {
        *result = outcome;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, testing::kLoadedWaitMs);
}

void setMtime(const QString &path, double seconds)
{
    timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = long((seconds - double(times[1].tv_sec)) * 1e9 + 0.5);
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// Replaces the file by rename with one whose modification time is already `seconds`, so
// the watch and a reload see the new file and that time at once.
void replaceWithMtime(const QString &path, const QByteArray &bytes, double seconds)
{
    const QString temporary = path + QStringLiteral(".incoming");
    testing::writeFile(temporary, bytes);
    setMtime(temporary, seconds);
    QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
}

// A runtime that appends in bursts, 50 ms apart for a quarter second and then pausing
// for 0.3 s, each time reading the file, adding "P<n>" and replacing the file by rename; it
// replaces only a file it has read, as the runtime's deletion counterpart would not. A
// rewrite started in a burst has to start again; one started in a pause gets through,
// even on a loaded machine where a rewrite takes longer than 50 ms. It prints "started",
// then at the end how many it added.
const char *const kAppendingRuntime = R"(
import json, os, sys, time
path, stop = sys.argv[1], sys.argv[2]
n = 0
burst = time.monotonic()
while not os.path.exists(stop):
    with open(path) as f:
        seen = os.fstat(f.fileno())
        entries = json.load(f)
    entries.append({'id': 'P%d' % n, 'inserted_text': 'appended'})
    tmp = path + '.runtime'
    with open(tmp, 'w') as f:
        json.dump(entries, f)
    now = os.stat(path)
    if (now.st_ino, now.st_size, now.st_mtime_ns) != (seen.st_ino, seen.st_size, seen.st_mtime_ns):
        os.unlink(tmp)
        continue
    os.replace(tmp, path)
    n += 1
    if n == 1:
        print('started', flush=True)
    if time.monotonic() - burst < 0.25:
        time.sleep(0.05)
    else:
        time.sleep(0.3)
        burst = time.monotonic()
print(n, flush=True)
)";

} // namespace

Q_DECLARE_METATYPE(KeptForm)

class TestTranscriptHistoryManager : public QObject
{
    Q_OBJECT

private slots:
    void init() { QDir(paths::runtimeCacheDirectory()).removeRecursively(); }
    void cleanup() { TranscriptHistoryManager::setClipRemoverForTesting(nullptr); }

    void missingFileBecomesEmptyHistory()
    {
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QVERIFY(!manager.isLoaded());
        QTRY_VERIFY(manager.isLoaded());
        QVERIFY(manager.entries().isEmpty());
        QCOMPARE(fileio::readFile(historyPath()), std::optional<QByteArray>("[]"));
        // The "[]" is made before the first read, which takes its time in.
        QVERIFY(manager.lastMtime() > 0);
        QCOMPARE(manager.lastMtime(), manager.historyFileMtime());
        QSignalSpy changed(&manager, &TranscriptHistoryManager::entriesChanged);
        manager.reloadHistoryIfChanged();
        QTRY_VERIFY(!manager.isReading());
        QVERIFY(manager.entries().isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    // A quit ends the load: nothing is published, and the worker (which the application
    // waits for before the process ends) is done.
    void quitEndsTheLoad()
    {
        QJsonArray array;
        for (qsizetype i = 0; i < 2 * kHistoryDecodeStopInterval; ++i)
            array.append(QJsonObject{{QStringLiteral("id"), QString::number(i)}});
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        testing::writeFile(historyPath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
        platform::setQuitRequested();
        const auto clear = qScopeGuard([] { platform::clearQuitRequested(); });
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QTRY_VERIFY(!manager.isReading());
        QVERIFY(!manager.isLoaded());
        QVERIFY(manager.entries().isEmpty());
    }

    void loadingNeverWrites()
    {
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        const std::pair<QByteArray, int> cases[] = {{"", 0}, {"[{\"id\":\"A\"}, 1]", 0}, {historyOf({"A", "B"}), 2}};
        for (const auto &[bytes, count] : cases) {
            testing::writeFile(historyPath(), bytes);
            setMtime(historyPath(), 1000.5);
            TranscriptHistoryManager manager(historyPath(), kNoPoll);
            QTRY_VERIFY(manager.isLoaded());
            QCOMPARE(manager.entries().size(), count);
            QCOMPARE(manager.lastMtime(), count > 0 ? 1000.5 : 0.0);
            QCOMPARE(fileio::readFile(historyPath()), std::optional<QByteArray>(bytes));
        }
    }

    void watchFollowsInPlaceWritesAndReplacements()
    {
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        testing::writeFile(historyPath(), historyOf({"A"}));
        QTRY_COMPARE(idsOf(manager.entries()), QStringList{QStringLiteral("A")});

        // A file moved over the watched one drops the watch; it is set up again each time.
        replaceByRename(historyPath(), historyOf({"A", "B"}));
        QTRY_COMPARE(idsOf(manager.entries()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        replaceByRename(historyPath(), historyOf({"A", "B", "C"}));
        QTRY_COMPARE(manager.entries().size(), 3);
        testing::writeFile(historyPath(), historyOf({"D"}));
        QTRY_COMPARE(idsOf(manager.entries()), QStringList{QStringLiteral("D")});

        // Moved away: the history reads empty and a fresh "[]" takes its place.
        QVERIFY(QFile::rename(historyPath(), historyPath() + QStringLiteral(".old")));
        QTRY_VERIFY(manager.entries().isEmpty());
        QTRY_COMPARE(fileio::readFile(historyPath()), std::optional<QByteArray>("[]"));
    }

    // The runtime rewrites in place, so a read can catch it half done: the list shown stays,
    // and the file is read again once it changes, even within the same clock tick.
    void failedReadKeepsTheLastGoodList_data()
    {
        QTest::addColumn<QByteArray>("torn");
        QTest::addColumn<bool>("overTheCap");
        QTest::newRow("cut short") << js("[{'id':'A'},{'id':'B','inser") << false;
        QTest::newRow("emptied for the rewrite") << QByteArray() << false;
        QTest::newRow("an element not yet an object") << js("[{'id':'A'}, nul") << false;
        // Not read at all, and the log says so, naming the file and its size.
        QTest::newRow("over the read cap") << historyOf({"A", "B", "C"}) << true;
    }
    void failedReadKeepsTheLastGoodList()
    {
        QFETCH(QByteArray, torn);
        QFETCH(bool, overTheCap);
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        testing::writeFile(historyPath(), historyOf({"A", "B"}));
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QTRY_COMPARE(manager.entries().size(), 2);
        QSignalSpy changed(&manager, &TranscriptHistoryManager::entriesChanged);

        const qint64 overSize = fileio::kDocumentFile.maxBytes + 1;
        if (overTheCap) {
            // Sparse: as large as the cap refuses, at no cost.
            const QString temporary = historyPath() + QStringLiteral(".incoming");
            testing::writeFile(temporary, torn);
            QVERIFY(QFile::resize(temporary, overSize));
            setMtime(temporary, 3000.5);
            QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(historyPath()).constData()) ==
                    0);
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Could not read %1: it is %2 bytes, over the "
                                                           "%3 bytes it is read with; it is left as it is")
                                                .arg(historyPath())
                                                .arg(overSize)
                                                .arg(fileio::kDocumentFile.maxBytes)));
        } else {
            replaceWithMtime(historyPath(), torn, 3000.5);
        }
        manager.reloadHistoryIfChanged();
        QTRY_VERIFY(!manager.isReading());
        QCOMPARE(idsOf(manager.entries()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(changed.count(), 0);

        replaceWithMtime(historyPath(), historyOf({"A", "B", "C"}), 3000.5);
        manager.reloadHistoryIfChanged();
        QTRY_COMPARE(idsOf(manager.entries()),
                     (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(manager.daySections().size(), 1);
        QCOMPARE(manager.daySections().first().size(), 3);

        // A file that is gone is an empty history, not a failed read.
        QVERIFY(QFile::remove(historyPath()));
        manager.reloadHistoryIfChanged();
        QTRY_VERIFY(manager.entries().isEmpty());
    }

    void pollPicksUpChanges()
    {
        TranscriptHistoryManager manager(historyPath(), 20ms);
        replaceByRename(historyPath(), historyOf({"A"}));
        QTRY_COMPARE(idsOf(manager.entries()), QStringList{QStringLiteral("A")});
    }

    // The modification time alone never hides a change: a file rewritten or replaced
    // within one tick of the clock (here: its time put back) is read, however it got
    // there; only the very bytes that were read leave the list alone.
    void unchangedMtimeChangesNothingButAReplacementIsRead_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("shown");
        const QStringList a{QStringLiteral("A")};
        QTest::newRow("the same bytes in place") << "in place" << historyOf({"A"}) << a;
        QTest::newRow("other bytes of the same size in place")
            << "in place" << historyOf({"B"}) << QStringList{QStringLiteral("B")};
        QTest::newRow("other size in place")
            << "in place" << historyOf({"A", "B"}) << (QStringList{QStringLiteral("A"), QStringLiteral("B")});
        QTest::newRow("replaced by another file") << "rename" << historyOf({"C"}) << QStringList{QStringLiteral("C")};
        QTest::newRow("replaced twice, the freed inode handed back")
            << "rename twice" << historyOf({"C"}) << QStringList{QStringLiteral("C")};
        QTest::newRow("replaced twice, the first file back with other bytes")
            << "first file back" << historyOf({"D"}) << QStringList{QStringLiteral("D")};
    }
    void unchangedMtimeChangesNothingButAReplacementIsRead()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, shown);
        constexpr double kTime = 2000.25;
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        testing::writeFile(historyPath(), historyOf({"A"}));
        setMtime(historyPath(), kTime);
        const QString kept = historyPath() + QStringLiteral(".kept");
        if (how == QLatin1String("first file back"))
            QCOMPARE(::link(QFile::encodeName(historyPath()).constData(), QFile::encodeName(kept).constData()), 0);
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QTRY_VERIFY(manager.isLoaded());
        QTRY_VERIFY(!manager.isReading());
        const std::optional<fileio::FileStamp> read = fileio::currentStamp(historyPath());
        QVERIFY(read);
        QSignalSpy changed(&manager, &TranscriptHistoryManager::entriesChanged);

        if (how == QLatin1String("in place")) {
            testing::writeFile(historyPath(), bytes);
            setMtime(historyPath(), kTime);
        } else if (how == QLatin1String("rename")) {
            replaceWithMtime(historyPath(), bytes, kTime);
        } else if (how == QLatin1String("rename twice")) {
            replaceWithMtime(historyPath(), historyOf({"B"}), kTime);
            replaceWithMtime(historyPath(), bytes, kTime);
        } else {
            // What a reused inode amounts to, whatever the file system hands out: the
            // file read comes back at the name, same inode and time, with other bytes.
            replaceWithMtime(historyPath(), historyOf({"B"}), kTime);
            testing::writeFile(kept, bytes);
            setMtime(kept, kTime);
            QVERIFY(::rename(QFile::encodeName(kept).constData(), QFile::encodeName(historyPath()).constData()) == 0);
            QCOMPARE(fileio::currentStamp(historyPath())->inode, read->inode);
        }
        QCOMPARE(fileio::modificationTime(historyPath()), kTime);
        manager.reloadHistoryIfChanged();
        QTRY_VERIFY(!manager.isReading());
        QTRY_COMPARE(idsOf(manager.entries()), shown);
        QCOMPARE(changed.count(), shown == QStringList{QStringLiteral("A")} ? 0 : 1);
        QCOMPARE(manager.lastMtime(), kTime);
    }

    void deletionKeepsEntriesAppendedMeanwhile()
    {
        QVERIFY(QDir().mkpath(paths::transcriptAudioDirectoryURL()));
        testing::writeFile(clipPath(QStringLiteral("a.wav")), "RIFF");
        testing::writeFile(historyPath(), historyOf({"A", "", "B", "A"}, "a.wav"));
        QVERIFY(::chmod(QFile::encodeName(historyPath()).constData(), 0640) == 0);
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QTRY_COMPARE(manager.entries().size(), 4);
        // No look at the file is under way (one after the first read would see the append).
        QTRY_VERIFY(!manager.isReading());

        // The runtime appends; the manager has not reloaded yet when the user deletes.
        testing::writeFile(historyPath(), historyOf({"A", "", "B", "A", "C"}, "a.wav"));
        QSignalSpy changed(&manager, &TranscriptHistoryManager::entriesChanged);
        TranscriptDeletionResult result;
        deleteAndWait(manager, manager.entries().first(), &result);
        QVERIFY(result.deleted);
        QVERIFY(!result.clipLeftBehind);
        QCOMPARE(changed.count(), 1);

        // Both records with the id are gone; the appended one and the one without an id stay.
        QCOMPARE(idsOf(manager.entries()),
                 (QStringList{QStringLiteral("*text "), QStringLiteral("B"), QStringLiteral("C")}));
        // The id made at read time is stored from now on.
        QCOMPARE(idsInFile(), (QStringList{manager.entries().first().id, QStringLiteral("B"), QStringLiteral("C")}));
        QVERIFY(!QFileInfo::exists(clipPath(QStringLiteral("a.wav"))));
        struct stat st {
        };
        QVERIFY(::stat(QFile::encodeName(historyPath()).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));

        // The manager's own write brings no reload.
        QCOMPARE(manager.lastMtime(), manager.historyFileMtime());
        testing::expectNothingWithin(50ms);
        QCOMPARE(changed.count(), 1);
    }

    // The runtime keeps appending while the user deletes one entry after another: each
    // rewrite replaces only the file it read, and starts again when the runtime got there first.
    void deletionsRacingTheRuntimeLoseNoAppend()
    {
        constexpr int kDeleted = 40;
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        QJsonArray records;
        for (int i = 0; i < kDeleted; ++i)
            records.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("S%1").arg(i)}});
        // Kept entries: the runtime now and then writes during a rewrite, which must then
        // start again.
        for (int i = 0; i < 10; ++i)
            records.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("K%1").arg(i)},
                                       {QStringLiteral("inserted_text"), QStringLiteral("kept entry %1").arg(i)}});
        testing::writeFile(historyPath(), QJsonDocument(records).toJson(QJsonDocument::Compact));
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QTRY_COMPARE(manager.entries().size(), records.size());

        const QString stop = paths::runtimeCacheDirectory() + QStringLiteral("/stop-appending");
        QProcess runtime;
        runtime.start(QStringLiteral("python3"),
                      {QStringLiteral("-c"), QString::fromUtf8(kAppendingRuntime), historyPath(), stop});
        QVERIFY(runtime.waitForStarted());
        QVERIFY(runtime.waitForReadyRead(testing::kLoadedWaitMs));
        QCOMPARE(runtime.readLine().trimmed(), QByteArray("started"));

        QStringList deleted;
        for (int i = 0; i < kDeleted; ++i) {
            TranscriptHistoryEntry entry;
            entry.id = QStringLiteral("S%1").arg(i);
            TranscriptDeletionResult result;
            deleteAndWait(manager, entry, &result);
            // On a loaded machine an attempt can take longer than the runtime's 50 ms; a
            // deletion that never found a gap gives up and says so, having lost nothing.
            QVERIFY2(result.deleted || result.error.contains(QStringLiteral("kept changing")),
                     qPrintable(result.error));
            if (result.deleted)
                deleted.append(entry.id);
        }
        QVERIFY(testing::writeFileMakingFolder(stop, ""));
        QVERIFY(runtime.waitForFinished(testing::kLoadedWaitMs));
        QCOMPARE(runtime.exitCode(), 0);
        bool counted = false;
        const int appended = runtime.readAll().trimmed().toInt(&counted);
        QVERIFY(counted);
        QVERIFY(appended > 1);
        QVERIFY(!deleted.isEmpty());

        const QStringList ids = idsInFile();
        for (int n = 0; n < appended; ++n)
            QVERIFY2(ids.contains(QStringLiteral("P%1").arg(n)), qPrintable(QStringLiteral("P%1 was lost").arg(n)));
        QCOMPARE(ids.filter(QStringLiteral("K")).size(), 10);
        // The runtime may put back one it read just before a rewrite (its own race, not
        // ours); nearly all stay deleted.
        int back = 0;
        for (const QString &id : deleted)
            back += ids.contains(id) ? 1 : 0;
        QVERIFY2(back <= 3, qPrintable(QString::number(back)));
        // The time alone tells a change: the runtime's last write may share a clock tick
        // with what the manager last read, so give the final file a time of its own.
        setMtime(historyPath(), QDateTime::currentSecsSinceEpoch() + 3600.5);
        manager.reloadHistoryIfChanged();
        QTRY_COMPARE(idsOf(manager.entries()), ids);
    }

    void entryWithoutIdIsFoundByItsFields()
    {
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        testing::writeFile(historyPath(), js("[{'inserted_text':'first'},{'id':'B','inserted_text':'firstB'}]"));
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QTRY_VERIFY(manager.isLoaded());
        const TranscriptHistoryEntry withoutId = manager.entries().first();
        QVERIFY(withoutId.idGeneratedOnRead);
        // Same record, written again by the runtime with one more id-less entry after it.
        testing::writeFile(historyPath(), js("[{'inserted_text':'first'},{'id':'B','inserted_text':'firstB'},"
                                             " {'inserted_text':'later'}]"));
        TranscriptDeletionResult result;
        deleteAndWait(manager, withoutId, &result);
        QVERIFY(result.deleted);
        const TranscriptHistory left = *readTranscriptHistoryFile(historyPath());
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0).id, QStringLiteral("B"));
        QCOMPARE(left.at(1).inserted_text, QStringLiteral("later"));
    }

    // Deletions a quit cut short, kept beside the history: the next manager does them
    // before its first list shows, so a deleted transcript never comes back, and a clip
    // goes only with the record that names it.
    void keptDeletionsAreDoneBeforeTheFirstList_data()
    {
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<KeptForm>("form");
        QTest::addColumn<bool>("quitFirst");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("keptFileGoes");
        QTest::addColumn<bool>("clipStays");
        QTest::addColumn<QStringList>("applied");
        const QByteArray history = js("[{'id':'A','inserted_text':'a','audio_relative_path':'a.wav'},"
                                      " {'id':'B','inserted_text':'b'},{'inserted_text':'first'}]");
        const QStringList all{"a", "b", "first"};
        const QStringList none;
        const auto applied = [](int count) {
            return QStringList{QStringLiteral("Applied %1 transcript deletion(s) kept at the last quit").arg(count)};
        };
        // Shown by their texts: a rewrite stores the id a record without one was read with.
        QTest::newRow("by id") << history << QStringList{"B"} << KeptForm::records << false << QStringList{"a", "first"}
                               << true << true << applied(1);
        QTest::newRow("by id, with its clip") << history << QStringList{"A"} << KeptForm::records << false
                                              << QStringList{"b", "first"} << true << false << applied(1);
        QTest::newRow("without id, by its fields") << history << QStringList{"*first"} << KeptForm::records << false
                                                   << QStringList{"a", "b"} << true << true << applied(1);
        QTest::newRow("gone already") << history << QStringList{"Z"} << KeptForm::records << false << all << true
                                      << true << none;
        // "Z@a.wav": the record Z, naming the clip of A, which stays.
        QTest::newRow("matching nothing, naming a surviving entry's clip")
            << history << QStringList{"Z@a.wav"} << KeptForm::records << false << all << true << true << none;
        QTest::newRow("matching another entry, naming a surviving entry's clip")
            << history << QStringList{"B@a.wav"} << KeptForm::records << false << QStringList{"a", "first"} << true
            << true << applied(1);
        QTest::newRow("kept file unreadable")
            << history << QStringList() << KeptForm::unreadable << false << all << false << true << none;
        // The file is the application's own: a link at its name is not followed.
        QTest::newRow("link at the name")
            << history << QStringList{"A"} << KeptForm::link << false << all << false << true << none;

        // Many records over a long history, in one pass over it (the tests' build would
        // take hours for one pass per record). Kept under the reader's cap once rewritten.
        constexpr int kLong = 80'000;
        constexpr int kRecords = 500;
        QJsonArray array;
        QStringList doomed;
        QStringList left = all;
        for (int i = 0; i < 3; ++i)
            array.append(QJsonDocument::fromJson(history).array().at(i));
        for (int i = 3; i < kLong; ++i) {
            array.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("E%1").arg(i)},
                                     {QStringLiteral("inserted_text"), QStringLiteral("e%1").arg(i)}});
            if ((i - 3) % (kLong / kRecords) == 0)
                doomed.append(QStringLiteral("E%1").arg(i));
            else
                left.append(QStringLiteral("e%1").arg(i));
        }
        QCOMPARE(doomed.size(), kRecords);
        const QByteArray longHistory = QJsonDocument(array).toJson(QJsonDocument::Compact);
        QTest::newRow("long history, many records")
            << longHistory << doomed << KeptForm::records << false << left << true << true << applied(kRecords);
        // The first start quits during the apply: the history and the kept file stay as
        // they were, and the next start does it all.
        QTest::newRow("quit during the apply")
            << longHistory << doomed << KeptForm::records << true << left << true << true << applied(kRecords);
    }
    void keptDeletionsAreDoneBeforeTheFirstList()
    {
        QFETCH(QByteArray, history);
        QFETCH(QStringList, kept);
        QFETCH(KeptForm, form);
        QFETCH(bool, quitFirst);
        QFETCH(QStringList, shown);
        QFETCH(bool, keptFileGoes);
        QFETCH(bool, clipStays);
        QFETCH(QStringList, applied);
        QVERIFY(QDir().mkpath(paths::transcriptAudioDirectoryURL()));
        testing::writeFile(clipPath(QStringLiteral("a.wav")), "RIFF");
        testing::writeFile(historyPath(), history);
        const QString pending = pendingTranscriptDeletionsPath(historyPath());
        QCOMPARE(QFileInfo(pending).fileName(), QStringLiteral("quillmere_transcript_history.pending.json"));
        // Where the link leads.
        const QString elsewhere = paths::runtimeCacheDirectory() + QStringLiteral("/elsewhere.json");
        const QString keptFile = form == KeptForm::link ? elsewhere : pending;
        if (form == KeptForm::unreadable) {
            testing::writeFile(pending, "{\"deletions\": [");
        } else {
            QString error;
            QVERIFY(keepPendingTranscriptDeletions(keptFile, keptRecords(kept), &error));
            QCOMPARE(readPendingTranscriptDeletions(keptFile)->size(), kept.size());
        }
        if (form == KeptForm::link)
            QVERIFY(QFile::link(elsewhere, pending));
        if (form != KeptForm::records)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Transcript deletions kept in %1 cannot be read; the file "
                                                           "is left as it is")
                                                .arg(pending)));
        const std::optional<QByteArray> keptBytes = fileio::readFile(keptFile);
        const LogLines log;

        if (quitFirst) {
            platform::setQuitRequested();
            auto clear = qScopeGuard([] { platform::clearQuitRequested(); });
            {
                TranscriptHistoryManager manager(historyPath(), kNoPoll);
                QTRY_VERIFY_WITH_TIMEOUT(!manager.isReading(), testing::kLoadedWaitMs);
                QVERIFY(!manager.isLoaded());
            }
            QCOMPARE(fileio::readFile(historyPath()), std::optional<QByteArray>(history));
            QCOMPARE(fileio::readFile(pending), keptBytes);
            QCOMPARE(log.starting(QStringLiteral("The transcript deletions kept in")),
                     QStringList{QStringLiteral("The transcript deletions kept in %1 were stopped by the quit; they "
                                                "stay for the next start")
                                     .arg(pending)});
        }

        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QList<QStringList> published;
        connect(&manager, &TranscriptHistoryManager::entriesChanged, this,
                [&] { published.append(textsOf(manager.entries())); });
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isReading() && manager.isLoaded(), testing::kLoadedWaitMs);
        // Every list published leaves the deleted ones out, the first included.
        QVERIFY(!published.isEmpty());
        for (const QStringList &list : std::as_const(published))
            QCOMPARE(list, shown);
        QCOMPARE(textsOf(*readTranscriptHistoryFile(historyPath())), shown);
        QCOMPARE(!QFileInfo::exists(pending), keptFileGoes);
        QCOMPARE(QFileInfo::exists(clipPath(QStringLiteral("a.wav"))), clipStays);
        // The log counts only what was deleted.
        QCOMPARE(log.starting(QStringLiteral("Applied ")), applied);
        if (form == KeptForm::link) {
            QCOMPARE(QFileInfo(pending).symLinkTarget(), elsewhere);
            QCOMPARE(fileio::readFile(elsewhere), keptBytes);
        }
    }

    // Deletions the quit's bound cuts off, one stuck in the system (its clip's removal
    // hangs) and one behind it never started: both are kept for the next start, which
    // finishes them, and the log names them.
    void deletionsCutOffByTheQuitAreKept()
    {
        QVERIFY(QDir().mkpath(paths::transcriptAudioDirectoryURL()));
        testing::writeFile(clipPath(QStringLiteral("a.wav")), "RIFF");
        testing::writeFile(historyPath(), historyOf({"A", "B", "C"}, "a.wav"));
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        const auto entered = std::make_shared<std::atomic<bool>>(false);
        TranscriptHistoryManager::setClipRemoverForTesting([released, entered](const QString &path) {
            *entered = true;
            released.wait();
            return QFile::remove(path);
        });
        const QString pending = pendingTranscriptDeletionsPath(historyPath());
        {
            TranscriptHistoryManager manager(historyPath(), kNoPoll);
            QTRY_VERIFY_WITH_TIMEOUT(manager.isLoaded(), testing::kLoadedWaitMs);
            const TranscriptHistory entries = manager.entries();
            manager.deleteHistoryEntry(entries.at(0));
            manager.deleteHistoryEntry(entries.at(1));
            QTRY_VERIFY_WITH_TIMEOUT(*entered, testing::kLoadedWaitMs);
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral(
                                     "still running at the quit, ends with the process: the deletion of A ")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "not started by the quit, dropped: the deletion of B ")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^The deletion of A, B did not finish before the quit; "
                                                   "kept in .*quillmere_transcript_history.pending.json")));
        }
        QCOMPARE(idsOf(*readPendingTranscriptDeletions(pending)), (QStringList{"A", "B"}));
        release.set_value();
        // The stuck job ends on its own thread; the stand-in remover stays until then.
        QTRY_COMPARE_WITH_TIMEOUT(FileWorker::jobsOutlivingQuit(), 0, testing::kLoadedWaitMs);

        TranscriptHistoryManager next(historyPath(), kNoPoll);
        QTRY_VERIFY_WITH_TIMEOUT(next.isLoaded() && !next.isReading() && !QFileInfo::exists(pending),
                                 testing::kLoadedWaitMs);
        QCOMPARE(idsInFile(), QStringList{QStringLiteral("C")});
        QCOMPARE(idsOf(next.entries()), QStringList{QStringLiteral("C")});
        QVERIFY(!QFileInfo::exists(clipPath(QStringLiteral("a.wav"))));
    }

    void failedDeletionChangesNothing_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("error");
        QTest::newRow("rewrite fails") << "rewrite" << QString();
        QTest::newRow("file caught mid-write") << "torn" << QString();
        // The runtime's records lack the keys it leaves at their defaults; written with every
        // key, the rest would pass the reader's cap even compact.
        QTest::newRow("too large to read back even compact")
            << "large" << QStringLiteral("The transcript history would be too large to read back: %1");
    }
    void failedDeletionChangesNothing()
    {
        QFETCH(QString, cause);
        QFETCH(QString, error);
        QVERIFY(QDir().mkpath(paths::transcriptAudioDirectoryURL()));
        testing::writeFile(clipPath(QStringLiteral("a.wav")), "RIFF");
        QByteArray history = historyOf({"A", "B"}, "a.wav");
        if (cause == u"large") {
            const int count = recordsWithinTheCap(0, fileio::JsonLayout::compact) + 2;
            history.chop(1);
            history += ',' + recordsOf(count, 0).mid(1);
            QVERIFY(history.size() < fileio::kDocumentFile.maxBytes / 8);
        }
        testing::writeFile(historyPath(), history);
        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QTRY_VERIFY_WITH_TIMEOUT(manager.isLoaded(), testing::kLoadedWaitMs);
        const TranscriptHistory before = manager.entries();
        const double mtimeBefore = manager.lastMtime();
        const testing::ScopedAtomicWriteFailure rewriteFails(
            [cause](const QString &path) { return cause == u"rewrite" && path == historyPath(); });
        if (cause == u"torn")
            testing::writeFile(historyPath(), js("[{'id':'A'},{'id':'B','inserted"));
        const QByteArray bytes = *fileio::readFile(historyPath());

        QSignalSpy changed(&manager, &TranscriptHistoryManager::entriesChanged);
        TranscriptDeletionResult result;
        deleteAndWait(manager, before.first(), &result);
        QVERIFY(!result.deleted);
        QVERIFY(!result.error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(result.error, error.arg(historyPath()));
        QCOMPARE(fileio::readFile(historyPath()), std::optional<QByteArray>(bytes));
        QVERIFY(QFileInfo::exists(clipPath(QStringLiteral("a.wav"))));
        QCOMPARE(manager.entries(), before);
        QCOMPARE(manager.lastMtime(), mtimeBefore);
        QCOMPARE(changed.count(), 0);
    }

    // A deletion writes what the next start reads: pretty-printed while that fits the
    // reader's cap, compact when only that fits.
    void aDeletionIsReadBackAtTheNextStart_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("textBytes");
        QTest::addColumn<bool>("compact");
        QTest::newRow("small, pretty") << 3 << 10 << false;
        // Long texts: few records to make, and pretty-printing adds some 2 % to them.
        constexpr int kText = 10'000;
        const int fitCompact = recordsWithinTheCap(kText, fileio::JsonLayout::compact);
        const int fitPretty = recordsWithinTheCap(kText, fileio::JsonLayout::pretty);
        QVERIFY(fitPretty + 50 < fitCompact);
        // One is deleted: what is left fits only compact.
        QTest::newRow("near the cap, only compact fits") << fitCompact + 1 << kText << true;
    }
    void aDeletionIsReadBackAtTheNextStart()
    {
        QFETCH(int, records);
        QFETCH(int, textBytes);
        QFETCH(bool, compact);
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        testing::writeFile(historyPath(), recordsOf(records, textBytes));
        const QString doomed = QStringLiteral("E000001");
        {
            TranscriptHistoryManager manager(historyPath(), kNoPoll);
            QTRY_VERIFY_WITH_TIMEOUT(manager.isLoaded() && !manager.isReading(), testing::kLoadedWaitMs);
            QCOMPARE(manager.entries().size(), records);
            TranscriptDeletionResult result;
            deleteAndWait(manager, manager.entries().at(1), &result);
            QVERIFY2(result.deleted, qPrintable(result.error));
            QCOMPARE(manager.entries().size(), records - 1);
        }
        const QByteArray written = *fileio::readFile(historyPath());
        QVERIFY(written.size() <= fileio::kDocumentFile.maxBytes);
        QCOMPARE(written == fileio::withoutLayout(written), compact);

        const LogLines log;
        TranscriptHistoryManager next(historyPath(), kNoPoll);
        QTRY_VERIFY_WITH_TIMEOUT(next.isLoaded() && !next.isReading(), testing::kLoadedWaitMs);
        const QStringList ids = idsOf(next.entries());
        QCOMPARE(ids.size(), records - 1);
        QVERIFY(!ids.contains(doomed));
        QCOMPARE(ids.first(), QStringLiteral("E000000"));
        QCOMPARE(ids.at(1), QStringLiteral("E000002"));
        QCOMPARE(ids.last(), QStringLiteral("E%1").arg(records - 1, 6, 10, QLatin1Char('0')));
        QCOMPARE(next.entries().last().inserted_text.size(), textBytes);
        QVERIFY(log.starting(QStringLiteral("Could not read")).isEmpty());
    }

    void clipOutcome_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("removerFails");
        QTest::addColumn<bool>("leftBehind");
        QTest::newRow("no clip") << "" << false << false;
        QTest::newRow("clip already missing") << "gone.wav" << false << false;
        QTest::newRow("clip removed") << "a.wav" << false << false;
        QTest::newRow("clip cannot be removed") << "a.wav" << true << true;
        QTest::newRow("link leading out is refused") << "out.wav" << false << true;
        QTest::newRow("path climbing out is no clip") << "../outside" << false << false;
    }
    void clipOutcome()
    {
        QFETCH(QString, clip);
        QFETCH(bool, removerFails);
        QFETCH(bool, leftBehind);
        QVERIFY(QDir().mkpath(paths::transcriptAudioDirectoryURL()));
        testing::writeFile(clipPath(QStringLiteral("a.wav")), "RIFF");
        const QString outside = paths::runtimeCacheDirectory() + QStringLiteral("/outside");
        testing::writeFile(outside, "keep");
        QFile::link(outside, clipPath(QStringLiteral("out.wav")));
        testing::writeFile(historyPath(), historyOf({"A", "B"}, clip.toUtf8().constData()));
        if (removerFails)
            TranscriptHistoryManager::setClipRemoverForTesting([](const QString &) { return false; });

        TranscriptHistoryManager manager(historyPath(), kNoPoll);
        QTRY_VERIFY(manager.isLoaded());
        TranscriptDeletionResult result;
        deleteAndWait(manager, manager.entries().first(), &result);
        QVERIFY(result.deleted);
        QCOMPARE(result.clipLeftBehind, leftBehind);
        QCOMPARE(idsInFile(), QStringList{QStringLiteral("B")});
        QCOMPARE(fileio::readFile(outside), std::optional<QByteArray>("keep"));
        if (clip == u"a.wav")
            QCOMPARE(QFileInfo::exists(clipPath(clip)), removerFails);
    }
};

QUILLMERE_TEST_MAIN(TestTranscriptHistoryManager)
#include "tst_transcripthistorymanager.moc"
