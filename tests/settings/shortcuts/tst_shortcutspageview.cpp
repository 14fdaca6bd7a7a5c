/*
 * Drives ShortcutsPageView inside a 540-wide QScrollArea against a real ConfigManager and checks
 * what the user sees: chip texts, set counts, disclosure state, which rows are built, errors,
 * tooltip placement and reset buttons. Tests seed the config file with writeShortcuts before
 * building a Page, or change it later and poll. They then act through clicks, model calls or an
 * X11 keyboard. Sections open and close with animations, so each such step settles before its
 * checks. renders saves pictures of the default page and of an opened page with errors.
 */
#include "RenderSupport.h"
#include "TestSupport.h"
#include "X11Keyboard.h"
#include "components/AccessibleValue.h"
#include "components/HotkeyRecorderView.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "settings/shortcuts/ShortcutsPageView.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QSignalSpy>

#include <algorithm>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// X11 key symbols of the keys the rows are recorded with.

QJsonObject toggleJson(const char *key, int code, const QStringList &modifiers)
{
    // JSON shape of a toggle shortcut as the config file stores it, used both to seed the file and
    // to compare what was saved.
    return {{"key", key}, {"key_code", code}, {"modifiers", QJsonArray::fromStringList(modifiers)}};
}

void writeShortcuts(const QJsonObject &shortcuts)
{
    // Replaces the whole config file with one holding only the given shortcuts object.
    QVERIFY(fileio::writeFileAtomically(paths::configFileURL(),
                                        QJsonDocument(QJsonObject{{"shortcuts", shortcuts}}).toJson()));
}

QJsonObject savedShortcuts()
{
    return testing::savedConfigObject().value("shortcuts").toObject();
}

QStringList allFieldIDs()
{
    // Every field id the page has a recorder row for: the three top rows, the window control and
    // zone rows, then one per catalogue arrangement.
    QStringList ids{"on_demand_hold", "on_demand_toggle", "lock_window"};
    for (const auto &row : windowControlShortcutRows() + zoneLayoutShortcutRows())
        ids << row.fieldID;
    for (const auto &action : allWindowArrangementActions())
        ids << ShortcutsPageModel::windowArrangementFieldID(action);
    return ids;
}

// Arrangement group ids in page order, matching windowArrangementShortcutGroups().
const QStringList kGroups{"common", "monitors", "grid_4", "grid_6", "grid_8"};

// Opened and closed contents settle once their animations have run.
void settleAnimations(QWidget *page)
{
    const auto contents = page->findChildren<ShortcutDisclosureContent *>();
    // Waits until no disclosure content is animating, then runs one more event pass for anything
    // posted by the final animation step.
    QTRY_VERIFY(std::none_of(contents.cbegin(), contents.cend(), [](auto *c) { return c->isAnimating(); }));
    QApplication::processEvents();
}

// The page in a window as the settings shell shows it: in a scroll area, 540 wide.
struct Page {
    // Declared before window, so the manager outlives the view, which the window owns and destroys
    // first.
    ConfigManager manager{ConfigManager::Timing{50ms, 0ms}};
    QScrollArea window;
    ShortcutsPageView *view;

    explicit Page(bool shown = true)
    {
        // Whatever was on disk is published before the page reads it.
        QTRY_VERIFY(!manager.isReadingFromDisk());
        // setWidget hands ownership of the view to the scroll area, so view is a non-owning
        // pointer.
        view = new ShortcutsPageView({.configManager = &manager});
        window.setWidget(view);
        // Resizable, so the view takes the viewport's width and lays out its height for it.
        window.setWidgetResizable(true);
        window.resize(540, 900);
        // An unshown page still answers row() and value(), for tests that only read texts.
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    }
    HotkeyRecorderView *row(const QString &fieldID) const { return view->recorderRow(fieldID); }
    QString value(const QString &fieldID) const { return row(fieldID)->chipView()->shownText(); }
    // isVisibleTo(view) ignores whether the window is shown and reflects only the disclosures
    // around the row.
    bool showsRow(const QString &fieldID) const { return row(fieldID)->isVisibleTo(view); }
    void settle() const { settleAnimations(view); }
};

} // namespace

