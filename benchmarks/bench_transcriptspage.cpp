// The transcripts page over 10,000 entries, offscreen: the day sections alone, the page
// shown up to its first paint, and the update after the runtime appended one entry.
#include "BenchmarkMain.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptDayListView.h"
#include "transcripts/TranscriptDaySection.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptsPageView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QScrollArea>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace quillmere;

namespace {

// A few a day over the last months, newest last as the runtime appends them. One start
// for every list, so a longer list only adds entries and leaves the others as they were.
TranscriptHistory history(int count)
{
    static const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-10'000 / 8);
    TranscriptHistory entries;
    for (int i = 0; i < count; ++i) {
        TranscriptHistoryEntry entry = TranscriptHistoryEntry::makeDefault();
        entry.id = QStringLiteral("entry-%1").arg(i);
        entry.created_at = start.addSecs(qint64(i) * 3 * 3600).toString(Qt::ISODate);
        entry.inserted_text = QStringLiteral("Dictated sentence number %1 about the quarterly plan, sent to the team. ")
                                  .repeated(1 + i % 4);
        entry.app_name = QStringLiteral("Notes");
        entry.window_title = QStringLiteral("Draft %1").arg(i % 7);
        entries.append(entry);
    }
    return entries;
}

void writeHistory(const TranscriptHistory &entries)
{
    QDir().mkpath(paths::runtimeCacheDirectory());
    writeTranscriptHistory(entries, paths::transcriptHistoryFileURL());
}

// The page in a scroll area, as the settings window shows it.
struct Shown {
    QScrollArea scroll;
    TranscriptsPageView *page;
    Shown()
        : page(new TranscriptsPageView)
    {
        scroll.setWidgetResizable(true);
        scroll.setWidget(page);
        scroll.resize(640, 700);
        scroll.show();
        QCoreApplication::processEvents();
        scroll.viewport()->repaint();
    }
};

void BM_DaySections(benchmark::State &state)
{
    const TranscriptHistory entries = history(10'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(daySections(entries).size());
}
BENCHMARK(BM_DaySections)->Unit(benchmark::kMillisecond);

void BM_ShowToFirstPaint(benchmark::State &state)
{
    writeHistory(history(10'000));
    for (auto _ : state) {
        auto shown = std::make_unique<Shown>();
        benchmark::DoNotOptimize(shown->page->historyManager()->entries().size());
        state.PauseTiming();
        shown.reset(); // tearing the page down is not part of showing it
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowToFirstPaint)->Unit(benchmark::kMillisecond);

// Reading the file again is part of it: that is what the watch does.
void BM_AppendedEntry(benchmark::State &state)
{
    const TranscriptHistory before = history(10'000);
    const TranscriptHistory after = history(10'001);
    writeHistory(before);
    Shown shown;
    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        longer = !longer;
        writeHistory(longer ? after : before);
        state.ResumeTiming();
        // The watch may get there first; either way the reload is timed.
        shown.page->historyManager()->reloadHistoryIfChanged();
        QCoreApplication::processEvents();
        shown.scroll.viewport()->repaint();
    }
}
BENCHMARK(BM_AppendedEntry)->Unit(benchmark::kMillisecond);

// The same update without reading the file: what the page itself costs.
void BM_AppendedEntryPageOnly(benchmark::State &state)
{
    writeHistory(history(10'000));
    Shown shown;
    TranscriptHistory entries = history(10'001);
    TranscriptHistory shorter = history(10'000);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        shown.page->dayList()->setSections(daySections(longer ? entries : shorter));
        QCoreApplication::processEvents();
        shown.scroll.viewport()->repaint();
    }
}
BENCHMARK(BM_AppendedEntryPageOnly)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QApplication)
