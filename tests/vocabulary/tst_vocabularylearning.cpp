/*
 * Tests learning from transcript feedback, where a recognized text, the user's corrected text,
 * window context and an application name turn word pairs into explicit correction entries in the
 * vocabulary file. Each test lays out a vocabulary folder on disk and starts a VocabularyManager
 * that does not reload on its own. It waits for the manager's first read, then asks for a
 * learning, either through the awaited helper or directly with a callback. It then checks both the
 * decoded file and manager.entries(). The cases cover fresh and existing entries, inputs that
 * yield no pair, refusal of newer or unreadable files, a rewrite made while the lock was held
 * elsewhere, failed atomic writes, and waiting on another process's lock.
 */
#include "VocabularyTestFiles.h"
#include "vocabulary/VocabularyLearning.h"

#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;

namespace {

// Builds a vocabulary JSON text: entriesJson is spliced raw into the entries array and extra right
// after it, so extra must begin with a comma. For example, doc("", 5) gives {"schema_version": 5,
// "entries": []}. The two-string arg call fills %2 and %3, the lowest placeholders left once %1 is
// filled.
QByteArray doc(const char *entriesJson, qint64 schema = 5, const char *extra = "")
{
    return QStringLiteral(R"({"schema_version": %1, "entries": [%2]%3})")
        .arg(schema)
        .arg(QString::fromUtf8(entriesJson), QString::fromUtf8(extra))
        .toUtf8();
}

// A Timing whose first field, the poll interval, is an hour and whose second turns the file watch
// off. The manager then never reloads on its own while a test runs, so every change it shows comes
// from the call under test.
VocabularyManager::Timing quiet()
{
    return {std::chrono::hours(1), false};
}

// The two texts differ in "jon" and in the case of "smith". With the context "Messages John Smith"
// the learning returns "Smith" and "John Smith"; with no context it returns only "John Smith", as
// the tests below expect.
const char *kRecognized = "send it to jon smith";
const char *kCorrected = "Send it to John Smith";

} // namespace

