/*
 * Tests how VocabularyManager reads, edits and saves the vocabulary file and its backup. Startup
 * cases cover recovery from a broken or missing main file and migration of a legacy file. Other
 * tests check which entries are shown and in what order, and how typed edits (add, correct,
 * remove, learning switch) are checked and applied. They also cover refusal to overwrite
 * unreadable or newer files, waiting on another process's lock, keeping queued edits in a pending
 * file across a quit and replaying them at the next start, the file size cap, clearing of leftover
 * temporaries, and publishing outside rewrites by watch or poll. Each test prepares files in a
 * VocabularyFolder, starts a manager, waits for its first read, then checks the bytes on disk
 * alongside entries().
 */
#include "VocabularyTestFiles.h"
#include "runtime_files/FileIO.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyNormalization.h"
#include "vocabulary/VocabularyPageRules.h"
#include "vocabulary/VocabularyPendingEdits.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quillmere;

namespace {

using namespace std::chrono_literals;

// JSON cut off inside the entries array, so it can never be decoded.
const QByteArray kBroken = "{\"entries\": [";

// Builds a vocabulary JSON text the same way as the learning tests: doc(kOneWord, 6) gives the
// one-word document at schema 6, newer than the default 5.
QByteArray doc(const char *entriesJson, qint64 schema = 5, const char *extra = "")
{
    return QStringLiteral(R"({"schema_version": %1, "entries": [%2]%3})")
        .arg(schema)
        .arg(QString::fromUtf8(entriesJson), QString::fromUtf8(extra))
        .toUtf8();
}

// One manual word entry, Kubectl with id W1, with a fixed update stamp.
const char *kOneWord =
    R"({"id":"W1","replacement_word":"Kubectl","source":"manual","updated_at":"2025-01-01T00:00:00Z"})";

// A kept-edits file holding `edits` (JSON values, one each).
QByteArray keptEdits(const QList<QByteArray> &edits)
{
    QByteArray list;
    for (const QByteArray &edit : edits)
        list += (list.isEmpty() ? "" : ",") + edit;
    return "{\"edits\": [" + list + "]}";
}

// Everything a document says of its entries and dismissed keys, ids and stamps aside.
QStringList outline(const VocabularyDocument &document)
{
    QStringList lines;
    for (const VocabularyEntry &e : document.entries)
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(e.originalWord, e.replacementWord, e.source, e.scope, e.appName,
                              e.contextTerms.join(QLatin1Char(','))));
    for (const QString &key : document.dismissedCorrections)
        lines.append(QStringLiteral("dismissed ") + key);
    // The learning flag is the last line, so a difference in that flag alone makes two outlines
    // differ.
    lines.append(document.automaticLearningEnabled ? QStringLiteral("learning") : QStringLiteral("no learning"));
    return lines;
}

// `count` word entries as a typed word makes them, each as long as the others when
// written, then "Kubectl" (id W1) when `withKubectl`; normalised, as the writer writes.
VocabularyDocument typedWords(int count, bool withKubectl = false)
{
    VocabularyDocument document = defaultVocabularyDocument();
    document.entries.reserve(count + 1);
    for (int i = 0; i < count; ++i) {
        // The id is i as 32 zero-padded hex digits, the length of a generated id, and the word is
        // "w" plus seven zero-padded digits. For example, i = 10 gives an id ending in "a" and the
        // word w0000010, so every entry serializes to the same length.
        VocabularyEntry entry = defaultVocabularyEntry(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')));
        entry.replacementWord = QStringLiteral("w%1").arg(i, 7, 10, QLatin1Char('0'));
        entry.source = entry.state = QStringLiteral("manual");
        entry.createdAt = entry.updatedAt = QStringLiteral("2025-01-01T00:00:00Z");
        document.entries.append(std::move(entry));
    }
    if (withKubectl) {
        VocabularyEntry entry = defaultVocabularyEntry(QStringLiteral("W1"));
        entry.replacementWord = QStringLiteral("Kubectl");
        entry.source = entry.state = QStringLiteral("manual");
        entry.createdAt = entry.updatedAt = QStringLiteral("2025-01-01T00:00:00Z");
        document.entries.append(std::move(entry));
    }
    // Normalized so that its bytes equal what the writer itself produces.
    normalizeVocabularyDocument(document);
    return document;
}

// The most typed words whose file, in `layout`, stays within the vocabulary's cap.
int mostTypedWordsWithinTheCap(VocabularyLayout layout)
{
    // one is the size of a file with a single word, and each is what one more word adds, so one -
    // each is the fixed overhead. For example, with one = 300 and each = 200 the overhead is 100;
    // with a cap of 1000, (1000 - 100) / 200 = 4 words fill 900 bytes, and a fifth would reach
    // 1100.
    const qint64 one = serializeVocabularyDocument(typedWords(1), layout).size();
    const qint64 each = serializeVocabularyDocument(typedWords(2), layout).size() - one;
    return int((kVocabularyMaxBytes - (one - each)) / each);
}

VocabularyManager::Timing quiet()
{
    // No watch and a poll that never fires on its own within a test.
    return {std::chrono::hours(1), false};
}

} // namespace

