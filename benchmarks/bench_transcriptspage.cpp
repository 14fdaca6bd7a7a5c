// The transcripts page over 10,000 entries, offscreen: the day sections alone, the page
// shown up to its first paint with its rows (a first visit, which reads the history, and
// a later one, which shows what the manager holds), and the update after the runtime appended
// one entry; the page opened over 200,000 entries. The GUI thread's longest busy stretch
// (one event's delivery, or one call the benchmark makes) is given in wall time
// ("gui_slice_ms") and in the thread's own CPU time ("gui_slice_cpu_ms"): on a loaded
// machine the first also counts waiting for a core. Those are the longest of all
// iterations; "..._med_ms" is the median of each iteration's longest. A shown page counts
// every stretch until the event loop has nothing left to do, and "first_paint_ms" is the
// time from the page's construction to the end of the first paint of its rows (median).
#include "BenchmarkMain.h"
#include "TranscriptBenchmarkData.h"
#include "VocabularyBenchmarkData.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptDayListView.h"
#include "transcripts/TranscriptDaySection.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptsPageView.h"
#include "vocabulary/VocabularyManager.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

using namespace quillmere;
using bench::history;
using bench::writeHistory;

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest stretch the GUI thread spent in one event (outermost delivery only) or in
// one call timed with slice(); and when the day list was first painted.
struct Slices {
    static inline double longestMs = 0;
    static inline double longestCpuMs = 0;
    static inline int depth = 0;
    static inline bool dayListPainted = false;
    static inline std::optional<std::chrono::steady_clock::time_point> firstPaint;

    struct Start {
        std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
        double cpu = threadCpuMs();
    };
    static void record(const Start &since)
    {
        const auto now = std::chrono::steady_clock::now();
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - since.wall).count());
        longestCpuMs = std::max(longestCpuMs, threadCpuMs() - since.cpu);
        if (dayListPainted && !firstPaint)
            firstPaint = now;
    }
    static void reset()
    {
        longestMs = longestCpuMs = 0;
        dayListPainted = false;
        firstPaint.reset();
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
        const Slices::Start since;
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
    struct Done {
        Slices::Start since;
        ~Done()
        {
            Slices::record(since);
            --Slices::depth;
        }
    } done;
    return call();
}

// Notes the day list's first paint once it shows rows.
class PaintWatch : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !static_cast<TranscriptDayListView *>(watched)->rows().isEmpty())
            Slices::dayListPainted = true;
        return false;
    }
};

// Runs the event loop until nothing is left to do: whatever the page put off runs now,
// and its stretches count.
void settle()
{
    for (int idle = 0; idle < 3;) {
        if (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
            idle = 0;
        else
            ++idle;
    }
}

// The settings window's vocabulary manager, made once, as the window keeps it.
VocabularyManager *windowsVocabularyManager()
{
    static auto *manager = new VocabularyManager;
    return manager;
}

// The page in a scroll area, as the settings window shows it, until its rows are painted.
// Without `owners` the page gets a history manager of its own, made with it: a first
// visit. With it the page shows what that manager already holds: a visit after the first.
struct Shown {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    QScrollArea scroll;
    TranscriptsPageView *page;
    PaintWatch paintWatch;
    explicit Shown(qsizetype expected, TranscriptHistoryManager *owners = nullptr)
        : page(slice([owners] {
            if (owners)
                return new TranscriptsPageView(owners, windowsVocabularyManager);
            auto *own = new TranscriptHistoryManager;
            auto *page = new TranscriptsPageView(own, windowsVocabularyManager);
            own->setParent(page);
            return page;
        }))
    {
        page->dayList()->installEventFilter(&paintWatch);
        scroll.setWidgetResizable(true);
        scroll.setWidget(page);
        scroll.resize(640, 700);
        scroll.show();
        while (page->historyManager()->entries().size() != expected || page->dayList()->rows().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        slice([this] { scroll.viewport()->repaint(); });
    }
    double firstPaintMs() const
    {
        return Slices::firstPaint ? std::chrono::duration<double, std::milli>(*Slices::firstPaint - started).count()
                                  : 0.0;
    }
};

void BM_DaySections(benchmark::State &state)
{
    const TranscriptHistory entries = history(10'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(daySections(entries).size());
}
BENCHMARK(BM_DaySections)->Unit(benchmark::kMillisecond);

void showToFirstPaint(benchmark::State &state, int count, bool secondVisit = false)
{
    windowsVocabularyManager(); // the window has it before any page is shown
    writeHistory(history(count));
    // The owner's manager, as the first visit left it: loaded.
    std::unique_ptr<TranscriptHistoryManager> owners;
    if (secondVisit) {
        owners = std::make_unique<TranscriptHistoryManager>();
        while (owners->entries().size() != count || owners->isReading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    std::vector<double> longest;
    std::vector<double> longestCpu;
    std::vector<double> firstPaints;
    for (auto _ : state) {
        Slices::reset();
        auto shown = std::make_unique<Shown>(count, owners.get());
        benchmark::DoNotOptimize(shown->page->historyManager()->entries().size());
        state.PauseTiming();
        settle();
        longest.push_back(Slices::longestMs);
        longestCpu.push_back(Slices::longestCpuMs);
        firstPaints.push_back(shown->firstPaintMs());
        shown.reset(); // tearing the page down is not part of showing it
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["gui_slice_ms"] = *std::max_element(longest.begin(), longest.end());
    state.counters["gui_slice_cpu_ms"] = *std::max_element(longestCpu.begin(), longestCpu.end());
    state.counters["gui_slice_med_ms"] = quillmere::bench::median(longest);
    state.counters["gui_slice_cpu_med_ms"] = quillmere::bench::median(longestCpu);
    state.counters["first_paint_ms"] = quillmere::bench::median(firstPaints);
}

void BM_ShowToFirstPaint(benchmark::State &state)
{
    showToFirstPaint(state, 10'000);
}
BENCHMARK(BM_ShowToFirstPaint)->Unit(benchmark::kMillisecond);

// The page opened again: the application's manager has the history already.
void BM_SecondVisitToFirstPaint(benchmark::State &state)
{
    showToFirstPaint(state, 10'000, true);
}
BENCHMARK(BM_SecondVisitToFirstPaint)->Unit(benchmark::kMillisecond);

// About 50 MB, under the reader's cap.
void BM_Open200000(benchmark::State &state)
{
    showToFirstPaint(state, 200'000);
}
BENCHMARK(BM_Open200000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same with a 10,000-term personal vocabulary beside the history. The window's
// manager has taken the vocabulary in before the page is shown: its own reload is not the
// page's.
void BM_ShowToFirstPaintWithVocabulary(benchmark::State &state)
{
    QDir().mkpath(paths::userDataDirectory());
    fileio::writeFileAtomically(paths::vocabularyFileURL(), serializeVocabularyDocument(largeVocabulary(10'000, 0)),
                                mode_t(0600));
    VocabularyManager *vocabulary = windowsVocabularyManager();
    while (vocabulary->entries().size() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    settle();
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