class TestShortcutsPageView : public QObject
{
    Q_OBJECT

private slots:
    void init() { QFile::remove(paths::configFileURL()); }

    void defaultConfiguration()
    {
        Page page(false);
        QCOMPARE(page.value("on_demand_hold"), QStringLiteral("Right Super"));
        QCOMPARE(page.value("on_demand_toggle"), QStringLiteral("Super ,"));
        // Lock window is off by default although it holds a default shortcut.
        const QString notSet = page.value("activation_toggle");
        QVERIFY(!notSet.isEmpty());
        // Every row but the two with defaults shows the placeholder, lock_window included, and
        // none shows an error.
        for (const QString &id : allFieldIDs()) {
            QVERIFY2(page.row(id), qPrintable(id));
            if (id != "on_demand_hold" && id != "on_demand_toggle")
                QCOMPARE(page.value(id), notSet);
            QCOMPARE(page.row(id)->shownError(), QString());
        }
        // 34 = 3 top rows + the window control rows + 3 zone rows + 26 arrangements, which leaves
        // 2 window control rows.
        QCOMPARE(allFieldIDs().size(), 34);
        QCOMPARE(page.view->zoneLayoutsRow()->countText(), QStringLiteral("0 of 3 set"));
        QCOMPARE(page.view->windowArrangementRow()->countText(), QStringLiteral("0 set"));
        QVERIFY(!page.view->showsAdvancedShortcuts());
        QVERIFY(!page.view->showsWindowArrangementShortcuts());
        // Both sections start closed, yet common is already marked expanded for when the
        // arrangement section opens.
        QCOMPARE(page.view->expandedArrangementGroups(), QSet<QString>{"common"});
        QCOMPARE(accessibleValue(page.view->windowArrangementRow()), QStringLiteral("Collapsed"));
    }

    // Values and counts follow the file, also when it changes under the page.
    void valuesAndCountsFollowTheConfiguration()
    {
        Page page;
        // Written after the page is shown; pollConfigFiles makes the manager read it, and the zone
        // count is awaited as the sign the page has updated.
        writeShortcuts({{"lock_window_enabled", true},
                        {"lock_window", QJsonObject{{"modifiers", QJsonArray{"option", "shift"}}}},
                        {"zones_six", toggleJson("k", 40, {"command"})},
                        {"window_arrangement", QJsonObject{{"left_half", toggleJson("j", 38, {"control"})},
                                                           {"grid_8_3", toggleJson("3", 20, {"command", "shift"})},
                                                           {"maximize", toggleJson("", 0, {})},
                                                           {"grid_10_1", toggleJson("1", 18, {"command"})}}}});
        page.manager.pollConfigFiles();
        QTRY_COMPARE(page.view->zoneLayoutsRow()->countText(), QStringLiteral("1 of 3 set"));
        // option is shown as Alt, command as Super and control as Ctrl.
        QCOMPARE(page.value("lock_window"), QStringLiteral("Alt Shift"));
        QCOMPARE(page.value("zones_six"), QStringLiteral("Super K"));
        QCOMPARE(page.value("window_arrangement.left_half"), QStringLiteral("Ctrl J"));
        // An id outside the catalogue is shown and counted nowhere; a cleared entry is unset.
        QCOMPARE(page.view->windowArrangementRow()->countText(), QStringLiteral("2 set"));
        // Per group, left_half falls in common and grid_8_3 in grid_8.
        QStringList groupCounts;
        for (const QString &group : kGroups)
            groupCounts << page.view->arrangementGroupRow(group)->countText();
        QCOMPARE(groupCounts, (QStringList{"1 set", "0 set", "0 set", "0 set", "1 set"}));
        // maximize shows the same placeholder as the unset mode_toggle.
        QCOMPARE(page.value("window_arrangement.maximize"), page.value("mode_toggle"));

        // A later save keeps the entry under the unknown id.
        QSignalSpy saved(&page.manager, &ConfigManager::saveFinished);
        // Recording restore saves the shortcuts; the unknown grid_10_1 entry survives the round
        // trip and restore raises the count to 3.
        page.view->model()->record("window_arrangement.restore", QuillmereToggleShortcut{"r", 15, {"control"}});
        QTRY_COMPARE(saved.size(), 1);
        const QJsonObject arrangement = savedShortcuts().value("window_arrangement").toObject();
        QCOMPARE(arrangement.value("grid_10_1").toObject(), toggleJson("1", 18, {"command"}));
        QCOMPARE(arrangement.value("restore").toObject(), toggleJson("r", 15, {"control"}));
        QCOMPARE(page.view->windowArrangementRow()->countText(), QStringLiteral("3 set"));

        // A key without modifiers (only ever in memory) is shown empty and not counted.
        page.manager.editConfig([](QuillmereAppConfig &c) { c.shortcuts.zones_six = {"k", 40, {}}; });
        // The page follows an in-memory edit at once, with no wait for a save.
        QCOMPARE(page.value("zones_six"), page.value("mode_toggle"));
        QCOMPARE(page.view->zoneLayoutsRow()->countText(), QStringLiteral("0 of 3 set"));
    }

