/*
 * Drives SetupView, the onboarding permissions step, through Qt Test against scoped fakes for
 * running applications, the process table and the URL opener, plus a telemetry recorder whose
 * service each PermissionManager receives. Most tests write the JSON permissions state file, build
 * a manager and a view on it, show the view and then check footer text, the next button, card
 * states, click effects, computed layout and rendering. init installs fresh fakes and deletes the
 * state file before every test, so no state carries over from one test to the next.
 */
#include "PlatformDoubles.h"
#include "RenderSupport.h"
#include "TelemetryRecorder.h"
#include "TestSupport.h"
#include "components/LogoView.h"
#include "components/PermissionMiniCardView.h"
#include "components/PrimaryButton.h"
#include "components/ZoneGridView.h"
#include "onboarding/PermissionManager.h"
#include "onboarding/SetupView.h"
#include "runtime_files/SharedPaths.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Parameters come camera first, then microphone, while the cards list microphone first, so callers
// reorder their values. Truncate makes each call replace all three states at once; a failed open
// returns from this helper only, with the test still marked failed.
void writeStates(const QString &camera, const QString &mic, const QString &accessibility)
{
    // The cache directory may not exist yet on a fresh run; mkpath also succeeds when it already
    // does.
    QDir().mkpath(paths::runtimeCacheDirectory());
    QFile file(paths::permissionsStateFileURL());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("camera_state"), camera},
                                         {QStringLiteral("microphone_state"), mic},
                                         {QStringLiteral("accessibility_state"), accessibility}})
                   .toJson());
}

QString grantedOrNot(bool granted)
{
    // False maps to "not_determined", never "denied", so rows built with this helper never show a
    // denied card.
    return granted ? QStringLiteral("granted") : QStringLiteral("not_determined");
}

} // namespace

class TestSetupView : public QObject
{
    Q_OBJECT

private:
    // Fake list of running applications; by default it holds the runtime, so most tests start with
    // the runtime present.
    std::unique_ptr<ScopedRunningApplications> m_running;
    // Fake process table, searched for a runtime started from a command line rather than as an
    // app.
    std::unique_ptr<ScopedProcessTable> m_processes;
    // Fake URL opener: records every asked URL in asked, and settingsPanes says whether settings
    // panes exist.
    std::unique_ptr<ScopedUrlOpener> m_urls;
    std::unique_ptr<TelemetryRecorder> m_telemetry;

private slots:
    void init()
    {
        m_running = std::make_unique<ScopedRunningApplications>();
        // withoutTheRuntimeTheFooterSaysWhatIsMissing clears this list to take the runtime away.
        m_running->fake.apps = {{4242, QStringLiteral("com.quillmere.app"), QString()}}; // runtime-owned
        m_processes = std::make_unique<ScopedProcessTable>();
        m_urls = std::make_unique<ScopedUrlOpener>();
        m_telemetry = std::make_unique<TelemetryRecorder>();
        // Tests that write no states (logo, layout, refresh) start with no file;
        // refreshesOnActivation relies on this to read "0 of 3 granted".
        QFile::remove(paths::permissionsStateFileURL());
    }
    void cleanup()
    {
        // Torn down in reverse order of creation in init.
        m_telemetry.reset();
        m_urls.reset();
        m_processes.reset();
        m_running.reset();
    }

    void footerFollowsGrantedCount_data()
    {
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<QString>("status");
        // Columns follow card order; row "one" grants only the camera, so the footer counts 1, and
        // only the all-granted row swaps the count for the next-step text.
        QTest::newRow("none") << false << false << false << QStringLiteral("0 of 3 granted");
        QTest::newRow("one") << false << true << false << QStringLiteral("1 of 3 granted");
        QTest::newRow("two") << true << false << true << QStringLiteral("2 of 3 granted");
        QTest::newRow("all") << true << true << true
                             << QStringLiteral("Next: choose your camera and monitors, then calibrate");
    }

