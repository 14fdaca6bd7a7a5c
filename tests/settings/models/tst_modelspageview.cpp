/*
 * Drives the real ModelsPageView against a ConfigManager and the runtime's files. Card badges
 * follow the ready and provenance files while the process they name is alive, card clicks save
 * through the manager, the acceleration and keep-ready rows follow the configuration, and the
 * cleanup card writes its edits back through the page. init removes the config, ready and
 * provenance files and fakes 16 GiB of memory, so each test starts with no live runtime and with
 * default settings. Some tests also render the page into PNGs in a test output directory.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "components/ClampedTextLabel.h"
#include "components/SettingsSwitch.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"
#include "settings/models/MenuPillButton.h"
#include "settings/models/ModelCardView.h"
#include "settings/models/ModelsPageView.h"
#include "settings/models/WritingCleanupCard.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

constexpr quint64 GiB = quint64(1) << 30;

// Writes a ready file and a provenance file that name the same pid, with the provenance reporting
// primaryModel as the loaded model. Both are written atomically, so the page never reads a
// half-written file.
void writeRuntimeFiles(qint64 pid, const QString &primaryModel)
{
    const QJsonObject ready{{"pid", pid}, {"status", "ready"}};
    const QJsonObject provenance{{"schema_version", 1},          {"runtime_pid", pid},
                                 {"selected_backend", "metal"},  {"requested_backend", "auto"},
                                 {"generated_at", "2026-12-14"}, {"primary_model", primaryModel},
                                 {"preview_enabled", false},     {"preview_model", "base.en-q5_1"}};
    QVERIFY(fileio::writeFileAtomically(paths::runtimeReadyFileURL(), QJsonDocument(ready).toJson()));
    QVERIFY(fileio::writeFileAtomically(paths::whisperProvenanceFileURL(), QJsonDocument(provenance).toJson()));
}

// Emitting aboutToShow runs whatever the page does before a menu opens, without showing it;
// separators become "---", and any item with an icon gets " ✓", because the icon is how the page
// marks the checked item.
QStringList menuTexts(QMenu *menu)
{
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---")
                                        : action->text() + (action->icon().isNull() ? "" : " ✓"));
    return texts;
}

// The fixed 620 width and adjustSize let the height fit the content. The image is twice that size
// at a pixel ratio of 2. It is filled dark first because DrawChildren alone leaves out the window
// background, and the format keeps alpha.
void render(QWidget &widget, const QString &name)
{
    widget.setFixedWidth(620);
    widget.adjustSize();
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0x0C, 0x0C, 0x0E));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QString error;
    QVERIFY2(fileio::writePNG(testing::outputDirectory("models-page") + "/" + name + ".png", image, &error),
             qPrintable(error));
}

} // namespace

class TestModelsPageView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testing::ScopedSystemValues> m_memory;

private slots:
    void init()
    {
        QFile::remove(paths::configFileURL());
        QFile::remove(paths::runtimeReadyFileURL());
        QFile::remove(paths::whisperProvenanceFileURL());
        m_memory = std::make_unique<testing::ScopedSystemValues>();
        m_memory->fake.setPhysicalMemory(16 * GiB);
    }
    void cleanup() { m_memory.reset(); }

    // A child sleep process supplies a pid that stays alive for the test; killing it later makes
    // the runtime count as down.
    void badgesFollowTheRuntimeFiles()
    {
        QProcess runtime;
        runtime.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(runtime.waitForStarted());
        // Cards 0 and 1 are Best and Balanced. The default config selects Best, so before any
        // runtime file exists Best reads "Selected" and is checked.
        ConfigManager manager(ConfigManager::Timing{30ms, 0ms});
        ModelsPageView page({.configManager = &manager});
        ModelCardView *best = page.modelCards().at(0);
        ModelCardView *balanced = page.modelCards().at(1);
        QCOMPARE(best->badgeText(), QStringLiteral("Selected"));
        QVERIFY(best->isChecked());
        QCOMPARE(balanced->badgeText(), QString());

        // The runtime reports Balanced while Best is selected. The page picks up the files
        // asynchronously, so the first compare polls.
        writeRuntimeFiles(runtime.processId(), QStringLiteral("small.en-q5_1"));
        QTRY_COMPARE(best->badgeText(), QStringLiteral("Switching"));
        QCOMPARE(balanced->badgeText(), QStringLiteral("Current"));
        render(page, QStringLiteral("switching"));

        // Once the runtime reports the selected model, Best reads "Active" and Balanced's
        // "Current" badge is cleared.
        writeRuntimeFiles(runtime.processId(), QStringLiteral("large-v3-turbo-q5_0"));
        QTRY_COMPARE(best->badgeText(), QStringLiteral("Active"));
        QCOMPARE(balanced->badgeText(), QString());
        render(page, QStringLiteral("active"));

        // Waiting for the process to finish ensures the pid is gone before polling for the badge
        // to fall back to "Selected".
        runtime.kill();
        runtime.waitForFinished();
        QTRY_COMPARE(best->badgeText(), QStringLiteral("Selected"));
        render(page, QStringLiteral("selected"));
    }

    // A click on the card that is already checked still produces one save and leaves the card
    // checked. A click on the second card saves its value and moves the check. (40, 20) is simply
    // a point inside each card.
    void aPressOnTheSelectedCardStillSaves()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        ModelsPageView page({.configManager = &manager});
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        ModelCardView *best = page.modelCards().at(0);
        QTest::mouseClick(best, Qt::LeftButton, {}, QPoint(40, 20));
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(best->isChecked());
        QCOMPARE(testing::savedConfigObject().value("whisper_model").toString(), QStringLiteral("large-v3-turbo-q5_0"));

        QTest::mouseClick(page.modelCards().at(1), Qt::LeftButton, {}, QPoint(40, 20));
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(testing::savedConfigObject().value("whisper_model").toString(), QStringLiteral("small.en-q5_1"));
        QVERIFY(!best->isChecked());
        QVERIFY(page.modelCards().at(1)->isChecked());
    }

    // The page is shown because isVisible is true only for shown widgets. The policy starts as
    // "compact", so the menu reads "Off" and its menu marks Off.
    void theAccelerationRowFollowsTheModel()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        manager.editConfig([](QuillmereAppConfig &c) { c.whisper_backend_policy = "compact"; });
        ModelsPageView page({.configManager = &manager});
        page.show();
        QVERIFY(page.accelerationMenu()->isVisible());
        QCOMPARE(page.accelerationMenu()->text(), QStringLiteral("Off"));
        QCOMPARE(menuTexts(page.accelerationMenu()->menu()), (QStringList{"On (Default)", "Off ✓"}));

        // Selecting Balanced swaps the menu for a disabled pill with its own accessible name. The
        // stored backend policy stays "compact", so the row changes only what is displayed.
        manager.editConfig([](QuillmereAppConfig &c) { c.whisper_model = "small.en-q5_1"; });
        QVERIFY(!page.accelerationMenu()->isVisible());
        QVERIFY(page.accelerationOffPill()->isVisible());
        QVERIFY(!page.accelerationOffPill()->isEnabled());
        QCOMPARE(page.accelerationOffPill()->accessibleName(), QStringLiteral("Acceleration Off for Balanced"));
        QCOMPARE(page.accelerationDescription()->text(), QStringLiteral("Available with Best."));
        QCOMPARE(manager.config().whisper_backend_policy, QStringLiteral("compact"));
    }

    // The keep-ready description keeps to two lines at a narrow width, the second cut with an
    // ellipsis, and the row is as tall as those two lines need.
    void rowDescriptionsKeepToTwoLines()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        ModelsPageView page({.configManager = &manager});
        // A narrow 420 width forces the description to wrap, and waiting for exposure lets the
        // layout give the label a real width before its lines are measured.
        page.resize(420, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ClampedTextLabel *description = page.keepReadyDescription();
        QTRY_VERIFY(description->width() > 0);
        // lines(width) returns the wrapped lines at that width; the last one must end with U+2026,
        // the ellipsis, and the label's height must equal heightForWidth, so nothing below is
        // overlapped.
        const QStringList lines = description->lines(description->width());
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
        QCOMPARE(description->height(), description->heightForWidth(description->width()));
        QVERIFY(page.keepReadyDescription()->text().startsWith(QStringLiteral("In On-Demand mode")));
    }

    // Automatic with 120 seconds reads "Automatic (2 min)", and the accessible value gives the raw
    // seconds.
    void theKeepReadyRow()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        manager.editConfig([](QuillmereAppConfig &c) {
            c.whisper_retention_policy = "auto";
            c.whisper_idle_timeout_seconds = 120;
        });
        ModelsPageView page({.configManager = &manager});
        MenuPillButton *menu = page.keepReadyMenu();
        QCOMPARE(menu->text(), QStringLiteral("Automatic (2 min)"));
        QCOMPARE(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Value), QStringLiteral("120 seconds"));
        QCOMPARE(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name),
                 QStringLiteral("Keep models ready"));
        // It opens a menu: a menu button with a value.
        QCOMPARE(QAccessible::queryAccessibleInterface(menu)->role(), QAccessible::ButtonMenu);
        // The memory changes after the page is built, and the menu still shows 5 minutes for 32
        // GiB, because its first item is rebuilt from current memory each time it is about to
        // show.
        m_memory->fake.setPhysicalMemory(32 * GiB);
        QCOMPARE(menuTexts(menu->menu()),
                 (QStringList{"Automatic (5 minutes) ✓", "---", "1 minute", "2 minutes", "5 minutes"}));

        // Manual with 90 seconds matches no preset, so the button reads "Custom", the accessible
        // value still gives 90 seconds, and no menu item is checked.
        manager.editConfig([](QuillmereAppConfig &c) {
            c.whisper_retention_policy = "manual";
            c.whisper_idle_timeout_seconds = 90;
        });
        QCOMPARE(menu->text(), QStringLiteral("Custom"));
        QCOMPARE(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Value), QStringLiteral("90 seconds"));
        QCOMPARE(menuTexts(menu->menu()),
                 (QStringList{"Automatic (5 minutes)", "---", "1 minute", "2 minutes", "5 minutes"}));
    }

    // Continuous mic mode makes the card's inputs not on demand. Clicking the switch, found by its
    // object name, saves the policy "on" with enabled true, and the card's inputs follow.
    void theCleanupCardWritesThroughThePage()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        manager.editConfig([](QuillmereAppConfig &c) {
            c.writing_cleanup_enabled = false;
            c.writing_cleanup_policy = "off";
            c.mic_mode = "continuous";
        });
        ModelsPageView page({.configManager = &manager});
        QVERIFY(!page.cleanupCard()->inputs().isOnDemand);
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        QTest::mouseClick(page.cleanupCard()->findChild<QWidget *>("writing-cleanup-enabled"), Qt::LeftButton);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(testing::savedConfigObject().value("writing_cleanup_policy").toString(), QStringLiteral("on"));
        QCOMPARE(testing::savedConfigObject().value("writing_cleanup_enabled").toBool(), true);
        QVERIFY(page.cleanupCard()->inputs().cleanupEnabled);

        // The use-automatic button saves the policy "auto". The card learns the change only
        // through the manager, so its inputs are polled.
        page.cleanupCard()->findChild<QPushButton *>("writing-cleanup-use-automatic")->click();
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(testing::savedConfigObject().value("writing_cleanup_policy").toString(), QStringLiteral("auto"));
        QTRY_COMPARE(page.cleanupCard()->inputs().policy, QStringLiteral("auto"));
    }

    // The switch shows the configuration's value however it arrives, and the first click
    // then turns it the other way.
    void theCleanupSwitchShowsTheValue_data()
    {
        // Arrival modes: "default" writes no file and relies on the automatic value at 32 GiB;
        // "file before" writes before the manager starts; "file after" writes once the page is
        // shown; "edit" changes the value through the manager.
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<bool>("value");
        QTest::newRow("fresh configuration above 16 GiB") << "default" << true;
        QTest::newRow("file before the page, on") << "file before" << true;
        QTest::newRow("file before the page, off") << "file before" << false;
        QTest::newRow("file while shown, on") << "file after" << true;
        QTest::newRow("file while shown, off") << "file after" << false;
        QTest::newRow("another edit through the manager") << "edit" << true;
    }
    void theCleanupSwitchShowsTheValue()
    {
        QFETCH(QString, arrival);
        QFETCH(bool, value);
        // Above 16 GiB the automatic default turns cleanup on, which is the value true in the
        // "default" row.
        if (arrival == "default")
            m_memory->fake.setPhysicalMemory(32 * GiB);
        // As the application and the runtime write it.
        const auto writeFile = [](bool enabled) {
            // Only the three cleanup keys are written, so every other setting keeps its default.
            const QJsonObject config{{"writing_cleanup_enabled", enabled},
                                     {"writing_cleanup_policy", enabled ? "on" : "off"},
                                     {"writing_cleanup_model", "q7-mini"}};
            QVERIFY(fileio::writeFileAtomically(paths::configFileURL(), QJsonDocument(config).toJson()));
        };
        if (arrival == "file before")
            writeFile(value);
        // Starting from the opposite value makes the later write or edit a real change that the
        // page must pick up.
        if (arrival == "file after" || arrival == "edit")
            writeFile(!value);
        ConfigManager manager(ConfigManager::Timing{30ms, 0ms});
        // Waiting until the manager has finished reading the disk means the page is built from the
        // loaded values and not from defaults.
        QTRY_VERIFY(!manager.isReadingFromDisk());
        ModelsPageView page({.configManager = &manager});
        page.resize(620, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *toggle = page.cleanupCard()->findChild<SettingsSwitch *>("writing-cleanup-enabled");
        if (arrival == "file after")
            writeFile(value);
        if (arrival == "edit")
            manager.editConfig([value](QuillmereAppConfig &c) { c.writing_cleanup_enabled = value; });
        // Changes from the file arrive asynchronously, so the inputs are polled. The switch's
        // state is checked directly, and the knob is polled separately because it animates to 1.0
        // or 0.0.
        QTRY_COMPARE(page.cleanupCard()->inputs().cleanupEnabled, value);
        QCOMPARE(toggle->isOn(), value);
        QTRY_COMPARE(toggle->knobPosition(), value ? 1.0 : 0.0);

        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        // The first click must turn the value the other way: the saved flag becomes the opposite,
        // and the knob ends at the other end.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(!finished.isEmpty());
        QCOMPARE(testing::savedConfigObject().value("writing_cleanup_enabled").toBool(), !value);
        QTRY_COMPARE(toggle->knobPosition(), value ? 0.0 : 1.0);
    }
};

QUILLMERE_TEST_MAIN(TestModelsPageView)
#include "tst_modelspageview.moc"