    void disclosures()
    {
        Page page;
        // Both disclosures start closed, so neither a zone row nor an arrangement row is visible.
        QVERIFY(!page.showsRow("zones_four"));
        QVERIFY(!page.showsRow("window_arrangement.left_half"));

        // The zone layouts header opens the advanced section with its three zone rows.
        page.view->zoneLayoutsRow()->click();
        page.settle();
        QVERIFY(page.view->showsAdvancedShortcuts());
        QCOMPARE(page.view->zoneLayoutsRow()->chevronSymbol(), QStringLiteral("chevron.up"));
        for (const char *id : {"zones_four", "zones_six", "zones_eight"})
            QVERIFY(page.showsRow(id));

        // The arrangement section opens with "common" alone expanded.
        page.view->windowArrangementRow()->click();
        page.settle();
        QCOMPARE(accessibleValue(page.view->windowArrangementRow()), QStringLiteral("Expanded"));
        QVERIFY(page.showsRow("window_arrangement.left_half"));
        QVERIFY(page.showsRow("window_arrangement.restore"));
        // Opened in full: no row cut off at the bottom.
        for (ShortcutDisclosureContent *content : {page.view->advancedContent(), page.view->windowArrangementContent(),
                                                   page.view->arrangementGroupContent("common")}) {
            QCOMPARE(content->reveal(), 1.0);
            QTRY_COMPARE(content->height(), content->heightForWidth(content->width()));
        }
        // The headers of the other four groups show while their rows stay hidden.
        for (const QString &group : kGroups.mid(1)) {
            QVERIFY(page.view->arrangementGroupRow(group)->isVisibleTo(page.view));
            QCOMPARE(accessibleValue(page.view->arrangementGroupRow(group)), QStringLiteral("Collapsed"));
        }
        QVERIFY(!page.showsRow("window_arrangement.grid_6_1"));

        // Groups open and close independently, and keep their state while the section
        // is closed.
        page.view->arrangementGroupRow("grid_6")->click();
        page.view->arrangementGroupRow("common")->click();
        page.settle();
        QCOMPARE(page.view->expandedArrangementGroups(), QSet<QString>{"grid_6"});
        QVERIFY(page.showsRow("window_arrangement.grid_6_6"));
        QVERIFY(!page.showsRow("window_arrangement.left_half"));
        QCOMPARE(accessibleValue(page.view->arrangementGroupRow("grid_6")), QStringLiteral("Expanded"));
        // Closing and reopening the section keeps the group state: grid_6 stays open and grid_4
        // stays closed.
        page.view->windowArrangementRow()->click();
        page.settle();
        QVERIFY(!page.view->arrangementGroupRow("grid_6")->isVisibleTo(page.view));
        page.view->windowArrangementRow()->click();
        page.settle();
        QCOMPARE(page.view->expandedArrangementGroups(), QSet<QString>{"grid_6"});
        QVERIFY(page.showsRow("window_arrangement.grid_6_1"));
        QVERIFY(!page.showsRow("window_arrangement.grid_4_1"));
    }

