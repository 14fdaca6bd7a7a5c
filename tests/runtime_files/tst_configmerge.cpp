/*
 * Tests for saving and reading the application's configuration file. The save tests merge the
 * application's config with the file on disk, and the read tests may rewrite an outdated file into
 * its current form. The helpers build configurations from the defaults plus small JSON patches.
 * Each test writes a file into a temporary directory, calls saveConfigMerging or
 * readConfigDiskState, and then inspects the bytes, keys, inode and mode left on disk. A changed
 * inode is taken as proof the file was replaced, and an unchanged inode with unchanged bytes as
 * proof it was left alone. The last test puts a directory at the lock path to check the behaviour
 * when the lock cannot be opened.
 */
#include "TestSupport.h"
#include "runtime_files/ConfigDecoding.h"
#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/QuillmereAppConfig.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quillmere;
using testing::fileMode;

namespace {

// Parses a test row's JSON text. A parse error aborts the run through qFatal, so a typo in a row
// fails loudly instead of turning into an empty patch. Text that parses to a non-object, such as
// an array, still yields an empty object.
QJsonObject object(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in a test row: %s", text.constData());
    return document.object();
}

// Sets the patch's keys over `document`; a null value removes the key.
QJsonObject patched(QJsonObject document, const QByteArray &patch)
{
    const QJsonObject changes = object(patch);
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        // A null in the patch deletes the key rather than storing null, so rows can model a file
        // from which the runtime removed a key.
        if (it.value().isNull())
            document.remove(it.key());
        else
            document.insert(it.key(), it.value());
    }
    return document;
}

// A configuration as the application holds it: the defaults with a patch, decoded.
QuillmereAppConfig configWith(const QByteArray &patch)
{
    // The round trip through serialisation and decoding makes the result exactly what the
    // application would hold after reading such a file. For example, the patch {"camera_index":2}
    // gives the defaults with camera_index 2.
    const auto decoded = decodeAppConfig(serializeConfigJSON(patched(encodePersistableConfig(defaultConfig()), patch)));
    if (!decoded)
        qFatal("undecodable test configuration");
    return *decoded;
}

