#include "TestSupport.h"
#include "platform/PlatformWords.h"
#include "runtime_files/QuillmereShortcutConfig.h"
#include "runtime_files/WhisperRuntimeState.h"

#include <QRegularExpression>

using namespace quillmere;

class TestPlatformWords : public QObject
{
    Q_OBJECT

private slots:
    // Every text of the product that names the Mac, in the words used here.
    void macTextsReadInThisPlatformsWords_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("here");
        QTest::newRow("vocabulary") << QStringLiteral("Everything stays on this Mac.")
                                    << QStringLiteral("Everything stays on this computer.");
        QTest::newRow("microphone card") << QStringLiteral("Turn speech to text on your Mac")
                                         << QStringLiteral("Turn speech to text on your computer");
        QTest::newRow("local copy") << QStringLiteral("Saved a local feedback copy and revealed it in Finder.")
                                    << QStringLiteral(
                                           "Saved a local feedback copy and revealed it in the file manager.");
        QTest::newRow("devices page")
            << QStringLiteral("Matches macOS Display Settings. Recalibrate after moving or reconnecting a monitor.")
            << QStringLiteral("Matches the display settings. Recalibrate after moving or reconnecting a monitor.");
        QTest::newRow("gaze setup")
            << QStringLiteral("Select each monitor you want to control. Positions mirror macOS Displays.")
            << QStringLiteral("Select each monitor you want to control. Positions mirror the display settings.");
        QTest::newRow("login item unavailable") << QStringLiteral("Available when Quillmere.app is installed")
                                                << QStringLiteral("Available when Quillmere is installed");
        QTest::newRow("login item") << QStringLiteral("Start Quillmere when your Mac logs in")
                                    << QStringLiteral("Start Quillmere when your computer logs in");
        QTest::newRow("prompt login item")
            << QStringLiteral("Launch Quillmere automatically when you log into your Mac.")
            << QStringLiteral("Launch Quillmere automatically when you log into your computer.");
        QTest::newRow("keep ready") << QStringLiteral("briefly, then release memory. Automatic adapts to this Mac.")
                                    << QStringLiteral(
                                           "briefly, then release memory. Automatic adapts to this computer.");
        QTest::newRow("built-in release note")
            << QStringLiteral("Quillmere is available on macOS with local gaze-to-text and calibration.")
            << QStringLiteral("Quillmere is available on Linux with local gaze-to-text and calibration.");
        QTest::newRow("no Mac word is left alone")
            << QStringLiteral("Choose windows with your gaze") << QStringLiteral("Choose windows with your gaze");
    }

    void macTextsReadInThisPlatformsWords()
    {
        QFETCH(QString, mac);
        QFETCH(QString, here);
        QCOMPARE(platform::platformWords(mac), here);
        static const QRegularExpression macWords(QStringLiteral("\\bMac\\b|macOS|Finder|\\.app\\b"));
        QVERIFY(!platform::platformWords(mac).contains(macWords));
    }

    // Shortcuts and their messages name the keys as a PC keyboard labels them; the stored
    // "command" is the Super key.
    void keyNamesReadAsLabelledHere_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("here");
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
        QTest::newRow("step title") << QStringLiteral("Press Right \u2318") << QStringLiteral("Press Right Super");
        QTest::newRow("activation hint") << QStringLiteral("Hold Right \u2318 while you look and speak.")
                                         << QStringLiteral("Hold Right Super while you look and speak.");
        QTest::newRow("hold capture") << QStringLiteral("Use Cmd, Ctrl, Option, or Shift here.")
                                      << QStringLiteral("Use Super, Ctrl, Alt, or Shift here.");
        QTest::newRow("function key") << QStringLiteral("Use Cmd or Ctrl with another key.")
                                      << QStringLiteral("Use Super or Ctrl with another key.");
        QTest::newRow("toggle capture") << QStringLiteral("Use Cmd or Ctrl with a key like K, 4, comma, or an arrow.")
                                        << QStringLiteral(
                                               "Use Super or Ctrl with a key like K, 4, comma, or an arrow.");
        QTest::newRow("page check") << QStringLiteral("Use Cmd or Ctrl plus another key.")
                                    << QStringLiteral("Use Super or Ctrl plus another key.");
        QTest::newRow("conflict keeps its label")
            << QStringLiteral("Already used by Toggle mode.") << QStringLiteral("Already used by Toggle mode.");
    }

    void keyNamesReadAsLabelledHere()
    {
        QFETCH(QString, mac);
        QFETCH(QString, here);
        QCOMPARE(platform::platformWords(mac), here);
        static const QRegularExpression macKeys(QStringLiteral("[\u2318\u2325\u2303\u21E7]|\\bCmd\\b|\\bOption\\b"));
        QVERIFY(!platform::platformWords(mac).contains(macKeys));
    }

    // A model's text goes through the same table.
    void modelTextsUseTheTable() { QCOMPARE(cleanupStatusText(5, 0), QStringLiteral("Ready on this computer")); }
};

QUILLMERE_TEST_MAIN(TestPlatformWords)
#include "tst_platformwords.moc"
