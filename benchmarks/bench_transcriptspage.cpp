// The transcripts page over 10,000 entries, offscreen: the day sections alone, the page
// shown up to its first paint with its rows, and the update after the runtime appended
// one entry; the page opened over 200,000 entries. "gui_slice_ms" is the longest the GUI
// thread was busy at a time: one event's delivery, or one call the benchmark makes.
#include "BenchmarkMain.h"
#include "VocabularyBenchmarkData.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptDayListView.h"
#include "transcripts/TranscriptDaySection.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptsPageView.h"
#include "vocabulary/VocabularyManager.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace quillmere;

namespace {

// The longest stretch the GUI thread spent in one event (outermost delivery only) or in
// one call timed with slice().
struct Slices {
    static inline double longestMs = 0;
    static inline int depth = 0;
    static void record(std::chrono::steady_clock::time_point since)
    {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
        longestMs = std::max(longestMs, ms);
    }
};

class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (Slices::depth > 0)
            return QApplication::notify(receiver, event);
        ++Slices::depth;
        const auto since = std::chrono::steady_clock::now();
        const bool result = QApplication::notify(receiver, event);
        Slices::record(since);
        --Slices::depth;
        return result;
    }
};

template<typename Call>
auto slice(Call call)
{
    ++Slices::depth;
    const auto since = std::chrono::steady_clock::now();
    struct Done {
        std::chrono::steady_clock::time_point since;
        ~Done()
        {
            Slices::record(since);
            --Slices::depth;
        }
    } done{since};
    return call();
}

// A few a day over the last months, newest last as the runtime appends them. One start
// for every list, so a longer list only adds entries and leaves the others as they were.
// A very long one comes a few minutes apart and says less each time.
TranscriptHistory history(int count)
{
    static const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-10'000 / 8);
    const bool veryLong = count > 10'001;
    const qint64 spacing = veryLong ? 5 * 60 : 3 * 3600;
    TranscriptHistory entries;
    for (int i = 0; i < count; ++i) {
        TranscriptHistoryEntry entry = TranscriptHistoryEntry::makeDefault();
        entry.id = QStringLiteral("entry-%1").arg(i);
        entry.created_at = start.addSecs(qint64(i) * spacing).toString(Qt::ISODate);
        entry.inserted_text = QStringLiteral("Dictated sentence number %1 about the quarterly plan, sent to the team. ")
                                  .repeated(1 + i % (veryLong ? 2 : 4));
        entry.app_name = QStringLiteral("Notes");
        entry.window_title = QStringLiteral("Draft %1").arg(i % 7);
        entries.append(entry);
    }
    return entries;
}

// Compact, with the keys the runtime filled in: 200,000 entries stay under the reader's cap.
void writeHistory(const TranscriptHistory &entries)
{
    QJsonArray array;
    for (const TranscriptHistoryEntry &entry : entries)
        array.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("created_at"), entry.created_at},
                                 {QStringLiteral("inserted_text"), entry.inserted_text},
                                 {QStringLiteral("app_name"), entry.app_name},
                                 {QStringLiteral("window_title"), entry.window_title}});
    QDir().mkpath(paths::runtimeCacheDirectory());
    if (!fileio::writeFileAtomically(paths::transcriptHistoryFileURL(),
                                     QJsonDocument(array).toJson(QJsonDocument::Compact)))
        qFatal("cannot write the history");
}

// The settings window's vocabulary manager, made once, as the window keeps it.
VocabularyManager *windowsVocabularyManager()
{
    static auto *manager = new VocabularyManager;
    return manager;
}

// The page in a scroll area, as the settings window shows it, until its rows are painted.
struct Shown {
    QScrollArea scroll;
    TranscriptsPageView *page;
    explicit Shown(qsizetype expected)
        : page(slice([] { return new TranscriptsPageView(windowsVocabularyManager()); }))
    {
        scroll.setWidgetResizable(true);
        scroll.setWidget(page);
        scroll.resize(640, 700);
        scroll.show();
        while (page->historyManager()->entries().size() != expected || page->dayList()->rows().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        slice([this] { scroll.viewport()->repaint(); });
    }
};

void BM_DaySections(benchmark::State &state)
{
    const TranscriptHistory entries = history(10'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(daySections(entries).size());
}
BENCHMARK(BM_DaySections)->Unit(benchmark::kMillisecond);

void showToFirstPaint(benchmark::State &state, int count)
{
    writeHistory(history(count));
    double longest = 0;
    for (auto _ : state) {
        Slices::longestMs = 0;
        auto shown = std::make_unique<Shown>(count);
        benchmark::DoNotOptimize(shown->page->historyManager()->entries().size());
        state.PauseTiming();
        longest = std::max(longest, Slices::longestMs);
        shown.reset(); // tearing the page down is not part of showing it
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["gui_slice_ms"] = longest;
}

void BM_ShowToFirstPaint(benchmark::State &state)
{
    showToFirstPaint(state, 10'000);
}
BENCHMARK(BM_ShowToFirstPaint)->Unit(benchmark::kMillisecond);

// About 50 MB, under the reader's cap.
void BM_Open200000(benchmark::State &state)
{
    showToFirstPaint(state, 200'000);
}
BENCHMARK(BM_Open200000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same with a 10,000-term personal vocabulary beside the history.
void BM_ShowToFirstPaintWithVocabulary(benchmark::State &state)
{
    QDir().mkpath(paths::userDataDirectory());
    fileio::writeFileAtomically(paths::vocabularyFileURL(), serializeVocabularyDocument(largeVocabulary(10'000, 0)),
                                mode_t(0600));
    showToFirstPaint(state, 10'000);
    QFile::remove(paths::vocabularyFileURL());
}
BENCHMARK(BM_ShowToFirstPaintWithVocabulary)->Unit(benchmark::kMillisecond);

// Reading the file again is part of it: that is what the watch does.
void BM_AppendedEntry(benchmark::State &state)
{
    const TranscriptHistory before = history(10'000);
    const TranscriptHistory after = history(10'001);
    writeHistory(before);
    Shown shown(before.size());
    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        longer = !longer;
        writeHistory(longer ? after : before);
        state.ResumeTiming();
        // The watch may get there first; either way the reload is timed to the new list.
        TranscriptHistoryManager *manager = shown.page->historyManager();
        manager->reloadHistoryIfChanged();
        const qsizetype expected = longer ? after.size() : before.size();
        while (manager->entries().size() != expected || manager->isReading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        shown.scroll.viewport()->repaint();
    }
}
BENCHMARK(BM_AppendedEntry)->Unit(benchmark::kMillisecond);

// The same update without reading the file: what the page itself costs.
void BM_AppendedEntryPageOnly(benchmark::State &state)
{
    writeHistory(history(10'000));
    Shown shown(10'000);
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

QUILLMERE_BENCHMARK_MAIN(TimedApplication)
