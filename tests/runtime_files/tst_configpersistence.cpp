/*
 * Tests the config-persistence layer with Qt Test. It covers jsonValuesEqual, the three-way merge
 * mergeJSONObjects, the per-file lock withConfigFileLock, and writeConfigIfUnchanged. The lock is
 * checked for its path, its mode, reuse of the lock file, passing on errors, and exclusion of a
 * python3 child holding flock. The write is checked for private creation, leaving identical bytes
 * untouched, merging a change that lands mid-write, giving up under endless rival writes, and
 * failing without writing. Helpers in the anonymous namespace turn JSON literals into values and
 * read inode, permission bits and mtime through stat.
 */
#include "TestSupport.h"
#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <time.h>

using namespace quillmere;

namespace {

QJsonValue jsonValue(const QByteArray &text)
{
    // Wrapped so that scalars parse too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]");
    // Text that does not parse gives an empty array, so at(0) yields an undefined value instead of
    // failing.
    return document.array().at(0);
}

QJsonObject object(const QByteArray &text)
{
    // Invalid text, or a top-level value that is not an object, gives an empty object.
    return QJsonDocument::fromJson(text).object();
}

// The zero defaults are also what statOf returns when stat fails, so a missing file compares as
// inode 0 and mode 0.
struct FileStat {
    ino_t inode = 0;
    mode_t mode = 0;
    timespec mtime{};
};

bool stampClockIsPast(const timespec &stamp)
{
    // Reads the same coarse realtime clock the filesystem uses for stamps. Polling it tells when a
    // rewrite would get a later mtime.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Strictly later, seconds first and then nanoseconds. For example, now {5 s, 100 ns} against
    // stamp {5 s, 100 ns} is false, and {5 s, 101 ns} is true.
    return now.tv_sec > stamp.tv_sec || (now.tv_sec == stamp.tv_sec && now.tv_nsec > stamp.tv_nsec);
}

FileStat statOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Masking with 07777 keeps permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so results compare directly with literals such as 0600.
    return {st.st_ino, mode_t(st.st_mode & 07777), st.st_mtim};
}

// Sets one key in the JSON object the transform sees, keeping the others.
ConfigFileResult<QByteArray> setKey(const MaybeBytes &current, const QString &key, const QJsonValue &value)
{
    // A missing file, or content that is not a JSON object, starts from an empty object. The
    // written file then holds only the key being set.
    QJsonObject document = current ? json::parseObject(*current).value_or(QJsonObject{}) : QJsonObject{};
    document.insert(key, value);
    return serializeConfigJSON(document);
}

