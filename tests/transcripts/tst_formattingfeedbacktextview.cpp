/*
 * Exercises FormattingFeedbackTextView through a Binding that plays the composer's part: the
 * view's textValueChanged and selectedRangeChanged signals store text and selection in the
 * Binding, and update() pushes both back with setText then setSelectedRange. The tests check that
 * echoing the view's own state back leaves the editor untouched, that format actions applied
 * outside the editor are shown with their selection, that out-of-range selections are clamped,
 * that pasted HTML loses its formatting, and that undo steps back through typing and actions. The
 * last test renders a numbered list into a PNG under the test output directory.
 */
#include "TestSupport.h"
#include "components/DesignTokens.h"
#include "transcripts/FormattingFeedbackTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace quillmere;

namespace {

// The composer's side of the bindings: it stores what the editor reports and hands
// its state back on every update, as the composer does.
struct Binding {
    // Written by the view's signals and directly by tests; update() and apply() take these, not
    // the editor, as the state to push.
    QString text;
    TextRange selection{0, 0};
    FormattingFeedbackTextView *view = nullptr;

    explicit Binding(FormattingFeedbackTextView *v)
        : view(v)
    {
        // The view is the context object, so both connections end when the view is destroyed; the
        // lambdas write straight into this Binding.
        QObject::connect(v, &FormattingFeedbackTextView::textValueChanged, v, [this](const QString &t) { text = t; });
        QObject::connect(v, &FormattingFeedbackTextView::selectedRangeChanged, v,
                         [this](TextRange r) { selection = r; });
    }
    void update()
    {
        // Copied before setText because setText may emit textValueChanged or selectedRangeChanged,
        // which overwrite text and selection through the lambdas; without the copies,
        // setSelectedRange could receive the range the view just reported instead of the one the
        // Binding held.
        const QString t = text;
        const TextRange s = selection;
        view->setText(t);
        view->setSelectedRange(s);
    }
    void apply(TranscriptFeedbackFormatAction action)
    {
        // The action is computed from the Binding's stored text and selection, not from the
        // editor, and the result goes back through update() as the composer would push it.
        const FormattedText result = applyFormatAction(action, text, selection);
        text = result.text;
        selection = result.selection;
        update();
    }
};

} // namespace

class TestFormattingFeedbackTextView : public QObject
{
    Q_OBJECT

private slots:
    void typingReachesBothBindingsWithoutWriteBack()
    {
        FormattingFeedbackTextView view;
        view.resize(300, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Binding binding(&view);
        binding.text = QStringLiteral("abc");
        // The caret sits after the third character, so the typed D lands at the end: "abc" becomes
        // "abcd" and the caret moves to 4.
        binding.selection = TextRange{3, 0};
        binding.update();

        QTest::keyClick(&view, Qt::Key_D);
        QCOMPARE(binding.text, QStringLiteral("abcd"));
        QCOMPARE(binding.selection, (TextRange{4, 0}));

        // The update that follows leaves the editor alone.
        QSignalSpy contents(view.document(), &QTextDocument::contentsChange);
        QSignalSpy cursorMoves(&view, &QPlainTextEdit::cursorPositionChanged);
        // Captured before the echo, so the checks below show that pushing back identical text and
        // selection changed no content, moved no cursor and added no undo step.
        const int undoSteps = view.document()->availableUndoSteps();
        binding.update();
        QCOMPARE(contents.count(), 0);
        QCOMPARE(cursorMoves.count(), 0);
        QCOMPARE(view.document()->availableUndoSteps(), undoSteps);
        QCOMPARE(view.editorString(), QStringLiteral("abcd"));
    }

    void actionsFromOutsideShowTheirSelection()
    {
        FormattingFeedbackTextView view;
        Binding binding(&view);
        binding.text = QStringLiteral("first\nsecond");
        // Offset 8 is inside "second", which starts at 6 after "first" and its newline.
        binding.selection = TextRange{8, 0};
        binding.update();

        // The caret's line gets a "1. " prefix and the whole rewritten line is selected: offset 6,
        // length 9 for "1. second".
        binding.apply(TranscriptFeedbackFormatAction::numberedList);
        QCOMPARE(view.editorString(), QStringLiteral("first\n1. second"));
        QCOMPARE(view.editorSelection(), (TextRange{6, 9}));
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("1. second"));

        // With that nine-character selection, the line break replaces "1. second" with a newline,
        // leaving the caret at 6 + 1 = 7.
        binding.apply(TranscriptFeedbackFormatAction::lineBreak);
        QCOMPARE(view.editorString(), QStringLiteral("first\n\n"));
        QCOMPARE(view.editorSelection(), (TextRange{7, 0}));
        // The signals have carried the editor's final state back, so the Binding and the editor
        // agree.
        QCOMPARE(binding.text, view.editorString());
        QCOMPARE(binding.selection, view.editorSelection());
    }

