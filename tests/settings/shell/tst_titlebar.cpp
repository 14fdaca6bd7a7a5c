/*
 * Qt Test suite for the settings window's titlebar band. It checks three things: the pure
 * placement and publishing rules through data-driven rows, the installers and coordinators that
 * put hosting views into the TitlebarStrip of whatever window their probe lands in, and a full
 * SettingsShellView wired to the sidebar animation and the updater. Installers need two updates
 * inside a window: the first installs neutral content, and only the next one renders the real
 * state. Every shell shares m_telemetry through testing::TestManagers. Several tests share the
 * update-state file under the runtime cache, written by writeUpdateState and read by the updater
 * manager.
 */
#include "LocalHttpServer.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/CalibrationRunner.h"
#include "components/DesignTokens.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "services/UpdaterManager.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/TitlebarAccessories.h"
#include "settings/shell/TitlebarRules.h"
#include "settings/shell/TitlebarStrip.h"
#include "settings/shell/WindowChromeInset.h"

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace quillmere;

// Lets std::optional<qreal> travel through QTest::addColumn, QFETCH and QTEST. The
// closeButtonRightEdge and published columns use an empty optional for "no close button" and
// "publish nothing".
Q_DECLARE_METATYPE(std::optional<qreal>)

namespace {

// Returns null when host is null or its root view is not a TitlebarSidebarToggleContent, so
// QTRY_VERIFY on the result waits until the toggle is installed.
TitlebarSidebarToggleContent *toggleContent(TitlebarActionHostingView *host)
{
    return host ? qobject_cast<TitlebarSidebarToggleContent *>(host->rootView()) : nullptr;
}

// Same as toggleContent, for the update capsule: null until the hosting view exists and holds
// TitlebarUpdateButtonContent.
TitlebarUpdateButtonContent *capsuleContent(TitlebarActionHostingView *host)
{
    return host ? qobject_cast<TitlebarUpdateButtonContent *>(host->rootView()) : nullptr;
}

// Creates the cache directory first, because opening the file for writing fails if it is missing.
// Truncate keeps a shorter JSON state from leaving the tail of an earlier, longer one. A failed
// QVERIFY here returns only from this helper, not from the calling test.
void writeUpdateState(const QByteArray &bytes)
{
    QDir().mkpath(paths::runtimeCacheDirectory());
    QFile file(paths::updateStateFileURL());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// Private slots run in declaration order under QtTest. Each *_data slot feeds rows to the slot of
// the same name without the suffix.
class TestTitlebar : public QObject
{
    Q_OBJECT

    DesktopTelemetry m_telemetry{QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; }};

private slots:
    // Worked rows with a sidebar edge of 62. Compact with a close button ending at 20 gives 108,
    // and the same without one gives 88. Expanded at 206 stays at 206 either way. A narrow
    // expanded sidebar at 10 with a close button is pushed out to 50.
    void toggleLeadingEdge_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<qreal>("sidebarRightEdge");
        QTest::addColumn<std::optional<qreal>>("closeButtonRightEdge");
        QTest::addColumn<qreal>("x");
        QTest::newRow("compact, close button") << true << qreal(62) << std::optional<qreal>(20) << qreal(108);
        QTest::newRow("expanded, close button") << false << qreal(206) << std::optional<qreal>(20) << qreal(206);
        QTest::newRow("expanded, narrow sidebar") << false << qreal(10) << std::optional<qreal>(20) << qreal(50);
        QTest::newRow("compact, strip") << true << qreal(62) << std::optional<qreal>() << qreal(88);
        QTest::newRow("expanded, strip") << false << qreal(206) << std::optional<qreal>() << qreal(206);
    }

    // QTEST compares the rule's result with the row's "x" column and reports the row name on
    // mismatch.
    void toggleLeadingEdge()
    {
        QFETCH(bool, compact);
        QFETCH(qreal, sidebarRightEdge);
        QFETCH(std::optional<qreal>, closeButtonRightEdge);
        QTEST(titlebarSidebarToggleLeadingEdge(compact, sidebarRightEdge, closeButtonRightEdge), "x");
    }

