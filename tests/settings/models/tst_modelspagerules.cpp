/*
 * Checks the rules behind the models settings page: which badge and surface each model card gets
 * for a selection and runtime state, what one page action writes to the saved configuration, how
 * idle-timeout labels read, and which backend and retention items count as checked. Each test
 * starts with the config file removed and physical memory faked at 16 GiB, and the automatic
 * cleanup and retention values are derived from that memory. The action rows run against a real
 * ConfigManager. They wait for its first write of the file, then compare the next saved file with
 * that first one, where only the row's listed keys may differ.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"
#include "settings/models/ModelsPageRules.h"

#include <QFile>
#include <QSignalSpy>

#include <functional>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// One GiB as a power of two (1 << 30 bytes), so 16 * GiB fits easily in quint64 and the "a byte
// above" rows can add exactly 1.
constexpr quint64 GiB = quint64(1) << 30;

using Action = std::function<void(ConfigManager &)>;

// Builds a live runtime state, adding provenance only when a model is given, so std::nullopt gives
// a live runtime that reports no model.
WhisperRuntimeState live(const std::optional<QString> &primaryModel)
{
    WhisperRuntimeState state;
    state.isRuntimeLive = true;
    if (primaryModel) {
        WhisperRuntimeProvenance provenance;
        provenance.primary_model = *primaryModel;
        state.provenance = provenance;
    }
    return state;
}

// The Best card is catalogue entry 0 and Balanced is entry 1; every row and expectation below
// depends on that order.
const ModelOption &best()
{
    return modelCatalogue().at(0);
}
const ModelOption &balanced()
{
    return modelCatalogue().at(1);
}

} // namespace

// Registers both types with the meta-type system, so they can be QTest columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(WhisperRuntimeState)

class TestModelsPageRules : public QObject
{
    Q_OBJECT

private:
    // A fresh fake of system values for each test, created in init and dropped in cleanup, so no
    // memory size set by one test carries into the next.
    std::unique_ptr<testing::ScopedSystemValues> m_memory;

private slots:
    void init()
    {
        // Without a config file each ConfigManager starts from defaults and writes a new file,
        // which actions() waits for and uses as its baseline.
        QFile::remove(paths::configFileURL());
        m_memory = std::make_unique<testing::ScopedSystemValues>();
        m_memory->fake.setPhysicalMemory(16 * GiB);
    }
    void cleanup() { m_memory.reset(); }

    // Each row gives the selected model value, the runtime state, and then the badge text and
    // surface expected on the Best and Balanced cards; surfaces are stored as ints, so the enum
    // needs no metatype.
    void badges_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<WhisperRuntimeState>("runtime");
        QTest::addColumn<QString>("bestBadge");
        QTest::addColumn<QString>("balancedBadge");
        QTest::addColumn<int>("bestSurface");
        QTest::addColumn<int>("balancedSurface");
        const int selected = int(ModelCardSurface::selected);
        const int runtimeModel = int(ModelCardSurface::runtimeModel);
        const int plain = int(ModelCardSurface::plain);
        const QString bestValue = best().value;
        const QString balancedValue = balanced().value;
        // The runtime is not live, so only the selection counts: Best reads "Selected" on the
        // selected surface and Balanced has no badge.
        QTest::newRow("not live") << bestValue << WhisperRuntimeState{} << "Selected"
                                  << "" << selected << plain;
        QTest::newRow("live without provenance") << bestValue << live(std::nullopt) << "Selected"
                                                 << "" << selected << plain;
        // Provenance is present but isRuntimeLive is false, and the result matches "not live", so
        // provenance from a dead runtime is ignored.
        QTest::newRow("provenance of a dead runtime")
            << bestValue << WhisperRuntimeState{false, WhisperRuntimeProvenance{}, false} << "Selected"
            << "" << selected << plain;
        QTest::newRow("loaded") << bestValue << live(bestValue) << "Active"
                                << "" << selected << plain;
        // Best is selected while the runtime runs Balanced. Best reads "Switching" and keeps the
        // selected surface, and Balanced reads "Current" on the runtimeModel surface.
        QTest::newRow("switching") << bestValue << live(balancedValue) << "Switching"
                                   << "Current" << selected << runtimeModel;
        // The selection is in no catalogue entry, so neither card is selected; Best stays plain
        // and bare while Balanced still shows "Current".
        QTest::newRow("unknown selection, runtime on Balanced") << "base.en-q5_1" << live(balancedValue) << ""
                                                                << "Current" << plain << runtimeModel;
        // The runtime model matches no card, so the selected Balanced card reads "Switching" and
        // nothing carries "Current".
        QTest::newRow("unknown runtime model") << balancedValue << live("base.en-q5_1") << ""
                                               << "Switching" << plain << selected;
        // Model values match case-sensitively: the upper-case runtime name does not count as Best,
        // so Best reads "Switching".
        QTest::newRow("case differs") << bestValue << live("LARGE-V3-TURBO-Q5_0") << "Switching"
                                      << "" << selected << plain;
        // Live with isSwitching set but no provenance still reads "Selected", so the badge comes
        // from provenance and not from that flag.
        QTest::newRow("isSwitching flag plays no part")
            << bestValue << WhisperRuntimeState{true, std::nullopt, true} << "Selected"
            << "" << selected << plain;
    }
    // The sync status is computed once and shared by both cards, so they read the same runtime
    // view; a card without a badge compares as an empty QString, which equals the "" in the data.
    void badges()
    {
        QFETCH(QString, selected);
        QFETCH(WhisperRuntimeState, runtime);
        QuillmereAppConfig config;
        config.whisper_model = selected;
        const ModelRuntimeSyncStatus sync = modelRuntimeSyncStatus(config, runtime);
        // isBestModelSelected depends only on the selected value, whatever the runtime state is.
        QCOMPARE(sync.isBestModelSelected, selected == best().value);
        const ModelCardState bestCard = modelCardState(best(), config, sync);
        const ModelCardState balancedCard = modelCardState(balanced(), config, sync);
        QTEST(bestCard.badge ? bestCard.badge->text : QString(), "bestBadge");
        QTEST(balancedCard.badge ? balancedCard.badge->text : QString(), "balancedBadge");
        QTEST(int(bestCard.surface), "bestSurface");
        QTEST(int(balancedCard.surface), "balancedSurface");
    }

    // Each row holds an action applied to the manager, the faked physical memory, and the keys the
    // save should change; an empty object means the save must still happen but leave every value
    // as it was.
    void actions_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<QJsonObject>("changes");
        // The inner action captures the option by reference, and its callers pass the references
        // returned by best() and balanced().
        const auto select = [](const ModelOption &option) {
            return Action([&option](ConfigManager &m) { selectModel(m, option); });
        };
        QTest::newRow("select Balanced") << select(balanced()) << 16 * GiB
                                         << QJsonObject{{"whisper_model", "small.en-q5_1"}};
        // Pressing the card that is already selected counts as a save: actions() still expects the
        // generation to rise by one and saveFinished to fire.
        QTest::newRow("press the selected card") << select(best()) << 16 * GiB << QJsonObject{};
        // Turning cleanup on writes the policy "on" and the enabled flag together; the model key
        // is listed as well and must hold this value in the saved file.
        QTest::newRow("cleanup on") << Action([](ConfigManager &m) { setWritingCleanupEnabled(m, true); }) << 16 * GiB
                                    << QJsonObject{{"writing_cleanup_policy", "on"},
                                                   {"writing_cleanup_enabled", true},
                                                   {"writing_cleanup_model", "q7-mini"}};
        QTest::newRow("cleanup off") << Action([](ConfigManager &m) { setWritingCleanupEnabled(m, false); }) << 16 * GiB
                                     << QJsonObject{{"writing_cleanup_policy", "off"},
                                                    {"writing_cleanup_enabled", false},
                                                    {"writing_cleanup_model", "q7-mini"}};
        const Action automatic([](ConfigManager &m) { useAutomaticWritingCleanup(m); });
        // Automatic cleanup has its threshold strictly above 16 GiB: exactly 16 GiB stores enabled
        // false, and one byte more stores true.
        QTest::newRow("automatic cleanup at 16 GiB") << automatic << 16 * GiB
                                                     << QJsonObject{{"writing_cleanup_policy", "auto"},
                                                                    {"writing_cleanup_enabled", false},
                                                                    {"writing_cleanup_model", "q7-mini"}};
        QTest::newRow("automatic cleanup a byte above") << automatic << 16 * GiB + 1
                                                        << QJsonObject{{"writing_cleanup_policy", "auto"},
                                                                       {"writing_cleanup_enabled", true},
                                                                       {"writing_cleanup_model", "q7-mini"}};
        QTest::newRow("acceleration off") << Action([](ConfigManager &m) { selectBackendPolicy(m, "compact"); })
                                          << 16 * GiB << QJsonObject{{"whisper_backend_policy", "compact"}};
        const Action autoRetention([](ConfigManager &m) { selectAutomaticRetention(m); });
        // The retention rows pin the boundaries: 8 GiB gives 60 seconds, one byte more gives 120,
        // 24 GiB minus one byte still gives 120, and 24 GiB gives 300.
        QTest::newRow("automatic retention at 8 GiB")
            << autoRetention << 8 * GiB
            << QJsonObject{{"whisper_retention_policy", "auto"}, {"whisper_idle_timeout_seconds", 60}};
        QTest::newRow("automatic retention a byte above 8 GiB")
            << autoRetention << 8 * GiB + 1
            << QJsonObject{{"whisper_retention_policy", "auto"}, {"whisper_idle_timeout_seconds", 120}};
        QTest::newRow("automatic retention a byte below 24 GiB")
            << autoRetention << 24 * GiB - 1
            << QJsonObject{{"whisper_retention_policy", "auto"}, {"whisper_idle_timeout_seconds", 120}};
        QTest::newRow("automatic retention at 24 GiB")
            << autoRetention << 24 * GiB
            << QJsonObject{{"whisper_retention_policy", "auto"}, {"whisper_idle_timeout_seconds", 300}};
        // manual wraps selectManualIdleTimeout for one value, and stored builds the pair of keys
        // the save is expected to hold.
        const auto manual = [](qint64 seconds) {
            return Action([seconds](ConfigManager &m) { selectManualIdleTimeout(m, seconds); });
        };
        const auto stored = [](qint64 seconds) {
            return QJsonObject{{"whisper_retention_policy", "manual"}, {"whisper_idle_timeout_seconds", seconds}};
        };
        QTest::newRow("5 minutes") << manual(300) << 16 * GiB << stored(300);
        QTest::newRow("1 second") << manual(1) << 16 * GiB << stored(1);
        QTest::newRow("299 seconds") << manual(299) << 16 * GiB << stored(299);
        // 1, 299 and 300 are kept as given, while 0, -5 and 3600 are all stored as 300.
        QTest::newRow("0 seconds") << manual(0) << 16 * GiB << stored(300);
        QTest::newRow("negative") << manual(-5) << 16 * GiB << stored(300);
        QTest::newRow("an hour") << manual(3600) << 16 * GiB << stored(300);
    }
    void actions()
    {
        QFETCH(Action, action);
        QFETCH(quint64, memory);
        QFETCH(QJsonObject, changes);
        // The memory is also what the decoder derives automatic values from.
        m_memory->fake.setPhysicalMemory(memory);
        // A 50 ms timing keeps the wait for each debounced save short.
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        // The manager writes the missing file by itself, and that first write becomes the baseline
        // for the comparison.
        QTRY_VERIFY(QFile::exists(paths::configFileURL()));
        // The expected file is the baseline with the row's keys written over it; an empty baseline
        // would mean the initial write was never read.
        QJsonObject expected = testing::savedConfigObject();
        QVERIFY(!expected.isEmpty());
        for (auto it = changes.begin(); it != changes.end(); ++it)
            expected.insert(it.key(), it.value());

        // The spy is attached after the initial write and before the action, so it counts only the
        // save caused by the action.
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        const quint64 generation = manager.saveGeneration();
        action(manager);
        // The generation rises by exactly one as soon as the action returns, before the write
        // finishes and even when no value changes.
        QCOMPARE(manager.saveGeneration(), generation + 1);
        // The write finishes asynchronously, and saveFinished's first argument is true on success.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        const QJsonObject saved = testing::savedConfigObject();
        // The key sets must match, so a save may not add or drop keys; each value is then
        // compared, and a mismatch names its key.
        QCOMPARE(saved.keys(), expected.keys());
        for (const QString &key : expected.keys())
            QVERIFY2(saved.value(key) == expected.value(key), qPrintable(key));
    }

    // Automatic labels count whole minutes and never show less than 1: 59 and 119 read "1 min",
    // 120 reads "2 min", 3600 reads "60 min", and 0 or negative values read "1 min". Manual labels
    // name the 60, 120 and 300 presets and read "Custom" for any other value. A policy that is
    // neither "auto" nor "manual", such as "Auto" or "", is labelled like manual.
    void rowTexts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("label");
        QTest::newRow("auto 0") << qint64(0) << "auto"
                                << "Automatic (1 min)";
        QTest::newRow("auto negative") << qint64(-30) << "auto"
                                       << "Automatic (1 min)";
        QTest::newRow("auto 59") << qint64(59) << "auto"
                                 << "Automatic (1 min)";
        QTest::newRow("auto 119") << qint64(119) << "auto"
                                  << "Automatic (1 min)";
        QTest::newRow("auto 120") << qint64(120) << "auto"
                                  << "Automatic (2 min)";
        QTest::newRow("auto 300") << qint64(300) << "auto"
                                  << "Automatic (5 min)";
        QTest::newRow("auto 3600") << qint64(3600) << "auto"
                                   << "Automatic (60 min)";
        QTest::newRow("manual 60") << qint64(60) << "manual"
                                   << "1 minute";
        QTest::newRow("manual 120") << qint64(120) << "manual"
                                    << "2 minutes";
        QTest::newRow("manual 300") << qint64(300) << "manual"
                                    << "5 minutes";
        QTest::newRow("manual 90") << qint64(90) << "manual"
                                   << "Custom";
        QTest::newRow("unknown policy 120") << qint64(120) << "Auto"
                                            << "2 minutes";
        QTest::newRow("unknown policy 45") << qint64(45) << ""
                                           << "Custom";
    }
    // The label depends only on the seconds and the policy string, with no config or memory
    // involved.
    void rowTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, policy);
        QTEST(idleTimeoutLabel(seconds, policy), "label");
    }

    // The automatic menu item is computed again on each call from the current memory: 16 GiB gives
    // 2 minutes and 32 GiB gives 5. It uses the long word "minutes", unlike the row label's "min".
    void theFirstMenuItemReadsTheMemoryEachTime()
    {
        m_memory->fake.setPhysicalMemory(16 * GiB);
        QCOMPARE(automaticRetentionItemText(), QStringLiteral("Automatic (2 minutes)"));
        m_memory->fake.setPhysicalMemory(32 * GiB);
        QCOMPARE(automaticRetentionItemText(), QStringLiteral("Automatic (5 minutes)"));
    }

    // "compact" selects the Off option. An unrecognised policy such as "turbo" falls back to the
    // first option, whose menu text carries "(Default)".
    void checksAndBackendFallBack()
    {
        QuillmereAppConfig config;
        config.whisper_backend_policy = "compact";
        QCOMPARE(selectedBackendOption(config).label, QStringLiteral("Off"));
        config.whisper_backend_policy = "turbo";
        QCOMPARE(selectedBackendOption(config), backendOptions().first());
        QCOMPARE(backendMenuItemText(backendOptions().at(0)), QStringLiteral("On (Default)"));
        QCOMPARE(backendMenuItemText(backendOptions().at(1)), QStringLiteral("Off"));

        // An unrecognised retention policy leaves every item unchecked, including the 2-minute
        // preset that matches 120 seconds. Under "manual" only the option at index 1 (2 minutes)
        // is checked, and index 0 is not.
        config.whisper_retention_policy = "sometimes";
        config.whisper_idle_timeout_seconds = 120;
        QVERIFY(!isAutomaticRetentionChecked(config));
        for (const IdleTimeoutOption &option : idleTimeoutOptions())
            QVERIFY(!isIdleTimeoutChecked(config, option));
        config.whisper_retention_policy = "manual";
        QVERIFY(isIdleTimeoutChecked(config, idleTimeoutOptions().at(1)));
        QVERIFY(!isIdleTimeoutChecked(config, idleTimeoutOptions().at(0)));
    }
};

QUILLMERE_TEST_MAIN(TestModelsPageRules)
#include "tst_modelspagerules.moc"