    void footerFollowsGrantedCount()
    {
        QFETCH(bool, mic);
        QFETCH(bool, camera);
        QFETCH(bool, accessibility);
        QFETCH(QString, status);
        // Reordered into writeStates' camera, microphone, accessibility order.
        writeStates(grantedOrNot(camera), grantedOrNot(mic), grantedOrNot(accessibility));
        PermissionManager manager(m_telemetry->service());
        int nextClicks = 0;
        SetupView view(&manager);
        // Counts startCalibrationRequested emissions, so the click below can show whether the
        // button acts.
        connect(&view, &SetupView::startCalibrationRequested, this, [&] { ++nextClicks; });
        view.resize(1000, 700);
        view.show();

        QCOMPARE(view.statusText(), status);
        const bool all = mic && camera && accessibility;
        QCOMPARE(view.nextButton()->isEnabled(), all);
        // The click happens in every row; while the button is disabled it must not emit, so the
        // expected count is 0 unless all three are granted.
        QTest::mouseClick(view.nextButton(), Qt::LeftButton);
        QCOMPARE(nextClicks, all ? 1 : 0);
        const auto cards = view.permissionCards();
        // Cards are ordered microphone, camera, accessibility.
        QCOMPARE(cards[0]->title(), QStringLiteral("Microphone"));
        QCOMPARE(cards[0]->state(), mic ? PermissionState::granted : PermissionState::notDetermined);
        QCOMPARE(cards[1]->state(), camera ? PermissionState::granted : PermissionState::notDetermined);
        QCOMPARE(cards[2]->state(), accessibility ? PermissionState::granted : PermissionState::notDetermined);
    }

    void cardsAskAndOpenSettings()
    {
        // Camera denied, microphone not determined, accessibility denied: one card that asks and
        // two that open settings.
        writeStates(QStringLiteral("denied"), QStringLiteral("not_determined"), QStringLiteral("denied"));
        PermissionManager manager(m_telemetry->service());
        SetupView view(&manager);
        view.resize(1000, 700);
        view.show();
        const auto cards = view.permissionCards();

        QTest::mouseClick(cards[0], Qt::LeftButton); // microphone: asked through the runtime
        QFile request(paths::permissionsRequestFileURL());
        // Opening fails unless the microphone click wrote the request file.
        QVERIFY(request.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(request.readAll()).object().value(QStringLiteral("permission")).toString(),
                 QStringLiteral("microphone"));

        QTest::mouseClick(cards[1], Qt::LeftButton); // camera denied: its settings pane
        QTest::mouseClick(cards[2], Qt::LeftButton); // accessibility denied: its settings pane
        // The fake records the URLs in click order, camera's list before accessibility's.
        QCOMPARE(m_urls->fake.asked,
                 privacy_settings::cameraURLs() + privacy_settings::accessibilityURLs()); // none opens here
    }

    // Where no settings pane exists, a denied card offers no "Open Settings" that would
    // do nothing: it says "Denied" and takes no click.
    void deniedWithoutSettingsPanesOffersNoButton()
    {
        // With no panes, the denied accessibility card has nowhere to send the user.
        m_urls->fake.settingsPanes = false;
        writeStates(QStringLiteral("not_determined"), QStringLiteral("granted"), QStringLiteral("denied"));
        PermissionManager manager(m_telemetry->service());
        SetupView view(&manager);
        view.resize(1000, 700);
        view.show();
        const auto cards = view.permissionCards();
        QCOMPARE(cards[2]->state(), PermissionState::denied);
        QCOMPARE(cards[2]->badgeView()->accessibleName(), QStringLiteral("Denied"));
        QVERIFY(!cards[2]->isEnabled());
        // Clicking the disabled card must reach nothing, which the empty asked list proves.
        QTest::mouseClick(cards[2], Qt::LeftButton);
        QVERIFY(m_urls->fake.asked.isEmpty());
    }

    // The logo is decoration: assistive technology passes over it.
    void logoIsHiddenFromAssistiveTechnology()
    {
        // No state file is written; the logo is checked whatever the states are.
        PermissionManager manager(m_telemetry->service());
        SetupView view(&manager);
        view.show();
        auto *logo = view.findChild<LogoView *>();
        QVERIFY(logo);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(logo);
        // The invisible flag and empty name make screen readers skip it; NoFocus keeps it out of
        // the tab order.
        QVERIFY(iface->state().invisible);
        QCOMPARE(iface->text(QAccessible::Name), QString());
        QCOMPARE(logo->focusPolicy(), Qt::NoFocus);
    }

    void layoutFollowsSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("stackedCards");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<qreal>("W");
        QTest::addColumn<qreal>("hp");
        QTest::addColumn<qreal>("b");
        QTest::addColumn<qreal>("c");
        QTest::addColumn<qreal>("columnSpacing");
        QTest::addColumn<qreal>("top");
        QTest::addColumn<qreal>("bottom");
        QTest::addColumn<qreal>("introVertical");