// Returns the file's inode, or 0 when stat fails, as for a file that does not exist yet. The tests
// compare inodes taken before and after a call to tell a replaced file from one left untouched.
ino_t inodeOf(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Data-driven QtTest cases: each slot ending in _data fills a table of rows, and the slot of the
// same name without the suffix runs once per row, fetching the row's columns.
class TestConfigMerge : public QObject
{
    Q_OBJECT

private slots:
    // One save: the file holds `remote` (the base's encoding with a patch, or raw bytes),
    // the application saves `local` against `base`.
    void save_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QByteArray>("remote");   // patch over the base, "<raw>..." or "<absent>"
        QTest::addColumn<QByteArray>("expected"); // keys the file must hold; "<absent>" for none
        QTest::addColumn<bool>("written");

        // A three-way merge: base is what the application last read, local is its new state, and
        // remote is the file now. Here each side changed a different key, so both edits appear in
        // the result.
        QTest::newRow("edits of different keys")
            << QByteArray("{}") << QByteArray("{\"dwell_seconds\":0.5}") << QByteArray("{\"camera_index\":2}")
            << QByteArray("{\"dwell_seconds\":0.5,\"camera_index\":2}") << true;
        QTest::newRow("both change microphone_name: the application wins")
            << QByteArray("{}") << QByteArray("{\"microphone_name\":\"App Mic\"}")
            << QByteArray("{\"microphone_name\":\"Runtime Mic\"}") << QByteArray("{\"microphone_name\":\"App Mic\"}")
            << true;
        QTest::newRow("keys only the runtime knows survive")
            << QByteArray("{}") << QByteArray("{\"voter_window\":12}")
            << QByteArray("{\"runtime_only\":{\"a\":[1,2]},\"runtime_flag\":true}")
            << QByteArray("{\"voter_window\":12,\"runtime_only\":{\"a\":[1,2]},\"runtime_flag\":true}") << true;
        // Objects are merged key by key. The application removed B, and the runtime kept B and
        // added C; the removal and the addition both hold, giving {A:6, C:4}.
        QTest::newRow("zone override removed here, another added there")
            << QByteArray("{\"display_zone_overrides\":{\"A\":6,\"B\":8}}")
            << QByteArray("{\"display_zone_overrides\":{\"A\":6}}")
            << QByteArray("{\"display_zone_overrides\":{\"A\":6,\"B\":8,\"C\":4}}")
            << QByteArray("{\"display_zone_overrides\":{\"A\":6,\"C\":4}}") << true;
        // Arrays are not merged element by element. The application changed the array, so its
        // whole value [1,2] replaces the runtime's [1,3].
        QTest::newRow("arrays replaced whole")
            << QByteArray("{\"active_display_ids\":[\"1\"]}") << QByteArray("{\"active_display_ids\":[\"1\",\"2\"]}")
            << QByteArray("{\"active_display_ids\":[\"1\",\"3\"]}")
            << QByteArray("{\"active_display_ids\":[\"1\",\"2\"]}") << true;
        // The application changed writing_cleanup_policy, so every key of the cleanup group comes
        // from its config. The runtime's model and enabled flag are discarded in favour of the
        // values localConfig holds.
        QTest::newRow("cleanup group taken whole from the application")
            << QByteArray("{\"writing_cleanup_policy\":\"auto\"}") << QByteArray("{\"writing_cleanup_policy\":\"on\"}")
            << QByteArray("{\"writing_cleanup_model\":\"q9-large\",\"writing_cleanup_enabled\":false}")
            << QByteArray("{\"writing_cleanup_policy\":\"on\",\"writing_cleanup_enabled\":true,"
                          "\"writing_cleanup_model\":\"q7-mini\"}")
            << true;
        // Changing only the idle timeout is enough to take the whole residency group from the
        // application, so the runtime's switch to "auto" is overwritten.
        QTest::newRow("residency group taken whole from the application")
            << QByteArray("{\"whisper_retention_policy\":\"manual\",\"whisper_idle_timeout_seconds\":100}")
            << QByteArray("{\"whisper_retention_policy\":\"manual\",\"whisper_idle_timeout_seconds\":200}")
            << QByteArray("{\"whisper_retention_policy\":\"auto\"}")
            << QByteArray("{\"whisper_retention_policy\":\"manual\",\"whisper_idle_timeout_seconds\":200}") << true;
        QTest::newRow("thread group taken whole from the application")
            << QByteArray("{\"n_threads_policy\":\"manual\",\"n_threads\":4}")
            << QByteArray("{\"n_threads_policy\":\"manual\",\"n_threads\":6}")
            << QByteArray("{\"n_threads_policy\":\"auto\"}")
            << QByteArray("{\"n_threads_policy\":\"manual\",\"n_threads\":6}") << true;
        // The application left the thread group as in base, so the runtime's n_threads 7 survives,
        // while the application's unrelated camera_name edit is also kept.
        QTest::newRow("untouched group keeps the runtime's values")
            << QByteArray("{\"n_threads_policy\":\"manual\",\"n_threads\":4}")
            << QByteArray("{\"n_threads_policy\":\"manual\",\"n_threads\":4,\"camera_name\":\"Cam\"}")
            << QByteArray("{\"n_threads\":7}")
            << QByteArray("{\"n_threads_policy\":\"manual\",\"n_threads\":7,\"camera_name\":\"Cam\"}") << true;
        // The runtime's stale whisper_residency_policy_version is not kept; the saved file holds
        // the value the application encodes, 3.
        QTest::newRow("normalised key re-derived from the runtime's stale value")
            << QByteArray("{}") << QByteArray("{\"camera_name\":\"Cam\"}")
            << QByteArray("{\"whisper_residency_policy_version\":1}")
            << QByteArray("{\"whisper_residency_policy_version\":3,\"camera_name\":\"Cam\"}") << true;
        // Local equals base and the remote patch is empty, so the merge has nothing to add.
        // written=false makes the test require the same inode and the same bytes.
        QTest::newRow("nothing changed: no write")
            << QByteArray("{\"camera_index\":1}") << QByteArray("{\"camera_index\":1}") << QByteArray("{}")
            << QByteArray("{\"camera_index\":1}") << false;
        // The file cannot be parsed, so the result is built from base and local alone. Keys
        // neither side touched, such as enabled, take the base's values.
        QTest::newRow("invalid JSON replaced by base and local")
            << QByteArray("{\"camera_index\":1}") << QByteArray("{\"camera_index\":1,\"camera_name\":\"Cam\"}")
            << QByteArray("<raw>{\"camera_index\": 9, oops")
            << QByteArray("{\"camera_index\":1,\"camera_name\":\"Cam\",\"enabled\":true}") << true;
        QTest::newRow("a top-level array replaced by base and local")
            << QByteArray("{}") << QByteArray("{\"camera_name\":\"Cam\"}") << QByteArray("<raw>[1,2,3]")
            << QByteArray("{\"camera_name\":\"Cam\",\"gaze_mode\":\"on-demand\"}") << true;
        // With no file, the save creates one holding the application's keys, including defaults
        // such as primary_mode.
        QTest::newRow("missing file created")
            << QByteArray("{}") << QByteArray("{\"mic_mode\":\"continuous\"}") << QByteArray("<absent>")
            << QByteArray("{\"mic_mode\":\"continuous\",\"primary_mode\":\"gaze_voice\"}") << true;
        // In the expected column the string "<absent>" means the key must be missing from the
        // file. Here the runtime's deletion of voice_send_phrase wins over the application's
        // default.
        QTest::newRow("a key removed by the runtime stays removed")
            << QByteArray("{}") << QByteArray("{\"camera_name\":\"Cam\"}") << QByteArray("{\"voice_send_phrase\":null}")
            << QByteArray("{\"camera_name\":\"Cam\",\"voice_send_phrase\":\"<absent>\"}") << true;
    }

    void save()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, local);
        QFETCH(QByteArray, remote);
        QFETCH(QByteArray, expected);
        QFETCH(bool, written);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quillmere_config.json"));
        const QuillmereAppConfig baseConfig = configWith(base);
        const QuillmereAppConfig localConfig = configWith(local);
        // mid(5) strips the five-character "<raw>" prefix. The file is written with mode 0644 so
        // the later check for 0600 shows that the save set the mode itself.
        if (remote.startsWith("<raw>"))
            QVERIFY(fileio::writeFileAtomically(path, remote.mid(5), mode_t(0644)));
        else if (remote != "<absent>")
            QVERIFY(fileio::writeFileAtomically(
                path, serializeConfigJSON(patched(encodePersistableConfig(baseConfig), remote)), mode_t(0644)));
        // For the "<absent>" row the inode is 0 and bytesBefore is nullopt, which the written
        // check below allows for.
        const ino_t before = inodeOf(path);
        const auto bytesBefore = fileio::readFile(path);

        // The result carries the bytes the save wrote, which must match the file read back.
        const auto result = saveConfigMerging(path, localConfig, baseConfig);
        QVERIFY(result);
        const auto onDisk = fileio::readFile(path);
        QCOMPARE(onDisk, std::optional<QByteArray>(result.value()));
        const auto document = json::parseObject(*onDisk);
        QVERIFY2(document, onDisk->constData());

        const QJsonObject wanted = object(expected);
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
            // The "<absent>" sentinel is compared as a JSON string and turns the check into one
            // for a missing key.
            if (it.value() == QJsonValue(QStringLiteral("<absent>")))
                QVERIFY2(!document->contains(it.key()), qPrintable(it.key()));
            else
                QVERIFY2(jsonValuesEqual(document->value(it.key()), it.value()), qPrintable(it.key()));
        }
        if (written) {
            // Either the file was replaced by a new inode, or there was no file before the save.
            QVERIFY(inodeOf(path) != before || !bytesBefore);
            QCOMPARE(fileMode(path), mode_t(0600));
        } else {
            QCOMPARE(inodeOf(path), before);
            QCOMPARE(onDisk, bytesBefore);
        }
        // Every key the application knows is there unless the runtime removed it.
        const QJsonObject encoded = encodePersistableConfig(localConfig);
        // Keys that a row marks as absent are exempt, because there the runtime's removal is
        // expected to win.
        for (auto it = encoded.constBegin(); it != encoded.constEnd(); ++it) {
            if (wanted.value(it.key()) != QJsonValue(QStringLiteral("<absent>")))
                QVERIFY2(document->contains(it.key()), qPrintable(it.key()));
        }
    }

    void normalisingRead_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // "<absent>": no file
        QTest::addColumn<bool>("rewritten");
        QTest::addColumn<QByteArray>("expected");

        // The defaults in their serialised form, which serve as a file already in the current
        // format.
        const QByteArray current = serializeConfigJSON(encodePersistableConfig(defaultConfig()));
        QTest::newRow("missing file created with the defaults")
            << QByteArray("<absent>") << true << QByteArray("{\"calibration_path\":\"\",\"active_display_ids\":[]}");
        QTest::newRow("current file left alone") << current << false << QByteArray("{}");
        // An older residency version forces a rewrite. The unknown key runtime must pass through
        // that rewrite unchanged.
        QTest::newRow("outdated file rewritten, unknown keys kept")
            << serializeConfigJSON(patched(object(current), "{\"whisper_residency_policy_version\":2,\"runtime\":1}"))
            << true << QByteArray("{\"whisper_residency_policy_version\":3,\"runtime\":1}");
        // An unparseable file and a top-level array are not rewritten; the read leaves their bytes
        // and inode as they were.
        QTest::newRow("invalid JSON left alone") << QByteArray("{\"enabled\": tru") << false << QByteArray("{}");
        QTest::newRow("a JSON array left alone") << QByteArray("[]") << false << QByteArray("{}");
    }

    void normalisingRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, rewritten);
        QFETCH(QByteArray, expected);

        QTemporaryDir dir;
        // The file sits in a subdirectory so that the lock file's path, checked at the end, is in
        // a known place.
        const QString path = dir.filePath(QStringLiteral("sub/quillmere_config.json"));
        QVERIFY(fileio::ensureDirectory(dir.filePath(QStringLiteral("sub"))));
        if (bytes != "<absent>")
            QVERIFY(fileio::writeFileAtomically(path, bytes, mode_t(0644)));
        const ino_t before = inodeOf(path);

        // state.data must be the bytes on disk after the read, whether or not the read rewrote
        // them.
        const ConfigDiskState state = readConfigDiskState(path);
        const auto onDisk = fileio::readFile(path);
        QCOMPARE(state.data, onDisk);
        if (rewritten) {
            QVERIFY(inodeOf(path) != before);
            QCOMPARE(fileMode(path), mode_t(0600));
            const auto document = json::parseObject(*onDisk);
            QVERIFY(document);
            QCOMPARE(*onDisk, serializeConfigJSON(*document)); // pretty-printed, sorted
            // A rewritten file holds every key the application knows, not just those the old file
            // had.
            for (const QuillmereAppConfig::CodingKeys key : allCodingKeys())
                QVERIFY(document->contains(codingKeyName(key)));
            const QJsonObject wanted = object(expected);
            for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
                QVERIFY2(jsonValuesEqual(document->value(it.key()), it.value()), qPrintable(it.key()));
        } else {
            QCOMPARE(inodeOf(path), before);
            // For untouched files the bytes are exactly what the row wrote.
            QCOMPARE(onDisk, std::optional<QByteArray>(bytes));
        }
        // The config reported by the read must equal what decoding the file's final bytes gives.
        QCOMPARE(state.config, loadConfig(onDisk).config);
        // After the read, the lock file beside the config must exist with mode 0600.
        QCOMPARE(fileMode(dir.filePath(QStringLiteral("sub/quillmere_config.lock"))), mode_t(0600));
    }

    // A rewrite that normalises the file writes every key the application knows exactly
    // as it encodes it, dropping the legacy keys and invalid entries the file held, and
    // keeps what only the runtime knows inside the objects it writes, at every depth.
    void normalisingRewrite_data()
    {
        QTest::addColumn<QStringList>("where");   // the value's place in the file
        QTest::addColumn<QByteArray>("value");    // {"v": the file's value}
        QTest::addColumn<QStringList>("readAt");  // empty: where
        QTest::addColumn<QByteArray>("expected"); // {"v": the value read back}, {}: absent

        // An empty readAt list means the value is read back at the same place it was written.
        const QStringList none;
        QTest::newRow("runtime key at the top")
            << QStringList{"runtime_top"} << QByteArray("{\"v\":{\"a\":[1,{\"b\":2}]}}") << none
            << QByteArray("{\"v\":{\"a\":[1,{\"b\":2}]}}");
        QTest::newRow("runtime key under shortcuts")
            << QStringList{"shortcuts", "runtime_gesture"} << QByteArray("{\"v\":{\"key\":\"g\",\"depth\":[1,2]}}")
            << none << QByteArray("{\"v\":{\"key\":\"g\",\"depth\":[1,2]}}");
        QTest::newRow("runtime key inside a hold") << QStringList{"shortcuts", "lock_window", "runtime_delay"}
                                                   << QByteArray("{\"v\":0.2}") << none << QByteArray("{\"v\":0.2}");
        QTest::newRow("runtime key inside a toggle")
            << QStringList{"shortcuts", "on_demand_toggle", "runtime_repeat"} << QByteArray("{\"v\":true}") << none
            << QByteArray("{\"v\":true}");
        // The binding's key is lowercased and its modifiers sorted, while the runtime's extra
        // field note survives inside it.
        QTest::newRow("runtime key inside an arrangement binding")
            << QStringList{"shortcuts", "window_arrangement", "grid_4_1"}
            << QByteArray("{\"v\":{\"key\":\"J\",\"key_code\":38,\"modifiers\":[\"option\",\"command\"],\"note\":1}}")
            << none
            << QByteArray("{\"v\":{\"key\":\"j\",\"key_code\":38,\"modifiers\":[\"command\",\"option\"],\"note\":1}}");
        QTest::newRow("legacy shortcut key dropped")
            << QStringList{"shortcuts", "mode_voice_only"}
            << QByteArray("{\"v\":{\"key\":\"v\",\"key_code\":9,\"modifiers\":[\"cmd\"]}}") << none << QByteArray("{}");
        // The legacy activation_on_demand binding moves to activation_toggle, and its "ctrl"
        // modifier is read back as "control".
        QTest::newRow("legacy shortcut carried into its key")
            << QStringList{"shortcuts"}
            << QByteArray("{\"v\":{\"activation_on_demand\":{\"key\":\"a\",\"key_code\":0,\"modifiers\":[\"ctrl\"]}}}")
            << QStringList{"shortcuts", "activation_toggle"}
            << QByteArray("{\"v\":{\"key\":\"a\",\"key_code\":0,\"modifiers\":[\"control\"]}}");
        // The empty key and the entry d2 are dropped, and " d1 " is trimmed to "d1".
        QTest::newRow("untrimmed and invalid zone overrides")
            << QStringList{"display_zone_overrides"} << QByteArray("{\"v\":{\"\":4,\" d1 \":6,\"d2\":5}}") << none
            << QByteArray("{\"v\":{\"d1\":6}}");
        // The decoder skips this binding, which holds only a key, and the rewrite does not keep it
        // either.
        QTest::newRow("arrangement binding the decoder skips")
            << QStringList{"shortcuts", "window_arrangement", "runtime_third"} << QByteArray("{\"v\":{\"key\":\"t\"}}")
            << none << QByteArray("{}");
        QTest::newRow("untrimmed display ids")
            << QStringList{"active_display_ids"} << QByteArray("{\"v\":[\" 7 \",\"\",\"8\"]}") << none
            << QByteArray("{\"v\":[\"7\",\"8\"]}");
        // A null toggle is written back as an empty binding, not as null.
        QTest::newRow("null toggle") << QStringList{"shortcuts", "zones_six"} << QByteArray("{\"v\":null}") << none
                                     << QByteArray("{\"v\":{\"key\":\"\",\"key_code\":0,\"modifiers\":[]}}");
    }

    void normalisingRewrite()
    {
        QFETCH(QStringList, where);
        QFETCH(QByteArray, value);
        QFETCH(QStringList, readAt);
        QFETCH(QByteArray, expected);
        const QJsonValue fileValue = object(value).value(QStringLiteral("v"));
        // The lambda receives itself as self so that it can recurse. Missing intermediate objects
        // come back from toObject as empty ones and are created on the way down.
        const auto setAt = [](auto &self, QJsonObject &into, QStringList keys, const QJsonValue &v) -> void {
            const QString key = keys.takeFirst();
            if (keys.isEmpty()) {
                into.insert(key, v);
                return;
            }
            QJsonObject nested = into.value(key).toObject();
            self(self, nested, keys, v);
            into.insert(key, nested);
        };
        // A missing key anywhere on the path yields an undefined value, which is what the absence
        // check below tests for.
        const auto valueAt = [](QJsonValue at, const QStringList &keys) {
            for (const QString &key : keys)
                at = at.toObject().value(key);
            return at;
        };

        // The file starts as the current defaults with the row's value placed at its path.
        QJsonObject document = encodePersistableConfig(defaultConfig());
        setAt(setAt, document, where, fileValue);
        // An outdated residency version makes the read rewrite the file.
        document.insert(QStringLiteral("whisper_residency_policy_version"), 2);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quillmere_config.json"));
        QVERIFY(fileio::writeFileAtomically(path, serializeConfigJSON(document), mode_t(0600)));

        const ConfigDiskState state = readConfigDiskState(path);
        // value_or gives empty bytes for a missing file, which fail to parse and so fail the
        // QVERIFY.
        const auto onDisk = json::parseObject(fileio::readFile(path).value_or(QByteArray()));
        QVERIFY(onDisk);
        QVERIFY(jsonValuesEqual(onDisk->value(QStringLiteral("whisper_residency_policy_version")), 3));
        const QJsonValue readBack = valueAt(*onDisk, readAt.isEmpty() ? where : readAt);
        const QJsonObject wanted = object(expected);
        if (wanted.contains(QStringLiteral("v")))
            QVERIFY2(jsonValuesEqual(readBack, wanted.value(QStringLiteral("v"))),
                     QJsonDocument(QJsonObject{{QStringLiteral("read"), readBack}}).toJson(QJsonDocument::Compact));
        else
            QVERIFY2(readBack.isUndefined(), qPrintable(where.join(QLatin1Char('.'))));
        // Every key the application knows is on disk as it encodes it; a runtime key is
        // all that may differ.
        const QJsonObject encoded = encodePersistableConfig(state.config);
        // The runtime keys that rows place at the top or directly under shortcuts are stripped, so
        // the remainder must match the application's encoding exactly.
        QJsonObject written = *onDisk;
        written.remove(QStringLiteral("runtime_top"));
        QJsonObject shortcuts = written.value(QStringLiteral("shortcuts")).toObject();
        shortcuts.remove(QStringLiteral("runtime_gesture"));
        written.insert(QStringLiteral("shortcuts"), shortcuts);
        // Rows placing a value three or more levels under shortcuts leave runtime keys inside
        // bindings that are not stripped, so the full comparison is skipped for them.
        if (where.size() < 3 || where.first() != QLatin1String("shortcuts"))
            QVERIFY(jsonValuesEqual(written, encoded));
    }

    // A value only the runtime knows is written back as the file wrote it, by a save and
    // by a normalising rewrite alike, where Qt's tree would change its text; the keys stay
    // sorted and the application's own keys are written as it encodes them.
    void unownedValuesKeepTheirBytes_data()
    {
        QTest::addColumn<QStringList>("where");   // the value's place in the file
        QTest::addColumn<QByteArray>("raw");      // the value's text in the file
        QTest::addColumn<QByteArray>("expected"); // the text that must be in the file after

        const QStringList top{"runtime_value"};
        const QStringList underShortcuts{"shortcuts", "runtime_value"};
        const QStringList inHold{"shortcuts", "lock_window", "runtime_value"};
        // These values cannot keep their text through Qt's JSON tree, so finding the exact text in
        // the file proves the rewrite copied the file's own bytes.
        QTest::newRow("integer beyond 64 bits")
            << top << QByteArray("18446744073709551617") << QByteArray("\"runtime_value\": 18446744073709551617,");
        QTest::newRow("negative integer beyond 64 bits")
            << top << QByteArray("-18446744073709551617") << QByteArray("\"runtime_value\": -18446744073709551617,");
        QTest::newRow("fraction Qt shortens") << top << QByteArray("1.50") << QByteArray("\"runtime_value\": 1.50,");
        QTest::newRow("exponent") << top << QByteArray("1e3") << QByteArray("\"runtime_value\": 1e3,");
        QTest::newRow("escaped text") << top << QByteArray("\"caf\\u00e9\"")
                                      << QByteArray("\"runtime_value\": \"caf\\u00e9\",");
        // The expected text shows the object re-indented to its depth with its keys sorted, while
        // its numbers keep their original text.
        QTest::newRow("inside a runtime object, keys kept sorted")
            << top << QByteArray("{\"z\": [18446744073709551617, 2], \"a\": 1.0}")
            << QByteArray("{\n        \"a\": 1.0,\n        \"z\": [18446744073709551617, 2]\n    },");
        QTest::newRow("under shortcuts") << underShortcuts << QByteArray("18446744073709551617")
                                         << QByteArray("\"runtime_value\": 18446744073709551617,");
        // The expected text has no trailing comma, so it matches whether or not the key is last in
        // the hold object.
        QTest::newRow("inside a hold shortcut")
            << inHold << QByteArray("-1e-2") << QByteArray("\"runtime_value\": -1e-2");
    }

    void unownedValuesKeepTheirBytes()
    {
        QFETCH(QStringList, where);
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, expected);
        const auto setAt = [](auto &self, QJsonObject &into, QStringList keys, const QJsonValue &v) -> void {
            const QString key = keys.takeFirst();
            if (keys.isEmpty()) {
                into.insert(key, v);
                return;
            }
            QJsonObject nested = into.value(key).toObject();
            self(self, nested, keys, v);
            into.insert(key, nested);
        };
        // Each row runs twice: once through a merging save and once through a normalising read.
        for (const bool save : {true, false}) {
            QJsonObject document = encodePersistableConfig(defaultConfig());
            // An outdated residency version makes a read rewrite the file.
            if (!save)
                document.insert(QStringLiteral("whisper_residency_policy_version"), 2);
            // A placeholder string is stored and then its quoted text is replaced with the raw
            // bytes, which puts text into the file that the Qt tree itself could not produce.
            setAt(setAt, document, where, QStringLiteral("@raw@"));
            QByteArray bytes = serializeConfigJSON(document);
            bytes.replace("\"@raw@\"", raw);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("quillmere_config.json"));
            QVERIFY(fileio::writeFileAtomically(path, bytes, mode_t(0600)));
            const ino_t before = inodeOf(path);

            QString edited;
            if (save) {
                // Local differs from base only in camera_name, which forces a write.
                QVERIFY(saveConfigMerging(path, configWith("{\"camera_name\":\"Cam\"}"), defaultConfig()));
                edited = QStringLiteral("camera_name");
            } else {
                // The outdated residency version set above makes this read rewrite the file.
                readConfigDiskState(path);
                edited = QStringLiteral("whisper_residency_policy_version");
            }
            QVERIFY(inodeOf(path) != before);
            const QByteArray onDisk = fileio::readFile(path).value_or(QByteArray());
            QVERIFY2(onDisk.contains(expected), onDisk.constData());

            // Apart from those bytes, the file is what the tree writes: sorted, pretty-printed,
            // the application's edit in.
            auto written = json::parseObject(onDisk);
            QVERIFY(written);
            QVERIFY(jsonValuesEqual(written->value(edited), save ? QJsonValue(QStringLiteral("Cam")) : QJsonValue(3)));
            // The expected file is rebuilt from the parsed result with the same placeholder swap,
            // so the two must agree byte for byte.
            setAt(setAt, *written, where, QStringLiteral("@raw@"));
            QByteArray normal = serializeConfigJSON(*written);
            normal.replace("\"@raw@\"", raw);
            // An object value is stored re-sorted and re-indented rather than as the raw text, so
            // the byte comparison runs only for other values.
            if (!raw.startsWith('{'))
                QCOMPARE(onDisk, normal);
            // A save that changes nothing leaves the bytes as they are.
            const QuillmereAppConfig now = loadConfig(onDisk).config;
            QVERIFY(saveConfigMerging(path, now, now));
            QCOMPARE(fileio::readFile(path).value_or(QByteArray()), onDisk);
        }
    }

    void unreadableFileFallsBackWithoutTheLock()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quillmere_config.json"));
        QVERIFY(fileio::writeFileAtomically(path, "{\"camera_name\": \"Cam\"}"));
        // The lock cannot be opened: a folder stands at its path.
        QVERIFY(fileio::ensureDirectory(configLockFilePath(path)));
        // Even without the lock, the read returns the file's config and its bytes unchanged.
        const ConfigDiskState state = readConfigDiskState(path);
        QCOMPARE(state.config.camera_name, QStringLiteral("Cam"));
        QCOMPARE(state.data, std::optional<QByteArray>("{\"camera_name\": \"Cam\"}"));
        // And a save under that lock fails, leaving the file.
        QVERIFY(!saveConfigMerging(path, configWith("{\"camera_name\":\"Other\"}"), state.config));
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>("{\"camera_name\": \"Cam\"}"));
    }
};

QUILLMERE_TEST_MAIN(TestConfigMerge)
#include "tst_configmerge.moc"
