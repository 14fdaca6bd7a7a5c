#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/CalibrationRunner.h"
#include "components/FocusRing.h"
#include "components/HotkeyRecorderView.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "settings/home/HomePageView.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/TitlebarAccessories.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptHistoryRowView.h"
#include "transcripts/TranscriptsPageView.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

using namespace quillmere;

Q_DECLARE_METATYPE(quillmere::SettingsPage)

namespace {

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
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(area.adjusted(-3, -3, 3, 3)).toImage();
}

// A press on the window's own background: no control takes focus from it.
void pressBackground(QWidget *window)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 2, window->height() - 2));
}

QJsonObject transcript(const QString &id, const QString &text)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("created_at"), QDate::currentDate().toString(Qt::ISODate) + "T09:00:00Z"},
                       {QStringLiteral("inserted_text"), text},
                       {QStringLiteral("app_name"), QStringLiteral("Notes")},
                       {QStringLiteral("window_title"), QStringLiteral("Draft")}};
}

} // namespace

class TestFocusRings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<CalibrationRunner> m_runner;
    std::unique_ptr<testing::TestManagers> m_managers;
    // Without consent: nothing is sent.
    DesktopTelemetry m_telemetry{QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; }};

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

    static void tab(QWidget *window, Qt::Key key = Qt::Key_Tab)
    {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window, key);
    }

private slots:
    void init()
    {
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
        for (int step = 0; step < 200; ++step) {
            tab(shell.get());
            QWidget *focused = QApplication::focusWidget();
            QVERIFY2(focused && shell->isAncestorOf(focused), "Tab left the window");
            if (visited.contains(focused))
                break;
            visited.append(focused);
            QVERIFY2(focusring::isVisible(focused), qPrintable(describe(focused)));
            const QImage ringed = shownAround(shell.get(), focused);
            pressBackground(shell.get());
            QVERIFY2(focused->hasFocus(), qPrintable(describe(focused)));
            QVERIFY2(!focusring::isVisible(focused), qPrintable(describe(focused)));
            QVERIFY2(shownAround(shell.get(), focused) != ringed,
                     qPrintable(describe(focused) + QStringLiteral(" draws no ring")));
        }
        // Round the window: past the sidebar into the page and its controls.
        QVERIFY2(visited.size() > 7, qPrintable(QString::number(visited.size())));
        QVERIFY(visited.size() < 200);
        tab(shell.get(), Qt::Key_Backtab);
        QVERIFY(focusring::isVisible(QApplication::focusWidget()));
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
        const ConfigManager &manager = m_managers->configManager;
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
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new TitlebarUpdateButtonContent(true, QStringLiteral("Update"), true);
        auto *capsule = new TitlebarUpdateButtonContent(true, QStringLiteral("Restart to Update"), true);
        layout->addWidget(before);
        layout->addWidget(capsule);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);
        const QImage plain = shownAround(&window, capsule);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(capsule->hasFocus());
        QVERIFY(focusring::isVisible(capsule));
        QVERIFY(shownAround(&window, capsule) != plain);
        pressBackground(&window);
        QCOMPARE(shownAround(&window, capsule), plain);
    }

    // A click focuses the control it lands on without a ring, also after Tab showed one.
    void clicksDrawNoRing()
    {
        auto shell = showShell(SettingsPage::home);
        auto *home = qobject_cast<HomePageView *>(shell->currentPageView());
        QVERIFY(home);
        tab(shell.get());
        QVERIFY(focusring::isVisible(QApplication::focusWidget()));
        for (QWidget *control : QWidgetList{home->modeSelector(), home->activationSelector()}) {
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            QVERIFY2(control->hasFocus(), qPrintable(describe(control)));
            QVERIFY2(!focusring::isVisible(control), qPrintable(describe(control)));
        }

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
        const QByteArray history = QJsonDocument(QJsonArray{transcript(QStringLiteral("A"), QStringLiteral("first")),
                                                            transcript(QStringLiteral("B"), QStringLiteral("second"))})
                                       .toJson();
        QVERIFY(testing::writeFileMakingFolder(paths::transcriptHistoryFileURL(), history));
        auto shell = showShell(SettingsPage::transcripts);
        auto *page = qobject_cast<TranscriptsPageView *>(shell->currentPageView());
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->rowFor(QStringLiteral("A")) && page->rowFor(QStringLiteral("B")), 20000);
        TranscriptHistoryRowView *first = page->rowFor(QStringLiteral("A"));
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
        for (QAction *action : first->moreOptionsMenu()->actions()) {
            if (action->text() == QLatin1String("Delete"))
                remove = action;
        }
        QVERIFY(remove);
        remove->trigger();
        QTRY_VERIFY(!page->rowFor(firstID));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QVERIFY2(focusring::isVisible(focused) == byTab, qPrintable(describe(focused)));
        tab(shell.get());
        QVERIFY(focusring::isVisible(QApplication::focusWidget()));
        QVERIFY(QApplication::focusWidget() != focused);
    }
};

QUILLMERE_TEST_MAIN(TestFocusRings)
#include "tst_focusrings.moc"
