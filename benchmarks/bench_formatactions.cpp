// The format bar's actions on large texts, and one keystroke's round trip through the
// expected-output editor's bindings.
#include "BenchmarkMain.h"
#include "transcripts/FormattingFeedbackTextView.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

// Builds 10,000 lines that each start with "- ", then times the numberedList action on a range
// running from 0 to text.size(), so every iteration reformats all the lines of the same text.
void BM_NumberedListOver10000Lines(benchmark::State &state)
{
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("- item number %1 of the list\n").arg(i);
    for (auto _ : state) {
        FormattedText result =
            applyFormatAction(TranscriptFeedbackFormatAction::numberedList, text, TextRange{0, text.size()});
        benchmark::DoNotOptimize(result);
    }
}

void BM_LineBreakIn1MB(benchmark::State &state)
{
    // Appends the sentence until the text holds at least 1 << 20 (1,048,576) UTF-16 units;
    // QString::size counts the é as one unit and the emoji as two.
    QString text;
    while (text.size() < (1 << 20))
        text += QStringLiteral("Words of a long dictation, with accents \u00e9 and an emoji \U0001F600. ");
    for (auto _ : state) {
        // A zero-length range at text.size() / 2 is a caret in the middle, so each iteration
        // inserts one break near the 524,288th unit.
        FormattedText result =
            applyFormatAction(TranscriptFeedbackFormatAction::lineBreak, text, TextRange{text.size() / 2, 0});
        benchmark::DoNotOptimize(result);
    }
}

// A keystroke, the editor's report into the bindings, and the update that hands them back.
void BM_KeystrokeRoundTrip10000Words(benchmark::State &state)
{
    FormattingFeedbackTextView view;
    view.resize(560, 400);
    view.show();
    QString text;
    QString bound;
    TextRange selection;
    // Both lambdas capture by reference and record what the view reports, standing in for the
    // bindings that the loop then feeds back.
    QObject::connect(&view, &FormattingFeedbackTextView::textValueChanged, [&](const QString &t) { bound = t; });
    QObject::connect(&view, &FormattingFeedbackTextView::selectedRangeChanged, [&](TextRange r) { selection = r; });
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("word ");
    view.setText(text);
    // Caret at the end, so each typed 'a' lands after the last "word ".
    view.setSelectedRange(TextRange{text.size(), 0});
    // Runs the show and layout events now, so the first timed keystroke does not pay for them.
    QApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(&view, Qt::Key_A);
        view.setText(bound);
        view.setSelectedRange(selection);
    }
    // Starts from 50,000 characters and grows with each keystroke the view reported.
    state.counters["characters"] = double(bound.size());
}

BENCHMARK(BM_NumberedListOver10000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineBreakIn1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeRoundTrip10000Words)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QApplication)
