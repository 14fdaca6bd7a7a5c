/*
 * Checks that every user-facing text reads in Linux words, with no Mac names, Mac key symbols or
 * Mac-only features. Two shared patterns decide what counts as Mac wording. One test walks the
 * platform's text table and requires each row's Mac form to contain such wording, its Linux form
 * to contain none, and productText to return the Linux form. Others compare texts built by the
 * settings, transcript and shortcut code against exact Linux strings. The rest check that release
 * notes written for the Mac come out in Linux nouns and key names, both when converted directly
 * and while a manifest is decoded.
 */
#include "TestSupport.h"
#include "platform/ProductTexts.h"
#include "runtime_files/QuillmereShortcutConfig.h"
#include "runtime_files/ShortcutConflictEntry.h"
#include "runtime_files/WhisperRuntimeState.h"
#include "settings/about/AboutPageTexts.h"
#include "settings/about/ReleaseNotes.h"
#include "transcripts/TranscriptFeedbackReport.h"

#include <QRegularExpression>

using namespace quillmere;

namespace {

// Built once on first call and shared by every test below. The word boundaries keep Mac, Cmd and
// Option from matching inside longer words such as Macro or Optional, while macOS, Finder and the
// .app suffix match anywhere.
const QRegularExpression &macWords()
{
    // The character class holds the command, option, control and shift symbols, which the rows
    // below expect to come out as Super, Alt, Ctrl and Shift.
    static const QRegularExpression words(
        QStringLiteral("\\bMac\\b|macOS|Finder|\\.app\\b|[\u2318\u2325\u2303\u21E7]|\\bCmd\\b|\\bOption\\b"));
    return words;
}

// What only the Mac has: the runtime's menu bar menu and the speech model's acceleration
// files (a Linux runtime has neither Core ML nor Metal).
const QRegularExpression &macOnlyThings()
{
    // Matched as plain phrases anywhere in a text, so a text that mentions a menu bar or
    // acceleration files counts as Mac-only even without a Mac word.
    static const QRegularExpression things(QStringLiteral("menu bar|acceleration files"));
    return things;
}

} // namespace

