// What the display and shortcut rules cost a page that re-evaluates them on every draw.
#include "calibration/DisplayZoneRules.h"
#include "runtime_files/QuillmereAppConfig.h"
#include "runtime_files/ShortcutConflictEntry.h"
#include "services/CalibrationConnectedDisplay.h"

#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

QList<CalibrationConnectedDisplay> displays(int count)
{
    QList<CalibrationConnectedDisplay> list;
    // Built in descending id order (1000 + count - 1 down to 1000), so the sort has work to do; x
    // cycles through three origins, names alternate between two, and the main display is i ==
    // count / 2, for example id 1002 for count 4.
    for (int i = count - 1; i >= 0; --i) {
        list.append({QString::number(1000 + i), QStringLiteral("Monitor %1").arg(i % 2), (i % 3) * 1920, 0, 1920, 1080,
                     i == count / 2});
    }
    return list;
}

void BM_sortConnectedDisplays(benchmark::State &state)
{
    const QList<CalibrationConnectedDisplay> input = displays(int(state.range(0)));
    for (auto _ : state) {
        // Copying each turn makes every sort start from the unsorted order; the copy's cost is
        // included.
        QList<CalibrationConnectedDisplay> copy = input;
        sortConnectedDisplays(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_sortConnectedDisplays)->Arg(2)->Arg(4)->Arg(8);

void BM_orderedTargetedDisplays(benchmark::State &state)
{
    const QList<CalibrationConnectedDisplay> input = displays(int(state.range(0)));
    QuillmereAppConfig config;
    // One id padded with spaces and one that no generated display has, since the ids run from 1000
    // to 1000 + count - 1.
    config.active_display_ids = {QStringLiteral(" 1000 "), QStringLiteral("9999")};
    for (auto _ : state)
        benchmark::DoNotOptimize(orderedTargetedDisplays(config, input));
}
BENCHMARK(BM_orderedTargetedDisplays)->Arg(2)->Arg(4)->Arg(8);

void BM_shortcutValidationMessage(benchmark::State &state)
{
    QuillmereShortcutConfig shortcuts;
    shortcuts.activation_toggle = {QStringLiteral("j"), 38, {QStringLiteral("command")}};
    // Every zone action bound: the longest walk there is.
    qint64 code = 0;
    // The codes count up from 0, so every action gets its own code.
    for (const WindowArrangementAction &action : allWindowArrangementActions())
        shortcuts.window_arrangement.values.insert(action.id,
                                                   {QStringLiteral("a"), code++, {QStringLiteral("control")}});
    const QStringList modifiers{QStringLiteral("command"), QStringLiteral("option")};
    for (auto _ : state)
        benchmark::DoNotOptimize(shortcutValidationMessage(99, modifiers, QStringLiteral("mode_toggle"), shortcuts));
}
BENCHMARK(BM_shortcutValidationMessage);

} // namespace

BENCHMARK_MAIN();
