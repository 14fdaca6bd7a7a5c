/*
 * Table-driven Qt tests for the transcript feedback formatting helpers: four text actions (line
 * break, paragraph, bullet list, numbered list) applied to a text and a selection, splitting a
 * line into indentation, list marker and content, and the character-boundary and
 * selection-clamping helpers. Each action row feeds applyFormatAction, then compares the returned
 * text and selection with the expected values. A final test runs every action over awkward texts
 * and checks only that the selection stays inside the result.
 */
#include "TestSupport.h"
#include "transcripts/TranscriptFeedbackFormatting.h"

using namespace quillmere;
using Action = TranscriptFeedbackFormatAction;

namespace {
// Builds a QString from UTF-8 bytes, so rows can spell non-ASCII characters as escape sequences.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
// Stands for "up to the end of the text"; halving the maximum keeps kAll + kAll within qsizetype
// when location and length are added.
constexpr qsizetype kAll = std::numeric_limits<qsizetype>::max() / 2;
// A location meaning "no selection"; the rows show that it becomes a caret at the end of the text
// whatever length comes with it.
constexpr qsizetype kNone = TextRange::kNotFound;
} // namespace

class TestFeedbackFormatting : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives an action, the input text and selection, and then the expected text and
    // selection after the action.
    void applyFormatAction_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("location");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qsizetype>("expectedLocation");
        QTest::addColumn<qsizetype>("expectedLength");

        // The documented examples.
        QTest::newRow("line break replaces the selection") << Action::lineBreak << u("abc") << qsizetype(1)
                                                           << qsizetype(1) << u("a\nc") << qsizetype(2) << qsizetype(0);
        // With empty text, the caret at 0 gets the two line feeds and ends up after them, at 2.
        QTest::newRow("paragraph in empty text") << Action::paragraph << QString() << qsizetype(0) << qsizetype(0)
                                                 << u("\n\n") << qsizetype(2) << qsizetype(0);
        // Location 10 on a three-unit text clamps to a caret at 3, so the line feed is appended
        // and the caret lands at 4.
        QTest::newRow("selection past the end") << Action::lineBreak << u("abc") << qsizetype(10) << qsizetype(5)
                                                << u("abc\n") << qsizetype(4) << qsizetype(0);
        QTest::newRow("no selection is a caret at the end")
            << Action::lineBreak << u("abc") << kNone << qsizetype(0) << u("abc\n") << qsizetype(4) << qsizetype(0);
        // The accented letter takes two UTF-16 units, so caret 1 widens to (0, 2) and the whole
        // letter is replaced by the line feed.
        QTest::newRow("caret inside an accented letter") << Action::lineBreak << u("e\xcc\x81x") << qsizetype(1)
                                                         << qsizetype(0) << u("\nx") << qsizetype(1) << qsizetype(0);
        // Caret 8 lies on "second", so only that line is marked; the new selection (6, 8) covers
        // the marked line.
        QTest::newRow("bullet on the caret's line")
            << Action::bulletList << u("first\nsecond") << qsizetype(8) << qsizetype(0)
            << u("first\n\xe2\x80\xa2 second") << qsizetype(6) << qsizetype(8);
        // The empty middle line gets the marker "2. " too, but nothing is added after the final
        // line feed; the selection, 14 units, covers the whole result.
        QTest::newRow("numbered keeps the final line feed")
            << Action::numberedList << u("a\n\nb\n") << qsizetype(0) << qsizetype(5) << u("1. a\n2. \n3. b\n")
            << qsizetype(0) << qsizetype(14);
        // Indentation before "-" and "*" survives, and each old marker gives way to a running
        // number.
        QTest::newRow("markers replaced after indentation")
            << Action::numberedList << u("  - x\n\t* y") << qsizetype(0) << kAll << u("  1. x\n\t2. y") << qsizetype(0)
            << qsizetype(12);
        QTest::newRow("bullet in empty text") << Action::bulletList << QString() << qsizetype(0) << qsizetype(0)
                                              << u("\xe2\x80\xa2 ") << qsizetype(0) << qsizetype(2);
        // A number marker in another script counts as a marker and is renumbered to "1.".
        QTest::newRow("Arabic-Indic number marker") << Action::numberedList << u("\xd9\xa3. x") << qsizetype(0)
                                                    << qsizetype(0) << u("1. x") << qsizetype(0) << qsizetype(4);
        // The "\r\n" here does not split the text for list marking, so only the first line gets a
        // bullet; 6 is the whole result.
        QTest::newRow("CR LF lines are one line") << Action::bulletList << u("a\r\nb") << qsizetype(0) << kAll
                                                  << u("\xe2\x80\xa2 a\r\nb") << qsizetype(0) << qsizetype(6);

        // A caret at the end, where it stands after typing, keeps the last character.
        QTest::newRow("end caret, line break") << Action::lineBreak << u("abc") << qsizetype(3) << qsizetype(0)
                                               << u("abc\n") << qsizetype(4) << qsizetype(0);
        // The paragraph action inserts two line feeds, so the end caret moves from 3 to 5.
        QTest::newRow("end caret, paragraph") << Action::paragraph << u("abc") << qsizetype(3) << qsizetype(0)
                                              << u("abc\n\n") << qsizetype(5) << qsizetype(0);
        QTest::newRow("end caret, bullets") << Action::bulletList << u("abc") << qsizetype(3) << qsizetype(0)
                                            << u("\xe2\x80\xa2 abc") << qsizetype(0) << qsizetype(5);
        QTest::newRow("end caret, numbers") << Action::numberedList << u("abc") << qsizetype(3) << qsizetype(0)
                                            << u("1. abc") << qsizetype(0) << qsizetype(6);
        // After a trailing line feed the end caret sits on an empty last line, which gets the
        // marker; the selection (2, 2) is just that marker.
        QTest::newRow("end caret after a line feed marks the empty last line")
            << Action::bulletList << u("a\n") << qsizetype(2) << qsizetype(0) << u("a\n\xe2\x80\xa2 ") << qsizetype(2)
            << qsizetype(2);

        // Carets inside a character are widened to the whole character.
        QTest::newRow("caret inside a surrogate pair of a ZWJ sequence")
            << Action::lineBreak << u("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7!") << qsizetype(1) << qsizetype(0)
            << u("\n!") << qsizetype(1) << qsizetype(0);
        // Caret 3 falls after the joiner, inside the five-unit sequence, so the whole sequence is
        // replaced and the caret ends at 2.
        QTest::newRow("caret after the joiner")
            << Action::paragraph << u("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7") << qsizetype(3) << qsizetype(0)
            << u("\n\n") << qsizetype(2) << qsizetype(0);
        // Position 2 splits "\r" from "\n"; the pair widens to (1, 2) and is replaced by a single
        // line feed.
        QTest::newRow("caret inside CR LF") << Action::lineBreak << u("a\r\nb") << qsizetype(2) << qsizetype(0)
                                            << u("a\nb") << qsizetype(2) << qsizetype(0);
        // Location -5 clamps to 0 while the length 2 stays, so "ab" is replaced.
        QTest::newRow("negative location") << Action::lineBreak << u("abc") << qsizetype(-5) << qsizetype(2) << u("\nc")
                                           << qsizetype(1) << qsizetype(0);

        // Lines a selection touches, by the platform's terminators.
        QTest::newRow("caret before the line feed is on the first line")
            << Action::bulletList << u("first\nsecond") << qsizetype(5) << qsizetype(0)
            << u("\xe2\x80\xa2 first\nsecond") << qsizetype(0) << qsizetype(8);
        // Selection (2, 3) spans "e\nt", touching lines one and two; the selection (0, 14)
        // includes both marked lines with their line feeds.
        QTest::newRow("selection over two of three lines")
            << Action::numberedList << u("one\ntwo\nthree") << qsizetype(2) << qsizetype(3)
            << u("1. one\n2. two\nthree") << qsizetype(0) << qsizetype(14);
        // The line separator ends the line like a line feed, so only "b" is marked, from location
        // 2.
        QTest::newRow("line separator ends a line")
            << Action::bulletList
            << u("a\xe2\x80\xa8"
                 "b")
            << qsizetype(2) << qsizetype(0) << u("a\xe2\x80\xa8\xe2\x80\xa2 b") << qsizetype(2) << qsizetype(3);

        // Other scripts' numbers, and the same action twice.
        QTest::newRow("Roman numeral marker") << Action::numberedList << u("\xe2\x85\xab. x") << qsizetype(0)
                                              << qsizetype(0) << u("1. x") << qsizetype(0) << qsizetype(4);
        // The fraction followed by "." is taken as a number marker and gives way to the bullet.
        QTest::newRow("fraction marker") << Action::bulletList << u("\xc2\xbd. half") << qsizetype(0) << qsizetype(0)
                                         << u("\xe2\x80\xa2 half") << qsizetype(0) << qsizetype(6);
        // An existing bullet is replaced by the same bullet, so repeating the action keeps the
        // text.
        QTest::newRow("bullets twice change nothing")
            << Action::bulletList << u("\xe2\x80\xa2 a\n\xe2\x80\xa2 b") << qsizetype(0) << kAll
            << u("\xe2\x80\xa2 a\n\xe2\x80\xa2 b") << qsizetype(0) << qsizetype(7);
        QTest::newRow("numbers twice change nothing") << Action::numberedList << u("1. a\n2. b") << qsizetype(0) << kAll
                                                      << u("1. a\n2. b") << qsizetype(0) << qsizetype(9);
    }
    void applyFormatAction()
    {
        QFETCH(Action, action);
        QFETCH(QString, text);
        QFETCH(qsizetype, location);
        QFETCH(qsizetype, length);
        QFETCH(QString, expected);
        QFETCH(qsizetype, expectedLocation);
        QFETCH(qsizetype, expectedLength);
        // The selection is passed as a TextRange built from the row's location and length.
        const FormattedText result = quillmere::applyFormatAction(action, text, TextRange{location, length});
        QCOMPARE(result.text, expected);
        QCOMPARE(result.selection.location, expectedLocation);
        QCOMPARE(result.selection.length, expectedLength);
    }

    // Each row lists the expected indentation, marker and content, in that order.
    void splitListMarker_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("indented bullet") << u("  \xe2\x80\xa2 item")
                                         << QStringList{u("  "), u("\xe2\x80\xa2"), u("item")};
        QTest::newRow("tab after star") << u("*\tx") << QStringList{u(""), u("*"), u("x")};
        // Only the first space after the marker is consumed; the other two stay in the content.
        QTest::newRow("one space taken") << u("-   x") << QStringList{u(""), u("-"), u("  x")};
        QTest::newRow("dash glued to text") << u("-x") << QStringList{u(""), u(""), u("-x")};
        // A number with its dot is a marker even with nothing after it.
        QTest::newRow("number alone") << u("12.") << QStringList{u(""), u("12."), u("")};
        QTest::newRow("decimal number is text") << u("3.5 apples") << QStringList{u(""), u(""), u("3.5 apples")};
        QTest::newRow("dot without number") << u(". x") << QStringList{u(""), u(""), u(". x")};
        QTest::newRow("indentation only") << u(" \t") << QStringList{u(" \t"), u(""), u("")};
        QTest::newRow("empty") << QString() << QStringList{u(""), u(""), u("")};
        // A dash carrying a combining mark forms one character that is not a marker, so the line
        // stays plain content.
        QTest::newRow("marker carrying a combining mark is text")
            << u("-\xcc\x81 x") << QStringList{u(""), u(""), u("-\xcc\x81 x")};
        QTest::newRow("superscript number") << u("\xc2\xb2. x") << QStringList{u(""), u("\xc2\xb2."), u("x")};
    }
    void splitListMarker()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, parts);
        const ListMarkerSplit split = quillmere::splitListMarker(line);
        // All three parts are compared at once as a list, so a failure shows every part.
        QCOMPARE((QStringList{split.indentation, split.marker, split.content}), parts);
    }

    void boundariesAndClamping()
    {
        const QString text = u("a\xf0\x9f\x98\x80"); // "a" and one emoji: boundaries 0, 1, 3
        QCOMPARE(characterBoundaryAtOrBefore(2, text), 1);
        QCOMPARE(characterBoundaryAtOrAfter(2, text), 3);
        QCOMPARE(characterBoundaryAtOrBefore(3, text), 3);
        QCOMPARE(characterBoundaryAtOrBefore(99, text), 3);
        QCOMPARE(characterBoundaryAtOrAfter(-4, text), 0);
        // A caret at 2 sits inside the emoji, so it widens to the emoji's units (1, 2).
        QCOMPARE(clampedSelectionRange(TextRange{2, 0}, text), (TextRange{1, 2}));
        QCOMPARE(clampedSelectionRange(TextRange{kNone, 7}, text), (TextRange{3, 0}));
        // A negative length becomes zero while the location stays.
        QCOMPARE(clampedSelectionRange(TextRange{1, -3}, text), (TextRange{1, 0}));
        // Both values clamp to the end, leaving a caret at 3.
        QCOMPARE(clampedSelectionRange(TextRange{kAll, kAll}, text), (TextRange{3, 0}));
    }

    void oddTextsGiveDefinedResults()
    {
        // Unpaired surrogates, markers only, a long block: every action ends with a selection inside the text.
        const QString lone = QString(QChar(0xD800)) + u("x") + QString(QChar(0xDC00));
        // 10000 copies of an eight-unit "\r\n" line give an 80000-unit text.
        QString block;
        for (int i = 0; i < 10000; ++i)
            block += QStringLiteral("- line\r\n");
        for (const QString &text : {lone, u("-\n*\n\xe2\x80\xa2\n1."), block}) {
            for (const Action action :
                 {Action::lineBreak, Action::paragraph, Action::bulletList, Action::numberedList}) {
                // Each of the 3 texts runs through 4 actions and 3 selections, 36 calls in all.
                for (const TextRange selection : {TextRange{0, kAll}, TextRange{1, 0}, TextRange{kNone, 0}}) {
                    const FormattedText result = quillmere::applyFormatAction(action, text, selection);
                    QVERIFY(result.selection.location >= 0);
                    // end() is checked against the result's size, so a selection reaching past the
                    // text fails here.
                    QVERIFY(result.selection.end() <= result.text.size());
                }
            }
        }
        // A "\r\n" block is one line: only its first line is marked.
        const FormattedText marked = quillmere::applyFormatAction(Action::numberedList, block, TextRange{0, kAll});
        QVERIFY(marked.text.startsWith(u"1. line\r\n- line\r\n"));
        // Replacing the one-unit "-" with the two-unit "1." adds exactly one unit; a second marked
        // line would add more.
        QCOMPARE(marked.text.size(), block.size() + 1);
    }
};

QUILLMERE_TEST_MAIN(TestFeedbackFormatting)
#include "tst_feedbackformatting.moc"