QStringList hiddenAndPlainFiles(const QString &dir)
{
    // Lists regular files including hidden ones, sorted by name. A check against a single name
    // therefore catches any extra file left beside the config.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestConfigPersistence : public QObject
{
    Q_OBJECT

private slots:
    // Rows fix the equality rules: object key order is ignored, array order and length matter, and
    // 6 equals 6.0. Booleans, numbers, null, strings, objects and arrays never match across types.
    void valuesEqual_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");

        QTest::newRow("objects, any key order")
            << QByteArray("{\"a\":1,\"b\":[1,2]}") << QByteArray("{\"b\":[1,2],\"a\":1}") << true;
        QTest::newRow("object with an extra key")
            << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1,\"b\":null}") << false;
        QTest::newRow("nested difference")
            << QByteArray("{\"a\":{\"b\":{\"c\":1}}}") << QByteArray("{\"a\":{\"b\":{\"c\":2}}}") << false;
        QTest::newRow("arrays in order") << QByteArray("[1,\"x\",true]") << QByteArray("[1,\"x\",true]") << true;
        QTest::newRow("arrays out of order") << QByteArray("[1,2]") << QByteArray("[2,1]") << false;
        QTest::newRow("array lengths") << QByteArray("[1]") << QByteArray("[1,1]") << false;
        QTest::newRow("6 and 6.0") << QByteArray("6") << QByteArray("6.0") << true;
        QTest::newRow("0.3 and 0.3") << QByteArray("0.3") << QByteArray("0.3") << true;
        // Both numbers exceed 2^53, where a double cannot tell them apart. This row requires
        // integer-precision comparison.
        QTest::newRow("large integers differ")
            << QByteArray("9007199254740993") << QByteArray("9007199254740992") << false;
        QTest::newRow("true and 1") << QByteArray("true") << QByteArray("1") << false;
        QTest::newRow("booleans") << QByteArray("false") << QByteArray("false") << true;
        QTest::newRow("strings") << QByteArray("\"a\"") << QByteArray("\"A\"") << false;
        QTest::newRow("nulls") << QByteArray("null") << QByteArray("null") << true;
        QTest::newRow("null and empty string") << QByteArray("null") << QByteArray("\"\"") << false;
        QTest::newRow("empty object and empty array") << QByteArray("{}") << QByteArray("[]") << false;
    }

    void valuesEqual()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(jsonValuesEqual(jsonValue(a), jsonValue(b)), equal);
        // Both argument orders are checked, so the comparison must be symmetric.
        QCOMPARE(jsonValuesEqual(jsonValue(b), jsonValue(a)), equal);
    }

    // Local is the edited copy, base is what was read earlier, and remote is the file as it now
    // stands. A key local changed from base takes local's value, including removal. An unchanged
    // key takes remote's value or remote's absence.
    void mergeObjects_data()
    {
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("remote");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("edits of different keys") << QByteArray("{\"a\":2,\"b\":1}") << QByteArray("{\"a\":1,\"b\":1}")
                                                 << QByteArray("{\"a\":1,\"b\":5}") << QByteArray("{\"a\":2,\"b\":5}");
        QTest::newRow("both change one key: local wins")
            << QByteArray("{\"a\":2}") << QByteArray("{\"a\":1}") << QByteArray("{\"a\":3}") << QByteArray("{\"a\":2}");
        QTest::newRow("remote-only keys survive")
            << QByteArray("{\"a\":2}") << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1,\"r\":{\"x\":1}}")
            << QByteArray("{\"a\":2,\"r\":{\"x\":1}}");
        QTest::newRow("local removal removes")
            << QByteArray("{}") << QByteArray("{\"a\":1}") << QByteArray("{\"a\":7}") << QByteArray("{}");
        QTest::newRow("local addition adds")
            << QByteArray("{\"a\":1}") << QByteArray("{}") << QByteArray("{}") << QByteArray("{\"a\":1}");
        QTest::newRow("unchanged key keeps the file's absence")
            << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1}") << QByteArray("{}") << QByteArray("{}");
        QTest::newRow("nested objects merge per key")
            << QByteArray("{\"o\":{\"x\":1}}") << QByteArray("{\"o\":{\"x\":1,\"y\":1}}")
            << QByteArray("{\"o\":{\"x\":1,\"y\":1,\"z\":3}}") << QByteArray("{\"o\":{\"x\":1,\"z\":3}}");
        // Remote's "o" is not an object, so the nested merge starts from base {x:1,y:1} and
        // applies local's change of x to 2, giving {x:2,y:1}.
        QTest::newRow("nested merge over a non-object remote starts from base")
            << QByteArray("{\"o\":{\"x\":2,\"y\":1}}") << QByteArray("{\"o\":{\"x\":1,\"y\":1}}")
            << QByteArray("{\"o\":5}") << QByteArray("{\"o\":{\"x\":2,\"y\":1}}");
        // Arrays are not merged element-wise. Local changed [1] to [1,2], so local's whole array
        // replaces remote's [1,3].
        QTest::newRow("arrays replaced whole") << QByteArray("{\"l\":[1,2]}") << QByteArray("{\"l\":[1]}")
                                               << QByteArray("{\"l\":[1,3]}") << QByteArray("{\"l\":[1,2]}");
        // Local changed "a" from an object to a string, so local's value wins even though remote's
        // object equals base.
        QTest::newRow("type change") << QByteArray("{\"a\":\"x\"}") << QByteArray("{\"a\":{\"b\":1}}")
                                     << QByteArray("{\"a\":{\"b\":1}}") << QByteArray("{\"a\":\"x\"}");
    }

    void mergeObjects()
    {
        QFETCH(QByteArray, local);
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, remote);
        QFETCH(QByteArray, expected);
        // The merge writes into remote's copy in place.
        QJsonObject result = object(remote);
        mergeJSONObjects(object(local), object(base), result);
        // QJsonObject keeps keys sorted, so comparing compact text is independent of insertion
        // order.
        QCOMPARE(QJsonDocument(result).toJson(QJsonDocument::Compact),
                 QJsonDocument(object(expected)).toJson(QJsonDocument::Compact));
    }

    void lockFileIsCreatedPrivateAndKept()
    {
        QTemporaryDir dir;
        // The nested folders do not exist yet; the lock call must create them.
        const QString config = dir.filePath(QStringLiteral("nested/folder/quillmere_config.json"));
        const QString lock = dir.filePath(QStringLiteral("nested/folder/quillmere_config.lock"));
        // The lock file sits beside the config, with the .json suffix replaced by .lock.
        QCOMPARE(configLockFilePath(config), lock);

        int runs = 0;
        auto result = withConfigFileLock(config, [&]() -> ConfigFileResult<QByteArray> {
            ++runs;
            return QByteArray("body");
        });
        QVERIFY(result);
        QCOMPARE(result.value(), QByteArray("body"));
        QCOMPARE(statOf(lock).mode, mode_t(0600));
        // The inode is recorded to show later that the lock file is reused, not deleted and
        // recreated.
        const ino_t inode = statOf(lock).inode;

        // A failing body passes its failure on and still releases the lock.
        result = withConfigFileLock(config, [&]() -> ConfigFileResult<QByteArray> {
            ++runs;
            return ConfigFileError::of(QuillmereConfigPersistenceError::invalidEncoding);
        });
        QVERIFY(!result);
        QVERIFY(result.error().is(QuillmereConfigPersistenceError::invalidEncoding));
        // This third lock succeeding shows the failed run released the lock. It does not bump
        // runs, hence the count of 2.
        QVERIFY(withConfigFileLock(config, [] { return ConfigFileResult<QByteArray>(QByteArray()); }));
        QCOMPARE(runs, 2);
        QCOMPARE(statOf(lock).inode, inode);
        // Size 0 shows nothing is ever written into the lock file.
        QCOMPARE(QFileInfo(lock).size(), 0);
    }

    void lockFailsWhenTheFolderCannotBeMade()
    {
        QTemporaryDir dir;
        // A regular file named "file" blocks creating a folder of that name, so the lock's parent
        // cannot be made.
        QVERIFY(fileio::writeFileAtomically(dir.filePath(QStringLiteral("file")), "x"));
        bool ran = false;
        const auto result = withConfigFileLock(dir.filePath(QStringLiteral("file/quillmere_config.json")), [&] {
            ran = true;
            return ConfigFileResult<QByteArray>(QByteArray());
        });
        QVERIFY(!result);
        // The body must not run when the lock cannot be taken.
        QVERIFY(!ran);
        QCOMPARE(result.error().kind, ConfigFileError::Kind::posix);
    }

    void lockExcludesAnotherProcess()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("quillmere_config.json"));
        // The other process takes the lock, and writes only after we have asked for it.
        const QString script = QStringLiteral("import fcntl, os, sys, time\n"
                                              "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                              "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                              "print('locked', flush=True)\n"
                                              "time.sleep(0.3)\n"
                                              "open(sys.argv[2], 'w').write('written under the lock')\n"
                                              "fcntl.flock(fd, fcntl.LOCK_UN)\n");
        QProcess other;
        // Arguments are the lock path and the config path. This needs python3 on PATH.
        other.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, configLockFilePath(config), config});
        QVERIFY(other.waitForStarted());
        // Waiting for "locked" ensures the child holds the lock before we ask for it. Otherwise
        // the order would be left to chance.
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));

        // The body can only run after the child unlocks, which is after its write. Without
        // exclusion it would run first and see no file.
        const auto result = withConfigFileLock(config, [&]() -> ConfigFileResult<QByteArray> {
            auto bytes = readConfigFile(config);
            // An absent file or a read error maps to "<nothing>", so the comparison below fails
            // visibly.
            if (!bytes || !bytes.value())
                return QByteArray("<nothing>");
            return *bytes.value();
        });
        QVERIFY(result);
        QCOMPARE(result.value(), QByteArray("written under the lock"));
        QVERIFY(other.waitForFinished());
        QCOMPARE(other.exitCode(), 0);
    }

    void writeCreatesAMissingFilePrivately()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quillmere_config.json"));
        // Records the transform's input: a missing file must arrive as an empty MaybeBytes, not as
        // an error.
        std::optional<MaybeBytes> seen;
        const auto result = writeConfigIfUnchanged(path, [&](const MaybeBytes &current) {
            seen = current;
            return setKey(current, QStringLiteral("a"), 1);
        });
        QVERIFY(result);
        QCOMPARE(seen, std::optional<MaybeBytes>(MaybeBytes{}));
        // The file on disk holds exactly the bytes the call returned.
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>(result.value()));
        QCOMPARE(json::parseObject(result.value()), std::optional<QJsonObject>(object("{\"a\":1}")));
        QCOMPARE(statOf(path).mode, mode_t(0600));
        QCOMPARE(hiddenAndPlainFiles(dir.path()), QStringList{QStringLiteral("quillmere_config.json")});
    }

    void writeOfTheSameBytesLeavesTheFileAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quillmere_config.json"));
        // Mode 0644 is used so that a rewrite that resets the mode would show.
        QVERIFY(fileio::writeFileAtomically(path, "{\"a\": 1}", mode_t(0644)));
        const FileStat before = statOf(path);
        // Until the clock that stamps files has passed this one's stamp, a rewrite would
        // carry the same time.
        QTRY_VERIFY(stampClockIsPast(before.mtime));
        const auto result = writeConfigIfUnchanged(
            path, [](const MaybeBytes &current) { return ConfigFileResult<QByteArray>(*current); });
        QVERIFY(result);
        QCOMPARE(result.value(), QByteArray("{\"a\": 1}"));
        const FileStat after = statOf(path);
        // Same inode, mode and nanosecond stamp show the file was neither replaced nor rewritten
        // in place.
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.mode, mode_t(0644));
        QCOMPARE(after.mtime.tv_nsec, before.mtime.tv_nsec);
    }

    void aChangeBetweenReadAndReplaceIsMergedNotOverwritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quillmere_config.json"));
        QVERIFY(fileio::writeFileAtomically(path, serializeConfigJSON(object("{\"shared\":0}")), mode_t(0600)));

        // The transform is the seam: on its first run another writer replaces the file
        // after we read it and before we replace it.
        int calls = 0;
        const auto result = writeConfigIfUnchanged(path, [&](const MaybeBytes &current) {
            if (++calls == 1)
                fileio::writeFileAtomically(path, serializeConfigJSON(object("{\"shared\":0,\"runtime\":true}")));
            return setKey(current, QStringLiteral("app"), QStringLiteral("edit"));
        });
        QVERIFY(result);
        // Two calls show a detected change reruns the transform on the new content instead of
        // writing over it.
        QCOMPARE(calls, 2);
        const QJsonObject expected = object("{\"shared\":0,\"runtime\":true,\"app\":\"edit\"}");
        QCOMPARE(json::parseObject(*fileio::readFile(path)), std::optional<QJsonObject>(expected));
        QCOMPARE(json::parseObject(result.value()), std::optional<QJsonObject>(expected));
        // The final file keeps mode 0600.
        QCOMPARE(statOf(path).mode, mode_t(0600));
    }

    void aWriterThatNeverStopsGivesConcurrentModification()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quillmere_config.json"));
        int calls = 0;
        const auto result = writeConfigIfUnchanged(path, [&](const MaybeBytes &current) {
            ++calls;
            // Every call replaces the file, for example with {"other": 1} on call 1, so each
            // attempt sees a change after its read.
            fileio::writeFileAtomically(path, "{\"other\": " + QByteArray::number(calls) + "}");
            return setKey(current, QStringLiteral("app"), 1);
        });
        QVERIFY(!result);
        QVERIFY(result.error().is(QuillmereConfigPersistenceError::concurrentModification));
        // It gives up after four attempts and writes nothing of its own.
        QCOMPARE(calls, 4);
        // The other writer's last bytes are intact.
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>("{\"other\": 4}"));
    }

    void failuresWriteNothing()
    {
        QTemporaryDir dir;
        // A folder at the file's path cannot be read: fail at once, transform unused.
        const QString folder = dir.filePath(QStringLiteral("quillmere_config.json"));
        QVERIFY(QDir().mkpath(folder));
        bool called = false;
        auto result = writeConfigIfUnchanged(folder, [&](const MaybeBytes &) {
            called = true;
            return ConfigFileResult<QByteArray>(QByteArray("{}"));
        });
        QVERIFY(!result);
        QVERIFY(!called);
        // Reading a directory fails with EISDIR before the transform is ever called.
        QCOMPARE(result.error().code, EISDIR);

        const QString path = dir.filePath(QStringLiteral("other.json"));
        QVERIFY(fileio::writeFileAtomically(path, "not json"));
        // The transform sees "not json" and fails; its error must come back unchanged.
        result = writeConfigIfUnchanged(path, [](const MaybeBytes &) {
            return ConfigFileResult<QByteArray>(ConfigFileError::of(QuillmereConfigPersistenceError::invalidEncoding));
        });
        QVERIFY(!result);
        QVERIFY(result.error().is(QuillmereConfigPersistenceError::invalidEncoding));
        // The failed transform leaves the file's bytes as they were.
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>("not json"));
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QUILLMERE_TEST_MAIN(TestConfigPersistence)
#include "tst_configpersistence.moc"
