/*
 * Tests the application configuration's defaults and its JSON encoding. Each test installs a fresh
 * fake machine, with ten active processors unless a row sets another count. defaultConfig and
 * defaultWorkerThreadCount read that fake, so memory tiers and thread counts follow from chosen
 * inputs. Other slots check that persistableConfig and encodePersistableConfig clamp or switch off
 * values only in the written copy, leaving the source config untouched. They also check that
 * encodeAppConfig writes all 33 members with their JSON types, and that coding keys round-trip by
 * exact name in a fixed order.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/SystemValues.h"
#include "runtime_files/QuillmereAppConfig.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace quillmere;

namespace {

// One gibibyte, 2^30 bytes. The memory rows use multiples of it, plus or minus one byte, to land
// just on either side of each tier boundary.
constexpr quint64 kGiB = quint64(1) << 30;
using OptionalCount = std::optional<qint64>;

// Parses an object written with single quotes, each swapped for a double quote before parsing.
// Text that is not an object aborts the run through qFatal, so a mistyped expectation fails loudly
// instead of comparing against an empty object.
QJsonObject jsonObject(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'), &error);
    if (!document.isObject())
        qFatal("bad test JSON: %s", text);
    return document.object();
}

} // namespace

// Lets the optional count sit in QTest data columns. An empty optional is a figure the machine did
// not report.
Q_DECLARE_METATYPE(OptionalCount)

class TestAppConfig : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::ScopedSystemValues> m_machine;

private slots:
    // A new ScopedSystemValues per test, reset in cleanup, so raw answers set by one row are not
    // seen by the next. The active processor count starts at ten for slots that do not set their
    // own.
    void init()
    {
        m_machine = std::make_unique<testing::ScopedSystemValues>();
        m_machine->fake.setActiveProcessorCount(10);
    }

    void cleanup() { m_machine.reset(); }

    // The rows trace the tiers. Up to and including 8 GiB gives a 60-second idle timeout, anything
    // above gives 120, and from exactly 24 GiB it is 300. Writing cleanup turns on only above 16
    // GiB. Zero, meaning nothing known, falls in the lowest tier, and the largest quint64 falls in
    // the highest.
    void memoryTiers_data()
    {
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<bool>("cleanup");
        QTest::addColumn<qint64>("idleTimeout");
        QTest::newRow("nothing known") << quint64(0) << false << qint64(60);
        QTest::newRow("8 GiB") << 8 * kGiB << false << qint64(60);
        QTest::newRow("8 GiB and a byte") << 8 * kGiB + 1 << false << qint64(120);
        QTest::newRow("16 GiB") << 16 * kGiB << false << qint64(120);
        QTest::newRow("16 GiB and a byte") << 16 * kGiB + 1 << true << qint64(120);
        QTest::newRow("24 GiB less a byte") << 24 * kGiB - 1 << true << qint64(120);
        QTest::newRow("24 GiB") << 24 * kGiB << true << qint64(300);
        QTest::newRow("most memory") << std::numeric_limits<quint64>::max() << true << qint64(300);
    }

    void memoryTiers()
    {
        QFETCH(quint64, memory);
        QFETCH(bool, cleanup);
        QFETCH(qint64, idleTimeout);
        const QuillmereAppConfig config = defaultConfig(memory);
        QCOMPARE(config.writing_cleanup_enabled, cleanup);
        QCOMPARE(config.whisper_idle_timeout_seconds, idleTimeout);
        // Nothing else depends on memory.
        QuillmereAppConfig rest = config;
        // Resetting the two memory-dependent fields to their lowest-tier values must give a config
        // equal to defaultConfig(0). That proves no other field changes with memory.
        rest.writing_cleanup_enabled = false;
        rest.whisper_idle_timeout_seconds = 60;
        QCOMPARE(rest == defaultConfig(0), true);
    }

    // The rows trace the choice. 12 performance cores give 8 and a single one gives 2, while a
    // physical count (6, 3) or an active count (5) is used unchanged. A zero or negative
    // performance count is skipped like a missing one, and with nothing usable the result is 4.
    void workerThreads_data()
    {
        QTest::addColumn<OptionalCount>("performance");
        QTest::addColumn<OptionalCount>("physical");
        QTest::addColumn<qint64>("active");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("12 performance cores") << OptionalCount(12) << OptionalCount(16) << qint64(20) << qint64(8);
        QTest::newRow("one core") << OptionalCount(1) << OptionalCount(8) << qint64(8) << qint64(2);
        QTest::newRow("no performance level") << OptionalCount() << OptionalCount(6) << qint64(12) << qint64(6);
        QTest::newRow("performance 0 is skipped") << OptionalCount(0) << OptionalCount(3) << qint64(12) << qint64(3);
        QTest::newRow("active processors") << OptionalCount() << OptionalCount() << qint64(5) << qint64(5);
        QTest::newRow("nothing at all") << OptionalCount() << OptionalCount() << qint64(0) << qint64(4);
        // Every input is negative, so none of them counts and the fallback of 4 applies.
        QTest::newRow("negatives") << OptionalCount(-2) << OptionalCount(-1) << qint64(-7) << qint64(4);
    }

    void workerThreads()
    {
        QFETCH(OptionalCount, performance);
        QFETCH(OptionalCount, physical);
        QFETCH(qint64, active);
        QFETCH(qint64, expected);
        QCOMPARE(defaultWorkerThreadCount(performance, physical, active), expected);
    }

    // The same choice, but each count is read from the fake machine's raw answer under its name.
    // An empty column sets no answer at all, so that name reports nothing.
    void workerThreadsAskTheMachine_data()
    {
        QTest::addColumn<QByteArray>("performance"); // raw answer; empty: none
        QTest::addColumn<QByteArray>("physical");
        QTest::addColumn<qint64>("active");
        QTest::addColumn<qint64>("expected");
        // Copies the four bytes of a qint32, in host byte order, to form a raw answer.
        const auto int32 = [](qint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        QTest::newRow("performance cores") << int32(12) << int32(16) << qint64(20) << qint64(8);
        QTest::newRow("falls back to physical cores") << QByteArray() << int32(6) << qint64(12) << qint64(6);
        // An eight-byte answer is not read as a count, so the physical count of 3 decides.
        QTest::newRow("a wrong-sized answer is no answer")
            << QByteArray(8, '\x03') << int32(3) << qint64(12) << qint64(3);
        // Both raw counts are zero and count as missing, so the active processor count of 7 is
        // used directly.
        QTest::newRow("zero is no answer") << int32(0) << int32(0) << qint64(7) << qint64(7);
        QTest::newRow("nothing known") << QByteArray() << QByteArray() << qint64(0) << qint64(4);
    }

    void workerThreadsAskTheMachine()
    {
        QFETCH(QByteArray, performance);
        QFETCH(QByteArray, physical);
        QFETCH(qint64, active);
        QFETCH(qint64, expected);
        if (!performance.isEmpty())
            m_machine->fake.setRaw("hw.perflevel0.physicalcpu", performance);
        if (!physical.isEmpty())
            m_machine->fake.setRaw("hw.physicalcpu", physical);
        m_machine->fake.setActiveProcessorCount(active);
        // The overload that asks the machine and defaultConfig's n_threads must both agree with
        // the table's expected count.
        QCOMPARE(defaultWorkerThreadCount(), expected);
        QCOMPARE(defaultConfig(8 * kGiB).n_threads, expected);
        // With no memory passed, defaultConfig reads it from the fake as well. 24 GiB reaches the
        // 300-second tier.
        m_machine->fake.setPhysicalMemory(24 * kGiB);
        QCOMPARE(defaultConfig().whisper_idle_timeout_seconds, qint64(300));
    }

    // Under the exact policy 'manual', the written idle timeout is held to 1..300. For example, 0
    // and 301 both become 300 and -5 becomes 1. Under any other policy, including 'Manual' with a
    // capital, the timeout is written unchanged.
    void persistedForm_data()
    {
        QTest::addColumn<QString>("retention");
        QTest::addColumn<qint64>("timeout");
        QTest::addColumn<qint64>("written");
        QTest::newRow("manual 0 means 300") << "manual" << qint64(0) << qint64(300);
        QTest::newRow("manual 301") << "manual" << qint64(301) << qint64(300);
        QTest::newRow("manual -5") << "manual" << qint64(-5) << qint64(1);
        QTest::newRow("manual in range") << "manual" << qint64(150) << qint64(150);
        QTest::newRow("manual 1") << "manual" << qint64(1) << qint64(1);
        QTest::newRow("auto is left alone") << "auto" << qint64(0) << qint64(0);
        QTest::newRow("exact match only") << "Manual" << qint64(999) << qint64(999);
    }

    void persistedForm()
    {
        QFETCH(QString, retention);
        QFETCH(qint64, timeout);
        QFETCH(qint64, written);
        QuillmereAppConfig config = defaultConfig(8 * kGiB);
        config.whisper_retention_policy = retention;
        config.whisper_idle_timeout_seconds = timeout;
        QCOMPARE(persistableConfig(config).whisper_idle_timeout_seconds, written);
        // The encoded JSON must carry the same adjusted timeout as persistableConfig.
        QCOMPARE(encodePersistableConfig(config).value("whisper_idle_timeout_seconds").toInteger(), written);
        // The source config keeps its original timeout, so persisting works on a copy.
        QCOMPARE(config.whisper_idle_timeout_seconds, timeout);
    }

    // Only the exact model name q7-mini keeps writing cleanup on when persisted. Any other name,
    // including a padded or empty one, is written with cleanup disabled and policy 'off'. In every
    // row the written model is q7-mini.
    void persistedCleanupModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("switchedOff");
        QTest::newRow("q7-mini") << "q7-mini" << false;
        QTest::newRow("another model") << "q9-large" << true;
        QTest::newRow("padded") << " q7-mini" << true;
        QTest::newRow("empty") << "" << true;
    }

    void persistedCleanupModel()
    {
        QFETCH(QString, model);
        QFETCH(bool, switchedOff);
        QuillmereAppConfig config = defaultConfig(32 * kGiB);
        config.writing_cleanup_enabled = true;
        config.writing_cleanup_policy = QStringLiteral("on");
        config.writing_cleanup_model = model;
        const QJsonObject written = encodePersistableConfig(config);
        QCOMPARE(written.value("writing_cleanup_enabled").toBool(), !switchedOff);
        QCOMPARE(written.value("writing_cleanup_policy").toString(), switchedOff ? "off" : "on");
        QCOMPARE(written.value("writing_cleanup_model").toString(), "q7-mini");
        // The in-memory config keeps whatever model it was given; only the written form changes.
        QCOMPARE(config.writing_cleanup_model, model);
    }

    // Pins the whole encoding of the defaults. The fake reports six physical cores and no
    // performance-level count, so n_threads is 6. 20 GiB is above 16 and below 24, so cleanup is
    // enabled with a 120-second timeout.
    void defaultsAreWrittenInFull()
    {
        m_machine->fake.setInt32("hw.physicalcpu", 6);
        const QJsonObject expected = jsonObject(
            "{'enabled': true, 'whisper_model': 'large-v3-turbo-q5_0', 'whisper_backend_policy': 'performance',"
            " 'preview_enabled': true, 'preview_model': 'base.en-q5_1', 'context_injection_enabled': true,"
            " 'writing_cleanup_enabled': true, 'writing_cleanup_policy': 'auto', 'writing_cleanup_model': 'q7-mini',"
            " 'gaze_mode': 'on-demand', 'mic_mode': 'on-demand', 'on_demand_behavior': 'hold_to_speak',"
            " 'shortcuts': {"
            "   'on_demand_hold': {'modifiers': ['command'], 'sides': {'command': 'right'}},"
            "   'on_demand_toggle': {'key': ',', 'key_code': 43, 'modifiers': ['command']},"
            "   'lock_window_enabled': false,"
            "   'lock_window': {'modifiers': ['shift', 'control'], 'sides': {}},"
            "   'activation_toggle': {'key': '', 'key_code': 0, 'modifiers': []},"
            "   'mode_toggle': {'key': '', 'key_code': 0, 'modifiers': []},"
            "   'zones_four': {'key': '', 'key_code': 0, 'modifiers': []},"
            "   'zones_six': {'key': '', 'key_code': 0, 'modifiers': []},"
            "   'zones_eight': {'key': '', 'key_code': 0, 'modifiers': []},"
            "   'window_arrangement': {}},"
            " 'primary_mode': 'gaze_voice', 'primary_toggle_hotkey': '<cmd>+<alt>+j',"
            " 'activation_toggle_hotkey': '<cmd>+<alt>+k', 'voice_send_enabled': true,"
            " 'voice_send_phrase': 'quillmere send', 'calibration_path': '', 'dwell_seconds': 0.3,"
            " 'voter_window': 10, 'n_threads': 6, 'n_threads_policy': 'auto', 'camera_index': -1,"
            " 'camera_name': '', 'active_zones': 4, 'active_display_ids': [], 'display_zone_overrides': {},"
            " 'microphone_name': '', 'analytics_enabled': false, 'whisper_idle_timeout_seconds': 120,"
            " 'whisper_retention_policy': 'auto', 'whisper_residency_policy_version': 3}");
        const QJsonObject written = encodeAppConfig(defaultConfig(20 * kGiB));
        // 33 members, one for each name in codingKeys' list.
        QCOMPARE(written.size(), 33);
        QCOMPARE(written, expected);
        // Integers are written as integers, the dwell time as a float.
        QCOMPARE(written.value("voter_window").toVariant().typeId(), QMetaType::LongLong);
        QCOMPARE(written.value("dwell_seconds").toVariant().typeId(), QMetaType::Double);
    }

    // Lists keep their order and their duplicates, and the overrides map is written as an object
    // of numbers. The largest qint64 must read back exactly, which a double-precision value could
    // not hold.
    void valuesAreWrittenWithTheirTypes()
    {
        QuillmereAppConfig config = defaultConfig(8 * kGiB);
        config.active_display_ids = {"2", "1", "2"};
        config.display_zone_overrides = {{"7", 6}, {"9", 8}};
        config.voter_window = std::numeric_limits<qint64>::max();
        config.dwell_seconds = 1.25;
        const QJsonObject written = encodeAppConfig(config);
        QCOMPARE(written.value("active_display_ids"), QJsonValue(QJsonArray{"2", "1", "2"}));
        QCOMPARE(written.value("display_zone_overrides"), QJsonValue(QJsonObject{{"7", 6}, {"9", 8}}));
        QCOMPARE(written.value("voter_window").toInteger(), std::numeric_limits<qint64>::max());
        QCOMPARE(written.value("dwell_seconds").toDouble(), 1.25);
    }

    // Walks allCodingKeys in order. Each key's name must map back to the same key, and the names
    // must equal the list below. Lookup is exact, with no case folding or trimming, and empty text
    // finds nothing.
    void codingKeys()
    {
        const QStringList inOrder{"enabled",
                                  "whisper_model",
                                  "whisper_backend_policy",
                                  "preview_enabled",
                                  "preview_model",
                                  "context_injection_enabled",
                                  "writing_cleanup_enabled",
                                  "writing_cleanup_policy",
                                  "writing_cleanup_model",
                                  "gaze_mode",
                                  "mic_mode",
                                  "on_demand_behavior",
                                  "shortcuts",
                                  "primary_mode",
                                  "primary_toggle_hotkey",
                                  "activation_toggle_hotkey",
                                  "voice_send_enabled",
                                  "voice_send_phrase",
                                  "calibration_path",
                                  "dwell_seconds",
                                  "voter_window",
                                  "n_threads",
                                  "n_threads_policy",
                                  "camera_index",
                                  "camera_name",
                                  "active_zones",
                                  "active_display_ids",
                                  "display_zone_overrides",
                                  "microphone_name",
                                  "analytics_enabled",
                                  "whisper_idle_timeout_seconds",
                                  "whisper_retention_policy",
                                  "whisper_residency_policy_version"};
        QStringList names;
        for (const auto key : allCodingKeys()) {
            names.append(codingKeyName(key));
            QCOMPARE(appConfigCodingKey(names.last()), key);
        }
        QCOMPARE(names, inOrder);
        QCOMPARE(appConfigCodingKey("Enabled"), std::nullopt);
        QCOMPARE(appConfigCodingKey("enabled "), std::nullopt);
        QCOMPARE(appConfigCodingKey(""), std::nullopt);
    }
};

QUILLMERE_TEST_MAIN(TestAppConfig)
#include "tst_quillmereappconfig.moc"
