/*
 * Exercises the feedback-export code: comparing the typed text with a user's correction (three
 * change flags plus a word diff), building the JSON payload and its optional audio attachment,
 * rendering the Markdown report, and writing export bundle folders to disk. The helpers in the
 * anonymous namespace turn diffs into short strings and replay them on word lists, so expectations
 * can be written as plain lists. Tests that need a clip first write it under the transcript audio
 * directory, because prepareFeedbackRequest and exportFeedbackBundle read the file named by the
 * entry's audio_relative_path from there. exportBundle checks that the exports folder does not
 * exist yet when it starts, and exportsFolderVisibility removes that folder itself.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/UrlOpener.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptFeedbackExport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>

using namespace quillmere;
using testing::writeFile;

namespace {

// Short wrapper so test tables can write UTF-8 literals, including escaped byte sequences, as
// QStrings.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// "remove 2 x" / "insert 0 y", one change per item.
QStringList describe(const QList<TranscriptFeedbackWordDiff> &diff)
{
    QStringList out;
    for (const TranscriptFeedbackWordDiff &change : diff)
        out.append(QStringLiteral("%1 %2 %3").arg(change.kind).arg(change.offset).arg(change.value));
    return out;
}

// Replays a diff in the given order, and each offset refers to the list as already changed by the
// earlier items. Example: "remove 0 the", "insert 0 a", "insert 3 down" on [the, cat, sat] gives
// [cat, sat], then [a, cat, sat], then [a, cat, sat, down].
QStringList applyDiff(QStringList words, const QList<TranscriptFeedbackWordDiff> &diff)
{
    for (const TranscriptFeedbackWordDiff &change : diff) {
        // Any kind other than "remove" is treated as an insertion; a removal uses only the offset
        // and ignores the value.
        if (change.kind == u"remove")
            words.removeAt(change.offset);
        else
            words.insert(change.offset, change.value);
    }
    return words;
}

// An entry with padding and blanks that the payload and report must trim or drop: spaces around
// inserted_text and app_name, a whitespace-only model_name and an upper-case clip extension.
// audio_duration_ms is zero so payloadKeys can check that a zero duration is still written.
TranscriptHistoryEntry sampleEntry()
{
    TranscriptHistoryEntry e;
    e.id = QStringLiteral("ABCDEF1234-5678");
    e.created_at = QStringLiteral("2025-03-04T10:20:30Z");
    e.inserted_text = QStringLiteral(" the cat sat ");
    e.recognized_text = QStringLiteral("the cat sat");
    e.app_name = QStringLiteral(" Mail ");
    e.window_title = QStringLiteral("Inbox");
    e.model_name = QStringLiteral("   ");
    e.context_prompt = QStringLiteral("names");
    e.context_name_candidates = {QStringLiteral("Ann")};
    e.context_available = true;
    e.applied_corrections = {{QStringLiteral("cat"), QStringLiteral("Cat")}};
    // Relative to the transcript audio directory; payloadKeys and exportBundle create this file
    // before they use the entry.
    e.audio_relative_path = QStringLiteral("day/clip.M4A");
    e.audio_duration_ms = 0;
    return e;
}

// Put in place of the platform URL opener by ScopedPlatformDouble; it records each URL instead of
// opening it and reports success.
class RecordingOpener : public platform::UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

class TestFeedbackPayload : public QObject
{
    Q_OBJECT

private slots:
    // Rows separate content changes (different words) from formatting-only changes (whitespace,
    // line breaks). The bullets row shows that dropping the list markers yields diff items, yet it
    // counts as formatting and not as content.
    void comparison_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<bool>("textChanged");
        QTest::addColumn<bool>("contentChanged");
        QTest::addColumn<bool>("formattingChanged");
        QTest::addColumn<QStringList>("diff");
        QTest::newRow("words replaced and added")
            << u("the cat sat") << u("a cat sat down") << true << true << false
            << QStringList{u("remove 0 the"), u("insert 0 a"), u("insert 3 down")};
        // Removals run from the highest offset down, so every offset is still valid when applied:
        // "remove 1 two" leaves [one], then "remove 0 one" leaves nothing.
        QTest::newRow("all removed") << u("one two") << QString() << true << true << false
                                     << QStringList{u("remove 1 two"), u("remove 0 one")};
        QTest::newRow("one inserted") << u("hello world") << u("hello big world") << true << true << false
                                      << QStringList{u("insert 1 big")};
        // Split on whitespace, the typed text is [marker, milk, marker, eggs]; removing index 2
        // and then index 0 leaves [milk, eggs].
        QTest::newRow("bullets to one line")
            << u("\xe2\x80\xa2 milk\n\xe2\x80\xa2 eggs") << u("milk eggs") << true << false << true
            << QStringList{u("remove 2 \xe2\x80\xa2"), u("remove 0 \xe2\x80\xa2")};
        // Only whitespace differs, so text_changed is set and the word diff is empty. Only
        // formatting_changed is raised, not content_changed.
        QTest::newRow("inner spacing only") << u("a b") << u("a  b") << true << false << true << QStringList();
        QTest::newRow("trailing CR LF") << u("a b") << u("a b\r\n") << true << false << true << QStringList();
        QTest::newRow("equal") << u("a b") << u("a b") << false << false << false << QStringList();
        // The two spellings differ byte for byte, yet the row expects no change at all, so
        // equality is decided on canonically equivalent text.
        QTest::newRow("canonically equal words")
            << u("caf\xc3\xa9") << u("cafe\xcc\x81") << false << false << false << QStringList();
        // Both kinds change at once: the word "b" becomes "c" and a line break replaces the space.
        QTest::newRow("words and line breaks changed")
            << u("a b") << u("a\nc") << true << true << true << QStringList{u("remove 1 b"), u("insert 1 c")};
    }
    void comparison()
    {
        QFETCH(QString, typed);
        QFETCH(QString, corrected);
        QFETCH(bool, textChanged);
        QFETCH(bool, contentChanged);
        QFETCH(bool, formattingChanged);
        QFETCH(QStringList, diff);
        TranscriptHistoryEntry entry;
        entry.inserted_text = typed;
        // Only inserted_text is set on the entry; the draft carries the correction, no notes, and
        // both flags false.
        const auto request = prepareFeedbackRequest(entry, feedbackDraft{corrected, {}, false, false});
        QVERIFY(request);
        const TranscriptFeedbackBodyPayload &body = request->payload.feedback;
        QCOMPARE(body.content_changed, contentChanged);
        QCOMPARE(body.formatting_changed, formattingChanged);
        QCOMPARE(describe(body.word_diff), diff);
        QCOMPARE(body.text_changed, textChanged);
    }

    // Replaying the diff must turn a into b, and its length must match a shortest edit script, so
    // a correct but longer script fails.
    void wordDiffTurnsOneListIntoTheOther()
    {
        const QString a = u("the quick brown fox jumps over the lazy dog and the cat");
        const QString b = u("a quick red fox leaps over lazy dogs and the the cat again");
        const QList<TranscriptFeedbackWordDiff> diff = computeWordDiff(a, b);
        QCOMPARE(applyDiff(a.split(u' '), diff), b.split(u' '));
        // "the" becomes "a" at the very start, and the removal is listed before the insertion at
        // the same point.
        QCOMPARE(diff.first().kind, u("remove"));
        // Shortest: 7 words in common (quick fox over lazy and the cat), so 5 removals and 6 insertions.
        QCOMPARE(diff.size(), 11);
    }

    // Past kMaxWordDiffEdits the diff gives up on a minimal script and returns the plain one. It
    // removes every word of a from the last down to the first, then inserts every word of b from
    // the first up.
    void wordDiffBeyondTheBoundIsThePlainScript()
    {
        QStringList a;
        QStringList b;
        // The loop runs up to kMaxWordDiffEdits inclusive, so each list gets kMaxWordDiffEdits + 1
        // words with none in common. A script needs twice that many edits, which is more than the
        // bound.
        for (qsizetype i = 0; i <= kMaxWordDiffEdits; ++i) {
            a.append(QStringLiteral("a%1").arg(i));
            b.append(QStringLiteral("b%1").arg(i));
        }
        const QList<TranscriptFeedbackWordDiff> diff = computeWordDiff(a.join(u' '), b.join(u' '));
        QCOMPARE(diff.size(), a.size() + b.size());
        // The four probes are the first and last removal and the first and last insertion: removal
        // indices count down to 0, insertion indices count up from 0.
        QCOMPARE(describe({diff.first(), diff.at(a.size() - 1), diff.at(a.size()), diff.last()}),
                 (QStringList{QStringLiteral("remove %1 a%1").arg(kMaxWordDiffEdits), u("remove 0 a0"),
                              u("insert 0 b0"), QStringLiteral("insert %1 b%1").arg(kMaxWordDiffEdits)}));
        QCOMPARE(applyDiff(a, diff), b);
    }

    void payloadKeys()
    {
        const QString audio = paths::transcriptAudioDirectoryURL();
        // The clip has to exist for the attachment to be read. Its upper-case extension still maps
        // to audio/mp4.
        writeFile(audio + QStringLiteral("/day/clip.M4A"), "AUDIO");
        TranscriptHistoryEntry entry = sampleEntry();

        // The correction differs from the trimmed typed text only by a trailing space. The notes
        // are blank, so the notes key must be left out.
        auto withAll = prepareFeedbackRequest(entry, feedbackDraft{u("the cat sat "), u("  "), true, true});
        QVERIFY(withAll);
        QVERIFY(withAll->audioAttachment);
        QCOMPARE(withAll->audioAttachment->fileName, u("clip.M4A"));
        QCOMPARE(withAll->audioAttachment->contentType, u("audio/mp4"));
        QCOMPARE(withAll->audioAttachment->data, QByteArray("AUDIO"));
        const QJsonObject json = withAll->payload.toJson();
        QCOMPARE(json.value(u"schema_version").toString(), u("manual_feedback_v3"));
        QVERIFY(json.value(u"exported_at").toString().endsWith(u'Z'));
        const QJsonObject t = json.value(u"transcript").toObject();
        // app_name comes back trimmed. model_name is whitespace only and target_label is never
        // set, so neither key is written.
        QCOMPARE(t.value(u"app_name").toString(), u("Mail"));
        QCOMPARE(t.value(u"inserted_text").toString(), u("the cat sat"));
        // toInteger(-1) makes a missing key read as -1, so this shows that a zero duration is
        // emitted and not dropped.
        QCOMPARE(t.value(u"audio_duration_ms").toInteger(-1), 0);
        QCOMPARE(t.value(u"audio_file_name").toString(), u("clip.M4A"));
        QVERIFY(!t.contains(u"model_name"));
        QVERIFY(!t.contains(u"target_label"));
        const QJsonObject f = json.value(u"feedback").toObject();
        QVERIFY(!f.contains(u"notes"));
        QCOMPARE(f.value(u"text_changed").toBool(), true); // trailing space typed
        QCOMPARE(f.value(u"content_changed").toBool(), false);

        // With both draft flags false, the context and audio keys go away, while context_available
        // and applied_corrections stay and the notes "n" are kept.
        auto withoutContext = prepareFeedbackRequest(entry, feedbackDraft{u("x"), u("n"), false, false});
        QVERIFY(withoutContext);
        QVERIFY(!withoutContext->audioAttachment);
        const QJsonObject bare = withoutContext->payload.toJson().value(u"transcript").toObject();
        for (const char *key : {"app_name", "window_title", "target_label", "context_prompt", "context_name_candidates",
                                "audio_duration_ms", "audio_file_name"})
            QVERIFY2(!bare.contains(QLatin1String(key)), key);
        QCOMPARE(bare.value(u"context_available").toBool(), true);
        QCOMPARE(bare.value(u"applied_corrections").toArray().size(), 1);
        QCOMPARE(withoutContext->payload.toJson().value(u"feedback").toObject().value(u"notes").toString(), u("n"));
    }

    // An unreadable clip makes preparation fail and sets an error message. A blank path or one
    // that climbs out of the audio directory still yields a request, just without an attachment.
    void clipThatCannotBeReadFails_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("prepared");
        QTest::newRow("deleted clip fails") << u("gone.wav") << false;
        // A plain read-open of a FIFO waits until a writer appears, so this row checks that
        // preparation returns a failure instead of hanging.
        QTest::newRow("FIFO fails without blocking") << u("fifo.wav") << false;
        QTest::newRow("blank path: no attachment") << u("  ") << true;
        QTest::newRow("climbing path: no attachment") << u("../secret.wav") << true;
    }
    void clipThatCannotBeReadFails()
    {
        QFETCH(QString, clip);
        QFETCH(bool, prepared);
        const QString audio = paths::transcriptAudioDirectoryURL();
        QDir().mkpath(audio);
        ::mkfifo(QFile::encodeName(audio + QStringLiteral("/fifo.wav")).constData(), 0600);
        TranscriptHistoryEntry entry = sampleEntry();
        entry.audio_relative_path = clip;
        QString error;
        const auto request = prepareFeedbackRequest(entry, feedbackDraft{u("x"), {}, true, true}, &error);
        // The error string is filled exactly when preparation fails and stays empty on success.
        QCOMPARE(request.has_value(), prepared);
        QCOMPARE(error.isEmpty(), prepared);
        if (request)
            QVERIFY(!request->audioAttachment);
    }

    // Extensions match regardless of case ("WAV"), and an unknown or missing extension falls back
    // to application/octet-stream.
    void contentTypes()
    {
        QCOMPARE(audioContentType(u("/a/b.WAV")), u("audio/wav"));
        QCOMPARE(audioContentType(u("/a/b.mp3")), u("audio/mpeg"));
        QCOMPARE(audioContentType(u("/a/b.aiff")), u("application/octet-stream"));
        QCOMPARE(audioContentType(u("/a/b")), u("application/octet-stream"));
    }

    // The full report lists its sections in a fixed order. Values are trimmed, and the Transcript
    // section shows the trimmed formatting output ("Raw."). The Bundle line keeps only the
    // folder's own name, not the whole path.
    void report()
    {
        TranscriptHistoryEntry entry = sampleEntry();
        entry.formatting_input_text = u("raw");
        entry.formatting_output_text = u(" Raw. ");
        const QString full = renderFeedbackReport(entry, u(" fixed \n"), u(" note "), true, u("clip.m4a"),
                                                  u("/x/quillmere-feedback-1-2"));
        QCOMPARE(full.split(u'\n'), (QStringList{u("# Quillmere Transcript Report"),
                                                 u(""),
                                                 u("## Context"),
                                                 u(""),
                                                 u("- App: Mail"),
                                                 u("- Window: Inbox"),
                                                 u("- Captured: 2025-03-04T10:20:30Z"),
                                                 u(""),
                                                 u("## Attachments"),
                                                 u(""),
                                                 u("- Audio clip: clip.m4a"),
                                                 u(""),
                                                 u("## Transcript"),
                                                 u(""),
                                                 u("Raw."),
                                                 u(""),
                                                 u("## Suggested Correction"),
                                                 u(""),
                                                 u("fixed"),
                                                 u(""),
                                                 u("## Formatting Trace"),
                                                 u(""),
                                                 u("### Before"),
                                                 u(""),
                                                 u("raw"),
                                                 u(""),
                                                 u("### After"),
                                                 u(""),
                                                 u("Raw."),
                                                 u(""),
                                                 u("## Notes"),
                                                 u(""),
                                                 u("note"),
                                                 u(""),
                                                 u("## Bundle"),
                                                 u(""),
                                                 u("- Folder: quillmere-feedback-1-2")}));

        entry.app_name = u(" ");
        entry.window_title = u("Current App");
        entry.formatting_input_text = u(" raw. ");
        entry.formatting_output_text = u("raw.");
        // With context off, a blank correction and notes, and no clip or bundle, only Transcript
        // and an empty Suggested Correction section remain. The formatting trace is left out too,
        // because " raw. " and "raw." are equal once trimmed.
        const QString bare = renderFeedbackReport(entry, u(" "), u("  "), false, std::nullopt, std::nullopt);
        QVERIFY(bare.startsWith(u("# Quillmere Transcript Report\n\n## Transcript")));
        QVERIFY(bare.endsWith(u("## Suggested Correction\n\n")));
        QVERIFY(!bare.contains(u("## Notes")));
        // With context on and a blank app name, the window title fills the App line and no Window
        // line is written.
        const QString noWindow = renderFeedbackReport(entry, u("x"), {}, true, std::nullopt, std::nullopt);
        QVERIFY(noWindow.contains(u("- App: Current App\n- Captured")));
    }

    void exportBundle()
    {
        const QString audio = paths::transcriptAudioDirectoryURL();
        writeFile(audio + QStringLiteral("/day/clip.M4A"), "AUDIO");
        TranscriptHistoryEntry entry = sampleEntry();
        // Asking whether exports exist must not create the folder.
        QVERIFY(!hasVisibleFeedbackExports());
        QVERIFY(!QFileInfo::exists(paths::feedbackExportsDirectoryURL()));

        QString error;
        const auto first = exportFeedbackBundle(entry, feedbackDraft{u("the cat"), {}, true, true}, &error);
        QVERIFY2(first, qPrintable(error));
        QVERIFY(QFileInfo(first->bundleURL).fileName().startsWith(u("quillmere-feedback-")));
        // The folder name ends with the first eight characters of the id "ABCDEF1234-5678", that
        // is "ABCDEF12".
        QVERIFY(first->bundleURL.endsWith(u("-ABCDEF12")));
        QCOMPARE(fileio::readFile(first->bundleURL + u("/clip.M4A")), std::optional<QByteArray>("AUDIO"));
        const QJsonObject json =
            QJsonDocument::fromJson(*fileio::readFile(first->bundleURL + u("/feedback.json"))).object();
        QCOMPARE(json.value(u"feedback").toObject().value(u"corrected_text").toString(), u("the cat"));
        // The report's last line names the bundle folder it was written into.
        QVERIFY(fileio::readFile(first->markdownURL)
                    ->endsWith(("- Folder: " + QFileInfo(first->bundleURL).fileName()).toUtf8()));
        QVERIFY(hasVisibleFeedbackExports());

        // An id carrying a separator stays one folder inside the exports folder.
        entry.id = u("../../x/y");
        entry.audio_relative_path.clear();
        const auto second = exportFeedbackBundle(entry, feedbackDraft{u("y"), {}, true, false}, &error);
        QVERIFY2(second, qPrintable(error));
        QCOMPARE(QFileInfo(second->bundleURL).absolutePath(), paths::feedbackExportsDirectoryURL());
        // The suffix keeps none of the id's dots or slashes, only "x". This is why the bundle's
        // parent is still the exports folder.
        QVERIFY(second->bundleURL.endsWith(u("-x")));
        // The same entry again within the second gets a folder of its own.
        const auto third = exportFeedbackBundle(entry, feedbackDraft{u("z"), {}, true, false}, &error);
        QVERIFY2(third, qPrintable(error));
        // Folder names clash only when two exports fall in the same second. If the clock has moved
        // on, the names differ and there is nothing to check.
        if (QFileInfo(third->bundleURL).fileName().startsWith(QFileInfo(second->bundleURL).fileName()))
            QCOMPARE(third->bundleURL, second->bundleURL + u("-2"));
        // The corrected text "y" sits on a line of its own in the report.
        QVERIFY(fileio::readFile(second->bundleURL + u("/feedback.md"))->contains("\ny\n"));
        // The clip path was cleared, so the bundle holds only the two report files.
        QCOMPARE(QDir(second->bundleURL).entryList(QDir::Files), (QStringList{u("feedback.json"), u("feedback.md")}));

        // A deleted clip leaves the clip out of the bundle, and says so.
        entry.audio_relative_path = u("gone.wav");
        const auto withoutClip = exportFeedbackBundle(entry, feedbackDraft{u("y"), {}, true, false}, &error);
        QVERIFY2(withoutClip, qPrintable(error));
        QVERIFY(withoutClip->clipLeftOut);
        // The first export found its clip, so its flag stays false.
        QVERIFY(!first->clipLeftOut);
        QCOMPARE(QDir(withoutClip->bundleURL).entryList(QDir::Files),
                 (QStringList{u("feedback.json"), u("feedback.md")}));
        const QJsonObject transcript =
            QJsonDocument::fromJson(*fileio::readFile(withoutClip->bundleURL + u("/feedback.json")))
                .object()
                .value(u"transcript")
                .toObject();
        // A clip that was left out is named neither in the JSON nor in an Attachments section of
        // the report.
        QVERIFY(!transcript.contains(u"audio_file_name"));
        QVERIFY(!fileio::readFile(withoutClip->markdownURL)->contains("## Attachments"));
    }

    // The clip keeps its name in the bundle unless that could clash with the report's own
    // files or is too long for a name (the atomic writer's temporary included).
    void bundleClipNames_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("inBundle");
        // 251 letters plus ".wav" is 255 bytes, and the name is cut to 124 letters plus ".wav",
        // 128 bytes. The next row goes from 125 two-byte letters (254 bytes) to 62, again 128
        // bytes, with the extension kept.
        const QString longStem(251, u'a');
        QTest::newRow("own name") << u("take 1.wav") << u("take 1.wav");
        // A clip named like one of the report's files, in any case, or like a hidden temporary of
        // them, gets a "clip-" prefix.
        QTest::newRow("named feedback.json") << u("feedback.json") << u("clip-feedback.json");
        QTest::newRow("named feedback.md") << u("feedback.md") << u("clip-feedback.md");
        QTest::newRow("report name in capitals") << u("FEEDBACK.JSON") << u("clip-FEEDBACK.JSON");
        QTest::newRow("hidden name") << u(".feedback.json.abc123") << u("clip-.feedback.json.abc123");
        QTest::newRow("255 bytes") << longStem + u(".wav") << QString(124, u'a') + u(".wav");
        QTest::newRow("254 bytes of two-byte letters")
            << QString(125, QChar(0xE9)) + u(".wav") << QString(62, QChar(0xE9)) + u(".wav");
    }
    void bundleClipNames()
    {
        QFETCH(QString, clip);
        QFETCH(QString, inBundle);
        QCOMPARE(bundleClipName(clip), inBundle);
        QVERIFY(inBundle.toUtf8().size() <= kBundleClipNameMaxBytes);

        // Creates the clip under exactly the name in the row, so the export has to rename it where
        // the table says so.
        writeFile(paths::transcriptAudioDirectoryURL() + u'/' + clip, "AUDIO");
        TranscriptHistoryEntry entry = sampleEntry();
        entry.audio_relative_path = clip;
        QString error;
        const auto exported = exportFeedbackBundle(entry, feedbackDraft{u("the cat"), {}, true, true}, &error);
        QVERIFY2(exported, qPrintable(error));
        QDir bundle(exported->bundleURL);
        // Hidden files are listed too, so a leftover dot-file such as a writer's temporary would
        // fail the comparison.
        QStringList files = bundle.entryList(QDir::Files | QDir::Hidden);
        QStringList expected{u("feedback.json"), u("feedback.md"), inBundle};
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
        QCOMPARE(fileio::readFile(bundle.filePath(inBundle)), std::optional<QByteArray>("AUDIO"));
        QVERIFY(QJsonDocument::fromJson(*fileio::readFile(bundle.filePath(u("feedback.json")))).isObject());
        // The report lists the clip under its name in the bundle, not under its source name.
        QVERIFY(fileio::readFile(exported->markdownURL)->contains(("- Audio clip: " + inBundle + u'\n').toUtf8()));
    }

    // A clip is copied piece by piece: one over the document cap still reaches the bundle whole.
    void clipOverTheDocumentCapIsCopied()
    {
        const QString clip = paths::transcriptAudioDirectoryURL() + u("/big.wav");
        writeFile(clip, {});
        {
            QFile file(clip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Resizing to the cap fills with zeros without writing them. Writing "END" at the cap
            // makes the file kDocumentMaxBytes + 3 bytes, just over the cap.
            QVERIFY(file.resize(fileio::kDocumentMaxBytes)); // sparse
            QVERIFY(file.seek(fileio::kDocumentMaxBytes));
            QCOMPARE(file.write("END"), qint64(3));
        }
        TranscriptHistoryEntry entry = sampleEntry();
        entry.audio_relative_path = u("big.wav");
        QString error;
        const auto exported = exportFeedbackBundle(entry, feedbackDraft{u("x"), {}, true, false}, &error);
        QVERIFY2(exported, qPrintable(error));
        QVERIFY(!exported->clipLeftOut);
        QFile copy(exported->bundleURL + u("/big.wav"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.size(), fileio::kDocumentMaxBytes + 3);
        // Reading from two bytes before the cap must give two zeros and then "END", which shows
        // the tail was copied in place.
        QVERIFY(copy.seek(fileio::kDocumentMaxBytes - 2));
        QCOMPARE(copy.readAll(), QByteArray("\0\0END", 5));
        copy.close();
        // Removes the large bundle and clip so later tests do not find them.
        QDir(exported->bundleURL).removeRecursively();
        QFile::remove(clip);
    }

    void exportsFolderVisibility()
    {
        const QString exports = paths::feedbackExportsDirectoryURL();
        // Starts from no exports folder at all, whatever earlier tests left behind.
        QDir(exports).removeRecursively();
        QVERIFY(!hasVisibleFeedbackExports());
        // A folder that holds only a dot-file still counts as having no visible exports.
        writeFile(exports + u("/.DS_Store"), "x");
        QVERIFY(!hasVisibleFeedbackExports());

        // Within this scope the platform opener is the recording double, so nothing is actually
        // opened.
        testing::ScopedPlatformDouble<platform::UrlOpener, RecordingOpener> opener;
        QVERIFY(openFeedbackExportsFolder());
        // The folder is passed to the opener as a local-file URL, and openFeedbackExportsFolder
        // returns the opener's success.
        QCOMPARE(opener.fake.opened, QList<QUrl>{QUrl::fromLocalFile(exports)});
    }
};

QUILLMERE_TEST_MAIN(TestFeedbackPayload)
#include "tst_feedbackpayload.moc"
