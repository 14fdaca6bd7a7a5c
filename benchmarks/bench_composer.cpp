// The feedback composer with an expected output (and transcript) of 10,000 words,
// offscreen: one keystroke (the binding round trip and the editor's new height, without
// and with the repaint of the sheet), and the height measurement alone.
#include "BenchmarkMain.h"
#include "transcripts/FormattingFeedbackTextView.h"
#include "transcripts/TranscriptFeedbackComposerView.h"
#include "vocabulary/VocabularyManager.h"

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

// Every twelfth word (i % 12 == 11: words 11, 23, 35 and so on) ends in a newline, giving 833 line
// breaks in 10,000 words; the join then puts a space after each.
QString tenThousandWords()
{
    QStringList words;
    words.reserve(10'000);
    for (int i = 0; i < 10'000; ++i)
        words.append(i % 12 == 11 ? QStringLiteral("line%1\n").arg(i) : QStringLiteral("word%1").arg(i));
    return words.join(u' ');
}

void BM_Keystroke(benchmark::State &state)
{
    TranscriptHistoryEntry entry;
    entry.id = QStringLiteral("bench");
    entry.inserted_text = tenThousandWords();
    TranscriptFeedbackUploadSettings settings;
    settings.apiOrigin = QUrl(QStringLiteral("http://127.0.0.1:9"));
    VocabularyManager vocabulary;
    TranscriptFeedbackComposerView sheet(
        entry, nullptr, [&vocabulary] { return &vocabulary; }, nullptr, settings);
    sheet.show();
    QCoreApplication::processEvents();
    auto *editor = sheet.findChild<FormattingFeedbackTextView *>(QStringLiteral("expectedOutput"));
    editor->setFocus();
    // Typing starts at the end of the 10,000 words, so each key changes the last line.
    editor->moveCursor(QTextCursor::End);
    int typed = 0;
    for (auto _ : state) {
        // Odd counts type an A and even counts delete it with Backspace: typed 1 adds, typed 2
        // removes, so the text never grows past one extra character.
        QTest::keyClick(editor, ++typed % 2 ? Qt::Key_A : Qt::Key_Backspace);
        QCoreApplication::processEvents();
        // The argument 1 adds a full synchronous repaint of the sheet to each keystroke; 0 leaves
        // it out.
        if (state.range(0))
            sheet.repaint();
    }
    // Reading the result after the loop keeps the keystrokes' effect observable.
    benchmark::DoNotOptimize(sheet.correctedText().size());
}
BENCHMARK(BM_Keystroke)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EditorHeight(benchmark::State &state)
{
    const QString text = tenThousandWords();
    // editorHeight is called statically, so no widget or event loop is involved.
    for (auto _ : state)
        benchmark::DoNotOptimize(TranscriptFeedbackComposerView::editorHeight(text));
}
BENCHMARK(BM_EditorHeight)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QApplication)
