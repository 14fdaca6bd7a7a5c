/*
 * Tests decoding of the configuration file. loadConfig turns JSON bytes into a QuillmereAppConfig
 * plus a shouldPersist flag saying whether the file must be rewritten. Rows are written as
 * single-quoted JSON through js and are mostly built from normalFile, the encoder's own output for
 * the defaults, with members patched or removed. The decoding slot overlays each row's expected
 * members on the encoded defaults and compares every key. It then checks that
 * configFileNeedsNormalization and decodeAppConfig agree with loadConfig and that writing the
 * result back settles the file. Defaults that depend on the machine come from one fixed fake
 * installed for the whole test case.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/SystemValues.h"
#include "runtime_files/ConfigDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace quillmere;

namespace {

// Bytes in one gibibyte, 2^30.
constexpr quint64 kGiB = quint64(1) << 30;

// JSON written with single quotes, to keep the tables readable.
QJsonObject js(const char *text)
{
    // Every ' becomes ", so no value in a table can hold an apostrophe; text that is not a JSON
    // object stops the run through qFatal.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'));
    if (!document.isObject())
        qFatal("bad test JSON: %s", text);
    return document.object();
}

// The machine every case runs on: 20 GiB (cleanup on by default, idle timeout 120) and
// six physical cores (six worker threads).
platform::FixedSystemValues &machine()
{
    // Built once by the lambda and shared by every case. The 16 logical processors differ from the
    // 6 physical cores, so the rows show which count the thread default follows.
    static platform::FixedSystemValues values = [] {
        platform::FixedSystemValues v;
        v.setPhysicalMemory(20 * kGiB);
        v.setInt32("hw.physicalcpu", 6);
        v.setActiveProcessorCount(16);
        return v;
    }();
    return values;
}

// What this application writes for the defaults: a file that needs nothing.
QJsonObject normalFile()
{
    // The encoder's output for the defaults; the first row proves it decodes to the defaults and
    // needs no rewrite.
    return encodePersistableConfig(defaultConfig());
}

// The normal file with some members replaced and some removed.
QJsonObject normalFile(const char *patch, const QStringList &removed = {})
{
    QJsonObject object = normalFile();
    const QJsonObject changes = js(patch);
    for (auto it = changes.begin(); it != changes.end(); ++it)
        object.insert(it.key(), it.value());
    for (const QString &key : removed)
        object.remove(key);
    return object;
}

// Takes the object by value and returns the trimmed copy.
QJsonObject without(QJsonObject object, const QStringList &removed)
{
    for (const QString &key : removed)
        object.remove(key);
    return object;
}

// The three cleanup members, removed together by the "nothing at all" row.
const QStringList kCleanupKeys{"writing_cleanup_enabled", "writing_cleanup_model", "writing_cleanup_policy"};

} // namespace

class TestConfigDecoding : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::ScopedSystemValues> m_machine;

private slots:
    // Installs the fixed machine for every slot of this class until cleanupTestCase releases it.
    void initTestCase() { m_machine = std::make_unique<testing::ScopedSystemValues>(machine()); }
    void cleanupTestCase() { m_machine.reset(); }

    // Each row: a file, the values it must decode to (as the encoder writes them; keys
    // not listed must equal the defaults) and whether the file must be rewritten.
    void decoding_data()
    {
        QTest::addColumn<QJsonObject>("file");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<bool>("shouldPersist");

        // Expected rows list only the members that differ from the encoded defaults; an empty
        // object means all defaults.
        QTest::newRow("the normal file") << normalFile() << QJsonObject() << false;
        // An empty object decodes to defaults but is rewritten, because every member is missing.
        QTest::newRow("empty object") << QJsonObject() << QJsonObject() << true;
        // Unknown keys, including "enabled " with a trailing space, are ignored and do not force a
        // rewrite.
        QTest::newRow("unknown top-level keys")
            << normalFile("{'runtime_cursor': {'x': [1, 2]}, 'dictation_language': 'en', 'enabled ': 0}")
            << QJsonObject() << false;
        // Nulls fall back to defaults, except that cleanup resolves to off, since null legacy
        // cleanup keys still count as present.
        QTest::newRow("every key null") <<
            [] {
                QJsonObject o;
                for (const auto key : allCodingKeys())
                    o.insert(codingKeyName(key), QJsonValue::Null);
                return o;
            }() << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}")
                                        << true;
        // Text for booleans and numbers, 1e300 for a camera index and '0.5' for dwell seconds all
        // fall back to defaults, with a rewrite.
        QTest::newRow("every key of the wrong type")
            << js("{'enabled': 'true', 'whisper_model': 1, 'whisper_backend_policy': true, 'preview_enabled': 1,"
                  " 'preview_model': [], 'context_injection_enabled': null, 'writing_cleanup_enabled': 'yes',"
                  " 'writing_cleanup_policy': 2, 'writing_cleanup_model': {}, 'gaze_mode': false, 'mic_mode': 3,"
                  " 'on_demand_behavior': 4, 'shortcuts': [], 'primary_mode': 5, 'primary_toggle_hotkey': 6,"
                  " 'activation_toggle_hotkey': 7, 'voice_send_enabled': 0, 'voice_send_phrase': 8,"
                  " 'calibration_path': 9, 'dwell_seconds': '0.5', 'voter_window': 10.5, 'n_threads': '8',"
                  " 'n_threads_policy': 11, 'camera_index': 1e300, 'camera_name': 12, 'active_zones': '6',"
                  " 'active_display_ids': {}, 'display_zone_overrides': [], 'microphone_name': 13,"
                  " 'analytics_enabled': 'true', 'whisper_idle_timeout_seconds': '60',"
                  " 'whisper_retention_policy': 14, 'whisper_residency_policy_version': '9'}")
            // Legacy cleanup keys are present (if unreadable), so the policy is "off".
            << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}") << true;
        // Well-typed values are kept even when unusual: empty strings stay, an integer 1 for dwell
        // becomes 1.0, and 1000.0 for voter_window becomes 1000.
        QTest::newRow("values of the right type are read as they are")
            << normalFile("{'enabled': false, 'gaze_mode': 'always', 'mic_mode': 'continuous', 'dwell_seconds': 1,"
                          " 'voter_window': 1000.0, 'camera_index': 2, 'camera_name': 'Cam', 'active_zones': 7,"
                          " 'primary_mode': 'voice_only', 'analytics_enabled': true, 'preview_model': '',"
                          " 'calibration_path': '/x/model.json', 'voice_send_phrase': ''}")
            << js("{'enabled': false, 'gaze_mode': 'always', 'mic_mode': 'continuous', 'dwell_seconds': 1.0,"
                  " 'voter_window': 1000, 'camera_index': 2, 'camera_name': 'Cam', 'active_zones': 7,"
                  " 'primary_mode': 'voice_only', 'analytics_enabled': true, 'preview_model': '',"
                  " 'calibration_path': '/x/model.json', 'voice_send_phrase': ''}")
            << false;

        // Speech model.
        QTest::newRow("old model, padded")
            << normalFile("{'whisper_model': ' base.en-q5_1\\n'}") << js("{'whisper_model': 'small.en-q5_1'}") << true;
        // The model text is trimmed before use, which is also how ' base.en-q5_1\n' in the row
        // above is recognised and replaced; the changed text forces a rewrite.
        QTest::newRow("model padded") << normalFile("{'whisper_model': ' medium '}")
                                      << js("{'whisper_model': 'medium'}") << true;
        // Blank after trimming counts as no model: default, rewritten.
        QTest::newRow("model blank") << normalFile("{'whisper_model': '  '}") << QJsonObject() << true;
        QTest::newRow("model not text") << normalFile("{'whisper_model': 5}") << QJsonObject() << true;
        QTest::newRow("model missing") << normalFile("{}", {"whisper_model"}) << QJsonObject() << true;
        // Any other non-blank model is kept as it is, with no rewrite.
        QTest::newRow("another model is kept")
            << normalFile("{'whisper_model': 'medium.en'}") << js("{'whisper_model': 'medium.en'}") << false;

        // Lists of accepted texts.
        QTest::newRow("compact backend") << normalFile("{'whisper_backend_policy': 'compact'}")
                                         << js("{'whisper_backend_policy': 'compact'}") << false;
        // The backend is matched case-sensitively, so 'Compact' falls back to the default and the
        // file is rewritten.
        QTest::newRow("backend, wrong case")
            << normalFile("{'whisper_backend_policy': 'Compact'}") << QJsonObject() << true;
        QTest::newRow("backend missing") << normalFile("{}", {"whisper_backend_policy"}) << QJsonObject() << true;
        QTest::newRow("tap to toggle") << normalFile("{'on_demand_behavior': 'tap_to_toggle'}")
                                       << js("{'on_demand_behavior': 'tap_to_toggle'}") << false;
        // An unknown on_demand_behavior is replaced by the default without setting shouldPersist,
        // so not every repair causes a rewrite.
        QTest::newRow("unknown behavior is fixed silently")
            << normalFile("{'on_demand_behavior': 'toggle'}") << QJsonObject() << false;

        // Residency revision.
        QTest::newRow("residency 2") << normalFile("{'whisper_residency_policy_version': 2}") << QJsonObject() << true;
        // A higher revision is kept as stored.
        QTest::newRow("residency 7") << normalFile("{'whisper_residency_policy_version': 7}")
                                     << js("{'whisper_residency_policy_version': 7}") << false;
        // 3.0 is read as the integer 3, equal to the default, so nothing is rewritten; the text
        // '3' below is not accepted.
        QTest::newRow("residency 3.0 is an integer")
            << normalFile("{'whisper_residency_policy_version': 3.0}") << QJsonObject() << false;
        QTest::newRow("residency as text")
            << normalFile("{'whisper_residency_policy_version': '3'}") << QJsonObject() << true;
        QTest::newRow("residency missing")
            << normalFile("{}", {"whisper_residency_policy_version"}) << QJsonObject() << true;

        // Idle timeout and retention.
        QTest::newRow("manual 0 means 300")
            << normalFile("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 0}")
            << js("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 300}") << true;
        // The manual timeout is capped at 300 seconds: 450 becomes 300 and 0 becomes 300, while
        // 299 and 300 stand unchanged.
        QTest::newRow("manual 450")
            << normalFile("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 450}")
            << js("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 300}") << true;
        QTest::newRow("manual 299")
            << normalFile("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 299}")
            << js("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 299}") << false;
        QTest::newRow("manual 300")
            << normalFile("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 300}")
            << js("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 300}") << false;
        // A negative manual timeout switches the policy back to auto, giving all defaults.
        QTest::newRow("manual -4 becomes auto")
            << normalFile("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': -4}") << QJsonObject()
            << true;
        // Under auto the stored 200 is ignored; the value decodes to the machine default, 120 on
        // this 20 GiB machine.
        QTest::newRow("auto ignores the stored time")
            << normalFile("{'whisper_idle_timeout_seconds': 200}") << QJsonObject() << false;
        // Without a retention policy the old value picks one: 0 gives manual 300, 45 gives manual
        // 45, and -1 gives auto.
        QTest::newRow("old file: 0 without a policy")
            << normalFile("{'whisper_idle_timeout_seconds': 0}", {"whisper_retention_policy"})
            << js("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 300}") << true;
        QTest::newRow("old file: 45 without a policy")
            << normalFile("{'whisper_idle_timeout_seconds': 45}", {"whisper_retention_policy"})
            << js("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 45}") << true;
        QTest::newRow("old file: -1 without a policy")
            << normalFile("{'whisper_idle_timeout_seconds': -1}", {"whisper_retention_policy"}) << QJsonObject()
            << true;
        // Retention, unlike the backend, is read without regard to case; 'Manual' keeps its 90
        // seconds but is rewritten.
        QTest::newRow("retention of the wrong case")
            << normalFile("{'whisper_retention_policy': 'Manual', 'whisper_idle_timeout_seconds': 90}")
            << js("{'whisper_retention_policy': 'manual', 'whisper_idle_timeout_seconds': 90}") << true;
        QTest::newRow("idle timeout missing")
            << normalFile("{}", {"whisper_idle_timeout_seconds"}) << QJsonObject() << true;

        // Worker threads.
        QTest::newRow("old file: 6 threads without a policy")
            << normalFile("{'n_threads': 6}", {"n_threads_policy"})
            << js("{'n_threads_policy': 'manual', 'n_threads': 6}") << true;
        // An integral double such as 12.0 reads as 12; 6.5 below is unreadable and falls back to
        // the default.
        QTest::newRow("old file: 12.0 threads without a policy")
            << normalFile("{'n_threads': 12.0}", {"n_threads_policy"})
            << js("{'n_threads_policy': 'manual', 'n_threads': 12}") << true;
        // Zero threads is no count, so an old file gets the auto default.
        QTest::newRow("old file: 0 threads without a policy")
            << normalFile("{'n_threads': 0}", {"n_threads_policy"}) << QJsonObject() << true;
        // Manual with 0 or no count becomes auto without a rewrite.
        QTest::newRow("manual 0 becomes auto")
            << normalFile("{'n_threads_policy': 'manual', 'n_threads': 0}") << QJsonObject() << false;
        QTest::newRow("manual without a count")
            << normalFile("{'n_threads_policy': 'manual'}", {"n_threads"}) << QJsonObject() << false;
        // Manual counts have no upper bound here: 64 is kept although the machine reports 16
        // processors.
        QTest::newRow("manual 64 has no ceiling") << normalFile("{'n_threads_policy': 'manual', 'n_threads': 64}")
                                                  << js("{'n_threads_policy': 'manual', 'n_threads': 64}") << false;
        // Under auto the stored 3 gives way to the machine's six physical cores.
        QTest::newRow("auto takes the machine's count") << normalFile("{'n_threads': 3}") << QJsonObject() << false;
        QTest::newRow("fractional count is unreadable")
            << normalFile("{'n_threads': 6.5}", {"n_threads_policy"}) << QJsonObject() << true;

        // Writing cleanup: one row per line of the reconciliation, then the switch.
        QTest::newRow("cleanup: policy, no legacy keys")
            << normalFile("{'writing_cleanup_policy': 'on'}", {"writing_cleanup_enabled", "writing_cleanup_model"})
            << js("{'writing_cleanup_policy': 'on', 'writing_cleanup_enabled': true}") << false;
        // When the policy is present it wins over the old switch, and enabled is derived from it:
        // true becomes false under 'off'.
        QTest::newRow("cleanup: policy with the known model")
            << normalFile("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': true}")
            << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}") << false;
        // A model other than the known one, or a null model below, forces the policy off whatever
        // it said, without a rewrite.
        QTest::newRow("cleanup: policy with another model")
            << normalFile("{'writing_cleanup_policy': 'auto', 'writing_cleanup_model': 'q9'}")
            << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}") << false;
        QTest::newRow("cleanup: policy with a null model")
            << normalFile("{'writing_cleanup_policy': 'on', 'writing_cleanup_model': null}",
                          {"writing_cleanup_enabled"})
            << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}") << false;
        // With no cleanup keys at all, the machine default applies (on at 20 GiB) and the file is
        // rewritten.
        QTest::newRow("cleanup: nothing at all") << without(normalFile(), kCleanupKeys) << QJsonObject() << true;
        // Without a policy, the old switch decides, provided the known model is still named.
        QTest::newRow("cleanup: old switch on with the model")
            << normalFile("{'writing_cleanup_enabled': true}", {"writing_cleanup_policy"})
            << js("{'writing_cleanup_policy': 'on', 'writing_cleanup_enabled': true}") << true;
        QTest::newRow("cleanup: old switch off with the model")
            << normalFile("{'writing_cleanup_enabled': false}", {"writing_cleanup_policy"})
            << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}") << true;
        // A non-boolean switch and an unaccepted policy resolve to off.
        QTest::newRow("cleanup: old switch unreadable")
            << normalFile("{'writing_cleanup_enabled': 1, 'writing_cleanup_policy': 'sometimes'}")
            << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}") << true;
        // The old switch counts only together with the model; without it cleanup is off.
        QTest::newRow("cleanup: old switch on, no model")
            << normalFile("{'writing_cleanup_enabled': true}", {"writing_cleanup_policy", "writing_cleanup_model"})
            << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}") << true;
        QTest::newRow("cleanup: null switch alone")
            << normalFile("{'writing_cleanup_enabled': null}", {"writing_cleanup_policy", "writing_cleanup_model"})
            << js("{'writing_cleanup_policy': 'off', 'writing_cleanup_enabled': false}") << true;

        // Displays and zones.
        QTest::newRow("display ids trimmed, blanks dropped")
            << normalFile("{'active_display_ids': [' 2 ', '', '\\n', '1', '2']}")
            << js("{'active_display_ids': ['2', '1', '2']}") << false;
        // Strings are trimmed and blanks dropped, keeping order and duplicates, but one non-string
        // makes the whole list fall back to its default.
        QTest::newRow("one number among the display ids")
            << normalFile("{'active_display_ids': ['2', 1]}") << QJsonObject() << false;
        // Keys are trimmed and blank ones dropped; values 4, 6 and 8 (8.0 included) are kept,
        // while 5 for '8' and -4 for '2' are dropped.
        QTest::newRow("zone overrides filtered")
            << normalFile("{'display_zone_overrides': {' 7 ': 6, '8': 5, '': 4, '  ': 8, '9': 8.0, '3': 4, '2': -4}}")
            << js("{'display_zone_overrides': {'7': 6, '9': 8, '3': 4}}") << false;
        // One text value discards the whole map, with no rewrite.
        QTest::newRow("one text among the zone overrides")
            << normalFile("{'display_zone_overrides': {'7': 6, '9': '8'}}") << QJsonObject() << false;

        // Shortcuts.
        QTest::newRow("shortcuts not an object") << normalFile("{'shortcuts': 'cmd+k'}") << QJsonObject() << false;
        // A missing shortcuts object gives the default shortcuts without a rewrite.
        QTest::newRow("shortcuts missing") << normalFile("{}", {"shortcuts"}) << QJsonObject() << false;
        // Legacy names are moved: activation_always_on becomes activation_toggle,
        // mode_quill_and_mere becomes mode_toggle, and the modifier 'alt' becomes 'option'; all
        // other shortcuts stay default.
        QTest::newRow("legacy shortcut keys")
            << normalFile("{'shortcuts': {'activation_always_on': {'key': 'k', 'key_code': 40, 'modifiers': ['shift']},"
                          " 'mode_quill_and_mere': {'key': 'm', 'key_code': 46, 'modifiers': ['alt']}}}")
            <<
            [] {
                QJsonObject shortcuts = encodeShortcutConfig(QuillmereShortcutConfig{});
                shortcuts.insert("activation_toggle", js("{'key': 'k', 'key_code': 40, 'modifiers': ['shift']}"));
                shortcuts.insert("mode_toggle", js("{'key': 'm', 'key_code': 46, 'modifiers': ['option']}"));
                return QJsonObject{{"shortcuts", shortcuts}};
            }()
            << false;
    }

    // Checking that each expected key exists in the encoded defaults makes a misspelt key in a row
    // fail instead of passing silently.
    void decoding()
    {
        QFETCH(QJsonObject, file);
        QFETCH(QJsonObject, expected);
        QFETCH(bool, shouldPersist);

        QJsonObject wanted = encodeAppConfig(defaultConfig());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QVERIFY2(wanted.contains(it.key()), qPrintable(it.key()));
            wanted.insert(it.key(), it.value());
        }
        // The row is serialised first, so the same byte-parsing path as a real file is exercised.
        const QByteArray bytes = QJsonDocument(file).toJson();
        const ConfigLoadResult result = loadConfig(bytes);
        const QJsonObject decoded = encodeAppConfig(result.config);
        // Compares every key, naming it and the decoded value in the failure message.
        for (const QString &key : wanted.keys())
            QVERIFY2(
                decoded.value(key) == wanted.value(key),
                qPrintable(key + ": " +
                           QJsonDocument(QJsonObject{{"got", decoded.value(key)}}).toJson(QJsonDocument::Compact)));
        QCOMPARE(result.shouldPersist, shouldPersist);
        // The separate check on the JSON object must reach the same verdict as loadConfig.
        QCOMPARE(result.shouldPersist, configFileNeedsNormalization(file));
        QCOMPARE(decodeAppConfig(bytes), std::optional<QuillmereAppConfig>(result.config));
        // The cleanup model is always the one there is.
        QCOMPARE(result.config.writing_cleanup_model, "q7-mini");
        // After decoding, the residency revision is never below 3.
        QVERIFY(result.config.whisper_residency_policy_version >= 3);

        // Writing the result back settles the file: read again, it needs nothing more
        // and means the same, so a normalising rewrite never repeats.
        const QByteArray rewritten = QJsonDocument(encodePersistableConfig(result.config)).toJson();
        QCOMPARE(loadConfig(rewritten), (ConfigLoadResult{result.config, false}));
    }

    // A missing file (nullopt) gives the defaults and asks for the file to be written.
    void noFileGivesTheDefaultsAndIsWritten()
    {
        const ConfigLoadResult result = loadConfig(std::nullopt);
        QCOMPARE(result.config, defaultConfig());
        QCOMPARE(result.shouldPersist, true);
    }

    // Bytes that do not parse as one JSON object give the defaults but are not rewritten, so an
    // unreadable file is left in place; decodeAppConfig reports them as nothing.
    void unreadableBytesGiveTheDefaultsAndAreLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("enabled = true");
        QTest::newRow("truncated") << QByteArray("{\"enabled\": false, \"whisper_model\": \"sm");
        QTest::newRow("array") << QByteArray("[{\"enabled\": false}]");
        QTest::newRow("fragment") << QByteArray("3");
        QTest::newRow("string fragment") << QByteArray("\"x\"");
        QTest::newRow("trailing garbage") << QByteArray("{\"enabled\": false} x");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4);
    }

    void unreadableBytesGiveTheDefaultsAndAreLeftAlone()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(loadConfig(bytes), (ConfigLoadResult{defaultConfig(), false}));
        QCOMPARE(decodeAppConfig(bytes), std::nullopt);
    }

    void machineDefaultsFollowTheMachine()
    {
        // An "auto" file on a smaller machine takes that machine's values.
        auto small = std::make_unique<testing::ScopedSystemValues>();
        // With 8 GiB cleanup is off and the idle timeout is 60; 12 performance cores give 8
        // threads. The override is dropped before the checks, so later slots see the shared
        // machine again.
        small->fake.setPhysicalMemory(8 * kGiB);
        small->fake.setInt32("hw.perflevel0.physicalcpu", 12);
        const QuillmereAppConfig config = decodeAppConfig(normalFile());
        small.reset();
        QCOMPARE(config.writing_cleanup_enabled, false);
        QCOMPARE(config.whisper_idle_timeout_seconds, qint64(60));
        QCOMPARE(config.n_threads, qint64(8));
    }

    // Non-default values, including a manual policy, extra displays, one changed shortcut and a
    // 0.45 dwell, must come back equal with no rewrite.
    void aWrittenConfigurationReadsBackTheSame()
    {
        QuillmereAppConfig config = defaultConfig();
        config.whisper_model = QStringLiteral("medium.en");
        config.whisper_backend_policy = QStringLiteral("compact");
        config.writing_cleanup_policy = QStringLiteral("on");
        config.writing_cleanup_enabled = true;
        config.n_threads_policy = QStringLiteral("manual");
        config.n_threads = 3;
        config.whisper_retention_policy = QStringLiteral("manual");
        config.whisper_idle_timeout_seconds = 90;
        config.active_display_ids = {"5", "4"};
        config.display_zone_overrides = {{"5", 8}};
        config.shortcuts.zones_six = QuillmereToggleShortcut{"6", 22, {"control"}};
        config.dwell_seconds = 0.45;
        const QByteArray bytes = QJsonDocument(encodePersistableConfig(config)).toJson();
        QCOMPARE(loadConfig(bytes), (ConfigLoadResult{config, false}));
    }
};

QUILLMERE_TEST_MAIN(TestConfigDecoding)
#include "tst_configdecoding.moc"
