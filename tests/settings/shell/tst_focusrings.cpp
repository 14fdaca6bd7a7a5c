/*
 * Drives the settings window with synthetic keys and clicks to check the keyboard focus ring. It
 * checks that Tab reaches and rings every stop, that Return and keypad Enter press what Space
 * presses, and that clicks focus a control without a ring. It also checks where focus and ring go
 * when a row is deleted, a sheet closes, a press opens a page or sheet, or a control is rebuilt.
 * Each test gets a fresh active shell from showShell after init removes the configuration file,
 * presses Tab until the wanted control has focus, acts, then checks focusring::isVisible. Many
 * tests also compare shownAround grabs taken before and after pressBackground, so the ring is seen
 * to be painted and not only flagged. Data rows carry controls and effects as ControlOf and
 * EffectOf functions, so one test body serves many kinds of control.
 */
#include "TestAppContext.h"
#include "TestSupport.h"
#include "X11Keyboard.h"
#include "calibration/CalibrationRunner.h"
#include "components/AccessibleValue.h"
#include "components/ApplicationFilters.h"
#include "components/FocusRing.h"
#include "components/HotkeyRecorderView.h"
#include "components/SettingsSidebarRowView.h"
#include "components/SettingsSwitch.h"
#include "components/TabOrder.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "settings/about/AboutPageView.h"
#include "settings/home/HomePageView.h"
#include "settings/home/SegmentedSelector.h"
#include "settings/models/MenuPillButton.h"
#include "settings/models/ModelCardView.h"
#include "settings/models/ModelsPageView.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/SettingsSidebarView.h"
#include "settings/shell/TitlebarAccessories.h"
#include "settings/shortcuts/ShortcutsPageView.h"
#include "transcripts/TranscriptFeedbackComposerView.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptHistoryRowView.h"
#include "transcripts/TranscriptsPageView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace quillmere;

Q_DECLARE_METATYPE(quillmere::SettingsPage)

namespace {

// Class name and accessible name, then each ancestor's class from innermost outward, joined by "
// in "; the tests use it as failure text.
QString describe(const QWidget *widget)
{
    QString text = QStringLiteral("%1 \"%2\"")
                       .arg(QString::fromLatin1(widget->metaObject()->className()), widget->accessibleName());
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        text += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
    return text;
}

// The window's pixels where `widget` is, with a margin for rings drawn around it.
QImage shownAround(QWidget *window, const QWidget *widget)
{
    // The widget's rectangle in window coordinates, grown by 3 pixels on each side: a 100x30
    // control at (10,20) grabs 106x36 pixels from (7,17).
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(area.adjusted(-3, -3, 3, 3)).toImage();
}

// A press on the window's own background: no control takes focus from it.
void pressBackground(QWidget *window)
{
    // Two pixels in from the bottom-right corner; for the 760x520 shell this clicks at (758,518).
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 2, window->height() - 2));
}

// Same entry shape as in the other test file: created_at is today's ISO date with a fixed
// T09:00:00Z time.
QJsonObject transcript(const QString &id, const QString &text)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("created_at"), QDate::currentDate().toString(Qt::ISODate) + "T09:00:00Z"},
                       {QStringLiteral("inserted_text"), text},
                       {QStringLiteral("app_name"), QStringLiteral("Notes")},
                       {QStringLiteral("window_title"), QStringLiteral("Draft")}};
}

// Climbs from the control itself, so a HotkeyRecorderView passed in returns itself; the result is
// null when neither it nor any ancestor is one.
HotkeyRecorderView *recorderOf(QWidget *control)
{
    QWidget *up = control;
    while (up && !qobject_cast<HotkeyRecorderView *>(up))
        up = up->parentWidget();
    return qobject_cast<HotkeyRecorderView *>(up);
}

// How closedSheetGivesItsOpenerTheRing closes the composer; cancelClicked is the one mouse case
// and expects no ring back.
enum class SheetClose { escape, tabThenEscape, cancelByKey, cancelClicked };
// Where keyboardPressLeadsTheFocusOn expects focus after the press: the first tab stop of the
// opened page, the first of the opened sheet, the pressed control itself, or anywhere but that
// first stop.
enum class LeadsTo { page, sheet, staysOnControl, nowhere };
// What keyboardActionsKeepTheRing does once the control holds focus with its ring; each value has
// its own branch there.
enum class KeyAction { chooseFromMenu, recordEscape, recordShortcut, pressRebuilt, pressTwice };
using ControlOf = std::function<QWidget *(SettingsShellView &)>;
// What a control's press changed, as the shell shows it.
using EffectOf = std::function<QString(SettingsShellView &)>;

} // namespace

// Registered so these enums and std::function types can be QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(KeyAction)
Q_DECLARE_METATYPE(SheetClose)
Q_DECLARE_METATYPE(LeadsTo)
Q_DECLARE_METATYPE(ControlOf)
Q_DECLARE_METATYPE(EffectOf)
Q_DECLARE_METATYPE(Qt::Key)