    // The gate compares only against the last rendered state. Without a host nothing is recorded
    // (lastState stays empty). The first hosted call renders, an identical call is skipped, a
    // different label and enabled flag renders, and going back to the original renders again
    // because it differs from the last one.
    void renderGate()
    {
        TitlebarRenderGate<TitlebarUpdateRenderState> gate;
        const TitlebarUpdateRenderState update{true, QStringLiteral("Update"), true};
        QVERIFY(!gate.shouldRender(update, false)); // no host: not recorded
        QVERIFY(!gate.lastState);
        QVERIFY(gate.shouldRender(update, true));
        QVERIFY(!gate.shouldRender(update, true));
        QVERIFY(gate.shouldRender({true, QStringLiteral("Updating\u2026"), false}, true));
        QVERIFY(gate.shouldRender(update, true));
    }

    // A last value of -1 means nothing has been published yet, so 28 goes out as is. A move of 0.4
    // is suppressed and exactly 0.5 is published. Values are clamped to the range 0 to 44 before
    // comparing, so 60 against a last 44 becomes 44 and publishes nothing.
    void insetRule_data()
    {
        QTest::addColumn<qreal>("measured");
        QTest::addColumn<qreal>("last");
        QTest::addColumn<std::optional<qreal>>("published");
        QTest::newRow("first measurement") << qreal(28) << qreal(-1) << std::optional<qreal>(28);
        QTest::newRow("within half a point") << qreal(28.4) << qreal(28) << std::optional<qreal>();
        QTest::newRow("half a point") << qreal(28.5) << qreal(28) << std::optional<qreal>(28.5);
        QTest::newRow("above the cap") << qreal(52) << qreal(-1) << std::optional<qreal>(44);
        QTest::newRow("negative") << qreal(-3) << qreal(-1) << std::optional<qreal>(0);
        QTest::newRow("no overlap at first") << qreal(0) << qreal(-1) << std::optional<qreal>(0);
        QTest::newRow("clamped, unchanged") << qreal(60) << qreal(44) << std::optional<qreal>();
    }

    // An empty optional in "published" means the rule asks the caller to keep the previously
    // published inset.
    void insetRule()
    {
        QFETCH(qreal, measured);
        QFETCH(qreal, last);
        QTEST(windowChromeInsetToPublish(measured, last), "published");
    }

    // Updated before it has a window: nothing. Moved into one: neutral content at x 0;
    // the next update brings the real state and position.
    void toggleInstallsOnceInAWindow()
    {
        // A null parent leaves the probe with no window, so the update at the next step must not
        // create a hosting view.
        TitlebarSidebarToggleInstaller installer(nullptr);
        int toggles = 0;
        connect(installer.coordinator(), &TitlebarSidebarToggleCoordinator::toggleRequested, this, [&] { ++toggles; });
        installer.update(true, tokens::hairlineFaint(), 62);
        QVERIFY(!installer.coordinator()->hostingView());

        QWidget window;
        window.resize(760, 520);
        // Reparenting the probe into a window is what installs the hosting view into that window's
        // strip. The content starts neutral (not compact, transparent divider, x 0) even though
        // the earlier update asked for compact.
        installer.probe()->setParent(&window);
        TitlebarActionHostingView *host = installer.coordinator()->hostingView();
        QVERIFY(host);
        QCOMPARE(host->parentWidget(), TitlebarStrip::findInWindow(&window));
        QCOMPARE(host->x(), 0);
        QCOMPARE(toggleContent(host)->isSidebarCompact(), false);
        QCOMPARE(toggleContent(host)->dividerColor().alpha(), 0);

        // This second update, now with a host, renders the real state. x 88 matches the "compact,
        // strip" row of toggleLeadingEdge, which has no close button.
        installer.update(true, tokens::hairlineFaint(), 62);
        QCOMPARE(installer.coordinator()->hostingView(), host);
        QCOMPARE(toggleContent(host)->isSidebarCompact(), true);
        QCOMPARE(toggleContent(host)->dividerColor(), tokens::hairlineFaint());
        QCOMPARE(host->x(), 88);
        QCOMPARE(host->y(), 10);
        // A click on the hosted button reaches listeners through the coordinator's toggleRequested
        // signal, not through the content.
        toggleContent(host)->button()->click();
        QCOMPARE(toggles, 1);

        // The expanded edge of 206 moves the same host to 206 without replacing it.
        installer.update(false, tokens::hairlineFaint(), 206);
        QCOMPARE(host->x(), 206);
    }