    // A new page builds only what shows; a closed section or group is built when it
    // first opens, with the configuration's values.
    void closedPartsAreBuiltWhenTheyOpen()
    {
        writeShortcuts({{"zones_six", toggleJson("k", 40, {"command"})},
                        {"window_arrangement", QJsonObject{{"left_half", toggleJson("j", 38, {"control"})}}}});
        Page page;
        // built counts the recorder rows that exist; shown counts those visible within the view.
        const auto built = [&] { return page.view->findChildren<HotkeyRecorderView *>(); };
        const auto shown = [&] {
            const auto rows = built();
            return std::count_if(rows.cbegin(), rows.cend(), [&](auto *row) { return row->isVisibleTo(page.view); });
        };
        // At first only the three top rows and the window control rows exist, all of them visible.
        const qsizetype visibleAtStart = 3 + windowControlShortcutRows().size();
        QCOMPARE(built().size(), visibleAtStart);
        QCOMPARE(shown(), visibleAtStart);

        page.view->zoneLayoutsRow()->click();
        page.settle();
        // Opening zone layouts builds its three rows, already showing the file's zones_six.
        QCOMPARE(built().size(), visibleAtStart + 3);
        QCOMPARE(shown(), visibleAtStart + 3);
        QCOMPARE(page.value("zones_six"), QStringLiteral("Super K"));

        page.view->windowArrangementRow()->click();
        page.settle();
        // Opening arrangements builds only the rows of common, the one group expanded at start.
        qsizetype common = 0;
        for (const WindowArrangementShortcutGroup &group : windowArrangementShortcutGroups())
            common += group.id == "common" ? group.actions.size() : 0;
        QVERIFY(common > 0);
        QCOMPARE(built().size(), visibleAtStart + 3 + common);
        QCOMPARE(shown(), visibleAtStart + 3 + common);
        QCOMPARE(page.value("window_arrangement.left_half"), QStringLiteral("Ctrl J"));
    }

    // An error stays with its row while the section or group around it is closed.
    void errorsSurviveClosing()
    {
        Page page;
        // Both recordings clash with the default Tap (Super ,) while their rows are hidden, so the
        // errors are held before the rows are shown.
        page.view->model()->record("zones_four", QuillmereToggleShortcut{",", 43, {"command"}});
        page.view->model()->record("window_arrangement.grid_8_1", QuillmereToggleShortcut{",", 43, {"command"}});
        const QString inUse = QStringLiteral("Already used by Tap to start or stop.");
        page.view->zoneLayoutsRow()->click();
        page.view->windowArrangementRow()->click();
        page.view->arrangementGroupRow("grid_8")->click();
        page.settle();
        QCOMPARE(page.row("zones_four")->shownError(), inUse);
        QVERIFY(page.row("zones_four")->errorLabel()->isVisible());
        QVERIFY(page.row("window_arrangement.grid_8_1")->errorLabel()->isVisible());

        // Closing the zone section and grid_8 and then reopening them must show the same errors
        // again.
        page.view->zoneLayoutsRow()->click();
        page.view->arrangementGroupRow("grid_8")->click();
        page.settle();
        QVERIFY(!page.showsRow("zones_four"));
        page.view->zoneLayoutsRow()->click();
        page.view->arrangementGroupRow("grid_8")->click();
        page.settle();
        QVERIFY(page.row("zones_four")->errorLabel()->isVisible());
        QCOMPARE(page.row("window_arrangement.grid_8_1")->shownError(), inUse);
        QVERIFY(page.row("window_arrangement.grid_8_1")->errorLabel()->isVisible());
    }

    void tooltipPlacement_data()
    {
        QTest::addColumn<QString>("fieldID");
        QTest::addColumn<bool>("above");
        // above is true when the tooltip should sit above the record button; the first row of the
        // top, window control and zone blocks shows it below.
        QTest::newRow("hold to speak") << "on_demand_hold" << false;
        QTest::newRow("tap to start or stop") << "on_demand_toggle" << true;
        QTest::newRow("first window control") << "activation_toggle" << false;
        QTest::newRow("later window control") << "mode_toggle" << true;
        QTest::newRow("lock window") << "lock_window" << true;
        QTest::newRow("first zone row") << "zones_four" << false;
        QTest::newRow("later zone row") << "zones_eight" << true;
        QTest::newRow("arrangement") << "window_arrangement.left_half" << true;
    }