class TestFocusRings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<CalibrationRunner> m_runner;
    std::unique_ptr<testing::TestManagers> m_managers;
    // Without consent: nothing is sent.
    DesktopTelemetry m_telemetry{QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; }};

    // Makes the shell the active window and waits for it, because tab reads
    // QApplication::focusWidget, which reports a widget only in the active window. A shell that
    // never becomes active only warns, and the focus checks fail later.
    std::unique_ptr<SettingsShellView> showShell(SettingsPage page)
    {
        auto shell = std::make_unique<SettingsShellView>(m_managers->context(m_appState.get(), m_runner.get()),
                                                         testing::launchValues(QStringLiteral("/usr/bin/python3")));
        shell->resize(760, 520);
        shell->selectSettingsPage(page);
        shell->show();
        QApplication::setActiveWindow(shell.get());
        if (!QTest::qWaitForWindowActive(shell.get()))
            qWarning("the settings window never became active");
        return shell;
    }

    // Sends the key to whatever holds focus, so Qt's own focus chain moves it on. With nothing
    // focused yet, as on the first Tab after showShell, the key goes to the window instead.
    static void tab(QWidget *window, Qt::Key key = Qt::Key_Tab)
    {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window, key);
    }

private slots:
    // Return acts as Space on buttons through the filter main installs.
    void initTestCase() { quillmere::applicationfilters::install(); }
    void init()
    {
        // Each test starts from the default configuration; the last one's edits are saved.
        QFile::remove(paths::configFileURL());
        m_appState = std::make_unique<AppState>(false, true, false, std::nullopt, std::nullopt, false);
        m_appState->setApplicationActivator([] {});
        m_runner = std::make_unique<CalibrationRunner>();
        m_managers = std::make_unique<testing::TestManagers>();
        m_managers->telemetry = &m_telemetry;
    }

    void cleanup()
    {
        m_managers.reset();
        m_runner.reset();
        m_appState.reset();
    }

    // One row per settings page walked here.
    void tabWalkRingsEveryStop_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::newRow("home") << SettingsPage::home;
        QTest::newRow("devices") << SettingsPage::devices;
        QTest::newRow("transcripts") << SettingsPage::transcripts;
        QTest::newRow("vocabulary") << SettingsPage::vocabulary;
        QTest::newRow("shortcuts") << SettingsPage::shortcuts;
        QTest::newRow("models") << SettingsPage::models;
        QTest::newRow("about") << SettingsPage::about;
    }

    // Tab visits every control of the window once round; each one shows the ring (its
    // pixels change when a press elsewhere takes the ring away) and Backtab rings too.
    void tabWalkRingsEveryStop()
    {
        QFETCH(SettingsPage, page);
        auto shell = showShell(page);
        QList<QWidget *> visited;
        // At most 200 presses. The walk stops at the first widget seen twice, which is where Tab
        // has come round the window.
        for (int step = 0; step < 200; ++step) {
            tab(shell.get());
            QWidget *focused = QApplication::focusWidget();
            // Fails as soon as focus is lost or lands outside the shell.
            QVERIFY2(focused && shell->isAncestorOf(focused), "Tab left the window");
            if (visited.contains(focused))
                break;
            visited.append(focused);
            // For each new stop: the ring shows after Tab; a background press keeps the focus but
            // hides the ring; and the grab around the control must then differ from the ringed
            // grab.
            QVERIFY2(focusring::isVisible(focused), qPrintable(describe(focused)));
            const QImage ringed = shownAround(shell.get(), focused);
            pressBackground(shell.get());
            // The press must not take focus, or the pixel change could come from the focus loss
            // and not from the ring.
            QVERIFY2(focused->hasFocus(), qPrintable(describe(focused)));
            QVERIFY2(!focusring::isVisible(focused), qPrintable(describe(focused)));
            QVERIFY2(shownAround(shell.get(), focused) != ringed,
                     qPrintable(describe(focused) + QStringLiteral(" draws no ring")));
        }
        // Round the window: past the sidebar into the page and its controls.
        QVERIFY2(visited.size() > 7, qPrintable(QString::number(visited.size())));
        // 200 distinct stops with no repeat would mean the walk never came round.
        QVERIFY(visited.size() < 200);
        // Backtab is checked once, from the stop where the round ended.
        tab(shell.get(), Qt::Key_Backtab);
        QVERIFY(focusring::isVisible(QApplication::focusWidget()));
    }

    // Return and keypad Enter do what Space does on each kind of control that Space
    // presses, reached by Tab: a card, a row, a switch, a selector, a chip's record
    // button, Qt's own push and menu buttons.
    void returnDoesWhatSpaceDoes_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<ControlOf>("controlOf");
        QTest::addColumn<EffectOf>("effectOf");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<Qt::Key>("key");
        // page and config are captured by value into the rows' lambdas and shared by them.
        const auto page = [](SettingsShellView &shell) { return shell.currentPageView(); };
        const auto config = [](SettingsShellView &shell) { return shell.configManager()->config(); };
        // A menu cannot be read back from the shell, so menu rows return this fixed text and pass
        // the comparison as a matter of course; their real check is that the test body saw the
        // menu open.
        const EffectOf menuOpened = [](SettingsShellView &) { return QStringLiteral("menu opened"); };
        struct Row {
            const char *name;
            SettingsPage page;
            ControlOf controlOf;
            EffectOf effectOf;
            QString effect;
        };
        // Each row gives a name, the page, how to find the control, how to read its effect and the
        // value that effect must reach. E.g. the model card row presses the second card, index 1,
        // and expects whisper_model to become "small.en-q5_1".
        const QList<Row> rows{
            {"model card", SettingsPage::models,
             [=](SettingsShellView &shell) -> QWidget * {
                 auto *models = qobject_cast<ModelsPageView *>(page(shell));
                 return models ? models->modelCards().value(1) : nullptr;
             },
             [=](SettingsShellView &shell) { return config(shell).whisper_model; }, QStringLiteral("small.en-q5_1")},
            {"acceleration menu", SettingsPage::models,
             [=](SettingsShellView &shell) -> QWidget * {
                 auto *models = qobject_cast<ModelsPageView *>(page(shell));
                 return models ? models->accelerationMenu() : nullptr;
             },
             menuOpened, QStringLiteral("menu opened")},
            {"disclosure row", SettingsPage::shortcuts,
             [=](SettingsShellView &shell) -> QWidget * {
                 auto *shortcuts = qobject_cast<ShortcutsPageView *>(page(shell));
                 return shortcuts ? shortcuts->zoneLayoutsRow() : nullptr;
             },
             [=](SettingsShellView &shell) {
                 auto *shortcuts = qobject_cast<ShortcutsPageView *>(page(shell));
                 return shortcuts && shortcuts->showsAdvancedShortcuts() ? QStringLiteral("open")
                                                                         : QStringLiteral("closed");
             },
             QStringLiteral("open")},
            {"chip's record button", SettingsPage::shortcuts,
             [=](SettingsShellView &shell) -> QWidget * {
                 auto *shortcuts = qobject_cast<ShortcutsPageView *>(page(shell));
                 return shortcuts ? shortcuts->recorderRow(QStringLiteral("on_demand_toggle"))->recordButton()
                                  : nullptr;
             },
             [=](SettingsShellView &shell) {
                 auto *shortcuts = qobject_cast<ShortcutsPageView *>(page(shell));
                 return shortcuts && shortcuts->recorderRow(QStringLiteral("on_demand_toggle"))->isRecording()
                            ? QStringLiteral("recording")
                            : QStringLiteral("idle");
             },
             QStringLiteral("recording")},
            {"switch", SettingsPage::about,
             [=](SettingsShellView &shell) -> QWidget * {
                 auto *about = qobject_cast<AboutPageView *>(page(shell));
                 return about ? about->analyticsSwitch() : nullptr;
             },
             [=](SettingsShellView &shell) {
                 return config(shell).analytics_enabled ? QStringLiteral("on") : QStringLiteral("off");
             },
             QStringLiteral("on")},
            {"sidebar row", SettingsPage::home,
             [](SettingsShellView &shell) -> QWidget * { return shell.sidebarView()->row(SettingsPage::models); },
             [](SettingsShellView &shell) { return settingsPageRawValue(shell.appState()->selectedPage()); },
             QStringLiteral("models")},
            {"selector", SettingsPage::home,
             [=](SettingsShellView &shell) -> QWidget * {
                 auto *home = qobject_cast<HomePageView *>(page(shell));
                 return home ? home->modeSelector() : nullptr;
             },
             [=](SettingsShellView &shell) { return config(shell).primary_mode; }, QStringLiteral("voice_only")},
            {"push button", SettingsPage::home,
             [=](SettingsShellView &shell) -> QWidget * {
                 auto *home = qobject_cast<HomePageView *>(page(shell));
                 return home ? home->editShortcutsButton() : nullptr;
             },
             [](SettingsShellView &shell) { return settingsPageRawValue(shell.appState()->selectedPage()); },
             QStringLiteral("shortcuts")},
            {"device menu", SettingsPage::home,
             [=](SettingsShellView &shell) -> QWidget * {
                 auto *home = qobject_cast<HomePageView *>(page(shell));
                 return home ? home->microphoneMenu() : nullptr;
             },
             menuOpened, QStringLiteral("menu opened")},
        };
        // Every control runs once per key: nine controls by three keys make 27 data rows.
        const QList<std::pair<const char *, Qt::Key>> keys{
            {"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}};
        for (const Row &row : rows) {
            for (const auto &[keyName, key] : keys) {
                // Row names read like "model card, keypad Enter".
                QTest::addRow("%s, %s", row.name, keyName)
                    << row.page << row.controlOf << row.effectOf << row.effect << key;
            }
        }
    }

    void returnDoesWhatSpaceDoes()
    {
        QFETCH(SettingsPage, page);
        QFETCH(ControlOf, controlOf);
        QFETCH(EffectOf, effectOf);
        QFETCH(QString, effect);
        QFETCH(Qt::Key, key);
        auto shell = showShell(page);
        QWidget *control = controlOf(*shell);
        QVERIFY(control);
        // Capped at 150 presses, so a control that Tab never reaches fails the row instead of
        // looping.
        for (int step = 0; step < 150 && !control->hasFocus(); ++step)
            tab(shell.get());
        QVERIFY2(control->hasFocus(), qPrintable(describe(control)));
        QVERIFY(focusring::isVisible(control));
        // A menu runs a loop of its own: it is seen open, then closed with Escape.
        QMenu *menu = qobject_cast<QToolButton *>(control) ? qobject_cast<QToolButton *>(control)->menu() : nullptr;
        // Only a QToolButton with a menu takes the menu path; every other control compares its
        // effect before and after the key.
        bool menuShown = false;
        QTimer closeMenu;
        if (menu) {
            // Polls every 10 ms. At the first tick that finds the menu visible, it stops, marks
            // the menu as shown and sends Escape, so the keyClick below can return.
            connect(&closeMenu, &QTimer::timeout, this, [&] {
                if (!menu->isVisible())
                    return;
                closeMenu.stop();
                menuShown = true;
                QTest::keyClick(menu, Qt::Key_Escape);
            });
            closeMenu.start(10);
        } else {
            // Fails a row whose effect already holds before the key, which would otherwise pass
            // without the key doing anything.
            QVERIFY(effectOf(*shell) != effect);
        }
        // Keypad Enter is sent with KeypadModifier, as a real keypad key arrives, so it is told
        // apart from Return; Space and Return carry no modifier.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(control, key, modifiers);
        if (menu) {
            QTRY_VERIFY(menuShown);
            QTRY_VERIFY(!menu->isVisible());
        }
        // Waited for, since some effects, such as a page change, may settle after the key event.
        QTRY_COMPARE(effectOf(*shell), effect);
    }

    // A selector reached by Tab is worked by the keyboard: the arrows choose a side and
    // Space the next option.
    void selectorsAnswerTheKeyboard()
    {
        auto shell = showShell(SettingsPage::home);
        auto *home = qobject_cast<HomePageView *>(shell->currentPageView());
        QVERIFY(home);
        SegmentedSelector *mode = home->modeSelector();
        for (int step = 0; step < 50 && !mode->hasFocus(); ++step)
            tab(shell.get());
        QVERIFY(mode->hasFocus());
        // The same ConfigManager the shell was built over. The checks below use QCOMPARE without
        // waiting, so each key must update the configuration before keyClick returns.
        const ConfigManager &manager = m_managers->configManager;
        // The default is "gaze_voice" at index 0. Right moves to index 1, "voice_only"; a second
        // Right stays there at the last side. Space then steps to the next option and wraps back
        // to "gaze_voice", and Left at the first side changes nothing.
        QCOMPARE(manager.config().primary_mode, QStringLiteral("gaze_voice"));
        QTest::keyClick(mode, Qt::Key_Right);
        QCOMPARE(manager.config().primary_mode, QStringLiteral("voice_only"));
        QCOMPARE(mode->selectedIndex(), 1);
        QTest::keyClick(mode, Qt::Key_Right);
        QCOMPARE(manager.config().primary_mode, QStringLiteral("voice_only"));
        QTest::keyClick(mode, Qt::Key_Space);
        QCOMPARE(manager.config().primary_mode, QStringLiteral("gaze_voice"));
        QTest::keyClick(mode, Qt::Key_Left);
        QCOMPARE(manager.config().primary_mode, QStringLiteral("gaze_voice"));
        // The keys that choose keep the ring.
        QVERIFY(focusring::isVisible(mode));
    }

    // The update capsule shows only with an update, so the walk above does not meet it.
    void updateCapsuleRings()
    {
        // A bare window with two update capsules, so Tab can pass from the first into the second
        // without building the shell.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new TitlebarUpdateButtonContent(true, QStringLiteral("Update"), true);
        auto *capsule = new TitlebarUpdateButtonContent(true, QStringLiteral("Restart to Update"), true);
        layout->addWidget(before);
        layout->addWidget(capsule);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus is set without a keyboard reason, so the grab of capsule below is taken while it
        // has neither focus nor ring.
        before->setFocus(Qt::OtherFocusReason);
        const QImage plain = shownAround(&window, capsule);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(capsule->hasFocus());
        QVERIFY(focusring::isVisible(capsule));
        QVERIFY(shownAround(&window, capsule) != plain);
        pressBackground(&window);
        // After the background press, capsule keeps the focus but must look exactly like its
        // unfocused grab, so focus without the ring draws nothing extra.
        QCOMPARE(shownAround(&window, capsule), plain);
    }

    // A click focuses the control it lands on without a ring, also after Tab showed one.
    void clicksDrawNoRing()
    {
        auto shell = showShell(SettingsPage::home);
        auto *home = qobject_cast<HomePageView *>(shell->currentPageView());
        QVERIFY(home);
        // One Tab first turns the keyboard ring on, so the clicks below are seen to remove a ring
        // rather than never having one.
        tab(shell.get());
        QVERIFY(focusring::isVisible(QApplication::focusWidget()));
        for (QWidget *control : QWidgetList{home->modeSelector(), home->activationSelector()}) {
            // Clicked at each selector's centre; each must take the focus with no ring, even right
            // after a keyboard stop.
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            QVERIFY2(control->hasFocus(), qPrintable(describe(control)));
            QVERIFY2(!focusring::isVisible(control), qPrintable(describe(control)));
        }

        // The page is changed in code, not by a pressed control, before the first recorder's reset
        // button is clicked.
        shell->selectSettingsPage(SettingsPage::shortcuts);
        const auto recorders = shell->currentPageView()->findChildren<HotkeyRecorderView *>();
        QVERIFY(!recorders.isEmpty());
        QWidget *reset = recorders.first()->resetButton();
        QTest::mouseClick(reset, Qt::LeftButton);
        QVERIFY(reset->hasFocus());
        QVERIFY(!focusring::isVisible(reset));
        // The keyboard brings it back on the next stop.
        tab(shell.get());
        QVERIFY(focusring::isVisible(QApplication::focusWidget()));
    }

    // A removed row is hidden and hands its focus on (Qt gives the Tab reason): the next
    // control takes the ring along with the focus when the row was reached by Tab, so the
    // keyboard user sees where the focus went, and none when it was clicked.
    void focusHandedOnByARemovalKeepsTheRingItHad_data()
    {
        QTest::addColumn<bool>("byTab");
        QTest::newRow("reached by Tab") << true;
        QTest::newRow("clicked") << false;
    }

    void focusHandedOnByARemovalKeepsTheRingItHad()
    {
        QFETCH(bool, byTab);
        // Two entries, so after one row is deleted another remains for the focus to go to.
        const QByteArray history = QJsonDocument(QJsonArray{transcript(QStringLiteral("A"), QStringLiteral("first")),
                                                            transcript(QStringLiteral("B"), QStringLiteral("second"))})
                                       .toJson();
        QVERIFY(testing::writeFileMakingFolder(paths::transcriptHistoryFileURL(), history));
        auto shell = showShell(SettingsPage::transcripts);
        auto *page = qobject_cast<TranscriptsPageView *>(shell->currentPageView());
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->rowFor(QStringLiteral("A")) && page->rowFor(QStringLiteral("B")), 20000);
        TranscriptHistoryRowView *first = page->rowFor(QStringLiteral("A"));
        // Picks whichever of rows A and B lies higher, so the topmost row is the one removed, and
        // firstID records which id that was.
        if (first->geometry().y() > page->rowFor(QStringLiteral("B"))->geometry().y())
            first = page->rowFor(QStringLiteral("B"));
        const QString firstID = first == page->rowFor(QStringLiteral("A")) ? QStringLiteral("A") : QStringLiteral("B");
        QWidget *more = first->moreOptionsButton();
        if (byTab) {
            for (int step = 0; step < 100 && !more->hasFocus(); ++step)
                tab(shell.get());
            QVERIFY(more->hasFocus());
            QVERIFY(focusring::isVisible(more));
        } else {
            // The menu's own popup needs a window system: the click focuses the row's copy button.
            QTest::mouseClick(first->copyButton(), Qt::LeftButton);
            QVERIFY(first->copyButton()->hasFocus());
        }
        QAction *remove = nullptr;
        // The row's menu is not opened. Its action named "Delete" is found by its text and
        // triggered directly.
        for (QAction *action : first->moreOptionsMenu()->actions()) {
            if (action->text() == QLatin1String("Delete"))
                remove = action;
        }
        QVERIFY(remove);
        remove->trigger();
        // Waits until the row is gone before reading where the focus went.
        QTRY_VERIFY(!page->rowFor(firstID));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        // The ring on the new focus must match how the removed row was reached: shown after Tab,
        // hidden after the click.
        QVERIFY2(focusring::isVisible(focused) == byTab, qPrintable(describe(focused)));
        // In both cases one more Tab shows a ring and moves off the widget that received the
        // focus.
        tab(shell.get());
        QVERIFY(focusring::isVisible(QApplication::focusWidget()));
        QVERIFY(QApplication::focusWidget() != focused);
    }

    // A sheet closed from the keyboard gives the control it was opened from its ring back
    // with the focus, also after a control of the sheet had the ring; one closed with the
    // mouse gives none.
    void closedSheetGivesItsOpenerTheRing_data()
    {
        QTest::addColumn<SheetClose>("close");
        QTest::newRow("Escape at once") << SheetClose::escape;
        QTest::newRow("Escape after Tab") << SheetClose::tabThenEscape;
        QTest::newRow("Cancel pressed with Space") << SheetClose::cancelByKey;
        QTest::newRow("Cancel clicked") << SheetClose::cancelClicked;
    }

    void closedSheetGivesItsOpenerTheRing()
    {
        QFETCH(SheetClose, close);
        const QByteArray history =
            QJsonDocument(QJsonArray{transcript(QStringLiteral("A"), QStringLiteral("first"))}).toJson();
        QVERIFY(testing::writeFileMakingFolder(paths::transcriptHistoryFileURL(), history));
        auto shell = showShell(SettingsPage::transcripts);
        auto *page = qobject_cast<TranscriptsPageView *>(shell->currentPageView());
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->rowFor(QStringLiteral("A")), 20000);
        QWidget *report = page->rowFor(QStringLiteral("A"))->reportButton();
        for (int step = 0; step < 100 && !report->hasFocus(); ++step)
            tab(shell.get());
        QVERIFY(report->hasFocus());
        QVERIFY(focusring::isVisible(report));
        // The ringed grab, compared again once the sheet closes in the keyboard cases.
        const QImage ringed = shownAround(shell.get(), report);

        // Space opens the composer as a child of the page. The QPointer turns null when the sheet
        // is destroyed, and the wait after the switch relies on that.
        QTest::keyClick(report, Qt::Key_Space);
        QPointer<TranscriptFeedbackComposerView> sheet = page->findChild<TranscriptFeedbackComposerView *>();
        QVERIFY(sheet);
        // The keys below go to the sheet's focus widget, so the sheet must be the active window
        // first.
        QTRY_VERIFY(sheet->isActiveWindow());
        // The cancel button is found by its object name "cancel".
        auto *cancel = sheet->findChild<QAbstractButton *>(QStringLiteral("cancel"));
        QVERIFY(cancel);
        switch (close) {
        case SheetClose::escape:
            // Escape is sent to whatever the sheet focused when it opened, with no Tab first.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case SheetClose::tabThenEscape:
            tab(sheet);
            QVERIFY(focusring::isVisible(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case SheetClose::cancelByKey:
            // Up to 50 Tabs inside the sheet to reach cancel, which must show its ring before
            // Space presses it.
            for (int step = 0; step < 50 && !cancel->hasFocus(); ++step)
                tab(sheet);
            QVERIFY(focusring::isVisible(cancel));
            QTest::keyClick(cancel, Qt::Key_Space);
            break;
        case SheetClose::cancelClicked:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        }
        // The window is active again by itself: nothing else gives the activation back.
        QTRY_VERIFY(!sheet);
        // Focus returns to the report button in every case; only the ring depends on how the sheet
        // closed.
        QTRY_VERIFY(report->hasFocus());
        const bool byKeyboard = close != SheetClose::cancelClicked;
        // In the keyboard cases the pixels must equal the ringed grab from before the sheet
        // opened, so the returned ring is drawn exactly as before.
        QCOMPARE(focusring::isVisible(report), byKeyboard);
        if (byKeyboard)
            QCOMPARE(shownAround(shell.get(), report), ringed);
    }

    // A control of a page pressed from the keyboard leads the focus, with its ring, to the
    // first control of the page or sheet it opens; clicked, it leads nowhere and draws no
    // ring. A sidebar row keeps the focus and its ring.
    void keyboardPressLeadsTheFocusOn_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<ControlOf>("controlOf");
        QTest::addColumn<int>("key"); // 0: clicked
        QTest::addColumn<LeadsTo>("leadsTo");
        // Each ControlOf returns null until its control exists, which the test body waits for.
        const ControlOf editShortcuts = [](SettingsShellView &shell) -> QWidget * {
            auto *home = qobject_cast<HomePageView *>(shell.currentPageView());
            return home ? home->editShortcutsButton() : nullptr;
        };
        const ControlOf sidebarRow = [](SettingsShellView &shell) -> QWidget * {
            return shell.sidebarView()->row(SettingsPage::shortcuts);
        };
        const ControlOf report = [](SettingsShellView &shell) -> QWidget * {
            auto *transcripts = qobject_cast<TranscriptsPageView *>(shell.currentPageView());
            TranscriptHistoryRowView *row = transcripts ? transcripts->rowFor(QStringLiteral("A")) : nullptr;
            return row ? row->reportButton() : nullptr;
        };
        // Six rows: Edit shortcuts pressed by Return, by Space and by a click; the shortcuts
        // sidebar row by Return; and the report button by Space and by a click.
        QTest::newRow("Edit shortcuts, Return")
            << SettingsPage::home << editShortcuts << int(Qt::Key_Return) << LeadsTo::page;
        QTest::newRow("Edit shortcuts, Space")
            << SettingsPage::home << editShortcuts << int(Qt::Key_Space) << LeadsTo::page;
        QTest::newRow("Edit shortcuts, clicked") << SettingsPage::home << editShortcuts << 0 << LeadsTo::nowhere;
        QTest::newRow("sidebar row, Return")
            << SettingsPage::home << sidebarRow << int(Qt::Key_Return) << LeadsTo::staysOnControl;
        QTest::newRow("report, Space") << SettingsPage::transcripts << report << int(Qt::Key_Space) << LeadsTo::sheet;
        QTest::newRow("report, clicked") << SettingsPage::transcripts << report << 0 << LeadsTo::nowhere;
    }

    void keyboardPressLeadsTheFocusOn()
    {
        QFETCH(SettingsPage, page);
        QFETCH(ControlOf, controlOf);
        QFETCH(int, key);
        QFETCH(LeadsTo, leadsTo);
        // Written for every row so the transcripts rows have row A; the home rows do not use it.
        const QByteArray history =
            QJsonDocument(QJsonArray{transcript(QStringLiteral("A"), QStringLiteral("first"))}).toJson();
        QVERIFY(testing::writeFileMakingFolder(paths::transcriptHistoryFileURL(), history));
        auto shell = showShell(page);
        // Waits up to 20 s because the report button exists only once row A has appeared.
        QTRY_VERIFY_WITH_TIMEOUT(controlOf(*shell), 20000);
        QWidget *control = controlOf(*shell);
        for (int step = 0; step < 150 && !control->hasFocus(); ++step)
            tab(shell.get());
        QVERIFY2(control->hasFocus(), qPrintable(describe(control)));
        QVERIFY(focusring::isVisible(control));

        // A key of 0 marks a click; any other value is cast back to Qt::Key.
        if (key)
            QTest::keyClick(control, Qt::Key(key));
        else
            QTest::mouseClick(control, Qt::LeftButton);
        const auto focused = [] { return QApplication::focusWidget(); };
        auto *composer = shell->findChild<TranscriptFeedbackComposerView *>();
        // Every home row, the sidebar row included, ends on the shortcuts page, whether pressed or
        // clicked. The transcripts rows must instead open the composer and give it the activation.
        if (page == SettingsPage::home) {
            QCOMPARE(shell->appState()->selectedPage(), SettingsPage::shortcuts);
            QTRY_VERIFY(qobject_cast<ShortcutsPageView *>(shell->currentPageView()));
        } else {
            QVERIFY(composer);
            QTRY_VERIFY(composer->isActiveWindow());
        }
        // The composer when one was opened, otherwise the new current page.
        QWidget *opened = composer ? static_cast<QWidget *>(composer) : shell->currentPageView();
        QTRY_VERIFY(opened->isVisible());
        // taborder::readingOrder gives the opened view's tab stops; a keyboard press must land
        // focus on the first of them.
        const QList<QWidget *> stops = taborder::readingOrder(opened);
        QVERIFY(!stops.isEmpty());
        switch (leadsTo) {
        case LeadsTo::page:
        case LeadsTo::sheet:
            // Waited for, because the focus moves only after the page or sheet has been shown.
            QTRY_COMPARE(focused(), stops.constFirst());
            QVERIFY(focusring::isVisible(focused()));
            break;
        case LeadsTo::staysOnControl:
            // The sidebar row keeps the focus and its ring even though the page behind it changed.
            QCOMPARE(focused(), control);
            QVERIFY(focusring::isVisible(control));
            break;
        case LeadsTo::nowhere:
            // After a click, focus must not be on the first stop, and whatever holds it shows no
            // ring.
            QVERIFY(focused() != stops.constFirst());
            QVERIFY(!focusring::isVisible(focused()));
            break;
        }
    }

    // A key that acts leaves the ring on the control that keeps the focus: a menu item
    // chosen with Return, a recording ended by Escape or by the shortcut it records (the
    // next Tab goes on from the record button), the sidebar toggle pressed twice.
    void keyboardActionsKeepTheRing_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<ControlOf>("controlOf");
        QTest::addColumn<KeyAction>("action");
        // Builds a ControlOf for the record button of the recorder row with the given field name,
        // found on the current shortcuts page.
        const auto recordOf = [](const char *field) -> ControlOf {
            return [field](SettingsShellView &shell) -> QWidget * {
                auto *page = qobject_cast<ShortcutsPageView *>(shell.currentPageView());
                return page ? page->recorderRow(QLatin1String(field))->recordButton() : nullptr;
            };
        };
        QTest::newRow("camera menu") << SettingsPage::home << ControlOf([](SettingsShellView &shell) -> QWidget * {
            auto *page = qobject_cast<HomePageView *>(shell.currentPageView());
            return page ? page->cameraMenu() : nullptr;
        }) << KeyAction::chooseFromMenu;
        QTest::newRow("keep ready menu") << SettingsPage::models
                                         << ControlOf([](SettingsShellView &shell) -> QWidget * {
                                                auto *page = qobject_cast<ModelsPageView *>(shell.currentPageView());
                                                return page ? page->keepReadyMenu() : nullptr;
                                            })
                                         << KeyAction::chooseFromMenu;
        QTest::newRow("hold recording cancelled")
            << SettingsPage::shortcuts << recordOf("on_demand_hold") << KeyAction::recordEscape;
        QTest::newRow("toggle recorded") << SettingsPage::shortcuts << recordOf("on_demand_toggle")
                                         << KeyAction::recordShortcut;
        // The first enabled button whose object name starts with "zone:" and whose accessible
        // value is "Not selected", so pressing it changes the selection and makes the page
        // rebuild.
        QTest::newRow("zone button, page rebuilt")
            << SettingsPage::devices << ControlOf([](SettingsShellView &shell) -> QWidget * {
                   for (auto *button : shell.currentPageView()->findChildren<QAbstractButton *>()) {
                       if (button->objectName().startsWith(QLatin1String("zone:")) && button->isEnabled() &&
                           accessibleValue(button) == QLatin1String("Not selected"))
                           return button;
                   }
                   return nullptr;
               })
            << KeyAction::pressRebuilt;
        // The button of the first TitlebarSidebarToggleContent found under the shell, or null when
        // there is none.
        QTest::newRow("sidebar toggle") << SettingsPage::home << ControlOf([](SettingsShellView &shell) -> QWidget * {
            const auto toggles = shell.findChildren<TitlebarSidebarToggleContent *>();
            return toggles.isEmpty() ? nullptr : toggles.first()->button();
        }) << KeyAction::pressTwice;
    }

    void keyboardActionsKeepTheRing()
    {
        QFETCH(SettingsPage, page);
        QFETCH(ControlOf, controlOf);
        QFETCH(KeyAction, action);
        auto shell = showShell(page);
        QWidget *control = controlOf(*shell);
        QVERIFY(control);
        for (int step = 0; step < 150 && !control->hasFocus(); ++step)
            tab(shell.get());
        QVERIFY2(control->hasFocus(), qPrintable(describe(control)));
        QVERIFY(focusring::isVisible(control));

        switch (action) {
        case KeyAction::chooseFromMenu: {
            QMenu *menu = qobject_cast<QToolButton *>(control)->menu();
            // The menu runs a loop of its own: it is answered once it shows.
            bool chosen = false;
            QTimer answer;
            // At the first tick that finds the menu open, Down then Return choose the item below
            // the current one, and chosen records that this happened.
            connect(&answer, &QTimer::timeout, this, [&] {
                if (!menu->isVisible())
                    return;
                answer.stop();
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
            });
            answer.start(10);
            QTest::keyClick(control, Qt::Key_Space);
            QTRY_VERIFY(chosen);
            QTRY_VERIFY(!menu->isVisible());
            // The menu's window had the activation; the window system gives it back.
            QApplication::setActiveWindow(shell.get());
            // Waits until some widget holds focus again before the checks shared by all actions.
            QTRY_VERIFY(QApplication::focusWidget());
            break;
        }
        case KeyAction::recordEscape:
        case KeyAction::recordShortcut: {
            // The recorder is found by climbing from the record button.
            HotkeyRecorderView *recorder = recorderOf(control);
            QVERIFY(recorder);
            // The shortcut text shown before recording, used to confirm that Escape leaves it
            // unchanged.
            const QString before = recorder->chipView()->shownText();
            QTest::keyClick(control, Qt::Key_Space);
            QVERIFY(recorder->isRecording());
            // The keys go through X11Keyboard to the focused widget, pressed and released in
            // order: Control down, K down, K up, Control up.
            testing::X11Keyboard keyboard;
            QWidget *target = QApplication::focusWidget();
            if (action == KeyAction::recordEscape) {
                keyboard.press(testing::x11::escape, target);
                keyboard.release(testing::x11::escape, target);
            } else {
                keyboard.press(testing::x11::controlL, target);
                keyboard.press(testing::x11::letter('k'), target);
                keyboard.release(testing::x11::letter('k'), target);
                keyboard.release(testing::x11::controlL, target);
                // The recording ends by itself once Control+K is complete, and the chip shows
                // "Ctrl K".
                QTRY_COMPARE(recorder->chipView()->shownText(), QStringLiteral("Ctrl K"));
            }
            QVERIFY(!recorder->isRecording());
            if (action == KeyAction::recordEscape)
                QCOMPARE(recorder->chipView()->shownText(), before);
            break;
        }
        case KeyAction::pressRebuilt: {
            // The page is built again for the new value; the same control in the new
            // content takes the focus.
            const QString name = control->objectName();
            // The QPointer turns null if the rebuild destroys the pressed button, so the
            // comparison below holds either way.
            const QPointer<QWidget> pressed = control;
            QTest::keyClick(control, Qt::Key_Space);
            // Focus must land on a widget other than the pressed one, one that has the same object
            // name and now reads "Selected".
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != pressed);
            control = QApplication::focusWidget();
            QCOMPARE(control->objectName(), name);
            QCOMPARE(accessibleValue(control), QStringLiteral("Selected"));
            break;
        }
        case KeyAction::pressTwice:
            // The toggle is rebuilt for each state: its replacement holds the focus.
            for (const bool compact : {true, false}) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                QTRY_COMPARE(shell->isSidebarCompact(), compact);
                QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != control);
                control = QApplication::focusWidget();
                QCOMPARE(control->accessibleName(), QStringLiteral("Toggle sidebar"));
                QVERIFY(focusring::isVisible(control));
            }
            break;
        }
        // Checked for every action: the widget now held in control has the focus and the ring. On
        // failure, the widget that actually has focus is described.
        QVERIFY2(control->hasFocus(),
                 qPrintable(QApplication::focusWidget() ? describe(QApplication::focusWidget()) : QString()));
        QVERIFY(focusring::isVisible(control));
        // Drawn, too: a press elsewhere takes the ring away and the pixels change.
        const QImage ringed = shownAround(shell.get(), control);
        pressBackground(shell.get());
        QVERIFY(shownAround(shell.get(), control) != ringed);
        // For the recorder rows, Tab from the record button must reach the same recorder's reset
        // button, so recording left the focus chain where it was.
        if (action == KeyAction::recordEscape || action == KeyAction::recordShortcut) {
            // The next stop after the record button is its row's reset button.
            QTest::keyClick(control, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(recorderOf(control)->resetButton()));
        }
    }
};

QUILLMERE_TEST_MAIN(TestFocusRings)
#include "tst_focusrings.moc"