    // Runs two updates first so the counters snapshot only after the real content is rendered.
    // Equal inputs must then leave both the root-view replacements and the layout passes
    // unchanged.
    void equalInputsRenderOnce()
    {
        QWidget window;
        TitlebarSidebarToggleInstaller toggle(&window);
        TitlebarUpdateButtonInstaller capsule(&window);
        // The first update installs neutral content, the second renders.
        for (int i = 0; i < 2; ++i) {
            toggle.update(false, tokens::hairlineFaint(), 206);
            capsule.update(true, QStringLiteral("Update"), true);
        }
        TitlebarActionHostingView *toggleHost = toggle.coordinator()->hostingView();
        TitlebarActionHostingView *capsuleHost = capsule.coordinator()->hostingView();
        const int toggleRoots = toggleHost->rootViewReplacements();
        const int toggleLayouts = toggleHost->layoutPasses();
        const int capsuleRoots = capsuleHost->rootViewReplacements();
        const int capsuleLayouts = capsuleHost->layoutPasses();

        toggle.update(false, tokens::hairlineFaint(), 206);
        capsule.update(true, QStringLiteral("Update"), true);
        QCOMPARE(toggleHost->rootViewReplacements(), toggleRoots);
        QCOMPARE(toggleHost->layoutPasses(), toggleLayouts);
        QCOMPARE(capsuleHost->rootViewReplacements(), capsuleRoots);
        QCOMPARE(capsuleHost->layoutPasses(), capsuleLayouts);

        // Only the position changed: laid out again, nothing replaced.
        toggle.update(false, tokens::hairlineFaint(), 220);
        QCOMPARE(toggleHost->rootViewReplacements(), toggleRoots);
        QCOMPARE(toggleHost->layoutPasses(), toggleLayouts + 1);
    }

    // Reporting the same window twice must not reinstall anything. The host pointer, its
    // replacement count and a single hosting view in the strip all stay as they were.
    void sameWindowTwiceChangesNothing()
    {
        QWidget window;
        TitlebarUpdateButtonInstaller capsule(&window);
        capsule.update(true, QStringLiteral("Update"), true);
        TitlebarActionHostingView *host = capsule.coordinator()->hostingView();
        const int roots = host->rootViewReplacements();
        capsule.probe()->reportWindow();
        capsule.probe()->reportWindow();
        QCOMPARE(capsule.coordinator()->hostingView(), host);
        QCOMPARE(host->rootViewReplacements(), roots);
        QCOMPARE(TitlebarStrip::findInWindow(&window)->findChildren<TitlebarActionHostingView *>().size(), 1);
    }

    // Moving the probe to a second window removes the hosting view from the first strip and
    // parents it to the second strip. The coordinator's window follows the probe.
    void movedToAnotherWindow()
    {
        QWidget first;
        QWidget second;
        TitlebarSidebarToggleInstaller toggle(&first);
        toggle.update(false, tokens::hairlineFaint(), 206);
        QVERIFY(TitlebarStrip::findInWindow(&first)->findChild<TitlebarActionHostingView *>());

        toggle.probe()->setParent(&second);
        QVERIFY(!TitlebarStrip::findInWindow(&first)->findChild<TitlebarActionHostingView *>());
        QCOMPARE(toggle.coordinator()->hostingView()->parentWidget(), TitlebarStrip::findInWindow(&second));
        QCOMPARE(toggle.coordinator()->window(), &second);
    }

    // Asking for an invisible capsule still installs a hosting view in the strip, but it stays
    // hidden and its content's size hint is 0 by 0. Once visible, its right edge stays
    // kTrailingInset from the window's right edge, 400 then 500 wide, so it tracks resizes.
    void invisibleCapsuleStaysHidden()
    {
        QWidget window;
        window.resize(400, 300);
        window.show();
        TitlebarUpdateButtonInstaller capsule(&window);
        capsule.update(false, QStringLiteral("Update"), true); // installs
        capsule.update(false, QStringLiteral("Update"), true);
        TitlebarActionHostingView *host = capsule.coordinator()->hostingView();
        QCOMPARE(host->parentWidget(), TitlebarStrip::findInWindow(&window));
        QVERIFY(host->isHidden());
        QCOMPARE(capsuleContent(host)->sizeHint(), QSize(0, 0));

        capsule.update(true, QStringLiteral("Update"), true);
        QVERIFY(!host->isHidden());
        QCOMPARE(host->x() + host->width(), 400 - TitlebarUpdateButtonCoordinator::kTrailingInset);
        window.resize(500, 300);
        QCOMPARE(host->x() + host->width(), 500 - TitlebarUpdateButtonCoordinator::kTrailingInset);
    }