    void staleSelectionsAreClamped_data()
    {
        QTest::addColumn<qsizetype>("location");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<qsizetype>("shownLocation");
        QTest::addColumn<qsizetype>("shownLength");
        // The text is "abc" plus one character stored as two UTF-16 units, five units in all; a
        // range past the end and a not-found location both collapse to a caret at 5, and a caret
        // at 4, between the two units, widens to cover the whole character, {3, 2}.
        QTest::newRow("past the end") << qsizetype(40) << qsizetype(3) << qsizetype(5) << qsizetype(0);
        QTest::newRow("not found") << TextRange::kNotFound << qsizetype(0) << qsizetype(5) << qsizetype(0);
        QTest::newRow("inside the emoji") << qsizetype(4) << qsizetype(0) << qsizetype(3) << qsizetype(2);
    }
    void staleSelectionsAreClamped()
    {
        QFETCH(qsizetype, location);
        QFETCH(qsizetype, length);
        QFETCH(qsizetype, shownLocation);
        QFETCH(qsizetype, shownLength);
        FormattingFeedbackTextView view;
        view.setText(QString::fromUtf8("abc\xf0\x9f\x98\x80"));
        view.setSelectedRange(TextRange{location, length});
        QCOMPARE(view.editorSelection(), (TextRange{shownLocation, shownLength}));
        // selectedRange() reports the clamped range the editor shows, not the stale one that was
        // passed in.
        QCOMPARE(view.selectedRange(), view.editorSelection());
    }

    void pastedHtmlArrivesAsPlainText()
    {
        FormattingFeedbackTextView view;
        view.setText(QStringLiteral("x "));
        view.setSelectedRange(TextRange{2, 0});
        // Allocated with new because setMimeData hands ownership to the clipboard.
        auto *mime = new QMimeData;
        mime->setHtml(QStringLiteral("<b style='color:red;font-size:30pt'>Bold</b> <i>text</i>"));
        QGuiApplication::clipboard()->setMimeData(mime);
        // Only the plain text is inserted at the caret, so "x " plus the markup's text gives "x
        // Bold text".
        view.paste();
        QCOMPARE(view.text(), QStringLiteral("x Bold text"));
        // Every fragment of every block is checked, so no weight, italic, colour or point size
        // from the pasted markup may survive anywhere in the document.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QVERIFY(format.fontWeight() <= QFont::Normal);
                QVERIFY(!format.fontItalic());
                QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
                QVERIFY(!format.hasProperty(QTextFormat::FontPointSize));
            }
        }
    }

    void undoRestoresTheText()
    {
        FormattingFeedbackTextView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Binding binding(&view);
        binding.text = QStringLiteral("one");
        binding.selection = TextRange{3, 0};
        binding.update();
        QTest::keyClicks(&view, QStringLiteral(" two"));
        QCOMPARE(binding.text, QStringLiteral("one two"));
        binding.apply(TranscriptFeedbackFormatAction::bulletList);
        QCOMPARE(binding.text, QString::fromUtf8("\xe2\x80\xa2 one two"));

        // Typing and the bullet action are separate undo steps: the first undo removes only the
        // bullet, the second removes all of " two", and each undo reaches the Binding through
        // textValueChanged.
        QTest::keySequence(&view, QKeySequence::Undo);
        QCOMPARE(binding.text, QStringLiteral("one two"));
        QTest::keySequence(&view, QKeySequence::Undo);
        QCOMPARE(binding.text, QStringLiteral("one"));
    }

    void renderSelectedNumberedList()
    {
        QWidget surface;
        surface.setAutoFillBackground(true);
        QPalette palette = surface.palette();
        // The window colour is filled behind the view, so the image shows the view on the card
        // background.
        palette.setColor(QPalette::Window, tokens::cardFill());
        surface.setPalette(palette);
        auto *layout = new QVBoxLayout(&surface);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new FormattingFeedbackTextView;
        layout->addWidget(view);
        surface.resize(420, 140);
        Binding binding(view);
        binding.text = QStringLiteral("Agenda for Monday\nreview the draft\nsend it to Ann\ncall the printer");
        // Starts at 20, inside "review the draft" (which begins at 18), and ends at 50, the first
        // offset of "call the printer", so the selection spans the second and third lines.
        binding.selection = TextRange{20, 30};
        binding.update();
        binding.apply(TranscriptFeedbackFormatAction::numberedList);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));

        // Twice the widget size with a device pixel ratio of 2, so the surface is rendered at
        // double resolution.
        QImage image(surface.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        surface.render(&image);
        const QString path = testing::outputDirectory(QStringLiteral("transcripts")) +
                             QStringLiteral("/formatting-text-view-numbered-list.png");
        // Only a successful save is checked; the image is not compared with anything here.
        QVERIFY(image.save(path));
    }
};

QUILLMERE_TEST_MAIN(TestFormattingFeedbackTextView)
#include "tst_formattingfeedbacktextview.moc"
