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

const QRegularExpression &macWords()
{
    static const QRegularExpression words(
        QStringLiteral("\\bMac\\b|macOS|Finder|\\.app\\b|[\u2318\u2325\u2303\u21E7]|\\bCmd\\b|\\bOption\\b"));
    return words;
}

} // namespace

class TestProductTexts : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a text that names the Mac; here it names none.
    void everyTextHasItsLinuxWords()
    {
        for (const platform::ProductTextForms &row : platform::productTextTable()) {
            const QString mac = row.mac.toString();
            QVERIFY2(mac.contains(macWords()), qPrintable(mac));
            QVERIFY2(!row.onLinux.toString().contains(macWords()), qPrintable(row.onLinux.toString()));
            QCOMPARE(platform::productText(row.text), row.onLinux.toString());
        }
    }

    // The texts as their makers give them.
    void textsAreMadeInThisPlatformsWords_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("here");
        QTest::newRow("local copy") << TranscriptFeedbackReport::kLocalCopySaved
                                    << QStringLiteral(
                                           "Saved a local feedback copy and revealed it in the file manager.");
        QTest::newRow("local copy without clip")
            << TranscriptFeedbackReport::kLocalCopySavedWithoutClip
            << QStringLiteral("Saved a local feedback copy without the audio clip, which couldn\u2019t be read, and "
                              "revealed it in the file manager.");
        QTest::newRow("login item") << about::loginItemDetailText(true, false)
                                    << QStringLiteral("Start Quillmere when your computer logs in");
        QTest::newRow("login item unavailable")
            << about::loginItemDetailText(false, false) << QStringLiteral("Available when Quillmere is installed");
        QTest::newRow("built-in release note")
            << defaultReleaseNotes().value(0)
            << QStringLiteral("Quillmere is available on Linux with local gaze-to-text and calibration.");
        QTest::newRow("model ready") << cleanupStatusText(5, 0) << QStringLiteral("Ready on this computer");
        QTest::newRow("default hold") << holdShortcutDisplayText(defaultOnDemandHold())
                                      << QStringLiteral("Right Super");
        QTest::newRow("left command and shift")
            << holdShortcutDisplayText(makeHoldShortcut({"command", "shift"}, {{"command", "left"}}))
            << QStringLiteral("Left Super Shift");
        QTest::newRow("default lock") << holdShortcutDisplayText(defaultLockWindowHold())
                                      << QStringLiteral("Shift Ctrl");
        QTest::newRow("option and command") << holdShortcutDisplayText(makeHoldShortcut({"option", "command"}, {}))
                                            << QStringLiteral("Right Super Alt");
        QTest::newRow("default toggle") << toggleShortcutDisplayText(defaultOnDemandToggle())
                                        << QStringLiteral("Super ,");
        QTest::newRow("arrow") << toggleShortcutDisplayText({QStringLiteral("left"), 123, {"shift", "control"}})
                               << QStringLiteral("Shift Ctrl \u2190");
        QTest::newRow("page check") << shortcutValidationMessage(40, {"option"}, QStringLiteral("toggle"),
                                                                 QuillmereShortcutConfig{}, QStringLiteral("k"))
                                           .value_or(QString())
                                    << QStringLiteral("Use Super or Ctrl plus another key.");
    }

    void textsAreMadeInThisPlatformsWords()
    {
        QFETCH(QString, made);
        QTEST(made, "here");
        QVERIFY(!made.contains(macWords()));
    }

    // A release manifest's notes are written for the Mac elsewhere: its nouns and keys
    // read as here, every other word as written.
    void writtenElsewhereReadsAsHere_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("here");
        QTest::newRow("computer") << QStringLiteral("Faster on this Mac and your Mac")
                                  << QStringLiteral("Faster on this computer and your computer");
        QTest::newRow("settings") << QStringLiteral("Matches macOS Display Settings and macOS Displays.")
                                  << QStringLiteral("Matches the display settings and the display settings.");
        QTest::newRow("file manager") << QStringLiteral("Reveal Quillmere.app in Finder")
                                      << QStringLiteral("Reveal Quillmere in the file manager");
        QTest::newRow("platform") << QStringLiteral("Now on macOS.") << QStringLiteral("Now on Linux.");
        QTest::newRow("keys") << QStringLiteral("Hold Right \u2318, \u2325, \u2303 or \u21E7; use Cmd or Ctrl.")
                              << QStringLiteral("Hold Right Super, Alt, Ctrl or Shift; use Super or Ctrl.");
        QTest::newRow("no Mac word") << QStringLiteral("Choose windows with your gaze")
                                     << QStringLiteral("Choose windows with your gaze");
    }

    void writtenElsewhereReadsAsHere()
    {
        QFETCH(QString, mac);
        QTEST(platform::inThisPlatformsWords(mac), "here");
    }
};

QUILLMERE_TEST_MAIN(TestProductTexts)
#include "tst_producttexts.moc"
