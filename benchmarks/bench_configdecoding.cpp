/*
 * Times how long a configuration of about one megabyte takes to load, and compares it with two
 * other loads. The machine's values come either from the system or from a fake set to 16 GiB and 8
 * physical cores. The two comparisons are the bare JSON parse of the same bytes and a load of the
 * default configuration alone. configurationFile grows the window_arrangement map in batches until
 * the serialized object reaches the requested size. loadConfigOfOneMegabyte then reports the file
 * size and how many bindings decoding kept.
 */
#include "PlatformDoubles.h"
#include "platform/SystemValues.h"
#include "runtime_files/ConfigDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

#include <optional>

using namespace quillmere;

namespace {

// A pretty-printed configuration file of about `targetBytes`, most of it a
// window_arrangement map of valid bindings, with a few members to skip.
QByteArray configurationFile(qsizetype targetBytes)
{
    // The same 16 GiB (16ull << 30 = 17,179,869,184 bytes) that the fixed machine reports.
    QJsonObject object = encodePersistableConfig(defaultConfig(16ull << 30));
    QJsonObject shortcuts = object.value(QStringLiteral("shortcuts")).toObject();
    QJsonObject arrangement;
    const QStringList modifiers{QStringLiteral("command"), QStringLiteral("option")};
    // Key codes run to 129, so a few members are out of range and skipped.
    for (int i = 0; QJsonDocument(object).toJson().size() < targetBytes;) {
        for (int batch = 0; batch < 500; ++batch, ++i) {
            const QJsonObject binding{{QStringLiteral("key"), QStringLiteral("k")},
                                      {QStringLiteral("key_code"), i % 130},
                                      {QStringLiteral("modifiers"), QJsonArray::fromStringList(modifiers)}};
            // Six-digit zero-padded keys stay unique: i = 42 gives grid_action_000042.
            arrangement.insert(QStringLiteral("grid_action_%1").arg(i, 6, 10, QLatin1Char('0')), binding);
        }
        // QJsonObject values are copies, so both levels must be inserted again after each batch
        // for the growth to reach object.
        shortcuts.insert(QStringLiteral("window_arrangement"), arrangement);
        object.insert(QStringLiteral("shortcuts"), shortcuts);
    }
    return QJsonDocument(object).toJson();
}

void loadConfigOfOneMegabyte(benchmark::State &state, bool fixedMachine)
{
    // Without a double the system's own values are read.
    std::optional<testing::ScopedSystemValues> fixed;
    if (fixedMachine) {
        // The fake lives until the function returns, so it covers the whole timed loop.
        fixed.emplace();
        fixed->fake.setPhysicalMemory(16ull << 30);
        fixed->fake.setInt32("hw.physicalcpu", 8);
    }

    // 1 << 20 is 1,048,576 bytes.
    const QByteArray bytes = configurationFile(1 << 20);
    for (auto _ : state) {
        ConfigLoadResult result = loadConfig(bytes);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["file_bytes"] = double(bytes.size());
    // Decoded once more, outside the loop, to report how many bindings survived decoding.
    state.counters["bindings"] = double(decodeAppConfig(bytes)->shortcuts.window_arrangement.values.size());
}

void BM_LoadConfig1MB_RealMachine(benchmark::State &state)
{
    loadConfigOfOneMegabyte(state, false);
}

void BM_LoadConfig1MB_FixedMachine(benchmark::State &state)
{
    loadConfigOfOneMegabyte(state, true);
}

// The floor of a load: the same bytes parsed by QJsonDocument and nothing more.
void BM_BareParse1MB(benchmark::State &state)
{
    const QByteArray bytes = configurationFile(1 << 20);
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
}

void BM_LoadConfigDefaults_RealMachine(benchmark::State &state)
{
    const QByteArray bytes = QJsonDocument(encodePersistableConfig(defaultConfig())).toJson();
    for (auto _ : state) {
        ConfigLoadResult result = loadConfig(bytes);
        benchmark::DoNotOptimize(result);
    }
}

} // namespace

BENCHMARK(BM_LoadConfig1MB_RealMachine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadConfig1MB_FixedMachine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadConfigDefaults_RealMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