    void tooltipPlacement()
    {
        QFETCH(QString, fieldID);
        QFETCH(bool, above);
        Page page;
        // Both sections are opened so every row in the data exists and is visible.
        page.view->zoneLayoutsRow()->click();
        page.view->windowArrangementRow()->click();
        page.settle();
        HotkeyIconButton *button = page.row(fieldID)->recordButton();
        // A synthetic enter event at (4, 4) makes the button show its tooltip without moving the
        // real pointer.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(button, &enter);
        QWidget *tooltip = button->tooltipView();
        QVERIFY(tooltip && tooltip->isVisible());
        // The button's top, mapped into its window's coordinates, is compared with the tooltip's
        // y.
        const int buttonTop = button->mapTo(button->window(), QPoint(0, 0)).y();
        QCOMPARE(tooltip->y() < buttonTop, above);
    }

    // Real key presses through the recorder rows reach the file.
    void recordedWithTheKeyboard()
    {
        Page page;
        QSignalSpy saved(&page.manager, &ConfigManager::saveFinished);
        // Activating the window lets the keyboard events reach the recorder.
        QApplication::setActiveWindow(&page.window);

        // As X11 sends them: the right Super key, the default, can be recorded again.
        testing::X11Keyboard keyboard;
        namespace x11 = testing::x11;
        // Right Super with Left Shift records both modifiers, and the saved sides name only
        // command.
        page.row("on_demand_hold")->recordButton()->click();
        keyboard.press(x11::superR);
        keyboard.press(x11::shiftL);
        keyboard.release(x11::shiftL);
        keyboard.release(x11::superR);
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(
            savedShortcuts().value("on_demand_hold").toObject(),
            (QJsonObject{{"modifiers", QJsonArray{"command", "shift"}}, {"sides", QJsonObject{{"command", "right"}}}}));
        QCOMPARE(page.value("on_demand_hold"), QStringLiteral("Right Super Shift"));
        // Recording Right Super alone restores the default and is not refused as a clash with the
        // row's own value.
        page.row("on_demand_hold")->recordButton()->click();
        keyboard.press(x11::superR);
        keyboard.release(x11::superR);
        QTRY_COMPARE(saved.size(), 2);
        QCOMPARE(savedShortcuts().value("on_demand_hold").toObject(),
                 (QJsonObject{{"modifiers", QJsonArray{"command"}}, {"sides", QJsonObject{{"command", "right"}}}}));
        QCOMPARE(page.value("on_demand_hold"), QStringLiteral("Right Super"));

        // Ctrl held before the click still counts.
        keyboard.press(x11::controlL);
        page.row("activation_toggle")->recordButton()->click();
        // The toggle row records on the key press, with no release; k is saved with code 40 and
        // control.
        keyboard.press(x11::letter('k'));
        QTRY_COMPARE(saved.size(), 3);
        QCOMPARE(savedShortcuts().value("activation_toggle").toObject(), toggleJson("k", 40, {"control"}));
        QCOMPARE(page.view->model()->errors(), (QMap<QString, QString>{}));
    }

    // Resetting "Tap to start or stop" onto a shortcut another row holds is refused on
    // the row, like a recording, and nothing is written.
    void resetOntoATakenDefaultIsRefused()
    {
        writeShortcuts(
            {{"on_demand_toggle", toggleJson("k", 40, {"command"})}, {"zones_four", toggleJson(",", 43, {"command"})}});
        Page page;
        const quint64 generation = page.manager.saveGeneration();
        page.row("on_demand_toggle")->resetButton()->click();
        QCOMPARE(page.row("on_demand_toggle")->shownError(), QStringLiteral("Already used by Switch to 4 zones."));
        // The row keeps its value and the generation is unchanged, so nothing was saved.
        QCOMPARE(page.value("on_demand_toggle"), QStringLiteral("Super K"));
        QCOMPARE(page.manager.saveGeneration(), generation);
    }

