/*
 * Checks the home page's rule functions: getting-started steps and hints derived from mode, mic
 * activation, send phrase and hold shortcut; mode and activation selectors that save through a
 * ConfigManager; device menus and device choice; and the usage-count and time-saved texts. Tests
 * that save build their own ConfigManager and read the written file back with savedConfigObject,
 * and init removes the config file so each test starts without one. The pure text and rule
 * functions are checked with data-driven rows.
 */
#include "TestSupport.h"
#include "onboarding/DeviceNames.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"
#include "settings/home/HomePageRules.h"

#include <QFile>
#include <QSignalSpy>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// Joins each step as "number. title / subtitle", so a row compares all steps as one string list.
QStringList flatten(const QList<GettingStartedStep> &steps)
{
    QStringList texts;
    for (const GettingStartedStep &step : steps)
        texts << step.number + ". " + step.title + " / " + step.subtitle;
    return texts;
}

} // namespace

class TestHomePageRules : public QObject
{
    Q_OBJECT

private slots:
    void init() { QFile::remove(paths::configFileURL()); }

    void stepsAndHints_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("activation");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QStringList>("holdModifiers");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("modeHint");
        QTest::addColumn<QString>("activationHint");
        QTest::addColumn<bool>("usesCamera");
        // The default hold modifiers; rows using them keep the default sides, so the title reads
        // "Right Super".
        const QStringList rightCmd{"command"};
        const QString gaze = "Use your gaze to choose where dictation goes.";
        const QString focused = "Send dictation to the app that is already focused.";
        // Gaze mode on demand: hold the shortcut, look, then speak and release.
        QTest::newRow("defaults") << "gaze_voice"
                                  << "on-demand"
                                  << "quillmere send" << rightCmd
                                  << QStringList{"1. Press Right Super / Keep the shortcut held while you dictate",
                                                 "2. Look at a window / Quillmere activates that window",
                                                 "3. Speak, then release / Your words appear in that window"}
                                  << gaze << "Hold Right Super while you look and speak." << true;
        QTest::newRow("gaze, continuous") << "gaze_voice"
                                          << "continuous"
                                          << "quillmere send" << rightCmd
                                          << QStringList{"1. Look at a window / Quillmere activates that window",
                                                         "2. Speak naturally / Keep looking there while you dictate",
                                                         "3. Say \"quillmere send\" / Your words appear in that window"}
                                          << gaze << "Start speaking, then say \"quillmere send\" to send." << true;
        // option and control appear as "Alt Ctrl", and the activation hint still says "look and
        // speak" in voice-only mode.
        QTest::newRow("voice only, on demand, option and control")
            << "voice_only"
            << "on-demand"
            << "over" << QStringList{"option", "control"}
            << QStringList{"1. Choose an app / Place the cursor where the text should go",
                           "2. Press Alt Ctrl / Keep the shortcut held while you speak",
                           "3. Speak, then release / Your words appear at the cursor"}
            << focused << "Hold Alt Ctrl while you look and speak." << false;
        // The custom phrase appears quoted in both the third step and the activation hint.
        QTest::newRow("voice only, continuous, custom phrase")
            << "voice_only"
            << "continuous"
            << "over" << rightCmd
            << QStringList{"1. Choose an app / Place the cursor where the text should go",
                           "2. Speak naturally / Quillmere listens in the focused app",
                           "3. Say \"over\" / Your words appear at the cursor"}
            << focused << "Start speaking, then say \"over\" to send." << false;
        // "Voice_Only" does not match voice_only, so gaze steps are used, and an unknown
        // activation gets the continuous steps.
        QTest::newRow("unknown values fall back")
            << "Voice_Only"
            << "sometimes"
            << "go" << rightCmd
            << QStringList{"1. Look at a window / Quillmere activates that window",
                           "2. Speak naturally / Keep looking there while you dictate",
                           "3. Say \"go\" / Your words appear in that window"}
            << gaze << "Start speaking, then say \"go\" to send." << true;
    }
    void stepsAndHints()
    {
        QFETCH(QString, mode);
        QFETCH(QString, activation);
        QFETCH(QString, phrase);
        QFETCH(QStringList, holdModifiers);
        QuillmereAppConfig config;
        config.primary_mode = mode;
        config.mic_mode = activation;
        config.voice_send_phrase = phrase;
        // Stored as given: the step title compares with the exact default.
        config.shortcuts.on_demand_hold.modifiers = holdModifiers;
        // Clearing the sides for other modifiers drops the default side, so the title names only
        // the modifiers, as in "Alt Ctrl".
        if (holdModifiers != QStringList{"command"})
            config.shortcuts.on_demand_hold.sides.clear();
        QTEST(flatten(gettingStartedSteps(config)), "steps");
        QTEST(modeHint(config), "modeHint");
        QTEST(activationHint(config), "activationHint");
        QTEST(usesCamera(config), "usesCamera");
    }

    void leftCommandIsNotTheDefault()
    {
        QuillmereAppConfig config;
        // Same modifier as the default but on the left side, so the title reads "Left Super"
        // instead of taking the default wording.
        config.shortcuts.on_demand_hold = makeHoldShortcut({"command"}, {{"command", "left"}});
        QCOMPARE(holdShortcutStepTitle(config), QStringLiteral("Press Left Super"));
    }

    void selectors_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("activation");
        QTest::addColumn<QString>("gaze");
        QTest::addColumn<bool>("chooseModeNotActivation");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("writes");
        QTest::addColumn<QString>("savedGaze");
        // Switching to gaze_voice copies the current mic activation, continuous, into gaze_mode.
        QTest::newRow("to Quill & Mere copies the activation")
            << "voice_only"
            << "continuous"
            << "on-demand" << true << "gaze_voice" << true << "continuous";
        // Switching to voice_only leaves gaze_mode at its previous value.
        QTest::newRow("to Voice Only leaves gaze_mode") << "gaze_voice"
                                                        << "continuous"
                                                        << "on-demand" << true << "voice_only" << true << "on-demand";
        // Changing activation while in voice_only also writes the new value into gaze_mode.
        QTest::newRow("activation in Voice Only copies too")
            << "voice_only"
            << "continuous"
            << "continuous" << false << "on-demand" << true << "on-demand";
        // Choosing the mode or activation already set makes no save, so the save generation stays
        // the same.
        QTest::newRow("the highlighted mode writes nothing")
            << "gaze_voice"
            << "on-demand"
            << "on-demand" << true << "gaze_voice" << false << "on-demand";
        QTest::newRow("the highlighted activation writes nothing")
            << "gaze_voice"
            << "continuous"
            << "on-demand" << false << "continuous" << false << "on-demand";
    }
    void selectors()
    {
        QFETCH(QString, mode);
        QFETCH(QString, activation);
        QFETCH(QString, gaze);
        QFETCH(bool, chooseModeNotActivation);
        QFETCH(QString, value);
        QFETCH(bool, writes);
        // A private manager per row; the seeding save must finish first so the generation count
        // and the saved file start from known values.
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        manager.editConfig([&](QuillmereAppConfig &c) {
            c.primary_mode = mode;
            c.mic_mode = activation;
            c.gaze_mode = gaze;
        });
        manager.updateConfig();
        QTRY_COMPARE(finished.size(), 1);
        const quint64 generation = manager.saveGeneration();
        if (chooseModeNotActivation)
            chooseMode(manager, value);
        else
            chooseActivation(manager, value);
        // Checked right after the call: the generation rises by exactly one when a write is
        // expected.
        QCOMPARE(manager.saveGeneration(), generation + (writes ? 1 : 0));
        if (writes)
            QTRY_COMPARE(finished.size(), 2);
        // When nothing is written, the file still holds the seeded values, so the same checks
        // apply.
        const QJsonObject saved = testing::savedConfigObject();
        QCOMPARE(saved.value(chooseModeNotActivation ? "primary_mode" : "mic_mode").toString(), value);
        QTEST(saved.value("gaze_mode").toString(), "savedGaze");
    }

    // The menus show names cut as pages show them and check the configured device; the
    // default row stands for an empty name. A name longer than the limit is still the one
    // compared and stored whole.
    void deviceMenus_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("checked");
        // 204 characters, longer than the shown-name limit; cut is how pages display it.
        const QString huge = QStringLiteral("Cam ") + QString(200, u'W');
        const QString cut = shownDeviceName(huge);
        // An empty configured name selects the default row, titled with the built-in device name.
        QTest::newRow("none configured: the default") << ""
                                                      << "Default (Built-in)" << QStringList{"Default (Built-in)"};
        QTest::newRow("a listed device") << "USB Cam"
                                         << "USB Cam" << QStringList{"USB Cam"};
        // A configured device that is not listed still names the button, but no row is checked.
        QTest::newRow("a device not listed now") << "Gone Cam"
                                                 << "Gone Cam" << QStringList();
        QTest::newRow("a long name, listed") << huge << cut << QStringList{cut};
    }
    void deviceMenus()
    {
        QFETCH(QString, configured);
        const QString huge = QStringLiteral("Cam ") + QString(200, u'W');
        const QList<platform::CaptureDevice> devices{{"id-usb", "USB Cam"}, {"id-long", huge}};
        QTEST(deviceButtonText(configured, "Built-in"), "button");
        const QList<DeviceMenuRow> rows = deviceMenuRows(configured, "Built-in", devices);
        // One default row plus one per listed device.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].title, QStringLiteral("Default (Built-in)"));
        // The default row stores an empty name, which is what choosing it saves.
        QCOMPARE(rows[0].name, QString());
        QCOMPARE(rows[1], (DeviceMenuRow{"USB Cam", "USB Cam", "id-usb", configured == "USB Cam"}));
        QCOMPARE(rows[2].name, huge);
        // The shown title is one character longer than the limit, while the row's name keeps all
        // 204 characters for comparing and storing.
        QCOMPARE(rows[2].title.size(), kMaxShownDeviceNameLength + 1);
        QStringList checked;
        for (const DeviceMenuRow &row : rows) {
            if (row.checked)
                checked << row.title;
        }
        QTEST(checked, "checked");
    }

    // A choice is stored in its own key and saved even when it is already the configured
    // device; the other device is left as it was.
    void choosingADeviceSaves()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        chooseDevice(manager, DeviceKind::microphone, "Desk Mic");
        QTRY_COMPARE(finished.size(), 1);
        // Choosing the same device again still writes the file.
        chooseDevice(manager, DeviceKind::microphone, "Desk Mic");
        QTRY_COMPARE(finished.size(), 2);
        chooseDevice(manager, DeviceKind::camera, "USB Cam");
        QTRY_COMPARE(finished.size(), 3);
        QJsonObject saved = testing::savedConfigObject();
        QCOMPARE(saved.value("microphone_name").toString(), QStringLiteral("Desk Mic"));
        QCOMPARE(saved.value("camera_name").toString(), QStringLiteral("USB Cam"));
        QCOMPARE(configuredDevice(manager.config(), DeviceKind::camera), QStringLiteral("USB Cam"));
        // An empty name saves an empty microphone_name and leaves camera_name as it was.
        chooseDevice(manager, DeviceKind::microphone, QString());
        QTRY_COMPARE(finished.size(), 4);
        saved = testing::savedConfigObject();
        QCOMPARE(saved.value("microphone_name").toString(), QString());
        QCOMPARE(saved.value("camera_name").toString(), QStringLiteral("USB Cam"));
    }

    void usageTexts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // Negative counts and counts under 1000 print as plain integers.
        QTest::newRow("negative") << qint64(-4) << "-4";
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        // From 1000 the count is divided by 1000 and shown with one decimal and "k", with no
        // larger unit: 12345 gives 12.3k, 999999 rounds up to 1000.0k and 1250000 gives 1250.0k.
        QTest::newRow("1000") << qint64(1000) << "1.0k";
        QTest::newRow("1500") << qint64(1500) << "1.5k";
        QTest::newRow("12345") << qint64(12345) << "12.3k";
        QTest::newRow("999999") << qint64(999999) << "1000.0k";
        QTest::newRow("1250000") << qint64(1250000) << "1250.0k";
    }
    void usageTexts()
    {
        QFETCH(qint64, count);
        // Under a German default locale a decimal comma would appear if the locale were applied;
        // the expected texts use a point. The C locale is restored afterwards.
        QLocale::setDefault(QLocale(QLocale::German));
        QTEST(usageCountText(count), "text");
        QLocale::setDefault(QLocale::c());
    }

    void timeTexts_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        // Zero has no tilde; every other value is approximate.
        QTest::newRow("0") << qint64(0) << "0m";
        QTest::newRow("1") << qint64(1) << "~1m";
        QTest::newRow("59") << qint64(59) << "~59m";
        // Whole hours omit the minutes, and there is no day unit: 150 is 2h30m and 1440 is 24h.
        QTest::newRow("60") << qint64(60) << "~1h";
        QTest::newRow("61") << qint64(61) << "~1h1m";
        QTest::newRow("150") << qint64(150) << "~2h30m";
        QTest::newRow("1440") << qint64(1440) << "~24h";
    }
    void timeTexts()
    {
        QFETCH(qint64, minutes);
        QTEST(timeSavedText(minutes), "text");
    }
};

QUILLMERE_TEST_MAIN(TestHomePageRules)
#include "tst_homepagerules.moc"
