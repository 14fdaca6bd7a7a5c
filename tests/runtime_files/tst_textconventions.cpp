/*
 * Checks the text helpers against Unicode rules rather than plain UTF-16 behaviour: trimming and
 * splitting on the full White_Space set, grapheme-cluster characters and their boundaries,
 * canonical-equivalence equality and scalar-value ordering, full locale-independent case mappings,
 * per-character properties, and the timestamp and UUID formats. Most checks are data-driven: each
 * *_data slot builds named rows whose columns the matching slot fetches by name and type, so each
 * row's values must be pushed in column order. The local u() helper turns UTF-8 literals into
 * QString so non-ASCII inputs can be written as escaped bytes.
 */
#include "TestSupport.h"
#include "runtime_files/TextConventions.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace quillmere;

namespace {
// Every non-ASCII test string goes through this, so the byte escapes in the rows are UTF-8
// sequences, not UTF-16 units.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

class TestTextConventions : public QObject
{
    Q_OBJECT

private slots:
    void trimming_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<bool>("blank");
        // A null input must trim to something that compares equal to an empty string and must
        // count as blank.
        QTest::newRow("empty") << QString() << QString() << true;
        // Vertical tab and form feed are included so the trim set is checked past space, tab and
        // line breaks; the inner single space survives.
        QTest::newRow("ascii spaces, tab, line breaks") << u(" \t\r\n a b \n\v\f") << u("a b") << false;
        QTest::newRow("next line U+0085") << u("\xc2\x85word\xc2\x85") << u("word") << false;
        QTest::newRow("no-break and ideographic spaces") << u("\xc2\xa0\xe3\x80\x80x\xe2\x80\x83") << u("x") << false;
        QTest::newRow("line and paragraph separators") << u("\xe2\x80\xa8x\xe2\x80\xa9") << u("x") << false;
        QTest::newRow("only separators is blank") << u("\xe2\x80\xa8 \xc2\x85\r\n") << QString() << true;
        // U+200B and U+FEFF are not White_Space: they stay.
        QTest::newRow("zero width space kept") << u("\xe2\x80\x8bx") << u("\xe2\x80\x8bx") << false;
        QTest::newRow("inner space kept") << u("a \n b") << u("a \n b") << false;
        QTest::newRow("emoji at the end kept") << u(" \xf0\x9f\x98\x80 ") << u("\xf0\x9f\x98\x80") << false;
        // A lone high surrogate is not white space, so trimming must keep it and drop only the
        // space after it, rather than failing on the unpaired unit.
        QTest::newRow("lone surrogate kept") << QString(QChar(0xD800)) + u(" ") << QString(QChar(0xD800)) << false;
    }
    void trimming()
    {
        QFETCH(QString, input);
        QFETCH(QString, trimmed);
        QFETCH(bool, blank);
        // Both checks run on the same row, and in every row blank holds exactly when the trimmed
        // result is empty.
        QCOMPARE(text::trimmed(input), trimmed);
        QCOMPARE(text::isBlank(input), blank);
    }

    void whiteSpaceSplit()
    {
        // The no-break space between the first two words splits too, leading and trailing runs
        // produce no empty pieces, and input made only of separators yields an empty list.
        QCOMPARE(text::splitAtWhiteSpace(u("  new\xc2\xa0york\n\tcity  ")),
                 (QStringList{u("new"), u("york"), u("city")}));
        QCOMPARE(text::splitAtWhiteSpace(u(" \xe2\x80\xa8 ")), QStringList());
    }

