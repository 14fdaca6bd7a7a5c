// The shortcuts page: its switch time (built, every section and group open, laid out and
// shown at the detail width, 34 recorder rows), and the redraw of all rows after a change.
#include "BenchmarkMain.h"
#include "runtime_files/ConfigManager.h"
#include "settings/shortcuts/ShortcutsPageView.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

constexpr int kDetailWidth = 540;

void drainEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void openEverything(ShortcutsPageView &page)
{
    page.toggleAdvancedShortcuts();
    page.toggleWindowArrangementShortcuts();
    for (const WindowArrangementShortcutGroup &group : windowArrangementShortcutGroups()) {
        if (!page.expandedArrangementGroups().contains(group.id))
            page.toggleArrangementGroup(group.id);
    }
}

// Argument 1: every section and group open (34 rows shown); 0: as a new page opens.
void switchToPage(benchmark::State &state)
{
    const bool open = state.range(0) == 1;
    state.SetLabel(open ? "everything open" : "as built");
    ConfigManager manager;
    for (auto _ : state) {
        ShortcutsPageView page({.configManager = &manager});
        if (open)
            openEverything(page);
        page.resize(kDetailWidth, page.heightForWidth(kDetailWidth));
        page.show();
        drainEvents();
        benchmark::DoNotOptimize(page.geometry());
    }
}
BENCHMARK(switchToPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void redrawAfterAChange(benchmark::State &state)
{
    ConfigManager manager;
    ShortcutsPageView page({.configManager = &manager});
    openEverything(page);
    page.resize(kDetailWidth, page.heightForWidth(kDetailWidth));
    page.show();
    drainEvents();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        manager.editConfig([on](QuillmereAppConfig &c) {
            c.shortcuts.zones_four = on ? QuillmereToggleShortcut{"k", 40, {"command"}} : QuillmereToggleShortcut{};
        });
        drainEvents();
    }
}
BENCHMARK(redrawAfterAChange)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QApplication)