class TestVocabularyManager : public QObject
{
    Q_OBJECT

private slots:
    void startUp_data()
    {
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QByteArray>("legacy");
        QTest::addColumn<bool>("samePath");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("mainKept");      // main bytes exactly as before
        QTest::addColumn<QStringList>("onDisk"); // else: what main and backup hold
        // A null array means the file is not written at all.
        const QByteArray none;
        const QByteArray legacy =
            doc(R"({"id":"L","original_word":"jason","replacement_word":"JSON","source":"manual"})", 1);
        // A fresh folder ends with empty main and backup files written.
        QTest::newRow("fresh folder") << none << none << none << false << QStringList() << false << QStringList();
        // A legacy file at schema 1 is migrated into both main and backup, and the legacy file
        // itself is left as it was.
        QTest::newRow("legacy migrated") << none << none << legacy << false << QStringList{"jason->JSON"} << false
                                         << QStringList{"jason->JSON"};
        // When the legacy path and the main path are the same, the schema-1 file is shown but left
        // byte for byte.
        QTest::newRow("one folder for both paths")
            << legacy << none << none << true << QStringList{"jason->JSON"} << true << QStringList();
        QTest::newRow("main kept over legacy")
            << doc(kOneWord) << none << legacy << false << QStringList{"Kubectl"} << true << QStringList();
        // A broken main with a good backup shows the backup's entries and rewrites neither file.
        QTest::newRow("broken main, good backup")
            << kBroken << doc(kOneWord) << none << false << QStringList{"Kubectl"} << true << QStringList();
        QTest::newRow("both broken") << kBroken << kBroken << none << false << QStringList() << true << QStringList();
        // A missing main file is made again from the backup.
        QTest::newRow("missing main, backup")
            << none << doc(kOneWord) << none << false << QStringList{"Kubectl"} << false << QStringList{"Kubectl"};
        // A newer schema is shown as read, even with an unknown source and a negative count, and
        // is never rewritten.
        QTest::newRow("newer schema") << doc(R"({"replacement_word":"Zed","source":"weird","occurrences":-1})", 6)
                                      << none << none << false << QStringList{"Zed"} << true << QStringList();
        // A legacy file that is broken or newer is not migrated: nothing is shown, and empty files
        // are written as for a fresh folder.
        QTest::newRow("legacy broken") << none << none << kBroken << false << QStringList() << false << QStringList();
        QTest::newRow("legacy newer") << none << none << doc(kOneWord, 6) << false << QStringList() << false
                                      << QStringList();
    }
    void startUp()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, backup);
        QFETCH(QByteArray, legacy);
        QFETCH(bool, samePath);
        QFETCH(bool, mainKept);
        QFETCH(QStringList, onDisk);
        VocabularyFolder folder;
        if (samePath)
            folder.paths.legacy = folder.paths.vocabulary;
        if (!main.isNull())
            folder.write(folder.paths.vocabulary, main);
        if (!backup.isNull())
            folder.write(folder.paths.backup, backup);
        if (!legacy.isNull())
            folder.write(folder.paths.legacy, legacy);

        // With umask 0, the 0600 mode checked below can only come from the manager itself; the old
        // mask is restored after the first read.
        const mode_t oldMask = ::umask(0);
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        ::umask(oldMask);

        QTEST(VocabularyFolder::words(manager.entries()), "shown");
        // The legacy file is never changed, whether it was migrated or not.
        if (!legacy.isNull() && !samePath)
            QCOMPARE(folder.read(folder.paths.legacy), legacy);
        if (mainKept) {
            QCOMPARE(folder.read(folder.paths.vocabulary), main);
            // A backup the test did not write must still be absent.
            QCOMPARE(folder.read(folder.paths.backup), backup.isNull() ? QByteArray("<missing>") : backup);
            return;
        }
        // Written by the migration or the watcher: both files, identical, 0600, normalised.
        const QByteArray written = folder.read(folder.paths.vocabulary);
        QCOMPARE(folder.read(folder.paths.backup), written);
        QCOMPARE(testing::fileMode(folder.paths.vocabulary), mode_t(0600));
        QCOMPARE(testing::fileMode(folder.paths.backup), mode_t(0600));
        const VocabularyDocument document = folder.decode(folder.paths.vocabulary);
        QCOMPARE(document.schemaVersion, qint64(5));
        QCOMPARE(VocabularyFolder::words(document.entries), onDisk);
        // Only the two files and the lock file remain, with no temporary left beside them.
        QCOMPARE(QDir(QFileInfo(folder.paths.vocabulary).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"quillmere_vocabulary.backup.json", "quillmere_vocabulary.json",
                              "quillmere_vocabulary.lock"}));
    }

    // Shown entries run from the newest update stamp down, with ties broken by the later creation
    // stamp (Tie2 before Tie1), and entries without stamps come last in file order. Entries b, h,
    // j and k stay hidden: b and k are word entries of two words, and h and j map to three-word
    // texts.
    void publishesDisplayableEntriesInTimeOrder()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary,
                     doc(R"({"id":"a","replacement_word":"Old","updated_at":"2025-01-01T00:00:00Z"},
                         {"id":"b","replacement_word":"two words","updated_at":"2026-01-01T00:00:00Z"},
                         {"id":"c","replacement_word":"Tie1","updated_at":"2025-06-01T00:00:00Z",
                          "created_at":"2025-01-01T00:00:00Z"},
                         {"id":"d","replacement_word":"Tie2","updated_at":"2025-06-01T00:00:00Z",
                          "created_at":"2025-02-01T00:00:00Z"},
                         {"id":"e","replacement_word":"Same1"},{"id":"f","replacement_word":"Same2"},
                         {"id":"g","original_word":"new york","replacement_word":"New York","source":"observed",
                          "updated_at":"2025-03-01T00:00:00Z"},
                         {"id":"h","original_word":"a b c","replacement_word":"A B C","source":"observed"},
                         {"id":"i","original_word":"jon smith","replacement_word":"John Smith","source":"explicit",
                          "state":"explicit","updated_at":"2025-04-01T00:00:00Z"},
                         {"id":"j","original_word":"x y z","replacement_word":"X Y Z","source":"explicit",
                          "state":"explicit"},
                         {"id":"k","replacement_word":"two words","source":"manual","state":"manual"})"));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QCOMPARE(VocabularyFolder::words(manager.entries()),
                 (QStringList{"Tie2", "Tie1", "jon smith->John Smith", "new york->New York", "Old", "Same1", "Same2"}));
        // The hidden ones stay in the file.
        QCOMPARE(folder.decode(folder.paths.vocabulary).entries.size(), 11);
    }

    void edits_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QStringList>("operation");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("entries"); // document order after the edit
        QTest::addColumn<QStringList>("dismissed");
        const QByteArray json = doc(R"({"id":"J","original_word":"jason","replacement_word":"JSON",
                                        "source":"observed","state":"active","occurrences":4,"app_name":"Slack",
                                        "created_at":"2024-01-01T00:00:00Z"},
                                       {"id":"K","replacement_word":"kubectl"},
                                       {"id":"P","replacement_word":"iphone","source":"explicit"})",
                                    5, R"(, "dismissed_corrections": ["\u001fbeta", "x\u001fy"])");
        const QStringList before{"jason->JSON", "kubectl", "iphone"};
        // Blank input is skipped, and a repeat that differs only in case is dropped, keeping the
        // first spelling.
        QTest::newRow("add trims and folds case")
            << json << QStringList{"add", " Kubernetes ", "kubernetes", ""} << QString()
            << QStringList{"Kubernetes"} + before << QStringList{"\u001fbeta", "x\u001fy"};
        // The words land in input order, and adding beta clears its dismissed key.
        QTest::newRow("add keeps input order, clears dismissed")
            << json << QStringList{"add", "alpha", "beta"} << QString() << QStringList{"alpha", "beta"} + before
            << QStringList{"x\u001fy"};
        // iPhone matches P without regard to case and replaces it where it stands.
        QTest::newRow("add updates the same word in place")
            << json << QStringList{"add", "iPhone"} << QString() << QStringList{"jason->JSON", "kubectl", "iPhone"}
            << QStringList{"\u001fbeta", "x\u001fy"};
        // One bad word refuses the whole batch, so ok is not added either.
        QTest::newRow("add two words") << json << QStringList{"add", "ok", "hello world"}
                                       << "Enter individual words only." << before
                                       << QStringList{"\u001fbeta", "x\u001fy"};
        QTest::newRow("add punctuation") << json << QStringList{"add", "--"} << "Enter individual words only." << before
                                         << QStringList{"\u001fbeta", "x\u001fy"};
        // Sixty-five letters are over the length allowed for a single word.
        QTest::newRow("add 65 characters")
            << json << QStringList{"add", QString(65, 'a')} << "Enter individual words only." << before
            << QStringList{"\u001fbeta", "x\u001fy"};
        QTest::newRow("add nothing") << json << QStringList{"add", "", "  \n"} << "Enter at least one word." << before
                                     << QStringList{"\u001fbeta", "x\u001fy"};
        // A word entry gains a heard text and becomes a correction in place.
        QTest::newRow("correct a word entry")
            << json << QStringList{"correct", "K", "kubectl", "cube control"} << QString()
            << QStringList{"jason->JSON", "cube control->kubectl", "iphone"} << QStringList{"\u001fbeta", "x\u001fy"};
        // Changing the heard text dismisses the old key jason/json, and the preferred side is
        // trimmed.
        QTest::newRow("correct a correction dismisses the old key")
            << json << QStringList{"correct", "J", " JSON ", "jay son"} << QString()
            << QStringList{"jay son->JSON", "kubectl", "iphone"}
            << QStringList{"\u001fbeta", "x\u001fy", "jason\u001fjson"};
        // A change of case alone keeps the same key, so nothing is dismissed.
        QTest::newRow("correct with the same key")
            << json << QStringList{"correct", "J", "Json", "Jason"} << QString()
            << QStringList{"Jason->Json", "kubectl", "iphone"} << QStringList{"\u001fbeta", "x\u001fy"};
        // An empty heard text turns the correction into a word entry and dismisses its old key.
        QTest::newRow("correct to a word entry")
            << json << QStringList{"correct", "J", "JSON", ""} << QString() << QStringList{"JSON", "kubectl", "iphone"}
            << QStringList{"\u001fbeta", "x\u001fy", "jason\u001fjson"};
        QTest::newRow("correct with two preferred words")
            << json << QStringList{"correct", "J", "two words", ""} << "Enter one preferred word." << before
            << QStringList{"\u001fbeta", "x\u001fy"};
        QTest::newRow("correct with five heard words")
            << json << QStringList{"correct", "J", "JSON", "a b c d e"}
            << "\u2018Heard as\u2019 must be four words or fewer." << before << QStringList{"\u001fbeta", "x\u001fy"};
        // An id no longer in the file makes a new entry in front instead of failing.
        QTest::newRow("correct a vanished entry keeps the correction")
            << json << QStringList{"correct", "gone", "Beta", "bay ta"} << QString()
            << QStringList{"bay ta->Beta"} + before << QStringList{"\u001fbeta", "x\u001fy"};
        // The removal finds J by id and dismisses a key made from the given texts, trimmed and
        // lower-cased.
        QTest::newRow("remove a correction")
            << json << QStringList{"remove", "J", " Jason ", "JSON"} << QString() << QStringList{"kubectl", "iphone"}
            << QStringList{"\u001fbeta", "x\u001fy", "jason\u001fjson"};
        // Removing a word entry dismisses no key.
        QTest::newRow("remove a word") << json << QStringList{"remove", "K", "", "kubectl"} << QString()
                                       << QStringList{"jason->JSON", "iphone"} << QStringList{"\u001fbeta", "x\u001fy"};
        // An unknown id removes nothing, and a key already dismissed is not listed twice.
        QTest::newRow("remove a dismissed key once") << json << QStringList{"remove", "gone", "x", "Y"} << QString()
                                                     << before << QStringList{"\u001fbeta", "x\u001fy"};
        QTest::newRow("learning off") << json << QStringList{"learning", "off"} << QString() << before
                                      << QStringList{"\u001fbeta", "x\u001fy"};
        // The newer file is refused with the message shown and stays as it was read.
        QTest::newRow("newer schema") << doc(kOneWord, 6) << QStringList{"learning", "off"}
                                      << "This vocabulary was created by a newer version of Quillmere."
                                      << QStringList{"Kubectl"} << QStringList();
    }
    void edits()
    {
        // Each row runs one operation through the awaited helpers. It then checks either that
        // nothing changed at all, or that exactly one save and one publication happened.
        QFETCH(QByteArray, initial);
        QFETCH(QStringList, operation);
        QFETCH(QString, error);
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, initial);
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        const QByteArray before = folder.read(folder.paths.vocabulary);
        const QList<VocabularyEntry> shownBefore = manager.entries();
        QSignalSpy published(&manager, &VocabularyManager::entriesChanged);

        VocabularyStatus status;
        // takeFirst leaves only the operation's arguments in the list.
        const QString op = operation.takeFirst();
        if (op == "add") {
            const auto result = awaited::addWords(manager, operation);
            if (!result)
                status = result.error();
        } else if (op == "correct") {
            VocabularyEntry entry = defaultVocabularyEntry();
            entry.id = operation[0];
            status = awaited::saveManualCorrection(manager, entry, operation[1], operation[2]);
        } else if (op == "remove") {
            VocabularyEntry entry = defaultVocabularyEntry();
            entry.id = operation[0];
            entry.originalWord = operation[1];
            entry.replacementWord = operation[2];
            status = awaited::removeEntry(manager, entry);
        } else if (op == "learning") {
            status = awaited::setAutomaticLearningEnabled(manager, operation[0] == "on");
        }

        // status is set only on failure, so an empty message means the row expects success.
        QCOMPARE(status ? status->message : QString(), error);
        // The file is read back through the document reader, with the backup as the fallback.
        const VocabularyDocument after = readVocabularyDocument(folder.paths.vocabulary, folder.paths.backup);
        QTEST(VocabularyFolder::words(after.entries), "entries");
        // A refused edit leaves the bytes, the shown entries and the signal untouched.
        if (status) {
            QCOMPARE(folder.read(folder.paths.vocabulary), before);
            QCOMPARE(manager.entries(), shownBefore);
            QCOMPARE(published.size(), 0);
            return;
        }
        QTEST(after.dismissedCorrections, "dismissed");
        QCOMPARE(folder.read(folder.paths.backup), folder.read(folder.paths.vocabulary));
        QCOMPARE(published.size(), 1);
        // Only the learning row turns the flag off.
        QCOMPARE(manager.automaticLearningEnabled(), op != "learning");
        // Touched entries are manual, stamped now; the others are as they were.
        for (const VocabularyEntry &e : after.entries) {
            // New entries carry generated 32-character ids, while a corrected entry keeps its own
            // id, so it is picked by the id given.
            if (e.id.size() == 32 || (op == "correct" && e.id == operation[0])) {
                QCOMPARE(e.source, "manual");
                QCOMPARE(e.scope, "global");
                QCOMPARE(e.occurrences, qint64(0));
                QVERIFY(
                    QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(e.updatedAt).hasMatch());
                // J keeps its app name and creation stamp through a correction.
                if (e.id == "J") {
                    QCOMPARE(e.appName, "Slack");
                    QCOMPARE(e.createdAt, "2024-01-01T00:00:00Z");
                }
                // New entries are created and updated at the same instant.
                if (e.id.size() == 32)
                    QCOMPARE(e.createdAt, e.updatedAt);
            }
        }
    }

    // Words added in one call share one creation stamp but get distinct ids. A later batch goes in
    // front of an earlier one, in its own input order.
    void addedWordsShareOneTimestamp()
    {
        VocabularyFolder folder;
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QCOMPARE(awaited::addWords(manager, {" Kubernetes ", "kubernetes", ""}).value(), QStringList{"Kubernetes"});
        QVERIFY(awaited::addWords(manager, {"alpha", "beta"}));
        const auto entries = folder.decode(folder.paths.vocabulary).entries;
        QCOMPARE(VocabularyFolder::words(entries), (QStringList{"alpha", "beta", "Kubernetes"}));
        QCOMPARE(entries[0].createdAt, entries[1].createdAt);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(entries[0].id).hasMatch());
        QVERIFY(entries[0].id != entries[1].id);
    }

    void unreadableVocabularyIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *op : {"add", "correct", "remove", "learning"})
            QTest::newRow(op) << op;
    }
    // With both the main file and the backup unreadable, each of the four edits fails with the
    // vocabulary domain's code 4 and its message. Neither file nor the learning flag changes.
    void unreadableVocabularyIsNeverReplaced()
    {
        QFETCH(QString, operation);
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, kBroken);
        folder.write(folder.paths.backup, "not json either");
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        VocabularyStatus status;
        if (operation == "add")
            status = awaited::addWords(manager, {"word"}).error();
        else if (operation == "correct")
            status = awaited::saveManualCorrection(manager, defaultVocabularyEntry(), "word", "");
        else if (operation == "remove")
            status = awaited::removeEntry(manager, defaultVocabularyEntry());
        else
            status = awaited::setAutomaticLearningEnabled(manager, false);
        QVERIFY(status);
        QVERIFY(status->is(VocabularyError::Domain::vocabulary, 4));
        QCOMPARE(status->message, "Quillmere couldn\u2019t read your vocabulary file, so it left it unchanged.");
        QCOMPARE(folder.read(folder.paths.vocabulary), kBroken);
        QCOMPARE(folder.read(folder.paths.backup), QByteArray("not json either"));
        QVERIFY(manager.automaticLearningEnabled());
    }

    // The main file is missing: a backup that is there but cannot be read stays as it
    // is, through the open and through an edit; only no backup at all means a new one.
    void backupIsReplacedOnlyWhenReadable_data()
    {
        // The rows are no backup, a readable backup, and three unreadable ones: not JSON, one byte
        // over the size cap, and a named pipe.
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no backup") << "none" << QStringList();
        QTest::newRow("valid") << "valid" << QStringList{"Kubectl"};
        QTest::newRow("not JSON") << "broken" << QStringList();
        QTest::newRow("over the size cap") << "huge" << QStringList();
        QTest::newRow("a pipe") << "pipe" << QStringList();
    }
    void backupIsReplacedOnlyWhenReadable()
    {
        QFETCH(QString, backup);
        VocabularyFolder folder;
        const QString path = folder.paths.backup;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (backup == "valid") {
            folder.write(path, doc(kOneWord));
        } else if (backup == "broken") {
            folder.write(path, kBroken);
        } else if (backup == "huge") {
            // resize extends the empty file to the cap plus one byte.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kVocabularyMaxBytes + 1));
        } else if (backup == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const bool unreadable = backup == "broken" || backup == "huge" || backup == "pipe";
        // lstat records the inode, size and mode, so a replacement of the backup would show even
        // if its bytes were the same.
        struct stat before {
        };
        ::lstat(QFile::encodeName(path).constData(), &before);
        // Each unreadable backup must log one warning saying it is left as it is.
        if (unreadable)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Could not read the vocabulary file .*backup.*left as it is$"));

        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QTEST(VocabularyFolder::words(manager.entries()), "shown");
        const auto added = awaited::addWords(manager, {"Zed"});

        // The edit fails, no main file is made, and the backup is still the same file with the
        // same size and mode.
        if (unreadable) {
            QVERIFY(!added);
            QVERIFY(added.error().is(VocabularyError::Domain::vocabulary, VocabularyError::kUnreadableFile));
            QVERIFY(!QFileInfo::exists(folder.paths.vocabulary));
            struct stat after {
            };
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_size, before.st_size);
            QCOMPARE(after.st_mode, before.st_mode);
            if (backup == "broken")
                QCOMPARE(folder.read(path), kBroken);
            return;
        }
        // With no backup or a readable one, the edit writes a main file and a matching backup with
        // Zed in front.
        QVERIFY(added);
        QCOMPARE(folder.read(path), folder.read(folder.paths.vocabulary));
        QCOMPARE(VocabularyFolder::words(folder.decode(path).entries),
                 QStringList{"Zed"} + (backup == "valid" ? QStringList{"Kubectl"} : QStringList()));
    }

    // With a broken main and a readable backup, the edit applies to the backup's entries and
    // writes a whole main file.
    void brokenMainIsRepairedByTheNextEdit()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, kBroken);
        folder.write(folder.paths.backup, doc(kOneWord));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QVERIFY(awaited::addWords(manager, {"Zed"}));
        QCOMPARE(VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries),
                 (QStringList{"Zed", "Kubectl"}));
    }

    // A regular file sits where the folder should be, so making the folder fails. The error is in
    // the posix domain, and nothing is shown.
    void folderThatCannotBeCreatedFailsTheEdit()
    {
        VocabularyFolder folder;
        folder.write(QFileInfo(folder.paths.vocabulary).absolutePath(), "a file where the folder goes");
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        const auto result = awaited::addWords(manager, {"word"});
        QVERIFY(!result);
        QCOMPARE(result.error().domain, VocabularyError::Domain::posix);
        QVERIFY(manager.entries().isEmpty());
    }

    void failedBackupWriteKeepsTheMainFile()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        // A 10 ms poll, so the main file is picked up soon after the failed edit.
        VocabularyManager manager(folder.paths, {10ms, false});
        QVERIFY(firstReadIn(manager));
        QDir().mkpath(folder.paths.backup); // a folder cannot be replaced by a file
        // What the manager shows as the edit ends: a poll tick that comes after it may
        // already publish the main file.
        std::optional<VocabularyResult<QStringList>> result;
        QStringList shownAtTheEnd;
        manager.addWords({"Zed"}, nullptr, [&](const VocabularyResult<QStringList> &added) {
            shownAtTheEnd = VocabularyFolder::words(manager.entries());
            result = added;
        });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QVERIFY(!*result);
        QCOMPARE(result->error().domain, VocabularyError::Domain::posix);
        // The failed save did not publish its own edit.
        QCOMPARE(shownAtTheEnd, QStringList{"Kubectl"});
        // The main file holds the edit, and the poll publishes it.
        QCOMPARE(VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries),
                 (QStringList{"Zed", "Kubectl"}));
        QTRY_COMPARE(VocabularyFolder::words(manager.entries()).size(), 2);
    }

    // Another process holds the lock: the edit waits for it on the worker, in bounded
    // waits, and then applies to what that process wrote.
    void editWaitsForTheRuntimesLock()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        // The third Timing field bounds each lock wait at 100 ms. Once one runs out,
        // waitingForLockChanged fires, and isWaitingForLock stays true until the edit lands.
        VocabularyManager manager(folder.paths, {std::chrono::hours(1), false, 100ms});
        QVERIFY(firstReadIn(manager));
        RuntimeStandIn runtime({"hold", folder.paths.lock, folder.paths.vocabulary, "Runtime"});
        QCOMPARE(runtime.readLine(), QByteArray("locked"));
        QSignalSpy waiting(&manager, &VocabularyManager::waitingForLockChanged);
        std::optional<VocabularyResult<QStringList>> added;
        manager.addWords({"Mine"}, nullptr, [&](const VocabularyResult<QStringList> &result) { added = result; });
        // The queued edit counts as pending while it waits.
        QCOMPARE(manager.pendingEdits(), 1);
        QVERIFY(waiting.wait(15000));
        QVERIFY(manager.isWaitingForLock());
        QVERIFY(!added);
        runtime.release();
        QTRY_VERIFY_WITH_TIMEOUT(added.has_value(), 15000);
        QVERIFY(*added);
        QVERIFY(!manager.isWaitingForLock());
        QCOMPARE(manager.pendingEdits(), 0);
        QVERIFY(runtime.finish());
        const QStringList onDisk = VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries);
        QCOMPARE(onDisk, (QStringList{"Mine", "Kubectl", "runtime->Runtime"}));
        QCOMPARE(VocabularyFolder::words(manager.entries()).size(), 3);
    }

    // Edits queue in call order behind one that waits. A manager that goes while they
    // wait (a quit) waits a bounded time, then keeps them for the next start, naming
    // their words in the log; the next manager applies them, in order, once the lock
    // is free, and only then removes the file that kept them.
    void waitingEditsAreKeptAtQuitAndLandAtTheNextStart()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        RuntimeStandIn runtime({"hold", folder.paths.lock, folder.paths.vocabulary});
        QCOMPARE(runtime.readLine(), QByteArray("locked"));
        QStringList finished;
        {
            VocabularyManager manager(folder.paths, {std::chrono::hours(1), false, 100ms, 300ms});
            QVERIFY(firstReadIn(manager));
            QSignalSpy waiting(&manager, &VocabularyManager::waitingForLockChanged);
            manager.addWords({"First"}, nullptr, [&](const auto &) { finished.append("First"); });
            // The removal targets Kubectl, the only shown entry.
            manager.removeEntry(manager.entries().first(), nullptr, [&](const auto &) { finished.append("remove"); });
            QVERIFY(waiting.wait(15000));
            // Each kept edit is named in the log as the manager is destroyed at the end of the
            // block.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept adding “First” in .*pending"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept removing “Kubectl” in .*pending"));
        }
        // No callback ran: the kept edits never finished in this manager.
        QVERIFY(finished.isEmpty());
        QCOMPARE(folder.read(folder.paths.vocabulary), doc(kOneWord));
        // The pending file is written with mode 0600, and the main file is untouched.
        QCOMPARE(testing::fileMode(folder.paths.pending), mode_t(0600));
        {
            // Still held at this start: the kept edits wait too, and new ones queue behind.
            VocabularyManager manager(folder.paths, {std::chrono::hours(1), false, 100ms, 300ms});
            QVERIFY(firstReadIn(manager));
            QCOMPARE(VocabularyFolder::words(manager.entries()), QStringList{"Kubectl"});
            // Second queues behind the kept edits. Those are replayed without callbacks, so only
            // Second reports.
            manager.addWords({"Second"}, nullptr, [&](const auto &) { finished.append("Second"); });
            runtime.release();
            QTRY_COMPARE_WITH_TIMEOUT(finished, QStringList{"Second"}, 15000);
            // The kept edits ran first, adding First and removing Kubectl, and then Second went in
            // front.
            QCOMPARE(VocabularyFolder::words(manager.entries()), (QStringList{"Second", "First"}));
            QVERIFY(!QFile::exists(folder.paths.pending));
        }
        QVERIFY(runtime.finish());
    }

    // Edits queued behind a job that outlives the quit's bound (a first read, the main file
    // made again from the backup, or an edit, each held at its start as if stuck in the
    // system) never start: the quit keeps them in order, named in the log, and the next
    // start applies them and removes the file. The job still running is named in the log
    // and left to end on its own thread (the application's process ends with it); an edit
    // that was running is kept first, and its job, going on later, no longer writes it.
    void editsQueuedBehindALongJobAreKeptAtQuit_data()
    {
        QTest::addColumn<bool>("mainMissing");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QStringList>("upkeepDropped");
        QTest::addColumn<QStringList>("running"); // edits kept as not finished
        QTest::addColumn<QStringList>("queued");  // edits kept as not started
        QTest::newRow("behind the first read")
            << false << QStringLiteral("the first read of ") << QStringList{"the removal of leftovers"} << QStringList{}
            << QStringList{"adding “First”", "switching learning off", "removing “Kubectl”"};
        QTest::newRow("behind the main file made again")
            << true << QStringLiteral("the re-creation of ")
            << QStringList{"the first read", "the removal of leftovers"} << QStringList{}
            << QStringList{"adding “First”", "switching learning off", "removing “Kubectl”"};
        QTest::newRow("an edit running at the quit")
            << false << QStringLiteral("adding “First”") << QStringList{} << QStringList{"adding “First”"}
            << QStringList{"switching learning off", "removing “Kubectl”"};
    }
    void editsQueuedBehindALongJobAreKeptAtQuit()
    {
        QFETCH(bool, mainMissing);
        QFETCH(QString, held);
        QFETCH(QStringList, upkeepDropped);
        QFETCH(QStringList, running);
        QFETCH(QStringList, queued);
        // Both files get kWords typed words plus Kubectl. In the row with no main file, the start
        // must make it again from the backup.
        constexpr int kWords = 1'000;
        VocabularyFolder folder;
        const QByteArray bytes = serializeVocabularyDocument(typedWords(kWords, true), VocabularyLayout::compact);
        if (!mainMissing)
            folder.write(folder.paths.vocabulary, bytes);
        folder.write(folder.paths.backup, bytes);
        VocabularyEntry kubectl;
        kubectl.id = QStringLiteral("W1");
        kubectl.replacementWord = QStringLiteral("Kubectl");
        // The gate holds the job named by held, through the jobStart hook, until it is opened.
        JobGate gate(held);
        {
            // No wait at all: the held job is still running when the grace ends.
            VocabularyManager::Timing timing{std::chrono::hours(1), false, 100ms, 0ms};
            timing.jobStart = gate.hook();
            VocabularyManager manager(folder.paths, timing);
            // The word is added without a callback, before the first read is in.
            manager.addWords({"First"});
            // Once the held job is blocked, the other two edits queue behind it.
            QVERIFY(gate.waitUntilHeld());
            manager.setAutomaticLearningEnabled(false);
            manager.removeEntry(kubectl);
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("still running at the quit, ends with the "
                                                                   "process: ") +
                                                    QRegularExpression::escape(held)));
            // Upkeep is done again at the next start.
            for (const QString &job : std::as_const(upkeepDropped))
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QStringLiteral("not started by the quit, dropped: ") + job));
            // Each edit must be logged once: as not finished if it was running, and as not started
            // otherwise.
            for (const QString &edit : running + queued)
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QStringLiteral("^Quillmere quit before this edit %1; "
                                                                       "kept %2 in .*pending\\.json for the next "
                                                                       "start$")
                                                            .arg(running.contains(edit) ? QStringLiteral("finished")
                                                                                        : QStringLiteral("started"),
                                                                 edit)));
            // No edit may ever be logged as dropped; only upkeep jobs can be.
            QTest::failOnWarning(QRegularExpression("dropped: (adding|switching|removing)"));
        }
        QCOMPARE(testing::fileMode(folder.paths.pending), mode_t(0600));
        const auto kept = readPendingVocabularyEdits(folder.paths.pending);
        QVERIFY(kept);
        QStringList described;
        for (const VocabularyEditRecord &record : *kept)
            described.append(record.description());
        // The pending file lists the running edit first, then the queued ones, in call order.
        QCOMPARE(described, running + queued);
        // The held job ends once let go; an edit kept is not written by it too.
        gate.open();
        // Opening the gate lets the held job end. The main file keeps its bytes, so an edit that
        // was running at the quit does not also write itself after being kept.
        QTRY_COMPARE_WITH_TIMEOUT(FileWorker::jobsOutlivingQuit(), 0, kVocabularyWaitMs);
        if (!mainMissing)
            QVERIFY(folder.read(folder.paths.vocabulary) == bytes);
        {
            VocabularyManager manager(folder.paths, quiet());
            QVERIFY(firstReadIn(manager));
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder.paths.pending), kVocabularyWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(manager.pendingEdits(), 0, kVocabularyWaitMs);
            // Adding First and removing Kubectl leaves kWords + 1 entries, and learning is now
            // off.
            QCOMPARE(manager.entries().size(), kWords + 1);
            QVERIFY(!manager.automaticLearningEnabled());
        }
        const VocabularyDocument onDisk = folder.decode(folder.paths.vocabulary);
        QCOMPARE(onDisk.entries.size(), kWords + 1);
        QCOMPARE(onDisk.entries.first().replacementWord, QStringLiteral("First"));
        // The last typed word, w0000999, is still last.
        QCOMPARE(onDisk.entries.last().replacementWord, QStringLiteral("w%1").arg(kWords - 1, 7, 10, QLatin1Char('0')));
        QVERIFY(!onDisk.automaticLearningEnabled);
    }

    // What the writer writes it reads back, up to the largest file it makes: a document
    // is pretty-printed while that fits the cap, compact when only that fits, and not
    // written at all beyond, so a file of the application's is never over the cap.
    void writtenAtTheSizeTheWriterReachesIsReadBack_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("mainMissing");
        QTest::addColumn<bool>("added");
        const int pretty = int(VocabularyLayout::pretty);
        const int compact = int(VocabularyLayout::compact);
        // At the pretty cap, the longer typed word no longer fits in pretty form but still fits
        // compact, so it lands.
        QTest::newRow("pretty at the cap: read back, a typed word added")
            << pretty << mostTypedWordsWithinTheCap(VocabularyLayout::pretty) << false << true;
        // At the compact cap, no layout can take one more word, so the add is refused.
        QTest::newRow("compact at the cap: read back, a typed word refused")
            << compact << mostTypedWordsWithinTheCap(VocabularyLayout::compact) << false << false;
        // With a 100,000-entry backup and no main file, the main is made again from the backup and
        // a word is added.
        QTest::newRow("main made again from a 100,000-entry backup: read back, a typed word added")
            << compact << 100'000 << true << true;
    }
    void writtenAtTheSizeTheWriterReachesIsReadBack()
    {
        QFETCH(int, layout);
        QFETCH(int, words);
        QFETCH(bool, mainMissing);
        QFETCH(bool, added);
        const QString typed = QStringLiteral("Typedword");
        VocabularyFolder folder;
        {
            const VocabularyDocument document = typedWords(words);
            const QByteArray bytes = serializeVocabularyDocument(document, VocabularyLayout(layout));
            // The prepared file is itself within the cap.
            QVERIFY(bytes.size() <= kVocabularyMaxBytes);
            if (!mainMissing)
                folder.write(folder.paths.vocabulary, bytes);
            folder.write(folder.paths.backup, bytes);
        }
        const QByteArray before = folder.read(folder.paths.backup);
        {
            VocabularyManager manager(folder.paths, quiet());
            QVERIFY(firstReadIn(manager));
            // Every typed word is read back on startup.
            QCOMPARE(manager.entries().size(), words);
            // Made again before the first read, within the cap.
            QCOMPARE(folder.read(folder.paths.vocabulary).size(), before.size());
            // A refused add logs a too-large warning.
            if (!added)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too large to read back"));
            // Longer than the words there: the pretty form no longer fits.
            const auto result = awaited::addWords(manager, {typed});
            if (added) {
                QVERIFY(result);
            } else {
                QVERIFY(!result);
                QVERIFY(result.error().is(VocabularyError::Domain::posix, EFBIG));
                // What the page's banner says of it: not the system's "File too large".
                QCOMPARE(vocabularyEditFailureMessage(result.error()),
                         QStringLiteral("The vocabulary is full. Remove entries to make room."));
            }
            // The shown entries grow by one only when the add landed.
            QCOMPARE(manager.entries().size(), words + (added ? 1 : 0));
        }
        const QByteArray main = folder.read(folder.paths.vocabulary);
        QVERIFY(main.size() <= kVocabularyMaxBytes);
        // Main and backup hold the same bytes, within the cap.
        QVERIFY(main == folder.read(folder.paths.backup));
        if (!added) {
            // A refused add leaves the files exactly as they were.
            QVERIFY(main == before);
            return;
        }
        // Written compact: one line.
        QCOMPARE(main.count('\n'), 1);
        // Read back by the next start.
        VocabularyManager next(folder.paths, quiet());
        QVERIFY(firstReadIn(next));
        QCOMPARE(next.entries().size(), words + 1);
        QCOMPARE(next.entries().first().replacementWord, typed);
    }

    // The other process lets go while the quit waits: the edit lands, nothing is kept.
    void editLandsWhenTheLockIsFreedDuringTheQuitWait()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        RuntimeStandIn runtime({"hold", folder.paths.lock, folder.paths.vocabulary});
        QCOMPARE(runtime.readLine(), QByteArray("locked"));
        {
            VocabularyManager manager(folder.paths, {std::chrono::hours(1), false, 100ms, 60s});
            QVERIFY(firstReadIn(manager));
            QSignalSpy waiting(&manager, &VocabularyManager::waitingForLockChanged);
            manager.addWords({"Late"});
            QVERIFY(waiting.wait(15000));
            runtime.release();
        }
        QVERIFY(runtime.finish());
        QCOMPARE(VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries),
                 (QStringList{"Late", "Kubectl"}));
        // Nothing had to be kept for the next start.
        QVERIFY(!QFile::exists(folder.paths.pending));
    }

    // A kept-edits file that cannot be read is left alone, and the vocabulary with it.
    void unreadableKeptEditsAreLeftAlone()
    {
        // The pending file is not JSON: a warning is logged, nothing is replayed, and both files
        // keep their bytes.
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        folder.write(folder.paths.pending, "{not json");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read; the file is left as it is"));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QTRY_COMPARE(manager.pendingEdits(), 0);
        QCOMPARE(folder.read(folder.paths.pending), QByteArray("{not json"));
        QCOMPARE(folder.read(folder.paths.vocabulary), doc(kOneWord));
    }

    // Edits read back from the kept file get the checks a typed edit gets: what the editor
    // refuses is dropped, named in the log, and never reaches the vocabulary; the rest land
    // in order, and the file goes.
    void keptEditsAreCheckedAsTypedOnes_data()
    {
        QTest::addColumn<QList<QByteArray>>("edits");
        QTest::addColumn<QStringList>("dropped"); // what the log says of each dropped edit
        QTest::addColumn<QStringList>("entries"); // document order after the start

        // A single word of 5 MiB; the log cuts it to 64 letters and an ellipsis.
        const QByteArray huge = "{\"kind\":\"add_words\",\"words\":[\"" + QByteArray(5 * 1024 * 1024, 'a') + "\"]}";
        // Two edits with only blank words are dropped, and the third lands.
        QTest::newRow("empty words") << QList<QByteArray>{R"({"kind":"add_words","words":[""]})",
                                                          R"({"kind":"add_words","words":["  ", "\n"]})",
                                                          R"({"kind":"add_words","words":["Good"]})"}
                                     << QStringList{"adding “”.*Enter at least one word",
                                                    "adding “  ”, “\n”.*Enter at least one word"}
                                     << QStringList{"Good", "Kubectl"};
        QTest::newRow("a 5 MB word") << QList<QByteArray>{huge, R"({"kind":"add_words","words":["Fine"]})"}
                                     << QStringList{"adding “a{64}…”.*Enter individual words only"}
                                     << QStringList{"Fine", "Kubectl"};
        // Repeats in one edit collapse to the first spelling, Dup. The later edit's dup then
        // updates it in place, so dup is what stays.
        QTest::newRow("repeated words") << QList<QByteArray>{R"({"kind":"add_words","words":["Dup","dup"," DUP "]})",
                                                             R"({"kind":"add_words","words":["dup"]})"}
                                        << QStringList{} << QStringList{"dup", "Kubectl"};
        // A list with a two-word item, a list with a non-text item, and a text given instead of a
        // list are each refused.
        QTest::newRow("words that are not one word")
            << QList<QByteArray>{R"({"kind":"add_words","words":["ok","two words"]})",
                                 R"({"kind":"add_words","words":[7]})", R"({"kind":"add_words","words":"Text"})"}
            << QStringList{"Enter individual words only", "Enter individual words only", "Enter at least one word"}
            << QStringList{"Kubectl"};
        // Five heard words and two preferred words are refused. The third edit is trimmed at its
        // ends, keeping its inner double space, and turns W1 into a correction.
        QTest::newRow("corrections the editor refuses")
            << QList<
                   QByteArray>{R"({"kind":"correction","id":"W1","original_word":"a b c d e","replacement_word":"Kubectl"})",
                               R"({"kind":"correction","id":"W1","original_word":"","replacement_word":"two words"})",
                               R"({"kind":"correction","id":"W1","original_word":" cube  control ","replacement_word":" kubectl "})"}
            << QStringList{"Heard as.*four words", "Enter one preferred word"} << QStringList{"cube  control->kubectl"};
        // Dropped here: a removal with a 2 MiB dismissed key, learnings with an empty heard text
        // or a blank app, a flag given as text, an unknown kind, and a value that is not an
        // object. Only the last learning lands.
        QTest::newRow("removals and learning beyond what the editor makes")
            << QList<
                   QByteArray>{"{\"kind\":\"remove\",\"id\":\"W1\",\"dismissed_key\":\"" +
                                   QByteArray(2 * 1024 * 1024, 'k') + "\\u001fx\",\"replacement_word\":\"Kubectl\"}",
                               R"({"kind":"learned","pairs":[["", "Name"]],"app_name":"Slack","context_terms":["Name"]})",
                               R"({"kind":"learned","pairs":[["nane","Name"]],"app_name":" ","context_terms":["Name"]})",
                               R"({"kind":"learning","enabled":"no"})",
                               R"({"kind":"erase_all"})",
                               R"([1,2])",
                               R"({"kind":"learned","pairs":[["nane","Name"]],"app_name":"Slack","context_terms":["Name"]})"}
            << QStringList{"removing “Kubectl”",
                           "learning “Name”",
                           "learning “Name”",
                           "switching learning off",
                           "an edit of an unknown kind",
                           "an edit of an unknown kind"}
            << QStringList{"nane->Name", "Kubectl"};
    }

    void keptEditsAreCheckedAsTypedOnes()
    {
        QFETCH(QList<QByteArray>, edits);
        QFETCH(QStringList, dropped);
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        folder.write(folder.paths.pending, keptEdits(edits));
        // Each dropped edit must log once. DotMatchesEverything lets a pattern match across a
        // newline carried by a word.
        for (const QString &edit : dropped)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept at the last quit is dropped \\(.*" + edit,
                                                                  QRegularExpression::DotMatchesEverythingOption));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        // The pending file goes once every kept edit has been replayed or dropped.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder.paths.pending), 60000);
        QTRY_COMPARE(manager.pendingEdits(), 0);
        const VocabularyDocument after = folder.decode(folder.paths.vocabulary);
        QTEST(VocabularyFolder::words(after.entries), "entries");
        QCOMPARE(folder.read(folder.paths.backup), folder.read(folder.paths.vocabulary));
        // Nothing the editor could not have written: no blank or overlong text anywhere.
        QVERIFY(folder.read(folder.paths.vocabulary).size() < 16 * 1024);
        for (const VocabularyEntry &e : after.entries)
            QVERIFY2(!e.replacementWord.trimmed().isEmpty() && e.replacementWord.size() <= kPhraseCharacters,
                     qPrintable(e.replacementWord.left(80)));
        // A dismissed key holds at most two phrases and the separator.
        for (const QString &key : after.dismissedCorrections)
            QVERIFY(key.size() <= 2 * kPhraseCharacters + 1);
        // The learning edit given as text was dropped, so learning stays on.
        QCOMPARE(after.automaticLearningEnabled, true);
    }

    // Any number of kept edits run in one pass over the entries, and give what running
    // them one at a time gives: the indexes follow keys that change, entries that go and
    // come back, repeated ids and dismissed keys dismissed again.
    void keptEditsInOnePassMatchOneAtATime_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QList<QByteArray>>("edits");

        const QByteArray json = doc(R"({"id":"J","original_word":"jason","replacement_word":"JSON","source":"observed"},
                                       {"id":"K","replacement_word":"kubectl"},
                                       {"id":"D","replacement_word":"dup"},
                                       {"id":"D","original_word":"x","replacement_word":"dup"},
                                       {"id":"E","replacement_word":"Dup"})",
                                    5, R"(, "dismissed_corrections": ["\u001fbeta", "x\u001fy", "\u001fbeta"])");
        // K's key changes, K is then added again as a word in other cases, and finally it becomes
        // a word entry again.
        QTest::newRow("keys that change and come back")
            << json
            << QList<QByteArray>{
                   R"({"kind":"correction","id":"K","original_word":"cube","replacement_word":"kubectl"})",
                   R"({"kind":"add_words","words":["Kubectl","JSON"]})",
                   R"({"kind":"correction","id":"J","original_word":"","replacement_word":"Json"})",
                   R"({"kind":"add_words","words":["json"]})",
                   R"({"kind":"correction","id":"K","original_word":"","replacement_word":"kubectl"})",
                   R"({"kind":"add_words","words":["KUBECTL"]})"};
        // The edits mix removals by a repeated id and by an empty key, re-adds, a removal of an
        // unknown id that only dismisses, and a correction of an unknown id.
        QTest::newRow("repeated ids, removals and re-adds")
            << json
            << QList<QByteArray>{
                   R"({"kind":"remove","id":"D","dismissed_key":"x\u001fdup","replacement_word":"dup"})",
                   R"({"kind":"add_words","words":["dup","beta"]})",
                   R"({"kind":"remove","id":"E","dismissed_key":"","replacement_word":"Dup"})",
                   R"({"kind":"add_words","words":["dup"]})",
                   R"({"kind":"remove","id":"nobody","dismissed_key":"\u001fbeta","replacement_word":"b"})",
                   R"({"kind":"correction","id":"gone","original_word":"x","replacement_word":"dup"})",
                   R"({"kind":"add_words","words":["beta"]})"};
        // Learnings with repeated pairs are mixed with typed edits, a switch of the learning flag,
        // and the removal of a corrected entry.
        QTest::newRow("learning over typed edits")
            << json
            << QList<QByteArray>{
                   R"({"kind":"learned","pairs":[["jason","JSON"],["nane","Name"],["nane","Name"]],"app_name":"Slack","context_terms":["Name","Team"]})",
                   R"({"kind":"add_words","words":["Name"]})",
                   R"({"kind":"correction","id":"J","original_word":"jay son","replacement_word":"JSON"})",
                   R"({"kind":"learned","pairs":[["jason","JSON"]],"app_name":"Mail","context_terms":["Ann"]})",
                   R"({"kind":"learning","enabled":false})",
                   R"({"kind":"remove","id":"J","dismissed_key":"jay son\u001fjson","replacement_word":"JSON"})"};
        // A pass's first learning scans the entries, later ones use the index; a key with
        // a separator in its heard text is always looked up in the index.
        QTest::newRow("learnings by scan and by index")
            << doc(R"({"id":"A","original_word":" Jon Smith ","replacement_word":"john smith"},
                      {"id":"B","original_word":"jon smith","replacement_word":"John Smith"},
                      {"id":"C","original_word":"naan","replacement_word":"Name"},
                      {"id":"D","original_word":"NAAN","replacement_word":"name"},
                      {"id":"F","original_word":"a\u001fb","replacement_word":"c"})")
            << QList<QByteArray>{
                   R"({"kind":"remove","id":"C","dismissed_key":"naan\u001fname","replacement_word":"Name"})",
                   R"({"kind":"learned","pairs":[["jon smith","John Smith"],["naan","NAME"],["new one","New"]],"app_name":"Slack","context_terms":["Ann"]})",
                   R"({"kind":"learned","pairs":[["NEW ONE","new"],[" jon smith","John Smith"]],"app_name":"Mail","context_terms":["Bo"]})",
                   R"({"kind":"learned","pairs":[["a","b\u001fc"]],"app_name":"Mail","context_terms":["Cy"]})"};
    }

    // Each edit is first checked as a replayed edit is, then applied to two copies of the initial
    // document with the same stamp: one edit per call, and all in one call. The two outlines must
    // match.
    void keptEditsInOnePassMatchOneAtATime()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QList<QByteArray>, edits);
        const QString now = QStringLiteral("2026-01-01T00:00:00Z");
        QList<VocabularyEditRecord> records;
        for (const QByteArray &edit : edits) {
            const auto checked = checkedVocabularyEdit({QJsonDocument::fromJson(edit).object()});
            // The failing edit's JSON is printed with the failure.
            QVERIFY2(checked, edit.constData());
            records.append(checked.value());
        }
        // Decoding must succeed, so the result is dereferenced directly.
        VocabularyDocument oneAtATime = *decodeVocabularyDocument(initial);
        for (const VocabularyEditRecord &record : std::as_const(records))
            applyVocabularyEdits(oneAtATime, {record}, now);
        VocabularyDocument onePass = *decodeVocabularyDocument(initial);
        applyVocabularyEdits(onePass, records, now);
        QCOMPARE(outline(onePass), outline(oneAtATime));
        // And each one at a time is the edit as the editor makes it.
        QVERIFY(outline(onePass) != outline(*decodeVocabularyDocument(initial)));
    }

    // Twelve thousand kept edits land in one locked pass: each word once, in order.
    void manyKeptEditsLand()
    {
        constexpr int kEdits = 12000;
        QList<QByteArray> edits;
        // With i % 10000, the edits add w0 to w9999 and then add w0 to w1999 a second time.
        for (int i = 0; i < kEdits; ++i)
            edits.append(QStringLiteral(R"({"kind":"add_words","words":["w%1"]})").arg(i % 10000).toUtf8());
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        folder.write(folder.paths.pending, keptEdits(edits));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder.paths.pending), 120000);
        QTRY_COMPARE(manager.pendingEdits(), 0);
        const QStringList words = VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries);
        // Ten thousand distinct words plus Kubectl.
        QCOMPARE(words.size(), 10001);
        // The last edits were repeats of the first: those entries were made manual again
        // in place, so the order is that of the first additions, latest first.
        QCOMPARE(words.first(), QStringLiteral("w9999"));
        QCOMPARE(words.at(9999), QStringLiteral("w0"));
        QCOMPARE(words.last(), QStringLiteral("Kubectl"));
        // A set of the same size shows that no word appears twice.
        QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), 10001);
    }

    // A word that cannot land at a quit is kept even when an older kept-edits file cannot
    // be read: that file is moved aside as it is, and the word starts a new one.
    void unreadableKeptEditsAndANewWordAreBothKept()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        folder.write(folder.paths.pending, "{not json");
        RuntimeStandIn runtime({"hold", folder.paths.lock, folder.paths.vocabulary});
        // The lock stays held, so Fresh cannot land before the quit and has to be kept.
        QCOMPARE(runtime.readLine(), QByteArray("locked"));
        {
            VocabularyManager manager(folder.paths, {std::chrono::hours(1), false, 100ms, 300ms});
            QVERIFY(firstReadIn(manager));
            QSignalSpy waiting(&manager, &VocabularyManager::waitingForLockChanged);
            manager.addWords({"Fresh"});
            QVERIFY(waiting.wait(15000));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read or added to; that file is kept as "
                                                                  ".*pending\\.json\\.set-aside-"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept adding “Fresh” in .*pending"));
        }
        const QStringList aside = QDir(QFileInfo(folder.paths.pending).absolutePath())
                                      .entryList({QStringLiteral("*.pending.json.set-aside-*")}, QDir::Files);
        // The unreadable file is moved aside once, byte for byte.
        QCOMPARE(aside.size(), 1);
        const QString asidePath = QFileInfo(folder.paths.pending).absolutePath() + u'/' + aside.first();
        QCOMPARE(folder.read(asidePath), QByteArray("{not json"));
        runtime.release();
        QVERIFY(runtime.finish());
        {
            VocabularyManager manager(folder.paths, quiet());
            QVERIFY(firstReadIn(manager));
            // The next start replays Fresh from the new pending file and leaves the set-aside file
            // as it is.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder.paths.pending), 60000);
            QTRY_COMPARE(manager.pendingEdits(), 0);
        }
        QCOMPARE(VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries),
                 (QStringList{"Fresh", "Kubectl"}));
        QCOMPARE(folder.read(asidePath), QByteArray("{not json"));
    }

    // What a write killed before its rename left beside the vocabulary's files goes at the
    // next start, under the lock: the document's and the backup's at once (only a holder of
    // the lock writes them), the kept edits' once abandoned (a quitting instance writes them
    // because it cannot take the lock). Anything else stays, however old: a near match, or a
    // name of the same shape that the runtime, another program or a person left.
    void leftoverTemporaryFilesGoAtTheNextStart()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        const QString data = QFileInfo(folder.paths.vocabulary).absolutePath();
        const QString cache = QFileInfo(folder.paths.legacy).absolutePath();
        // A minute past the abandoned age, so a file this old counts as abandoned.
        const auto old = std::chrono::duration_cast<std::chrono::seconds>(fileio::kAbandonedTemporaryAge) + 60s;
        // Moves only the modification time back by age, leaving the access time alone and not
        // following symlinks.
        const auto makeOlder = [](const QString &path, std::chrono::seconds age) {
            const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - time_t(age.count()), 0}};
            return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
        };
        // The writer's own steps up to its rename, as a write killed there leaves them.
        const auto leftOverByWriteOf = [&](const QString &target, std::chrono::seconds age) {
            // Runs the writer's own temporary-file and write steps for target and stops before any
            // rename. It returns the temporary's name once aged, or an empty string if a step
            // failed.
            const QByteArray bytes(2 * 1024 * 1024, '{');
            QByteArray temporary;
            const bool left = fileio::detail::fillTemporary(
                target, mode_t(0600), nullptr,
                [&](int fd) { return fileio::detail::writeAll(fd, bytes.constData(), bytes.size(), nullptr); },
                &temporary);
            return left && makeOlder(QFile::decodeName(temporary), age) ? QFile::decodeName(temporary) : QString();
        };
        // The main file's and the backup's temporaries must go whatever their age; the kept edits'
        // temporary goes only once it is older than the abandoned age.
        const QStringList leftovers{leftOverByWriteOf(folder.paths.vocabulary, 0s),
                                    leftOverByWriteOf(folder.paths.backup, 0s),
                                    leftOverByWriteOf(folder.paths.pending, old)};
        // A quitting instance's write of the kept edits may still be under way.
        const QString keptEditsUnderWay = leftOverByWriteOf(folder.paths.pending, 0s);
        // Every leftover and the fresh kept-edits temporary were made.
        QVERIFY(!leftovers.contains(QString()) && !keptEditsUnderWay.isEmpty());
        const QString mark = QStringLiteral(".quillmere-onboarding-tmp-");
        // A temporary is named after its target with a leading dot, followed by the mark and a
        // suffix.
        QVERIFY2(QFileInfo(leftovers[0]).fileName().startsWith(".quillmere_vocabulary.json" + mark),
                 qPrintable(leftovers[0]));
        // Near matches that must stay: suffixes of five and of seven characters, a dash in the
        // suffix, no leading dot, an extra letter in the target's name, the legacy file's folder,
        // and names without the mark. Each one is aged past the abandoned age.
        QStringList kept{data + "/.quillmere_vocabulary.json" + mark + "AbC12",
                         data + "/.quillmere_vocabulary.json" + mark + "AbC1234",
                         data + "/.quillmere_vocabulary.json" + mark + "Ab-123",
                         data + "/quillmere_vocabulary.json" + mark + "AbC123",
                         data + "/.quillmere_vocabulary.jsonx" + mark + "AbC123",
                         cache + "/.quillmere_vocabulary.json" + mark + "AbC123",
                         data + "/.quillmere_vocabulary.json.AbC123",
                         data + "/.quillmere_vocabulary.json.mine01",
                         data + "/.quillmere_vocabulary.backup.json.saved1",
                         data + "/.quillmere_vocabulary.pending.jso.q1W2e3"};
        for (const QString &path : std::as_const(kept)) {
            folder.write(path, QByteArray(10, '{'));
            QVERIFY(makeOlder(path, old));
        }
        // The kept edits' fresh temporary must stay too.
        kept.append(keptEditsUnderWay);
        // A symlink and a directory with a matching name must stay.
        const QString link = data + "/.quillmere_vocabulary.json" + mark + "LnK123";
        const QString directory = data + "/.quillmere_vocabulary.json" + mark + "DiR123";
        QCOMPARE(::symlink(QFile::encodeName(leftovers[0]).constData(), QFile::encodeName(link).constData()), 0);
        QVERIFY(QDir().mkdir(directory));
        // Only root can hand a file to another user; a matching file owned by someone else must
        // stay.
        if (::getuid() == 0) {
            const QString others = data + "/.quillmere_vocabulary.json" + mark + "Oth123";
            folder.write(others, "{");
            QCOMPARE(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
            kept.append(others);
        }

        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        // The leftovers are cleared on the manager's worker, so their removal is awaited.
        for (const QString &path : leftovers)
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(path), 60000);
        for (const QString &path : std::as_const(kept))
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(directory).isDir());
        // The main file itself is never touched by the cleanup.
        QCOMPARE(folder.read(folder.paths.vocabulary), doc(kOneWord));
    }

    void concurrentEditsLoseNothing()
    {
        VocabularyFolder folder;
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QStringList theirs, mine;
        for (int i = 0; i < 40; ++i) {
            theirs.append(QStringLiteral("Their%1").arg(i));
            mine.append(QStringLiteral("mine%1").arg(i));
        }
        RuntimeStandIn runtime(QStringList{"edits", folder.paths.lock, folder.paths.vocabulary} + theirs);
        QCOMPARE(runtime.readLine(), QByteArray("started"));
        for (const QString &word : mine)
            QVERIFY(awaited::addWords(manager, {word}));
        QVERIFY(runtime.finish());
        const QStringList onDisk = VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries);
        for (const QString &word : mine)
            QVERIFY2(onDisk.contains(word), qPrintable(word));
        for (const QString &word : theirs)
            QVERIFY2(onDisk.contains(word.toLower() + "->" + word), qPrintable(word));
    }

    // The second edit must apply to bytes rewritten behind the manager's back: Helmctl stays,
    // Kubectl does not come back, and the backup matches.
    void editReadsTheRuntimesRewriteOfTheSameSizeAndTime()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        VocabularyManager manager(folder.paths, quiet());
        QVERIFY(firstReadIn(manager));
        QVERIFY(awaited::addWords(manager, {"Zed"}));
        // Rewritten in place between two edits: same size, same modification time.
        struct stat saved {
        };
        QCOMPARE(::stat(QFile::encodeName(folder.paths.vocabulary).constData(), &saved), 0);
        QByteArray bytes = VocabularyFolder::read(folder.paths.vocabulary);
        QVERIFY(bytes.contains("Kubectl"));
        bytes.replace("Kubectl", "Helmctl");
        VocabularyFolder::write(folder.paths.vocabulary, bytes);
        const timespec times[2] = {saved.st_atim, saved.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(folder.paths.vocabulary).constData(), times, 0), 0);

        QVERIFY(awaited::addWords(manager, {"Yak"}));
        const QStringList onDisk = VocabularyFolder::words(folder.decode(folder.paths.vocabulary).entries);
        QCOMPARE(QSet<QString>(onDisk.begin(), onDisk.end()), (QSet<QString>{"Helmctl", "Zed", "Yak"}));
        QCOMPARE(VocabularyFolder::read(folder.paths.backup), VocabularyFolder::read(folder.paths.vocabulary));
    }

    // Outside rewrites must be published both through the watch, with an hour-long poll, and
    // through a 20 ms poll alone.
    void runtimeRewritesArePublished_data()
    {
        QTest::addColumn<bool>("watch");
        QTest::newRow("watch") << true;
        QTest::newRow("poll alone") << false;
    }
    void runtimeRewritesArePublished()
    {
        QFETCH(bool, watch);
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        // With the watch on, the poll is too slow to be what publishes.
        VocabularyManager manager(folder.paths,
                                  {watch ? std::chrono::milliseconds(std::chrono::hours(1)) : 20ms, watch});
        RuntimeStandIn runtime({"edits", folder.paths.lock, folder.paths.vocabulary, "Runtime"});
        QVERIFY(runtime.finish());
        QTRY_COMPARE(VocabularyFolder::words(manager.entries()), (QStringList{"Kubectl", "runtime->Runtime"}));
        // Watched again after the replace.
        RuntimeStandIn again({"edits", folder.paths.lock, folder.paths.vocabulary, "Again"});
        QVERIFY(again.finish());
        QTRY_COMPARE(manager.entries().size(), 3);
    }

    void ownSavePublishesOnce()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        // Watch on and a 10 ms poll, so any extra reload would show as an extra publication.
        VocabularyManager manager(folder.paths, {10ms, true});
        QVERIFY(firstReadIn(manager));
        QSignalSpy published(&manager, &VocabularyManager::entriesChanged);
        QVERIFY(awaited::addWords(manager, {"Zed"}));
        QCOMPARE(published.size(), 1);
        // Neither the watch event nor the ticks after the save reload; the runtime's write
        // that follows is the only other publication.
        RuntimeStandIn runtime({"edits", folder.paths.lock, folder.paths.vocabulary, "Runtime"});
        QVERIFY(runtime.finish());
        QTRY_COMPARE(manager.entries().size(), 3);
        QCOMPARE(published.size(), 2);
    }

    // The main file is deleted under a watching manager. The manager shows the backup's entries,
    // then writes the main file again with the backup's bytes and mode 0600.
    void deletedMainIsReloadedFromTheBackupAndRecreated()
    {
        VocabularyFolder folder;
        folder.write(folder.paths.vocabulary, doc(kOneWord));
        VocabularyManager manager(folder.paths, {10ms, true});
        QVERIFY(firstReadIn(manager));
        QVERIFY(awaited::addWords(manager, {"Zed"}));
        QSignalSpy published(&manager, &VocabularyManager::entriesChanged);
        QVERIFY(QFile::remove(folder.paths.vocabulary));
        QTRY_VERIFY(published.size() >= 1);
        QCOMPARE(VocabularyFolder::words(manager.entries()), (QStringList{"Zed", "Kubectl"}));
        QTRY_VERIFY(QFileInfo::exists(folder.paths.vocabulary));
        QCOMPARE(folder.read(folder.paths.vocabulary), folder.read(folder.paths.backup));
        QCOMPARE(testing::fileMode(folder.paths.vocabulary), mode_t(0600));
    }

    // Saving a document that claims schema 6 is refused with code 3 and writes nothing.
    void newerSchemaIsNeverSaved()
    {
        VocabularyFolder folder;
        VocabularyDocument newer = defaultVocabularyDocument();
        newer.schemaVersion = 6;
        const auto status = saveVocabularyDocument(newer, folder.paths.vocabulary, folder.paths.backup);
        QVERIFY(status && status->is(VocabularyError::Domain::vocabulary, 3));
        QVERIFY(!QFileInfo::exists(folder.paths.vocabulary));
    }

    // The rows set out the three checks. The single check wants one word. The phrase check takes
    // two words but not three. The limit check takes three words but not five, and fails on 97
    // characters.
    void displayTests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("phrase");
        QTest::addColumn<bool>("withinLimit");
        QTest::newRow("word") << " Kubernetes\n" << true << true << true;
        QTest::newRow("empty") << "  " << false << false << false;
        QTest::newRow("two words") << "New York" << false << true << true;
        QTest::newRow("three words") << "a b c" << false << false << true;
        QTest::newRow("five words") << "a b c d e" << false << false << false;
        QTest::newRow("punctuation") << "--" << false << false << false;
        QTest::newRow("a word and punctuation") << "ok --" << false << false << false;
        // The 64 e-plus-accent pairs are 128 code units yet pass, so the length is not counted in
        // code units.
        QTest::newRow("64 decomposed characters") << QString("e\u0301").repeated(64) << true << true << true;
        // Sixty-five letters are too long for a single word but not for a phrase.
        QTest::newRow("65 characters") << QString(65, 'a') << false << true << true;
        QTest::newRow("97 characters") << QString(48, 'a') + " " + QString(48, 'b') << false << false << false;
        QTest::newRow("digits of another script") << "\u0663\u0664" << true << true << true;
        // A no-break space still splits the text into two words.
        QTest::newRow("no-break space inside") << "a\u00A0b" << false << true << true;
    }
    void displayTests()
    {
        QFETCH(QString, text);
        QTEST(isSingleVocabularyWord(text, false), "single");
        QTEST(isObservedVocabularyPhrase(text), "phrase");
        QTEST(isWithinWordLimit(text, false), "withinLimit");
    }
};

QUILLMERE_TEST_MAIN(TestVocabularyManager)
#include "tst_vocabularymanager.moc"