    // Detaching the probe first keeps it alive when the window is destroyed at the closing brace.
    // The coordinator must then report neither a window nor a hosting view.
    void windowDestroyedUnderItsControls()
    {
        TitlebarSidebarToggleInstaller toggle(nullptr);
        {
            QWidget window;
            toggle.probe()->setParent(&window);
            toggle.update(false, tokens::hairlineFaint(), 206);
            QVERIFY(toggle.coordinator()->hostingView());
            toggle.probe()->setParent(nullptr); // the probe outlives the window here
        }
        QVERIFY(!toggle.coordinator()->window());
        QVERIFY(!toggle.coordinator()->hostingView());
    }

    // QPointer lets the test see whether the button survived the installer going out of scope. It
    // still exists, but a click must not reach the toggleRequested listener, so the count stays 0.
    void clickAfterTheCoordinatorIsGone()
    {
        QWidget window;
        int toggles = 0;
        QPointer<QAbstractButton> button;
        {
            TitlebarSidebarToggleInstaller toggle(&window);
            connect(toggle.coordinator(), &TitlebarSidebarToggleCoordinator::toggleRequested, this, [&] { ++toggles; });
            toggle.update(false, tokens::hairlineFaint(), 206);
            button = toggleContent(toggle.coordinator()->hostingView())->button();
        }
        QVERIFY(button); // removed from the strip, deleted on the next turn
        button->click();
        QCOMPARE(toggles, 0);
    }

    // Full shell with a slow 2500 ms sidebar animation. QTRY waits for the toggle to be installed
    // and placed at the expanded edge 206.
    void toggleCollapsesAndExpandsTheSidebar()
    {
        AppState appState(false, true, false, std::nullopt, std::nullopt, false);
        CalibrationRunner runner;
        SettingsShellView::Options options;
        // Long enough that a loaded machine still sees the labels come back mid-way.
        options.sidebarToggleDuration = std::chrono::milliseconds(2500);
        testing::TestManagers managers;
        managers.telemetry = &m_telemetry;
        SettingsShellView shell(managers.context(&appState, &runner), LaunchValues(), options);
        shell.resize(760, 520);
        shell.show();
        QTRY_VERIFY(toggleContent(shell.sidebarToggleInstaller()->coordinator()->hostingView()));
        TitlebarActionHostingView *host = shell.sidebarToggleInstaller()->coordinator()->hostingView();
        QTRY_COMPARE(host->x(), 206);

        // Collapse: waits up to 15 s for the column to reach kCompactColumnWidth. The toggle then
        // sits at 88 and shows compact content.
        QTest::mouseClick(toggleContent(host)->button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shell.sidebarColumnWidth(), SettingsShellView::kCompactColumnWidth, 15000);
        QCOMPARE(host->x(), 88);
        QVERIFY(toggleContent(host)->isSidebarCompact());

        // Expand: labels must reappear while the column is still narrower than
        // kExpandedColumnWidth, which is why the animation is long. Afterwards the toggle is back
        // at 206, and the published top inset equals the strip height.
        QTest::mouseClick(toggleContent(host)->button(), Qt::LeftButton);
        QTRY_VERIFY(shell.showsSidebarLabels());
        QVERIFY(shell.sidebarColumnWidth() < SettingsShellView::kExpandedColumnWidth);
        QTRY_COMPARE_WITH_TIMEOUT(shell.sidebarColumnWidth(), SettingsShellView::kExpandedColumnWidth, 15000);
        QCOMPARE(host->x(), 206);
        QCOMPARE(shell.windowChromeTopInset(), qreal(TitlebarStrip::kHeight));
    }