    void characters_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("characters");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("ascii") << u("ab") << QStringList{u("a"), u("b")};
        // Grapheme clusters, not code units or scalars, are the unit: combining marks, CR LF, ZWJ
        // sequences, flag pairs and skin-tone modifiers each stay inside one entry.
        QTest::newRow("letter with two combining marks")
            << u("e\xcc\x81\xcc\x82x") << QStringList{u("e\xcc\x81\xcc\x82"), u("x")};
        QTest::newRow("CR LF is one") << u("a\r\nb") << QStringList{u("a"), u("\r\n"), u("b")};
        QTest::newRow("family ZWJ sequence") << u("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7x")
                                             << QStringList{u("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"), u("x")};
        // Two flags in a row must split into two clusters of two scalars each, not merge into one
        // run.
        QTest::newRow("two flags") << u("\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa")
                                   << QStringList{u("\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"),
                                                  u("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa")};
        QTest::newRow("skin tone modifier")
            << u("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd") << QStringList{u("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd")};
    }
    void characters()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, characters);
        QCOMPARE(text::characters(input), characters);
        // characterCount must agree with the length of the characters() list for every row.
        QCOMPARE(text::characterCount(input), characters.size());
        // Every boundary, and nothing else, is a boundary.
        const QList<qsizetype> boundaries = text::characterBoundaries(input);
        // Both ends of the string are boundaries even for empty input, whose list must therefore
        // hold 0 for first() and last() to be valid.
        QCOMPARE(boundaries.first(), 0);
        QCOMPARE(boundaries.last(), input.size());
        // Offsets run one past each end to cover out-of-range arguments: for "ab" with boundaries
        // {0,1,2}, offset -1 expects before 0 and after 0, offset 3 expects before 2 and after 2,
        // and neither is a boundary.
        for (qsizetype offset = -1; offset <= input.size() + 1; ++offset) {
            const bool expected = boundaries.contains(offset);
            QVERIFY2(text::isCharacterBoundary(input, offset) == expected, qPrintable(QString::number(offset)));
            // The nearest boundaries on either side.
            qsizetype before = 0;
            qsizetype after = input.size();
            // before keeps the last boundary at or below offset; after takes the first one at or
            // above it, and the check that after still equals size stops later boundaries
            // replacing it. For "a\r\nb" (boundaries 0,1,3,4), offset 2 inside CR LF expects
            // before 1 and after 3, and offset 1 expects 1 for both.
            for (const qsizetype boundary : boundaries) {
                if (boundary <= offset)
                    before = boundary;
                if (boundary >= offset && after == input.size())
                    after = std::min(after, boundary);
            }
            QCOMPARE(text::characterBoundaryBefore(input, offset), before);
            QCOMPARE(text::characterBoundaryAfter(input, offset), std::max<qsizetype>(after, 0));
        }
    }

    void canonicalEquality_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        // Canonical equivalence ignores composed versus decomposed form and the order of marks
        // with different combining classes, but not compatibility equivalence or case.
        QTest::newRow("precomposed and decomposed e acute") << u("caf\xc3\xa9") << u("cafe\xcc\x81") << true;
        QTest::newRow("combining marks in either order")
            << u("a\xcc\xa3\xcc\x81") << u("a\xcc\x81\xcc\xa3") << true; // dot below and acute: different classes
        QTest::newRow("angstrom sign and A with ring") << u("\xe2\x84\xab") << u("\xc3\x85") << true;
        QTest::newRow("compatibility forms differ") << u("\xef\xac\x81") << u("fi") << false;
        QTest::newRow("case differs") << u("A") << u("a") << false;
    }
    void canonicalEquality()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(text::canonicallyEqual(a, b), equal);
        // compareCanonical must return zero exactly when canonicallyEqual holds, so ordering and
        // equality agree.
        QCOMPARE(text::compareCanonical(a, b) == 0, equal);
    }

    void scalarOrder_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        // Order is by scalar value: 'B' (0x42) sorts before 'a' (0x61), unlike case-insensitive or
        // locale collation.
        QTest::newRow("ascii is byte order") << u("B") << u("a");
        QTest::newRow("prefix first") << u("ab") << u("abc");
        // UTF-16 order would put the emoji (a surrogate pair) before U+FF21.
        QTest::newRow("beyond U+FFFF after U+FF21") << u("\xef\xbc\xa1") << u("\xf0\x9f\x98\x80");
        // In UTF-16 a supplementary scalar starts with a high surrogate in D800–DBFF, which is
        // below the units E000 and FF21, so the comparison must decode scalars rather than compare
        // QChar by QChar.
        QTest::newRow("beyond U+FFFF after U+E000") << u("x\xee\x80\x80") << u("x\xf0\x90\x80\x80");
        QTest::newRow("two supplementary scalars") << u("\xf0\x9f\x98\x80") << u("\xf0\x9f\x98\x81");
        // Long texts differ far in, or only in their length.
        QTest::newRow("timestamps a second apart") << u("2025-01-05T10:00:09Z") << u("2025-01-05T10:00:10Z");
        // The two timestamps share their first 19 units and the higher one only has one more, so a
        // prefix must still sort first when the comparison reaches the end of the shorter text.
        QTest::newRow("one unit past the last whole word") << u("2025-01-05T10:00:00") << u("2025-01-05T10:00:00Z");
        // Both texts are 12 UTF-16 units and first differ at unit 8, where the higher one's
        // surrogate would sort lower as a unit; the lower text's trailing z must not decide the
        // order.
        QTest::newRow("beyond U+FFFF after U+E000, far in")
            << u("abcdefgh\xee\x80\x80xyz") << u("abcdefgh\xf0\x90\x80\x80xy");
        // The decomposed text sorts by its composed form (U+00E9), after "ez".
        QTest::newRow("canonical form decides") << u("ez") << u("e\xcc\x81");
    }
    void scalarOrder()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        // Each pair is checked both ways, and canonicalLess must agree with the sign of
        // compareCanonical.
        QVERIFY(text::compareCanonical(lower, higher) < 0);
        QVERIFY(text::compareCanonical(higher, lower) > 0);
        QVERIFY(text::canonicalLess(lower, higher));
        QVERIFY(!text::canonicalLess(higher, lower));
    }

    void caseMapping_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::newRow("ascii") << u("New York") << u("new york") << u("NEW YORK");
        QTest::newRow("ascii already lower") << u("active_legacy 2") << u("active_legacy 2") << u("ACTIVE_LEGACY 2");
        // The non-ASCII capital must be lowercased along with the ASCII letters, and uppercasing
        // must leave it as is.
        QTest::newRow("ascii, then a capital beyond it") << u("CAF\xc3\x89") << u("caf\xc3\xa9") << u("CAF\xc3\x89");
        // Full mappings: one scalar becomes two.
        QTest::newRow("dotted capital I") << u("\xc4\xb0") << u("i\xcc\x87") << u("\xc4\xb0");
        // Uppercasing the sharp s gives SS, so the upper result is one unit longer than the input,
        // while lowercasing leaves it unchanged.
        QTest::newRow("sharp s") << u("stra\xc3\x9f"
                                      "e")
                                 << u("stra\xc3\x9f"
                                      "e")
                                 << u("STRASSE");
        // Lowercasing picks the final sigma at the end of a word, a mapping that depends on
        // context, while uppercasing leaves the text as given.
        QTest::newRow("final sigma") << u("\xce\x9f\xce\xa3") << u("\xce\xbf\xcf\x82") << u("\xce\x9f\xce\xa3");
        // Locale-independent: no Turkish dotless i for a plain I.
        QTest::newRow("plain I") << u("I") << u("i") << u("I");
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void caseMapping()
    {
        QFETCH(QString, input);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QCOMPARE(text::lowercased(input), lower);
        QCOMPARE(text::uppercased(input), upper);
    }

    void characterProperties_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("letter");
        QTest::addColumn<bool>("number");
        QTest::addColumn<bool>("whiteSpace");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<bool>("lower");
        // Properties are asked of one user-perceived character given as a string: a decomposed
        // letter takes its base letter's properties, and CR LF counts as a single white-space
        // character.
        QTest::newRow("A") << u("A") << true << false << false << true << false;
        QTest::newRow("a") << u("a") << true << false << false << false << true;
        QTest::newRow("accented capital, decomposed") << u("E\xcc\x81") << true << false << false << true << false;
        // The titlecase letter is a letter but neither upper nor lower here, whereas
        // isUppercaseLetter on the same scalar in scalarCategories is true, so the string checks
        // and the scalar category checks follow different rules.
        QTest::newRow("titlecase Dz") << u("\xc7\x85") << true << false << false << false << false;
        QTest::newRow("CJK ideograph") << u("\xe4\xb8\xad") << true << false << false << false << false;
        QTest::newRow("ascii digit") << u("7") << false << true << false << false << false;
        QTest::newRow("Arabic-Indic digit") << u("\xd9\xa3") << false << true << false << false << false;
        // Numbers cover digits of any script and other numeric characters such as superscripts and
        // fractions, not only decimal digits.
        QTest::newRow("superscript two") << u("\xc2\xb2") << false << true << false << false << false;
        QTest::newRow("vulgar fraction half") << u("\xc2\xbd") << false << true << false << false << false;
        // Roman numeral twelve: a letter number, alphabetic, with the Uppercase property.
        QTest::newRow("Roman numeral") << u("\xe2\x85\xab") << true << true << false << true << false;
        QTest::newRow("CJK numeral ten thousand") << u("\xe4\xb8\x87") << true << true << false << false << false;
        QTest::newRow("no-break space") << u("\xc2\xa0") << false << false << true << false << false;
        QTest::newRow("CR LF") << u("\r\n") << false << false << true << false << false;
        QTest::newRow("apostrophe") << u("'") << false << false << false << false << false;
        QTest::newRow("emoji") << u("\xf0\x9f\x98\x80") << false << false << false << false << false;
        // An empty string has none of the properties.
        QTest::newRow("empty") << QString() << false << false << false << false << false;
    }
    void characterProperties()
    {
        QFETCH(QString, character);
        QFETCH(bool, letter);
        QFETCH(bool, number);
        QFETCH(bool, whiteSpace);
        QFETCH(bool, upper);
        QFETCH(bool, lower);
        QCOMPARE(text::isLetter(character), letter);
        QCOMPARE(text::isNumber(character), number);
        QCOMPARE(text::isWhiteSpaceCharacter(character), whiteSpace);
        QCOMPARE(text::isUppercase(character), upper);
        QCOMPARE(text::isLowercase(character), lower);
    }

    void scalarCategories()
    {
        // A combining mark counts with the letters by category; a titlecase letter is upper, not lower.
        QVERIFY(text::isLetterOrMark(0x0301));
        QVERIFY(!text::isLetterOrMark(U'1'));
        QVERIFY(text::isUppercaseLetter(0x01C5));
        QVERIFY(!text::isUppercaseLetter(U'a'));
        QVERIFY(text::isLowercaseLetter(U'a'));
        QVERIFY(!text::isLowercaseLetter(0x01C5));
        // The surrogate pair decodes to one value, so three UTF-16 units give two scalars;
        // firstScalar likewise returns the whole supplementary value, not its high surrogate.
        QCOMPARE(text::scalars(u("a\xf0\x9f\x98\x80")), (QList<char32_t>{U'a', 0x1F600}));
        QCOMPARE(text::firstScalar(u("\xf0\x9f\x98\x80x")), char32_t(0x1F600));
    }

    void timestampAndIdentifiers()
    {
        // One second is subtracted because the timestamp carries whole seconds only, and a value
        // cut to the second can fall before a start time taken with milliseconds.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const QString now = text::nowTimestamp();
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(now).hasMatch(),
            qPrintable(now));
        // The Z suffix makes the parsed value UTC, so it compares directly with the UTC bounds
        // taken around the call.
        const QDateTime parsed = QDateTime::fromString(now, Qt::ISODate);
        QVERIFY(parsed >= before && parsed <= QDateTime::currentDateTimeUtc());

        const QString uuid = text::newUuidString();
        // newUuidString must give the hyphenated 36-character form in upper-case hex without
        // braces; newCompactUuidString must give 32 lower-case hex digits with no separators.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                     .match(uuid)
                     .hasMatch(),
                 qPrintable(uuid));
        const QString compact = text::newCompactUuidString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(compact).hasMatch(), qPrintable(compact));
        // Two calls in a row must not repeat an identifier.
        QVERIFY(text::newUuidString() != uuid);
        QVERIFY(text::newCompactUuidString() != compact);
    }
};

QUILLMERE_TEST_MAIN(TestTextConventions)
#include "tst_textconventions.moc"
