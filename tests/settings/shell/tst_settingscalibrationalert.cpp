#include "CalibrationTestDoubles.h"
#include "TelemetryRecorder.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/FullscreenWindowController.h"
#include "components/SettingsSidebarRowView.h"
#include "services/AppState.h"
#include "settings/devices/DevicesPageView.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/SettingsSidebarView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWindow>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Notes, as each alert comes up, whether the window behind it was still fullscreen.
class AlertWatcher : public QObject
{
public:
    explicit AlertWatcher(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            shownOverFullscreen << m_window->isFullScreen();
        return false;
    }
    QList<bool> shownOverFullscreen;

private:
    QWidget *m_window;
};

} // namespace

// A calibration started from a settings page runs in the settings window made
// fullscreen; when it fails, the alert belongs to that window once it is back.
class TestSettingsCalibrationAlert : public QObject
{
    Q_OBJECT

    // Runners present on the real window, as in the application.
    const ScopedPresenterFactory m_presenters = ScopedPresenterFactory::of<FullscreenWindowController>();

private slots:

    void aFailedRunAlertsOverTheSettingsWindowThenLetsItBeUsed()
    {
        TelemetryRecorder telemetry;
        AppState appState(false, true, false, std::nullopt, SettingsPage::devices, false);
        CalibrationRunner runner;
        TestBackend backend;
        runner.setBackendForTesting(&backend);
        testing::TestManagers managers;
        managers.telemetry = telemetry.service();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *shell = new SettingsShellView(managers.context(&appState, &runner),
                                            testing::launchValues(QStringLiteral("/usr/bin/python3")));
        layout->addWidget(shell);
        window.resize(760, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AlertWatcher watcher(&window);

        auto *page = qobject_cast<DevicesPageView *>(shell->currentPageView());
        QVERIFY(page);
        page->actionButtons().last()->click();
        QTRY_COMPARE(backend.launches.size(), 1);
        QVERIFY(window.isFullScreen());
        backend.end(1);

        QTRY_VERIFY(page->alert() && page->alert()->isVisible());
        QVERIFY(!window.isFullScreen());
        QCOMPARE(watcher.shownOverFullscreen, QList<bool>{false});
        QCOMPARE(page->alert()->windowModality(), Qt::WindowModal);
        QCOMPARE(page->alert()->windowHandle()->transientParent(), window.windowHandle());
        QCOMPARE(QApplication::activeModalWidget(), page->alert());

        // Clicks reach the window as the window system delivers them: blocked while the
        // alert is up, taken once it is dismissed.
        QWidget *home = shell->sidebarView()->row(SettingsPage::home);
        const QPoint onHome = home->mapTo(&window, home->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onHome);
        QCOMPARE(appState.selectedPage(), SettingsPage::devices);
        page->alert()->buttons().first()->click();
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onHome);
        QCOMPARE(appState.selectedPage(), SettingsPage::home);
    }
};

QUILLMERE_TEST_MAIN(TestSettingsCalibrationAlert)
#include "tst_settingscalibrationalert.moc"