    // The band stands in for a titlebar over the settings: it steps aside while the
    // settings are swapped out (the fullscreen calibration hides them in a frameless
    // window) or lie inert under a modal prompt, and comes back with them.
    void stripStepsAsideWhileItsContentIsOutOfUse()
    {
        // The shell sits inside holder, which sits in window's layout. This lets the test make
        // holder mouse-transparent or swap it out without touching the shell itself.
        AppState appState(false, true, false, std::nullopt, std::nullopt, false);
        CalibrationRunner runner;
        testing::TestManagers managers;
        managers.telemetry = &m_telemetry;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto *shell = new SettingsShellView(managers.context(&appState, &runner), LaunchValues());
        holderLayout->addWidget(shell);
        layout->addWidget(holder);
        window.resize(760, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TitlebarStrip *strip = nullptr;
        // The assignment inside QTRY_VERIFY keeps retrying until a strip exists in the window and
        // is visible, leaving it in strip for the checks below.
        QTRY_VERIFY((strip = TitlebarStrip::findInWindow(&window)) && strip->isVisible());

        // Inert under a prompt: no control of the band takes a click.
        holder->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // After toggling the attribute, the test calls updateMask itself and checks visibility
        // straight away, without waiting for an event.
        strip->updateMask();
        QVERIFY(!strip->isVisible());
        holder->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        strip->updateMask();
        QVERIFY(strip->isVisible());

        // Swapped out for another view, as the fullscreen run does.
        auto *cover = new QWidget;
        // replaceWidget hands back the layout item that held holder, which the test deletes.
        // Hiding holder then hides the strip, but only after events run, hence QTRY.
        delete layout->replaceWidget(holder, cover);
        holder->hide();
        QTRY_VERIFY(!strip->isVisible());
        delete layout->replaceWidget(cover, holder);
        delete cover;
        holder->show();
        QTRY_VERIFY(strip->isVisible());

        // A frameless window has no titlebar to stand in for.
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.show();
        QTRY_VERIFY(!strip->isVisible());
    }

    void capsuleFollowsTheUpdateState()
    {
        // Removes any earlier request file so the read after the click can only see the request
        // this click writes.
        QFile::remove(paths::updateRequestFileURL());
        writeUpdateState(R"({"status": "available", "available_version": "2.0"})");
        AppState appState(false, true, false, std::nullopt, std::nullopt, false);
        CalibrationRunner runner;
        testing::TestManagers managers;
        managers.telemetry = &m_telemetry;
        SettingsShellView shell(managers.context(&appState, &runner), LaunchValues());
        shell.resize(760, 520);
        shell.show();
        const auto capsule = [&] {
            return capsuleContent(shell.updateButtonInstaller()->coordinator()->hostingView());
        };
        // An "available" state must show an enabled "Update" capsule filled with the system blue
        // at 0.92 opacity. Clicking it must write a request file whose action is "check".
        QTRY_VERIFY(capsule() && capsule()->isCapsuleVisible());
        QCOMPARE(capsule()->text(), QStringLiteral("Update"));
        QVERIFY(capsule()->isEnabled());
        // Enabled reads as the platform's blue, not the muted palette accent.
        QCOMPARE(capsule()->fillColor(), tokens::withOpacity(tokens::systemBlue(), 0.92));
        QTest::mouseClick(capsule(), Qt::LeftButton);
        QFile request(paths::updateRequestFileURL());
        QVERIFY(request.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(request.readAll()).object().value(QStringLiteral("action")).toString(),
                 QStringLiteral("check"));

        writeUpdateState(R"({"status": "installing"})");
        // reloadUpdateState is called directly so the new file is read at once, and the checks
        // after it run without QTRY. "installing" shows a disabled "Updating…" at 0.52 opacity.
        shell.updaterManager()->reloadUpdateState();
        QCOMPARE(capsule()->text(), QStringLiteral("Updating\u2026"));
        QVERIFY(!capsule()->isEnabled());
        QCOMPARE(capsule()->fillColor(), tokens::withOpacity(tokens::systemBlue(), 0.52));

        writeUpdateState(R"({"status": "up_to_date"})");
        // "up_to_date" hides the capsule's hosting view.
        shell.updaterManager()->reloadUpdateState();
        QVERIFY(shell.updateButtonInstaller()->coordinator()->hostingView()->isHidden());
    }

    // The probe emits insetChanged one event-loop turn after measuring, not during the call. With
    // no strip in the window the inset is 0.
    void insetProbeMeasuresTheStrip()
    {
        QWidget window;
        auto *probe = new WindowChromeInsetProbeView(&window);
        QList<qreal> handed;
        connect(probe, &WindowChromeInsetProbeView::insetChanged, this, [&](qreal inset) { handed << inset; });
        probe->measureWindowChromeInset();
        QVERIFY(handed.isEmpty()); // one turn later
        QTRY_COMPARE(handed, QList<qreal>{0});

        // forWindow adds a strip to the window. The show event triggers a new measurement, which
        // hands over the strip's height.
        TitlebarStrip::forWindow(&window);
        window.show(); // a window event measures again
        QTRY_COMPARE(handed, (QList<qreal>{0, qreal(TitlebarStrip::kHeight)}));

        // A probe with no window emits nothing, even after processEvents, so the list keeps its
        // two entries.
        WindowChromeInsetProbeView orphan;
        connect(&orphan, &WindowChromeInsetProbeView::insetChanged, this, [&](qreal inset) { handed << inset; });
        orphan.measureWindowChromeInset();
        QCoreApplication::processEvents();
        QCOMPARE(handed.size(), 2);
    }

    // On a widget outside any QScrollArea the installer never creates an overlay bar.
    void scrollStyleOnlyInsideAScrollArea()
    {
        QWidget plain;
        auto *outside = new SettingsDetailScrollStyleInstaller(&plain);
        QCoreApplication::processEvents();
        QVERIFY(!outside->overlayBar());

        QScrollArea area;
        area.resize(300, 200);
        auto *content = new QWidget;
        content->setMinimumHeight(900);
        area.setWidget(content);
        // Inside a scroll area, once shown, the installer turns the horizontal bar off. It adds an
        // overlay bar with a kBarOpacity effect, flush with the area's right edge.
        auto *installer = new SettingsDetailScrollStyleInstaller(content);
        area.show();
        QTRY_VERIFY(installer->overlayBar());
        QCOMPARE(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QScrollBar *bar = installer->overlayBar();
        QCOMPARE(static_cast<QGraphicsOpacityEffect *>(bar->graphicsEffect())->opacity(),
                 SettingsDetailScrollStyleInstaller::kBarOpacity);
        QCOMPARE(bar->geometry().right(), area.rect().right());
        // A Leave on the viewport hides the overlay within 5 s.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(area.viewport(), &leave);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 5000);

        // Scrolling the area's own bar to 120 shows the overlay with the same value. Setting the
        // overlay to 40 scrolls the area back, so the two bars stay in sync both ways.
        area.verticalScrollBar()->setValue(120);
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->value(), 120);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 5000);
        bar->setValue(40);
        QCOMPARE(area.verticalScrollBar()->value(), 40);
    }

