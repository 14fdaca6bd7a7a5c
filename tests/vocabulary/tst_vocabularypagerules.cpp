/*
 * Tests the pure rules behind the vocabulary page as table-driven Qt tests. They cover how the add
 * bar splits typed text and labels its button, how an edit failure becomes the message shown, and
 * which badge and detail line an entry gets. QtTest feeds each row of a _data method, one at a
 * time, into the slot of the same name. That slot reads the columns with QFETCH and checks each
 * function's result against a named column with QTEST. No state is shared between slots.
 */
#include "TestSupport.h"
#include "vocabulary/VocabularyPageRules.h"

#include <cerrno>

using namespace quillmere;

// Registers the error type with Qt's meta-type system so it can be a QTest column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(quillmere::VocabularyError)

class TestVocabularyPageRules : public QObject
{
    Q_OBJECT

private slots:
    // Commas, semicolons, runs of spaces, tabs, line breaks, the line separator and the no-break
    // space all separate words, and blanks around the text are dropped. The title shows a count
    // only for two or more words, so no words and one word both read "Add".
    void addBar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("separators") << "alpha, beta;gamma  delta" << QStringList{"alpha", "beta", "gamma", "delta"}
                                    << "Add 4" << true;
        QTest::newRow("line breaks and tabs")
            << "alpha\nbeta\t\u2028gamma" << QStringList{"alpha", "beta", "gamma"} << "Add 3" << true;
        // With no words left after splitting, the button is disabled while the title stays the
        // plain "Add".
        QTest::newRow("separators only") << " ,; , " << QStringList() << "Add" << false;
        QTest::newRow("one word") << "  Kubernetes " << QStringList{"Kubernetes"} << "Add" << true;
        // A 65-character word is still split out as a word and keeps the plain title, but it makes
        // the whole input unaddable.
        QTest::newRow("65 characters") << QString(65, 'a') << QStringList{QString(65, 'a')} << "Add" << false;
        // Words that differ only in case are both kept and both counted, so this split does no
        // case-folded deduplication.
        QTest::newRow("same word twice") << "iPhone, iphone" << QStringList{"iPhone", "iphone"} << "Add 2" << true;
        // A word made only of punctuation blocks adding for the whole input, yet the title still
        // counts it.
        QTest::newRow("punctuation word") << "ok, --" << QStringList{"ok", "--"} << "Add 2" << false;
        QTest::newRow("no-break space") << "a\u00A0b" << QStringList{"a", "b"} << "Add 2" << true;
    }
    // All three functions take the raw text, so the split, the title and the button state are
    // derived independently from the same string.
    void addBar()
    {
        QFETCH(QString, text);
        QTEST(splitVocabularyInput(text), "words");
        QTEST(addButtonTitle(text), "title");
        QTEST(canAddPendingWords(text), "canAdd");
    }

    // A refusal for size is said in the page's words; every other one in its own.
    void editFailureMessages_data()
    {
        QTest::addColumn<VocabularyError>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("past the cap") << VocabularyError::posix(EFBIG)
                                      << "The vocabulary is full. Remove entries to make room.";
        // Disk-full passes through with the error's own message, compared against its message
        // field so the row does not fix that wording.
        QTest::newRow("disk full") << VocabularyError::posix(ENOSPC) << VocabularyError::posix(ENOSPC).message;
        QTest::newRow("newer schema") << VocabularyError::newerSchema()
                                      << "This vocabulary was created by a newer version of Quillmere.";
        // A vocabulary-domain error whose number equals EFBIG keeps its own text, so the mapping
        // has to look at the error's kind and not only at its code.
        QTest::newRow("own code equal to EFBIG")
            << VocabularyError::vocabulary(EFBIG, QStringLiteral("Enter individual words only."))
            << "Enter individual words only.";
    }
    void editFailureMessages()
    {
        QFETCH(VocabularyError, error);
        QTEST(vocabularyEditFailureMessage(error), "message");
    }

    // Manual gives Manual, explicit gives Reviewed, and observed maps hint, candidate and empty
    // states to Learning, active and active_legacy to Active, and paused to Paused. The state is
    // trimmed and case-folded. The detail line starts with "Use instead of" plus the trimmed
    // original word, or "Recognition hint" when there is none. Parts are joined with " · ".
    void badgesAndDetailLines_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("original");
        QTest::addColumn<qint64>("occurrences");
        QTest::addColumn<qint64>("uses");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("detail");
        QTest::newRow("manual correction") << "manual"
                                           << "manual"
                                           << " jason " << qint64(0) << qint64(0) << "Mail"
                                           << "Manual"
                                           << "Use instead of \u201Cjason\u201D";
        QTest::newRow("manual word") << "manual"
                                     << "manual"
                                     << "" << qint64(0) << qint64(0) << ""
                                     << "Manual"
                                     << "Recognition hint";
        // One occurrence reads "1 correction", three uses read "3 uses", and the app name is
        // trimmed before it is appended.
        QTest::newRow("observed with counts") << "observed"
                                              << "hint"
                                              << "" << qint64(1) << qint64(3) << " Slack "
                                              << "Learning"
                                              << "Recognition hint \u00B7 1 correction \u00B7 3 uses \u00B7 Slack";
        // Singular and plural are chosen per count: 2 becomes "2 corrections" and 1 becomes "1
        // use".
        QTest::newRow("observed plural, one use")
            << "observed"
            << "active"
            << "kube" << qint64(2) << qint64(1) << ""
            << "Active"
            << "Use instead of \u201Ckube\u201D \u00B7 2 corrections \u00B7 1 use";
        // Zero counts are left out entirely, but the app name is still appended.
        QTest::newRow("observed without counts") << "observed"
                                                 << "active_legacy"
                                                 << "" << qint64(0) << qint64(0) << "Slack"
                                                 << "Active"
                                                 << "Recognition hint \u00B7 Slack";
        // Explicit entries append the app but not the counts, even though both counts are nonzero
        // here.
        QTest::newRow("explicit") << "explicit"
                                  << "explicit"
                                  << "jon" << qint64(5) << qint64(5) << "Messages"
                                  << "Reviewed"
                                  << "Use instead of \u201Cjon\u201D \u00B7 Messages";
        QTest::newRow("state in capitals") << "observed"
                                           << " PAUSED "
                                           << "" << qint64(0) << qint64(0) << ""
                                           << "Paused"
                                           << "Recognition hint";
        QTest::newRow("candidate") << "observed"
                                   << "candidate"
                                   << "" << qint64(0) << qint64(0) << ""
                                   << "Learning"
                                   << "Recognition hint";
        // The source is matched exactly, so "Observed" is not observed: the badge falls to
        // Learning and neither counts nor app are added.
        QTest::newRow("source compared as stored") << "Observed"
                                                   << ""
                                                   << "" << qint64(4) << qint64(0) << "Slack"
                                                   << "Learning"
                                                   << "Recognition hint";
    }
    void badgesAndDetailLines()
    {
        // Each row starts from the default entry, so any field not set below keeps its default
        // value.
        VocabularyEntry entry = defaultVocabularyEntry();
        QFETCH(QString, source);
        QFETCH(QString, state);
        QFETCH(QString, original);
        QFETCH(qint64, occurrences);
        QFETCH(qint64, uses);
        QFETCH(QString, app);
        entry.source = source;
        entry.state = state;
        entry.originalWord = original;
        entry.occurrences = occurrences;
        entry.useCount = uses;
        entry.appName = app;
        QTEST(vocabularyStateLabel(entry), "badge");
        QTEST(vocabularyDetailLine(entry), "detail");
    }
};

QUILLMERE_TEST_MAIN(TestVocabularyPageRules)
#include "tst_vocabularypagerules.moc"
