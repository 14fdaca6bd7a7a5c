// The vocabulary page over 10,000 entries, offscreen: shown up to its first paint, the
// first time (the manager loads the file) and again (the settings window's manager is
// there already), one keystroke in the add-words field, and the update after the file
// changed outside; and the page over one entry of megabytes.
#include "BenchmarkMain.h"
#include "VocabularyBenchmarkData.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "vocabulary/VocabularyEntryListView.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPageView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <memory>

using namespace quillmere;

namespace {

void writeLargeVocabulary()
{
    QDir().mkpath(paths::userDataDirectory());
    fileio::writeFileAtomically(paths::vocabularyFileURL(), serializeVocabularyDocument(largeVocabulary(10'000, 0)),
                                mode_t(0600));
}

// The manager reads the file on its worker.
void awaitFirstRead(const VocabularyManager &manager)
{
    while (!manager.isLoaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The page in a scroll area, as the settings window shows it, over the window's manager.
struct Shown {
    QScrollArea scroll;
    VocabularyPageView *page;
    explicit Shown(VocabularyManager *manager)
        : page(new VocabularyPageView(manager))
    {
        scroll.setWidgetResizable(true);
        scroll.setWidget(page);
        scroll.resize(640, 700);
        scroll.show();
        QCoreApplication::processEvents();
        scroll.viewport()->repaint();
    }
};

// The first open: the manager is made and reads the file; up to the first paint of the rows.
void BM_ShowToFirstPaint(benchmark::State &state)
{
    writeLargeVocabulary();
    for (auto _ : state) {
        auto manager = std::make_unique<VocabularyManager>();
        auto shown = std::make_unique<Shown>(manager.get());
        awaitFirstRead(*manager);
        QCoreApplication::processEvents();
        shown->scroll.viewport()->repaint();
        benchmark::DoNotOptimize(shown->page->entryList()->entries().size());
        state.PauseTiming();
        shown.reset();
        manager.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowToFirstPaint)->Unit(benchmark::kMillisecond);

// Every later open: the page over the manager the window keeps.
void BM_ShowAgainToFirstPaint(benchmark::State &state)
{
    writeLargeVocabulary();
    VocabularyManager manager;
    awaitFirstRead(manager);
    for (auto _ : state) {
        auto shown = std::make_unique<Shown>(&manager);
        benchmark::DoNotOptimize(shown->page->entryList()->entries().size());
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowAgainToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_Keystroke(benchmark::State &state)
{
    writeLargeVocabulary();
    VocabularyManager manager;
    awaitFirstRead(manager);
    Shown shown(&manager);
    QLineEdit *field = shown.page->addField();
    for (auto _ : state) {
        QTest::keyClick(field, Qt::Key_A);
        shown.scroll.viewport()->repaint();
        if (field->text().size() > 40)
            field->clear();
    }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);

void BM_ExternalChange(benchmark::State &state)
{
    writeLargeVocabulary();
    VocabularyManager manager;
    awaitFirstRead(manager);
    Shown shown(&manager);
    const auto document = largeVocabulary(10'000, 0);
    for (auto _ : state) {
        // What a reload does once the file is read: publish, relayout, repaint.
        shown.page->manager()->publishVocabularyDocument(document);
        QCoreApplication::processEvents();
        shown.scroll.viewport()->repaint();
    }
}
BENCHMARK(BM_ExternalChange)->Unit(benchmark::kMillisecond);

// One entry whose word is 5 MB and whose heard-as text is 2 MB (in UTF-8), both still
// shown: a letter carrying combining marks is one character, however long.
void BM_HugeEntryToFirstPaint(benchmark::State &state)
{
    VocabularyDocument document;
    document.schemaVersion = 5;
    VocabularyEntry e = defaultVocabularyEntry();
    e.replacementWord = QStringLiteral("a") + QString(2'500'000, QChar(0x0301));
    e.originalWord = QStringLiteral("b") + QString(1'000'000, QChar(0x0301));
    e.state = QStringLiteral("manual");
    document.entries.append(e);
    QDir().mkpath(paths::userDataDirectory());
    fileio::writeFileAtomically(paths::vocabularyFileURL(), serializeVocabularyDocument(document), mode_t(0600));
    VocabularyManager manager;
    awaitFirstRead(manager);
    for (auto _ : state) {
        auto shown = std::make_unique<Shown>(&manager);
        benchmark::DoNotOptimize(shown->page->entryList()->entries().size());
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HugeEntryToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QApplication)