    // Each kind of row resets its own shortcut, and only that one.
    void resetPutsBackOnlyItsRow_data()
    {
        QTest::addColumn<QString>("fieldID");
        QTest::addColumn<QString>("after"); // empty: the row shows as not set
        QTest::newRow("hold") << "on_demand_hold" << QStringLiteral("Right Super");
        QTest::newRow("toggle") << "on_demand_toggle" << QStringLiteral("Super ,");
        // Lock window resets to off, and the window control and arrangement rows have no default,
        // so all three show as not set.
        QTest::newRow("lock window") << "lock_window" << QString();
        QTest::newRow("window control") << "activation_toggle" << QString();
        QTest::newRow("arrangement") << "window_arrangement.left_half" << QString();
    }

    void resetPutsBackOnlyItsRow()
    {
        QFETCH(QString, fieldID);
        QFETCH(QString, after);
        // Every field starts away from its default, so a reset shows on its own row.
        writeShortcuts({{"on_demand_hold", QJsonObject{{"modifiers", QJsonArray{"control"}}}},
                        {"on_demand_toggle", toggleJson("k", 40, {"option"})},
                        {"lock_window_enabled", true},
                        {"lock_window", QJsonObject{{"modifiers", QJsonArray{"option", "shift"}}}},
                        {"activation_toggle", toggleJson("j", 38, {"control"})},
                        {"window_arrangement", QJsonObject{{"left_half", toggleJson("l", 37, {"command"})}}}});
        Page page(false);
        const QStringList ids{"on_demand_hold", "on_demand_toggle", "lock_window", "activation_toggle",
                              "window_arrangement.left_half"};
        // zones_four is unset here, which gives the placeholder text.
        const QString notSet = page.value("zones_four");
        QMap<QString, QString> before;
        for (const QString &id : ids)
            before.insert(id, page.value(id));
        // No starting value may equal the placeholder, or a reset to not set would go unnoticed.
        QVERIFY(!before.values().contains(notSet));

        page.row(fieldID)->resetButton()->click();
        // The new value is awaited; every other row must keep its earlier text, and the reset row
        // shows no error.
        QTRY_COMPARE(page.value(fieldID), after.isEmpty() ? notSet : after);
        for (const QString &id : ids) {
            if (id != fieldID)
                QCOMPARE(page.value(id), before.value(id));
        }
        QCOMPARE(page.row(fieldID)->shownError(), QString());
    }

    void renders()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        QTRY_VERIFY(!manager.isReadingFromDisk());
        // The view is shown without a scroll area and sized by hand.
        ShortcutsPageView view({.configManager = &manager});
        // At its height for the shell's width (a window's adjustSize would clamp it).
        view.resize(540, view.heightForWidth(540));
        view.show();
        QVERIFY(!testing::renderToPng(&view, "shortcuts-page", "shortcuts_default").isEmpty());

        // These recordings give the second picture its errors; the arrangement one clashes with
        // the default Tap shortcut.
        view.model()->record("on_demand_toggle", QuillmereToggleShortcut{"k", 40, {"option"}});
        view.model()->record("window_arrangement.left_half", QuillmereToggleShortcut{",", 43, {"command"}});
        view.zoneLayoutsRow()->click();
        view.windowArrangementRow()->click();
        view.arrangementGroupRow("grid_6")->click();
        settleAnimations(&view);
        // Every open part laid out at its full height, and the page at least as tall as
        // they make it (a window keeps its layout's minimum), before the picture is taken.
        const auto contents = view.findChildren<ShortcutDisclosureContent *>();
        // Repeats until the view holds its height for 540 and each visible content matches its own
        // height for width, resizing each pass because opened parts can change the wanted height.
        QTRY_VERIFY([&] {
            const int height = view.heightForWidth(540);
            if (view.height() != height)
                view.resize(540, height);

            return view.height() >= height &&
                   std::all_of(contents.cbegin(), contents.cend(), [](ShortcutDisclosureContent *content) {
                       return !content->isVisible() || content->height() == content->heightForWidth(content->width());
                   });
        }());
        QVERIFY(!testing::renderToPng(&view, "shortcuts-page", "shortcuts_open_with_errors").isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestShortcutsPageView)
#include "tst_shortcutspageview.moc"
