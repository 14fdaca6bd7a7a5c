/*
 * Tests the text helpers that vocabulary learning relies on. They cover tokenizing and word
 * splitting, whole-word phrase matching, mid-sentence detection, word classification, bounded edit
 * distance, mishearing and acronym checks, compact forms, and the alignment that turns a
 * recognized transcript and its correction into heard-to-preferred pairs. Most slots are
 * table-driven through matching _data methods. The last two slots call the block diff directly and
 * feed inputs large enough that alignment yields nothing.
 */
#include "TestSupport.h"
#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyTextMatching.h"

using namespace quillmere;

namespace {

// The letter e followed by a combining acute accent, the decomposed spelling of the precomposed
// café used in other rows, so rows can check canonical equivalence.
const QString kDecomposedCafe = QStringLiteral("cafe\u0301");

// Keeps the pairs in their returned order, so each expected list also fixes the order of the
// learned pairs.
QStringList pairStrings(const QList<ReplacementPair> &pairs)
{
    QStringList out;
    for (const auto &p : pairs)
        out.append(p.heard + " => " + p.preferred);
    return out;
}

} // namespace

class TestVocabularyTextMatching : public QObject
{
    Q_OBJECT

private slots:
    // Tokens keep a leading @ or # and inner joiners, but they take only ASCII letters and digits
    // and are cut at apostrophes. Words drop @ and # and split at joiners, but keep letters and
    // digits from any script and keep combining marks.
    void splitsTokensAndWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QStringList>("words");
        // Words keep the typographic apostrophe inside a word, while tokens split on it.
        QTest::newRow("apostrophe") << "don’t stop" << QStringList{"don", "t", "stop"} << QStringList{"don’t", "stop"};
        // The precomposed é is not an ASCII letter, so the token stops at "caf", while the word
        // keeps it.
        QTest::newRow("precomposed") << "café" << QStringList{"caf"} << QStringList{"café"};
        QTest::newRow("decomposed") << kDecomposedCafe << QStringList{"cafe"} << QStringList{kDecomposedCafe};
        QTest::newRow("handles and tags")
            << "ask @dev about #tag and X++" << QStringList{"ask", "@dev", "about", "#tag", "and", "X"}
            << QStringList{"ask", "dev", "about", "tag", "and", "X"};
        // A single dot or hyphen between characters stays inside one token, but a doubled one
        // splits it.
        QTest::newRow("joined token") << "node.js-beta" << QStringList{"node.js-beta"}
                                      << QStringList{"node", "js", "beta"};
        QTest::newRow("doubled separator") << "node..js" << QStringList{"node", "js"} << QStringList{"node", "js"};
        // Only ASCII survives in tokens: the uppercase digraph, the Arabic-Indic digits and the
        // CJK characters are all dropped.
        QTest::newRow("other scripts") << "Ǆemal ٣٤ 東京" << QStringList{"emal"} << QStringList{"Ǆemal", "٣٤", "東京"};
        QTest::newRow("emoji between") << "a😀b" << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("empty") << "" << QStringList() << QStringList();
    }
    void splitsTokensAndWords()
    {
        QFETCH(QString, text);
        QTEST(tokenizeVocabularyWords(text), "tokens");
        QTEST(splitFeedbackWords(text), "words");
    }

    // Phrase words must appear in order, separated by any whitespace including the no-break space
    // and line breaks. Matching is case-sensitive, the words are taken literally rather than as
    // pattern syntax, and both ends must fall on word boundaries. A single-word phrase does not
    // match even identical text.
    void matchesWholeWords_data()
    {
        QTest::addColumn<QStringList>("phrase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("one word") << QStringList{"John"} << "John" << false;
        QTest::newRow("spaces") << QStringList{"John", "Smith"} << "Hi John   Smith." << true;
        QTest::newRow("line break") << QStringList{"John", "Smith"} << "Hi John\nSmith" << true;
        QTest::newRow("no-break space") << QStringList{"John", "Smith"} << "John\u00A0Smith" << true;
        QTest::newRow("longer word") << QStringList{"John", "Smith"} << "John Smithers" << false;
        QTest::newRow("prefixed") << QStringList{"John", "Smith"} << "xJohn Smith" << false;
        QTest::newRow("case differs") << QStringList{"John", "Smith"} << "john smith" << false;
        QTest::newRow("pattern characters literal") << QStringList{"a.b", "c"} << "axb c" << false;
        QTest::newRow("pattern characters") << QStringList{"a.b", "c"} << "a.b c" << true;
    }
    void matchesWholeWords()
    {
        QFETCH(QStringList, phrase);
        QFETCH(QString, text);
        QTEST(findWholeWordMatch(phrase, text), "matches");
    }

    // A whole-word occurrence counts only if it is not at the text start and not after
    // sentence-ending punctuation. A comma does not end a sentence, and extra spaces after a
    // question mark do not hide one.
    void findsMidSentenceWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mid");
        QTest::newRow("sentence starts") << "John"
                                         << "John said hi. John left" << false;
        QTest::newRow("after a verb") << "John"
                                      << "He met John" << true;
        QTest::newRow("after a comma") << "John"
                                       << "Hi, John" << true;
        QTest::newRow("after a question") << "John"
                                          << "Ready?  John" << false;
        QTest::newRow("inside a word") << "John"
                                       << "Johnny and Johns" << false;
        QTest::newRow("absent") << "John"
                                << "" << false;
    }
    void findsMidSentenceWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, text);
        QTEST(occursMidSentence(word, text), "mid");
    }

    // Capitalisation alone does not decide name-likeness: "Team" and "Everyone" are rejected,
    // while "Hello" and "Mr" are accepted. An uppercase digraph or decomposed capital counts, a
    // title-case digraph does not. Inner capitals, all-caps words of two or more letters, digits
    // from any script, inner punctuation or a space make a term distinctive.
    void classifiesWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("nameLike");
        QTest::addColumn<bool>("distinctive");
        QTest::newRow("John") << "John" << true << false;
        QTest::newRow("Mr") << "Mr" << true << false;
        QTest::newRow("McDonald") << "McDonald" << true << true;
        QTest::newRow("USA") << "USA" << false << true;
        QTest::newRow("iPhone") << "iPhone" << false << true;
        QTest::newRow("A") << "A" << false << false;
        QTest::newRow("Team") << "Team" << false << false;
        QTest::newRow("Everyone") << "Everyone" << false << false;
        QTest::newRow("GPT4") << "GPT4" << false << true;
        QTest::newRow("node.js") << "node.js" << false << true;
        QTest::newRow("OK") << "OK" << false << true;
        QTest::newRow("New York") << "New York" << true << true;
        QTest::newRow("hello") << "hello" << false << false;
        QTest::newRow("Hello") << "Hello" << true << false;
        QTest::newRow("title-case letter") << "ǅemal" << false << false;
        QTest::newRow("upper-case digraph") << "Ǆemal" << true << false;
        QTest::newRow("decomposed capital") << "E\u0301mile" << true << false;
        QTest::newRow("other-script digit") << "abc٣" << false << true;
    }
    void classifiesWords()
    {
        QFETCH(QString, word);
        QTEST(isNameLikeWord(word), "nameLike");
        QTEST(isDistinctiveTerm(word), "distinctive");
    }

    // The result is the exact distance when it is at most the maximum, and otherwise maximum + 1.
    // For example, abc against abcdef with maximum 2 gives 3 without the full distance being
    // needed, and abcd against wxyz with maximum 1 gives 2.
    void measuresDistance_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("distance");
        QTest::newRow("flaw lawn") << "flaw"
                                   << "lawn" << 10 << 2;
        QTest::newRow("length test") << "abc"
                                     << "abcdef" << 2 << 3;
        QTest::newRow("row test") << "abcd"
                                  << "wxyz" << 1 << 2;
        QTest::newRow("exact beyond maximum") << "kitten"
                                              << "sitting" << 2 << 3;
        // Canonically equal spellings give 0, so the strings are compared after normalization.
        QTest::newRow("canonically equal") << "café" << kDecomposedCafe << 0 << 0;
        QTest::newRow("empty") << ""
                               << "ab" << 5 << 2;
    }
    void measuresDistance()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, maximum);
        QTEST(boundedEditDistance(a, b, maximum), "distance");
    }

    // Matching ignores case, and a prefix of the target is accepted. "jason" passes against JSON,
    // while the two-word "jason smith" does not. Spelled-out letters count as a plausible
    // mishearing but not as an acronym. The acronym check takes the first letters of a longer
    // phrase and does not fire for a lowercase target.
    void comparesHeardAndMeant_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("plausible");
        QTest::addColumn<bool>("acronym");
        QTest::newRow("jon John") << "jon"
                                  << "John" << true << false;
        QTest::newRow("prefix rule") << "kuber"
                                     << "Kubernetes" << true << false;
        QTest::newRow("first character rule") << "cat"
                                              << "Catalina" << true << false;
        QTest::newRow("cube Kubernetes") << "cube"
                                         << "Kubernetes" << false << false;
        QTest::newRow("phrase under threshold") << "jason smith"
                                                << "JSON" << false << false;
        QTest::newRow("no letters") << "..."
                                    << "API" << false << false;
        QTest::newRow("acronym") << "application programming interface"
                                 << "API" << false << true;
        QTest::newRow("spelled acronym") << "a p i"
                                         << "API" << true << false;
        QTest::newRow("lower-case target") << "you are el"
                                           << "url" << false << false;
        QTest::newRow("four letters") << "jason"
                                      << "JSON" << true << false;
        QTest::newRow("decomposed source") << kDecomposedCafe << "Café" << true << false;
    }
    void comparesHeardAndMeant()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QTEST(isPlausibleMishearing(source, target), "plausible");
        QTEST(isAcronymOfLongerPhrase(source, target), "acronym");
    }

    // Lowercases and drops everything but letters and digits in any script: the uppercase digraph
    // folds to its lowercase form and the Arabic-Indic digit stays.
    void compactsText()
    {
        QCOMPARE(compactForm("Hello, World!"), "helloworld");
        QCOMPARE(compactForm("Ǆ-٣"), "ǆ٣");
    }

    void alignsReplacements_data()
    {
        QTest::addColumn<QString>("recognized");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QStringList>("pairs");
        // The whole differing span becomes one pair rather than two single-word pairs.
        QTest::newRow("two-word name") << "send it to jon smith"
                                       << "Send it to John Smith"
                                       << "" << QStringList{"jon smith => John Smith"};
        // A word that appears in the context yields its own case-only pair, which comes before the
        // span pair.
        QTest::newRow("context name") << "send it to jon smith"
                                      << "Send it to John Smith"
                                      << "Messages John Smith"
                                      << QStringList{"smith => Smith", "jon smith => John Smith"};
        QTest::newRow("addressed after comma") << "thanks bob"
                                               << "Thanks, Robert."
                                               << "" << QStringList{"bob => Robert"};
        QTest::newRow("two-word span") << "thanks rob bert"
                                       << "Thanks, Robert."
                                       << "" << QStringList{"rob bert => Robert"};
        // A first word with no leading whitespace learns nothing, while the same change after a
        // leading space does.
        QTest::newRow("start without whitespace") << "robert thanks"
                                                  << "Robert, thanks"
                                                  << "" << QStringList();
        QTest::newRow("start after whitespace") << "bob thanks"
                                                << " Robert, thanks"
                                                << "" << QStringList{"bob => Robert"};
        // After a greeting, a case-only change is learned, whereas after "ping" the same change
        // yields nothing.
        QTest::newRow("greeting") << "hey jon"
                                  << "Hey Jon"
                                  << "" << QStringList{"jon => Jon"};
        // When the greeting's neighbour also changes, the greeting is kept in the learned span.
        QTest::newRow("greeting neighbour") << "hey jon"
                                            << "Hey John"
                                            << "" << QStringList{"hey jon => Hey John"};
        QTest::newRow("case alone") << "ping jon"
                                    << "ping Jon"
                                    << "" << QStringList();
        QTest::newRow("near miss") << "see you dan"
                                   << "see you Dana"
                                   << "" << QStringList{"dan => Dana"};
        // "kathryn" to "Katherine" is too far apart to learn, while "dan" to "Dana" is close
        // enough.
        QTest::newRow("too far") << "meet kathryn today"
                                 << "meet Katherine today"
                                 << "" << QStringList();
        // Splits and joins whose compact forms are equal are learned, as are camel-case, all-caps
        // and spelled-acronym targets.
        QTest::newRow("always learnable") << "push the work tree"
                                          << "push the worktree"
                                          << "" << QStringList{"work tree => worktree"};
        QTest::newRow("camel case") << "use type script"
                                    << "use TypeScript"
                                    << "" << QStringList{"type script => TypeScript"};
        QTest::newRow("upper case") << "open the read me"
                                    << "open the README"
                                    << "" << QStringList{"read me => README"};
        QTest::newRow("spelled acronym") << "run the a p i test"
                                         << "run the API test"
                                         << "" << QStringList{"a p i => API"};
        // A phrase whose initials form the target is not learned, nor is a mixed spelling of
        // letters and a number word.
        QTest::newRow("acronym of a phrase") << "call the application programming interface"
                                             << "call the API"
                                             << "" << QStringList();
        QTest::newRow("several heard words") << "deploy to e c two"
                                             << "deploy to EC2"
                                             << "" << QStringList();
        // Here the target is all lowercase with no digits or inner punctuation, so the span is not
        // learned.
        QTest::newRow("not distinctive") << "open cube control"
                                         << "open kubectl"
                                         << "" << QStringList();
        // The same pair found through the correction and through the context appears only once.
        QTest::newRow("found twice, kept once") << "ask katherine"
                                                << "ask Catherine"
                                                << "Slack Catherine Lee" << QStringList{"katherine => Catherine"};
        // Five heard tokens replaced by one target word are too many to learn from.
        QTest::newRow("five tokens for one") << "a b c d e f"
                                             << "a XYZ f"
                                             << "" << QStringList();
        // Spans "tom" (3·|0−1| + 4·3 = 15) and "tim" (3·|2−1| + 4·3 = 15) tie for "Sam".
        QTest::newRow("span score tie") << "tom x tim"
                                        << "Hi, Sam."
                                        << "" << QStringList();
        // Blank and punctuation-only input give no words and so no pairs.
        QTest::newRow("blank") << "  "
                               << "\n"
                               << "" << QStringList();
        QTest::newRow("punctuation only") << "..."
                                          << "!!"
                                          << "" << QStringList();
    }
    void alignsReplacements()
    {
        QFETCH(QString, recognized);
        QFETCH(QString, corrected);
        QFETCH(QString, context);
        QTEST(pairStrings(alignFeedbackReplacements(recognized, corrected, context)), "pairs");
    }

    // Words match case-insensitively, so "a" and "A" anchor the common subsequence. Each block
    // between anchors carries the source and target words and their half-open index ranges: B
    // becomes x at source [1,2), and d becomes y z at target [3,5).
    void blocksFollowTheCommonSubsequence()
    {
        const auto blocks = computeReplacementBlocks({"a", "B", "c", "d"}, {"A", "x", "c", "y", "z"});
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0].source, QStringList{"B"});
        QCOMPARE(blocks[0].target, QStringList{"x"});
        QCOMPARE(blocks[0].sourceRange, (HalfOpenRange{1, 2}));
        QCOMPARE(blocks[1].source, QStringList{"d"});
        QCOMPARE(blocks[1].target, (QStringList{"y", "z"}));
        QCOMPARE(blocks[1].targetRange, (HalfOpenRange{3, 5}));
        // A case-only difference leaves no block at all.
        QVERIFY(computeReplacementBlocks({"a"}, {"A"}).isEmpty());
    }

    // A 40,000-word pasted correction and a 3000 by 3000 all-different diff both return empty
    // results, so inputs this large learn nothing.
    void absurdCorrectionsLearnNothing()
    {
        const QString pasted = QStringLiteral("Kubernetes Mark ").repeated(20'000);
        QVERIFY(alignFeedbackReplacements("kuber nets mark", pasted, "").isEmpty());
        QVERIFY(computeReplacementBlocks(QStringList(3000, "a"), QStringList(3000, "b")).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestVocabularyTextMatching)
#include "tst_vocabularytextmatching.moc"