        // Width rows sit on both sides of each breakpoint: at 719 cards stack, from 720 they do
        // not, and only from 736 does the intro go side by side. For 719, W is 683, b is 683 ×
        // 0.33 = 225.39 and c is 683 − 24 − 225.39 − 14 = 419.61.
        QTest::newRow("400") << QSize(400, 700) << true << false << 364.0 << 12.0 << 220.0 << 320.0 << 12.0 << 8.0
                             << 16.0 << 8.0;
        QTest::newRow("719") << QSize(719, 700) << true << false << 683.0 << 12.0 << 683 * 0.33
                             << 683 - 24 - 683 * 0.33 - 14 << 12.0 << 8.0 << 16.0 << 8.0;
        QTest::newRow("720") << QSize(720, 700) << false << false << 684.0 << 12.0 << 684 * 0.33
                             << 684 - 24 - 684 * 0.33 - 14 << 12.0 << 8.0 << 16.0 << 8.0;
        QTest::newRow("735") << QSize(735, 700) << false << false << 699.0 << 12.0 << 699 * 0.33
                             << 699 - 24 - 699 * 0.33 - 14 << 12.0 << 8.0 << 16.0 << 8.0;
        QTest::newRow("736") << QSize(736, 700) << false << true << 700.0 << 12.0 << 231.0 << 431.0 << 12.0 << 8.0
                             << 16.0 << 8.0;
        QTest::newRow("1000") << QSize(1000, 700) << false << true << 920.0 << 14.0 << 250.0 << 500.0 << 12.0 << 8.0
                              << 16.0 << 12.0;
        // Height rows sit either side of 600: at 599 column spacing drops from 12 to 8, top from 8
        // to 4, bottom from 16 to 14 and intro padding from 12 to 8.
        QTest::newRow("1000 x 599") << QSize(1000, 599) << false << true << 920.0 << 14.0 << 250.0 << 500.0 << 8.0
                                    << 4.0 << 14.0 << 8.0;
        QTest::newRow("1000 x 600") << QSize(1000, 600) << false << true << 920.0 << 14.0 << 250.0 << 500.0 << 12.0
                                    << 8.0 << 16.0 << 12.0;
    }

    void layoutFollowsSize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, stackedCards);
        QFETCH(bool, sideBySide);
        QFETCH(qreal, W);
        QFETCH(qreal, hp);
        QFETCH(qreal, b);
        QFETCH(qreal, c);
        QFETCH(qreal, columnSpacing);
        QFETCH(qreal, top);
        QFETCH(qreal, bottom);
        QFETCH(qreal, introVertical);

        PermissionManager manager(m_telemetry->service());
        SetupView view(&manager);
        view.resize(size);
        view.show();
        // Waiting for exposure makes the layout be computed for the real window size.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const SetupLayout l = view.currentLayout();
        QCOMPARE(l.narrowCards, stackedCards);
        QCOMPARE(l.introSideBySide, sideBySide);
        QCOMPARE(l.contentWidth, W);
        QCOMPARE(l.introHorizontalPadding, hp);
        // Widths derived from 0.33 are not exact, so they are compared within 0.01.
        QVERIFY(qAbs(l.textColumnWidth - b) < 0.01);
        QVERIFY2(qAbs(l.illustrationWidth - c) < 0.01, qPrintable(QString::number(l.illustrationWidth)));
        QCOMPARE(l.columnSpacing, columnSpacing);
        QCOMPARE(l.topSpacing, top);
        QCOMPARE(l.bottomSpacing, bottom);
        QCOMPARE(l.introVerticalPadding, introVertical);

        // What the widgets do with it.
        const auto cards = view.permissionCards();
        const int firstY = cards[0]->mapTo(&view, QPoint()).y();
        const int secondY = cards[1]->mapTo(&view, QPoint()).y();
        // Stacked cards put the second below the first; otherwise they share a top edge.
        QCOMPARE(secondY > firstY, stackedCards);
        const QPoint text = view.introTextBlock()->mapTo(&view, QPoint());
        const QPoint preview = view.illustration()->mapTo(&view, QPoint());
        // The illustration starting at or below the text block's bottom edge means it sits under
        // the text, which must hold exactly when not side by side.
        QCOMPARE(preview.y() > text.y() + view.introTextBlock()->height() - 1, !sideBySide);
        // The illustration may be narrower than c, never wider than c rounded.
        QVERIFY(view.illustration()->width() <= qRound(c));
        // The illustration is the eight-zone typing preview on a laptop, as wide as c allows.
        const auto *grid = view.illustration()->findChild<ZoneGridView *>();
        QVERIFY(grid);
        QCOMPARE(grid->zones(), 8);
        QCOMPARE(grid->mode(), ZoneGridMode::introPreview);
        QVERIFY(grid->deviceWidth().has_value());
        QVERIFY(grid->previewFrameWidth() <= c + 0.01);
        // Exactly one grid exists anywhere under the illustration.
        QCOMPARE(view.illustration()->findChildren<ZoneGridView *>().size(), 1);
        // The text block takes width b only beside the illustration; stacked, its width is not
        // checked.
        if (sideBySide)
            QCOMPARE(view.introTextBlock()->width(), qRound(b));
    }

    // The refresh's process scan runs on a pool thread; the states come at a later turn.
    void refreshesOnActivation()
    {
        // Every read started so far has answered, and its answer has been taken.
        const auto answered = [] {
            // Waits for every pool thread, then delivers the results they posted, so each check
            // below sees settled states and not a race.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
        };
        PermissionManager manager(m_telemetry->service());
        SetupView view(&manager);
        view.resize(1000, 700);
        view.show();
        answered();
        // No state file exists, so nothing is granted.
        QCOMPARE(view.statusText(), QStringLiteral("0 of 3 granted"));
        writeStates(QStringLiteral("granted"), QStringLiteral("granted"), QStringLiteral("not_determined"));
        // Going inactive starts no refresh, so the file's two grants stay unseen.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        answered();
        QCOMPARE(view.statusText(), QStringLiteral("0 of 3 granted"));
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // Retried because activation starts a scan whose answer arrives on a later turn; camera
        // and microphone granted give 2.
        QTRY_COMPARE(view.statusText(), QStringLiteral("2 of 3 granted"));

        // Not on screen: no refresh.
        view.hide();
        writeStates(QStringLiteral("granted"), QStringLiteral("granted"), QStringLiteral("granted"));
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        answered();
        // The hidden view ignored activation, so the third grant written meanwhile does not show.
        QCOMPARE(view.statusText(), QStringLiteral("2 of 3 granted"));
    }

    // Started by the user with no runtime, the step says what is missing, and goes on
    // once the runtime runs, here in its development form.
    void withoutTheRuntimeTheFooterSaysWhatIsMissing()
    {
        // With the application list empty, the runtime can only be found through the process
        // table.
        m_running->fake.apps.clear();
        ScopedCaptureAuthorization capture;
        // Capture authorization is faked as authorized for both video and audio.
        capture.fake.video = platform::CaptureAuthorizationStatus::authorized;
        capture.fake.audio = platform::CaptureAuthorizationStatus::authorized;
        writeStates(QStringLiteral("granted"), QStringLiteral("granted"), QStringLiteral("granted"));
        PermissionManager manager(m_telemetry->service());
        SetupView view(&manager);
        view.resize(760, 520);
        view.show();
        QVERIFY(!manager.isRuntimeOwned());
        // The file claims all three granted, yet accessibility reads notDetermined without the
        // runtime, so the count is 2 with the missing-runtime text appended.
        QCOMPARE(manager.accessibilityState(), PermissionState::notDetermined);
        QCOMPARE(view.statusText(),
                 QStringLiteral("2 of 3 granted") + QString::fromUtf8(SetupView::kRuntimeMissingText));
        QVERIFY(!view.nextButton()->isEnabled());
        // Allow writes the request for the runtime to find; still nothing to grant it.
        QTest::mouseClick(view.permissionCards()[2], Qt::LeftButton);
        // The accessibility card's click still writes the request file even with no runtime
        // running.
        QVERIFY(QFile::exists(paths::permissionsRequestFileURL()));
        QVERIFY(view.statusText().endsWith(QString::fromUtf8(SetupView::kRuntimeMissingText)));

        // A process with no bundle id whose command line runs the app module under a virtualenv
        // Python; pid 4711 differs from the default fake's.
        m_processes->fake.setProcesses(QList<platform::RunningProcess>{
            {4711, QString(), {"/home/u/.venv/bin/python3", "-m", "quillmere.core.app", "--autostart"}}});
        // The poll the request started sees it.
        QTRY_VERIFY(manager.isRuntimeOwned());
        // With the runtime owned, all three count as granted and the footer shows the next step.
        QCOMPARE(view.statusText(), QStringLiteral("Next: choose your camera and monitors, then calibrate"));
        QVERIFY(view.nextButton()->isEnabled());
    }

    void renders_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("granted");
        // The data tag names the rendered image, so each row gets its own file.
        QTest::newRow("setup_1000x700") << QSize(1000, 700) << false;
        QTest::newRow("setup_719x700") << QSize(719, 700) << false;
        QTest::newRow("setup_1000x560_all_granted") << QSize(1000, 560) << true;
    }

    void renders()
    {
        QFETCH(QSize, size);
        QFETCH(bool, granted);
        if (granted)
            writeStates(QStringLiteral("granted"), QStringLiteral("granted"), QStringLiteral("granted"));
        else
            writeStates(QStringLiteral("denied"), QStringLiteral("granted"), QStringLiteral("not_determined"));
        PermissionManager manager(m_telemetry->service());
        SetupView view(&manager);
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Checks only that renderToPng returns a non-empty result for this view.
        QVERIFY(
            !renderToPng(&view, QStringLiteral("onboarding"), QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestSetupView)
#include "tst_setupview.moc"