class TestProductTexts : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a text that names the Mac or what only the Mac has; here it names none.
    void everyTextHasItsLinuxWords()
    {
        for (const platform::ProductTextForms &row : platform::productTextTable()) {
            const QString mac = row.mac.toString();
            // The Mac side must really contain Mac wording, so a row that needs no rewriting fails
            // here rather than sitting in the table unused.
            QVERIFY2(mac.contains(macWords()) || mac.contains(macOnlyThings()), qPrintable(mac));
            QVERIFY2(!row.onLinux.toString().contains(macWords()), qPrintable(row.onLinux.toString()));
            QVERIFY2(!row.onLinux.toString().contains(macOnlyThings()), qPrintable(row.onLinux.toString()));
            // Looking a text up by its key must give exactly the row's Linux form, so callers of
            // productText never get the Mac form on this platform.
            QCOMPARE(platform::productText(row.text), row.onLinux.toString());
        }
    }

    // The texts as their makers give them.
    void textsAreMadeInThisPlatformsWords_data()
    {
        // The text exactly as the product code builds it.
        QTest::addColumn<QString>("made");
        // The exact Linux string that text must equal.
        QTest::addColumn<QString>("here");
        QTest::newRow("local copy") << TranscriptFeedbackReport::kLocalCopySaved
                                    << QStringLiteral(
                                           "Saved a local feedback copy and revealed it in the file manager.");
        QTest::newRow("local copy without clip")
            << TranscriptFeedbackReport::kLocalCopySavedWithoutClip
            << QStringLiteral("Saved a local feedback copy without the audio clip, which couldn\u2019t be read, and "
                              "revealed it in the file manager.");
        // With true as the first argument the text offers starting at login; with false it is the
        // text for a copy that is not installed.
        QTest::newRow("login item") << about::loginItemDetailText(true, false)
                                    << QStringLiteral("Start Quillmere when your computer logs in");
        QTest::newRow("login item unavailable")
            << about::loginItemDetailText(false, false) << QStringLiteral("Available when Quillmere is installed");
        QTest::newRow("built-in release note")
            << defaultReleaseNotes().value(0)
            << QStringLiteral("Quillmere is available on Linux with local gaze-to-text and calibration.");
        QTest::newRow("model ready") << cleanupStatusText(5, 0) << QStringLiteral("Ready on this computer");
        QTest::newRow("arrangement hint") << platform::productText(platform::ProductText::windowArrangementHint)
                                          << QStringLiteral("Set only the shortcuts you want.");
        QTest::newRow("default hold") << holdShortcutDisplayText(defaultOnDemandHold())
                                      << QStringLiteral("Right Super");
        // The side map gives command a left side, so Left comes before Super, and Shift, which has
        // no side, follows it.
        QTest::newRow("left command and shift")
            << holdShortcutDisplayText(makeHoldShortcut({"command", "shift"}, {{"command", "left"}}))
            << QStringLiteral("Left Super Shift");
        QTest::newRow("default lock") << holdShortcutDisplayText(defaultLockWindowHold())
                                      << QStringLiteral("Shift Ctrl");
        // Super is listed before Alt whatever order the modifiers are given in, and command with
        // no side given shows as Right, as in the default hold.
        QTest::newRow("option and command") << holdShortcutDisplayText(makeHoldShortcut({"option", "command"}, {}))
                                            << QStringLiteral("Right Super Alt");
        QTest::newRow("default toggle") << toggleShortcutDisplayText(defaultOnDemandToggle())
                                        << QStringLiteral("Super ,");
        // The key named left is shown as an arrow after the modifiers, with shift listed before
        // control.
        QTest::newRow("arrow") << toggleShortcutDisplayText({QStringLiteral("left"), 123, {"shift", "control"}})
                               << QStringLiteral("Shift Ctrl \u2190");
        // value_or turns a missing message into an empty string, which fails the comparison, so
        // this row also requires that a message is produced at all.
        QTest::newRow("page check") << shortcutValidationMessage(40, {"option"}, QStringLiteral("toggle"),
                                                                 QuillmereShortcutConfig{}, QStringLiteral("k"))
                                           .value_or(QString())
                                    << QStringLiteral("Use Super or Ctrl plus another key.");
    }

    void textsAreMadeInThisPlatformsWords()
    {
        QFETCH(QString, made);
        QTEST(made, "here");
        // Because made must equal here, a row whose expected string carried a Mac word would fail
        // on this line too.
        QVERIFY(!made.contains(macWords()));
    }

    // A release manifest's notes are written for the Mac elsewhere: its nouns read as
    // here, its keys as the shortcut chips name them (modifiers in the chips' order, one
    // space apart), every other word as written.
    void writtenElsewhereReadsAsHere_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("here");
        QTest::newRow("computer") << QStringLiteral("Faster on this Mac and your Mac")
                                  << QStringLiteral("Faster on this computer and your computer");
        // Two different Mac names for the same place both become one Linux noun.
        QTest::newRow("settings") << QStringLiteral("Matches macOS Display Settings and macOS Displays.")
                                  << QStringLiteral("Matches the display settings and the display settings.");
        // Finder becomes the file manager, and the .app suffix is dropped from the bundle name.
        QTest::newRow("file manager") << QStringLiteral("Reveal Quillmere.app in Finder")
                                      << QStringLiteral("Reveal Quillmere in the file manager");
        QTest::newRow("platform") << QStringLiteral("Now on macOS.") << QStringLiteral("Now on Linux.");
        // Separate symbols are each replaced in place by their Linux name; Cmd becomes Super while
        // Ctrl is left as written.
        QTest::newRow("keys") << QStringLiteral("Hold Right \u2318, \u2325, \u2303 or \u21E7; use Cmd or Ctrl.")
                              << QStringLiteral("Hold Right Super, Alt, Ctrl or Shift; use Super or Ctrl.");
        // A symbol fused to a letter is split into the key name, a space and the letter.
        QTest::newRow("command and a letter") << QStringLiteral("Press \u2318K to open the palette.")
                                              << QStringLiteral("Press Super K to open the palette.");
        // Modifiers are reordered into the chips' order: option, shift, command becomes Super Alt
        // Shift.
        QTest::newRow("three modifiers and a letter") << QStringLiteral("Paste plain text with \u2325\u21E7\u2318V.")
                                                      << QStringLiteral("Paste plain text with Super Alt Shift V.");
        QTest::newRow("control and shift")
            << QStringLiteral("\u2303\u21E7L locks the window") << QStringLiteral("Shift Ctrl L locks the window");
        // All four modifiers come out as Super Alt Shift Ctrl; the arrow stays a symbol, while the
        // forward-delete symbol is spelled out.
        QTest::newRow("all four and an arrow")
            << QStringLiteral("Move it with \u2303\u2325\u21E7\u2318\u2192 or \u2318\u2326.")
            << QStringLiteral("Move it with Super Alt Shift Ctrl \u2192 or Super Forward Delete.");
        // A comma after a lone symbol belongs to the sentence and stays attached to Super, but a
        // named key after the symbol is split off with a space.
        QTest::newRow("sentence's comma, named key") << QStringLiteral("Speak with \u2318, or \u2318Space.")
                                                     << QStringLiteral("Speak with Super, or Super Space.");
        // Punctuation right after a symbol is the key itself and is split off like a letter.
        QTest::newRow("punctuation keys") << QStringLiteral("\u2318/ shows help; \u2318= zooms in")
                                          << QStringLiteral("Super / shows help; Super = zooms in");
        QTest::newRow("no Mac word") << QStringLiteral("Choose windows with your gaze")
                                     << QStringLiteral("Choose windows with your gaze");
    }

    void writtenElsewhereReadsAsHere()
    {
        QFETCH(QString, mac);
        QTEST(releaseNoteInThisPlatformsWords(mac), "here");
    }

    // A manifest's notes are read in this platform's words as the manifest is decoded.
    void manifestNotesReadAsHere()
    {
        const QByteArray manifest = QByteArrayLiteral(
            R"([{"version":"1.5.0","date":"2026-03-05","channel":"stable","download_url":"https://example.invalid",)"
            R"("minimum_macos":"14.0","notes":["Search with \u2318K on your Mac.","Paste with \u2325\u21E7\u2318V."]}])");
        const auto entries = decodeReleaseManifest(manifest);
        // Fails if the manifest did not decode at all.
        QVERIFY(entries);
        // value(0) yields a default entry when the list is empty, so an empty result fails the
        // comparison instead of crashing.
        QCOMPARE(entries->value(0).notes, (QStringList{QStringLiteral("Search with Super K on your computer."),
                                                       QStringLiteral("Paste with Super Alt Shift V.")}));
    }
};

QUILLMERE_TEST_MAIN(TestProductTexts)
#include "tst_producttexts.moc"