    // Renders to look at, not to compare: the top of the window in each state.
    void renderWindowTop()
    {
        // Writes six images for people to look at: expanded and compact times idle, available and
        // installing. Nothing here is compared against stored pixels.
        const QString folder = testing::outputDirectory(QStringLiteral("titlebar"));
        const QList<QPair<QString, QByteArray>> states{{"idle", R"({"status": "idle"})"},
                                                       {"available", R"({"status": "available"})"},
                                                       {"installing", R"({"status": "installing"})"}};
        for (const bool compact : {false, true}) {
            for (const auto &[name, state] : states) {
                // Each combination gets a fresh update-state file and a fresh shell. A 1 ms
                // animation lets the compact case settle quickly.
                writeUpdateState(state);
                AppState appState(false, true, false, std::nullopt, std::nullopt, false);
                CalibrationRunner runner;
                SettingsShellView::Options options;
                options.sidebarToggleDuration = std::chrono::milliseconds(1);
                testing::TestManagers managers;
                managers.telemetry = &m_telemetry;
                SettingsShellView shell(managers.context(&appState, &runner), LaunchValues(), options);
                shell.resize(760, 520);
                shell.show();
                if (compact) {
                    shell.toggleSettingsSidebar();
                    QTRY_COMPARE(shell.sidebarColumnWidth(), SettingsShellView::kCompactColumnWidth);
                }
                // The title bar's controls are in and in place.
                QTRY_VERIFY(toggleContent(shell.sidebarToggleInstaller()->coordinator()->hostingView()));
                QTRY_COMPARE(shell.sidebarToggleInstaller()->coordinator()->hostingView()->x(), compact ? 88 : 206);
                // Only states that make the capsule visible wait for it. Otherwise the image is
                // taken without an update button.
                if (shell.updateButtonInputs().isVisible) {
                    const auto capsule = [&] {
                        return capsuleContent(shell.updateButtonInstaller()->coordinator()->hostingView());
                    };
                    QTRY_VERIFY(capsule() && capsule()->isCapsuleVisible());
                }
                // A device pixel ratio of 2 gives a 1520 by 180 pixel buffer for the 760 by 90 top
                // band. The files are named like expanded-idle.png.
                QImage image(QSize(760, 90) * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(Qt::transparent);
                shell.render(&image, QPoint(), QRegion(0, 0, 760, 90));
                QVERIFY(image.save(folder + QLatin1Char('/') + (compact ? "compact-" : "expanded-") + name +
                                   QStringLiteral(".png")));
            }
        }
    }
};

// TestTitlebar is declared with Q_OBJECT in this .cpp, so its moc output is included at the end of
// the file.
QUILLMERE_TEST_MAIN(TestTitlebar)
#include "tst_titlebar.moc"