class TestVocabularyLearning : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the window context, the preferred sides of the learned pairs and the terms
    // expected back. In the first row "Messages" is left out, and a non-empty context is used
    // instead of the preferred texts. An empty context falls back to the preferred texts, without
    // their lower-case repeat. At most four terms are kept, in order of appearance, and a name
    // repeated in other cases is listed once with its first spelling.
    void collectsContextTerms_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("names, stop word skipped")
            << "Messages John Smith" << QStringList{"Smith", "John Smith"} << QStringList{"John", "Smith"};
        QTest::newRow("from the preferred texts")
            << "" << QStringList{"John Smith", "john smith", "Dana"} << QStringList{"John Smith", "Dana"};
        QTest::newRow("first four") << "Ann Bob Cy Dee Eve Fay" << QStringList{"X"}
                                    << QStringList{"Ann", "Bob", "Cy", "Dee"};
        QTest::newRow("same name twice") << "Dana said DANA and Dana" << QStringList{"X"} << QStringList{"Dana"};
    }
    // Each pair takes the lower-cased text as its heard side, so only the preferred side carries
    // the case the rows depend on.
    void collectsContextTerms()
    {
        QFETCH(QString, context);
        QFETCH(QStringList, preferred);
        QList<ReplacementPair> pairs;
        for (const QString &p : preferred)
            pairs.append({p.toLower(), p});
        QTEST(collectFeedbackContextTerms(context, pairs), "terms");
    }

    // The file holds one word entry and a dismissed key for smith/smith listed twice beside an
    // unrelated key. The learning must add one explicit entry per learned pair in front of the
    // existing entry and clear every copy of the key it brings back.
    void learnsNewExplicitEntries()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary,
                     doc(R"({"id":"K","replacement_word":"kubectl"})", 5,
                         R"(, "dismissed_corrections": ["smith\u001fsmith", "a\u001fb", "smith\u001fsmith"])"));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QSignalSpy published(&manager, &VocabularyManager::entriesChanged);
        // The application name is passed with spaces around it; the entries must store it trimmed.
        const auto learned = awaited::learn(manager, kRecognized, kCorrected, "Messages John Smith", "  Messages ");
        QVERIFY(learned);
        QCOMPARE(learned.value(), (QStringList{"Smith", "John Smith"}));
        // One learning that adds two entries still publishes exactly once.
        QCOMPARE(published.size(), 1);

        const VocabularyDocument document = folder.decode(folder.paths.vocabulary);
        // Learned entries come first, in the order the learning returned them, and the word entry
        // already in the file follows; a correction prints as heard->preferred.
        QCOMPARE(VocabularyFolder::words(document.entries),
                 (QStringList{"smith->Smith", "jon smith->John Smith", "kubectl"}));
        QCOMPARE(document.dismissedCorrections, QStringList{"a\u001fb"});
        // Each new entry must equal a default entry with only the learned fields set: a fresh
        // 32-digit lower-case hex id, explicit source and state, and app scope for the trimmed
        // name. Its created and updated stamps must match, and its context terms must come from
        // the context text.
        for (int i = 0; i < 2; ++i) {
            const VocabularyEntry &e = document.entries[i];
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(e.id).hasMatch());
            VocabularyEntry expected = defaultVocabularyEntry();
            expected.id = e.id;
            expected.originalWord = e.originalWord;
            expected.replacementWord = e.replacementWord;
            expected.source = "explicit";
            expected.state = "explicit";
            expected.appName = "Messages";
            expected.scope = "app";
            expected.createdAt = e.createdAt;
            expected.updatedAt = e.createdAt;
            expected.contextTerms = {"John", "Smith"};
            QCOMPARE(e, expected);
            QVERIFY(!e.createdAt.isEmpty());
        }
        // The entry that was already in the file is unchanged, now after the two learned ones.
        QCOMPARE(document.entries[2].replacementWord, "kubectl");
    }

    // Entry M matches the learned pair once its heard text is trimmed and both sides are compared
    // without case. The learning therefore rewrites M where it stands instead of adding another
    // entry: its id and creation stamp stay, its texts take the learned spelling, and its update
    // stamp, app and scope are renewed.
    void turnsAnExistingEntryExplicitInPlace()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(R"({"id":"A","replacement_word":"Alpha"},
                         {"id":"M","original_word":" Jon Smith ","replacement_word":"john smith","source":"manual",
                          "created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00Z"})"));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QVERIFY(awaited::learn(manager, kRecognized, kCorrected, "", "Mail"));
        const auto first = folder.decode(folder.paths.vocabulary).entries;
        QCOMPARE(VocabularyFolder::words(first), (QStringList{"Alpha", "jon smith->John Smith"}));
        QCOMPARE(first[1].id, "M");
        QCOMPARE(first[1].createdAt, "2024-01-01T00:00:00Z");
        // Both stamps share one ISO form, so comparing the strings compares the times.
        QVERIFY(first[1].updatedAt > first[1].createdAt);
        QCOMPARE(first[1].appName, "Mail");
        QCOMPARE(first[1].scope, "app");
        // With no context text, the terms come from the preferred text of the learned pair.
        QCOMPARE(first[1].contextTerms, QStringList{"John Smith"});

        // The same report again, elsewhere: still one entry, refreshed.
        QVERIFY(awaited::learn(manager, kRecognized, kCorrected, "", "Slack"));
        const auto second = folder.decode(folder.paths.vocabulary).entries;
        QCOMPARE(second.size(), 2);
        QCOMPARE(second[1].id, "M");
        QCOMPARE(second[1].appName, "Slack");
        QCOMPARE(second[1].createdAt, "2024-01-01T00:00:00Z");
    }

    // Every row must succeed with an empty list. The cases are an application name of only
    // whitespace, texts that are equal, texts that are empty, and texts of punctuation alone, so
    // no word pair can be formed.
    void learnsNothingWithoutPairsOrApplication_data()
    {
        QTest::addColumn<QString>("recognized");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<QString>("app");
        QTest::newRow("blank application") << kRecognized << kCorrected << " \n ";
        QTest::newRow("no pairs") << "hello there"
                                  << "hello there"
                                  << "Mail";
        QTest::newRow("empty texts") << ""
                                     << ""
                                     << "Mail";
        QTest::newRow("punctuation only") << "..."
                                          << "?!"
                                          << "Mail";
    }
    void learnsNothingWithoutPairsOrApplication()
    {
        QFETCH(QString, recognized);
        QFETCH(QString, corrected);
        QFETCH(QString, app);
        VocabularyFolder folder;
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        // Nothing at all on disk, so any access that writes would show.
        QDir(QFileInfo(folder.paths.vocabulary).absolutePath()).removeRecursively();
        const auto learned = awaited::learn(manager, recognized, corrected, "", app);
        QVERIFY(learned);
        QVERIFY(learned.value().isEmpty());
        // The lock file lives in the vocabulary's folder, so the folder's absence proves these
        // cases returned before any lock was taken or any file was written.
        QVERIFY(!QFileInfo::exists(QFileInfo(folder.paths.vocabulary).absolutePath()));
    }

    // A file at schema 6, newer than the 5 these tests write, makes the learning fail with the
    // vocabulary domain's code 3 and leaves its bytes as they were. Reading an absent file gives
    // "<missing>", so no backup was made either.
    void newerSchemaRefusesAndChangesNothing()
    {
        VocabularyFolder folder;
        const QByteArray newer = doc(R"({"id":"K","replacement_word":"kubectl"})", 6);
        folder.write(folder.paths.vocabulary, newer);
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        const auto learned = awaited::learn(manager, kRecognized, kCorrected, "", "Mail");
        QVERIFY(!learned);
        QVERIFY(learned.error().is(VocabularyError::Domain::vocabulary, 3));
        QCOMPARE(folder.read(folder.paths.vocabulary), newer);
        QCOMPARE(folder.read(folder.paths.backup), QByteArray("<missing>"));
    }

    // The runtime rewrites the file after the manager read it, keeping its size and times
    // (only the change time, or the file itself, tells): the learning applies to the
    // rewrite, never to what the manager read before, and writes each file once.
    void learnsOnTheFileAsTheLockFindsIt_data()
    {
        QTest::addColumn<QString>("rewrite");
        QTest::addColumn<bool>("askedBeforeTheRead");
        QTest::addColumn<QStringList>("onDisk");
        // A learning asked for before the first read is in compares the bytes read as they
        // are; one asked for later, their hashes.
        for (const bool early : {true, false}) {
            const char *when = early ? "asked before the read" : "asked after the read";
            // The unchanged rows keep Kubectl. Both rewrite rows must end with Helmctl, which the
            // manager can only find by reading the file again once it holds the lock.
            QTest::addRow("unchanged, %s", when) << "none" << early << QStringList{"jon smith->John Smith", "Kubectl"};
            QTest::addRow("rewritten in place, %s", when)
                << "in place" << early << QStringList{"jon smith->John Smith", "Helmctl"};
            QTest::addRow("replaced, %s", when)
                << "replaced" << early << QStringList{"jon smith->John Smith", "Helmctl"};
        }
    }
    void learnsOnTheFileAsTheLockFindsIt()
    {
        QFETCH(QString, rewrite);
        QFETCH(bool, askedBeforeTheRead);
        VocabularyFolder folder;
        const QString path = folder.paths.vocabulary;
        const QByteArray native = QFile::encodeName(path);
        // A single manual word entry, so the rewrite below changes exactly one word.
        folder.write(path, doc(R"({"id":"W1","replacement_word":"Kubectl","source":"manual"})"));
        struct stat before {
        };
        // The access and modification times saved here are put back on the rewritten file.
        QCOMPARE(::stat(native.constData(), &before), 0);
        // A file last changed long enough before the manager reads it that its stamp is
        // trusted to tell every later change.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > before.st_ctim.tv_sec + 2, 10000);

        QMutex mutex;
        QStringList written;
        // Records the target of every atomic write under a mutex and returns false, so no write
        // fails. The mutex guards the list because the writes may run off the test thread, as the
        // lock-wait test shows. The list proves that each file is written once.
        const testing::ScopedAtomicWriteFailure counting([&](const QString &target) {
            const QMutexLocker locker(&mutex);
            written.append(target);
            return false;
        });
        // Held here as the runtime would, so that an early learning waits until the rewrite.
        const int lock = ::open(QFile::encodeName(folder.paths.lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);
        // The manager starts while the test holds the lock; in the early rows the learning is
        // asked for before the first read is in.
        VocabularyManager manager(folder.paths, quiet());
        std::optional<VocabularyResult<QStringList>> learned;
        const auto learn = [&] {
            manager.learnFromTranscriptFeedback(kRecognized, kCorrected, "", "Mail", nullptr,
                                                [&](const VocabularyResult<QStringList> &result) { learned = result; });
        };
        if (askedBeforeTheRead)
            learn();
        QVERIFY(firstReadIn(manager));
        // What the manager read still holds Kubectl, the content before the rewrite.
        QCOMPARE(VocabularyFolder::words(manager.entries()), QStringList{"Kubectl"});

        QByteArray bytes = VocabularyFolder::read(path);
        // Helmctl is as long as Kubectl, so the file keeps its size.
        bytes.replace("Kubectl", "Helmctl");
        const timespec times[2] = {before.st_atim, before.st_mtim};
        // In place writes over the same file, while replaced renames a new file onto the path,
        // giving it a new inode. Both restore the saved access and modification times, so only the
        // change time or the inode shows that the file differs.
        if (rewrite == "in place") {
            VocabularyFolder::write(path, bytes);
            QCOMPARE(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
        } else if (rewrite == "replaced") {
            const QString next = path + ".next";
            VocabularyFolder::write(next, bytes);
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(next).constData(), times, 0), 0);
            QCOMPARE(::rename(QFile::encodeName(next).constData(), native.constData()), 0);
        }
        ::close(lock);
        if (!askedBeforeTheRead)
            learn();
        QTRY_VERIFY_WITH_TIMEOUT(learned.has_value(), 15000);
        QVERIFY(learned.value());
        // The main file is written first, then the backup, each exactly once.
        QCOMPARE(written, (QStringList{path, folder.paths.backup}));
        QTEST(VocabularyFolder::words(folder.decode(path).entries), "onDisk");
        QTEST(VocabularyFolder::words(manager.entries()), "onDisk");
        // The backup ends up holding the same bytes as the main file.
        QCOMPARE(folder.read(folder.paths.backup), folder.read(path));
    }

    // A save that fails after the read leaves nothing half-known: the next learning works on
    // the whole file as it is on disk.
    void aFailedSaveLeavesTheNextLearningTheWholeFile_data()
    {
        QTest::addColumn<bool>("mainFails");
        QTest::addColumn<QStringList>("afterFailure");
        QTest::newRow("main file not written") << true << QStringList{"Kubectl"};
        // When the main write fails, nothing lands. When only the backup write fails, the main
        // file already holds the learning.
        QTest::newRow("backup not written") << false << QStringList{"jon smith->John Smith", "Kubectl"};
    }
    // Whichever write fails, the failed learning must not be remembered as done. The next
    // learning, for Slack, must read the file again, find the pair and leave a single refreshed
    // entry in both files and in the shown list.
    void aFailedSaveLeavesTheNextLearningTheWholeFile()
    {
        QFETCH(bool, mainFails);
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(R"({"id":"W1","replacement_word":"Kubectl","source":"manual"})"));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        {
            const QString failing = mainFails ? folder.paths.vocabulary : folder.paths.backup;
            // The hook returns true only for the path meant to fail. It goes out of scope before
            // the second learning, so that learning writes normally.
            const testing::ScopedAtomicWriteFailure failure([&](const QString &target) { return target == failing; });
            QVERIFY(!awaited::learn(manager, kRecognized, kCorrected, "", "Mail"));
        }
        QTEST(VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries), "afterFailure");
        QVERIFY(awaited::learn(manager, kRecognized, kCorrected, "", "Slack"));
        const QStringList expected{"jon smith->John Smith", "Kubectl"};
        const VocabularyDocument after = folder.decode(folder.paths.vocabulary);
        QCOMPARE(VocabularyFolder::words(after.entries), expected);
        QCOMPARE(after.entries.first().appName, "Slack");
        QCOMPARE(VocabularyFolder::words(manager.entries()), expected);
        QCOMPARE(folder.read(folder.paths.backup), folder.read(folder.paths.vocabulary));
    }

    // A file that is not JSON at all fails the learning with the vocabulary domain's code 4 and
    // stays byte for byte.
    void unreadableVocabularyRefuses()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, "{");
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        const auto learned = awaited::learn(manager, kRecognized, kCorrected, "", "Mail");
        QVERIFY(!learned);
        QVERIFY(learned.error().is(VocabularyError::Domain::vocabulary, 4));
        QCOMPARE(folder.read(folder.paths.vocabulary), QByteArray("{"));
    }

    void waitsForTheRuntimesLock()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(""));
        // The third Timing field bounds one lock wait at 100 ms; when that runs out the manager
        // signals waitingForLockChanged and keeps waiting.
        VocabularyManager manager(folder.paths, {std::chrono::hours(1), false, std::chrono::milliseconds(100)});
        QVERIFY(firstReadIn(manager));
        RuntimeStandIn runtime({"hold", folder.paths.lock, folder.paths.vocabulary, "Runtime"});
        QCOMPARE(runtime.readLine(), QByteArray("locked"));
        QSignalSpy waiting(&manager, &VocabularyManager::waitingForLockChanged);
        std::optional<VocabularyResult<QStringList>> learned;
        manager.learnFromTranscriptFeedback(kRecognized, kCorrected, "", "Mail", nullptr,
                                            [&](const VocabularyResult<QStringList> &result) { learned = result; });
        // Its wait ran out and it waits on, off this thread; it lands once released.
        QVERIFY(waiting.wait(15000));
        QVERIFY(!learned);
        runtime.release();
        QTRY_VERIFY_WITH_TIMEOUT(learned.has_value(), 15000);
        QCOMPARE(learned->value(), (QStringList{"John Smith"}));
        QVERIFY(runtime.finish());
        QCOMPARE(VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries),
                 (QStringList{"jon smith->John Smith", "runtime->Runtime"}));
    }
};

QUILLMERE_TEST_MAIN(TestVocabularyLearning)
#include "tst_vocabularylearning.moc"
