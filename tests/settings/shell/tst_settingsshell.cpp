/*
 * Tests the settings shell view. Each test gets a fresh AppState, calibration runner, managers and
 * a telemetry client that posts to a local HTTP server; init builds them and cleanup tears them
 * down. makeShell builds a shell from those shared objects, with options for how long the sidebar
 * animation runs, whether the window chrome inset is read, and how often the route file is polled.
 * Route tests pick pages by writing the settings route file through writeRoute, each write with
 * its own modification time. Telemetry tests read the requests the server received and use a
 * sentinel event to know that delivery has finished.
 */
#include "LocalHttpServer.h"
#include "PlatformDoubles.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/CalibrationRunner.h"
#include "components/FittedLabel.h"
#include "components/HotkeyRecorderView.h"
#include "components/SettingsSidebarRowView.h"
#include "platform/ApplicationActivation.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/SettingsSidebarView.h"
#include "settings/shell/TitlebarUpdateButtonInputs.h"
#include "settings/shortcuts/ShortcutsPageView.h"
#include "transcripts/TranscriptsPageView.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPageView.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QThread>
#include <QWindow>

#include <cstdio>

using namespace quillmere;
using namespace std::chrono_literals;
using testing::LocalHttpServer;

// Registers SettingsPage with the meta-type system so it can serve as a QTest data column through
// addColumn and QFETCH.
Q_DECLARE_METATYPE(quillmere::SettingsPage)

namespace {

// Writes the route file with a modification time of its own, so every write is told
// apart without waiting for the clock. The file is renamed into place with its time
// already set, so a poll never sees it half-written.
void writeRoute(const QByteArray &bytes, int stamp)
{
    // The staging file sits in the runtime cache directory beside the route file, so that
    // directory has to exist before anything is written.
    QDir().mkpath(paths::runtimeCacheDirectory());
    // Staging next to the target keeps the rename on one file system, where POSIX rename replaces
    // the route file in a single step.
    const QString staging = paths::settingsRouteFileURL() + QStringLiteral(".staging");
    {
        // The inner scope closes the file before the rename, so the bytes and the set time are
        // final when the file is moved into place.
        QFile file(staging);
        // A failed QVERIFY here returns from this helper only; QTest still records the failure,
        // and the calling test goes on to its own checks.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        QVERIFY(file.flush());
        // The time is 1'700'000'000 + stamp seconds, so stamp 3 gives 1'700'000'003;
        // routeFileSelectsAPage compares routeMtime against exactly this value.
        QVERIFY(
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000 + stamp), QFileDevice::FileModificationTime));
    }
    // Plain ::rename is used because QFile::rename refuses to overwrite an existing file, and a
    // second write has to replace the route file that is already there.
    QVERIFY(::rename(QFile::encodeName(staging).constData(),
                     QFile::encodeName(paths::settingsRouteFileURL()).constData()) == 0);
}

// Treats each request as carrying its event in the first entry of its "events" array; both
// openedEvents and the sentinel check rely on that shape.
QJsonObject eventOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("events")).toArray().first().toObject();
}

// Uses the meta-object's class name, which includes the namespace, so results look like
// "quillmere::HomePageView".
QString pageClassName(SettingsShellView &shell)
{
    return QString::fromLatin1(shell.currentPageView()->metaObject()->className());
}

} // namespace

class TestSettingsShell : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<CalibrationRunner> m_runner;
    std::unique_ptr<testing::TestManagers> m_managers;
    // Owned by the test through a raw pointer and deleted in cleanup, after the telemetry client
    // that posts to it has been reset.
    LocalHttpServer *m_server = nullptr;
    std::unique_ptr<DesktopTelemetry> m_telemetry;
    // The consent lambda given to DesktopTelemetry in init returns this field, so a test changes
    // consent by assigning to it before it acts.
    bool m_consent = true;
    // init does not reset this, so it keeps rising across the whole run and each ++ gives a
    // modification time no earlier write used; passing the current value unchanged repeats the
    // last time on purpose.
    int m_routeStamp = 0;

    // The defaults use a 40 ms route poll so route tests see writes quickly. The shell is sized
    // but not shown, so callers decide when it appears; insetsFollowTheChrome passes false for
    // readsChrome so that it alone sets the inset.
    std::unique_ptr<SettingsShellView>
    makeShell(std::chrono::milliseconds toggle = SettingsShellView::kSidebarToggleDuration, bool readsChrome = true,
              std::chrono::milliseconds routePoll = std::chrono::milliseconds(40))
    {
        SettingsShellView::Options options;
        options.readsWindowChromeInset = readsChrome;
        options.sidebarToggleDuration = toggle;
        options.routePollInterval = routePoll;
        auto shell =
            std::make_unique<SettingsShellView>(m_managers->context(m_appState.get(), m_runner.get()),
                                                testing::launchValues(QStringLiteral("/usr/bin/python3")), options);
        shell->resize(760, 520);
        return shell;
    }

    // Runs two passes so that events posted while the first pass runs are also handled before the
    // test goes on.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The "settings_opened" events received so far, as "page/source".
    QStringList openedEvents() const
    {
        // Results keep the server's arrival order. Requests for other events, including the
        // sentinel, are skipped.
        QStringList events;
        for (const auto &request : m_server->requests()) {
            const QJsonObject event = eventOf(request.body);
            if (event.value(QStringLiteral("event")) != QLatin1String("settings_opened"))
                continue;
            const QJsonObject properties = event.value(QStringLiteral("properties")).toObject();
            // Each entry joins page and source with a slash, as in "about/sidebar".
            events << properties.value(QStringLiteral("page")).toString() + QLatin1Char('/') +
                          properties.value(QStringLiteral("source")).toString();
        }
        return events;
    }

    // Waits for `expected`, then sends one event with consent and waits for it; gives the
    // "settings_opened" events received by then. Each event is a request of its own, and
    // concurrent requests may arrive in any order: the sentinel alone proves nothing about
    // those sent before it.
    QStringList openedEventsUpToSentinel(const QStringList &expected)
    {
        // Appearances are recorded from the event loop: let them run first.
        settle();
        // A wrong list is then seen whole below, once the sentinel is in.
        [[maybe_unused]] const bool arrived = QTest::qWaitFor([&] { return openedEvents() == expected; }, 10000);
        // The sentinel is sent with consent forced on and the previous override put back
        // afterwards, so it arrives even in noEventWithoutConsent without changing that test's
        // consent.
        const auto saved = m_telemetry->consentOverride();
        m_telemetry->setConsentOverride(true);
        m_telemetry->track(QStringLiteral("sentinel"), {}, false);
        m_telemetry->setConsentOverride(saved);
        // Done means the last request received is the sentinel and every accepted connection has
        // delivered its request, so no earlier event can still be in flight.
        const auto done = [&] {
            const auto requests = m_server->requests();
            return !requests.isEmpty() &&
                   eventOf(requests.last().body).value(QStringLiteral("event")) == QLatin1String("sentinel") &&
                   requests.size() == m_server->acceptedConnections();
        };
        // On a timeout the result is a one-entry list that no test expects, so the caller's
        // comparison fails and shows why.
        if (!QTest::qWaitFor(done, 10000))
            return {QStringLiteral("no sentinel")};
        return openedEvents();
    }

private slots:
    void init()
    {
        // Removes the route file so a route left by an earlier test cannot select a page in this
        // one.
        QFile::remove(paths::settingsRouteFileURL());
        m_appState = std::make_unique<AppState>(false, true, false, std::nullopt, std::nullopt, false);
        // Installs a no-op activator, so whatever AppState does to activate the application does
        // nothing during tests.
        m_appState->setApplicationActivator([] {});
        m_runner = std::make_unique<CalibrationRunner>();
        m_managers = std::make_unique<testing::TestManagers>();
        m_server = new LocalHttpServer;
        // The telemetry URL below is built from the server's address, so the server has to be
        // listening first.
        QVERIFY(m_server->listen());
        m_consent = true;
        m_telemetry =
            std::make_unique<DesktopTelemetry>(m_server->url(QStringLiteral("/events")), [this] { return m_consent; });
        // The managers hand this client to every page the shell builds, so page events go to the
        // local server.
        m_managers->telemetry = m_telemetry.get();
    }

    void cleanup()
    {
        // The client that posts to the server is destroyed before the server it posts to.
        m_telemetry.reset();
        delete m_server;
        m_server = nullptr;
        m_managers.reset();
        m_runner.reset();
        m_appState.reset();
    }

    // Class names carry the quillmere namespace because pageClassName reads them from the
    // meta-object.
    void eachPageShowsItsView_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<QString>("className");
        QTest::newRow("home") << SettingsPage::home << "quillmere::HomePageView";
        QTest::newRow("devices") << SettingsPage::devices << "quillmere::DevicesPageView";
        QTest::newRow("transcripts") << SettingsPage::transcripts << "quillmere::TranscriptsPageView";
        QTest::newRow("vocabulary") << SettingsPage::vocabulary << "quillmere::VocabularyPageView";
        QTest::newRow("shortcuts") << SettingsPage::shortcuts << "quillmere::ShortcutsPageView";
        QTest::newRow("models") << SettingsPage::models << "quillmere::ModelsPageView";
        QTest::newRow("about") << SettingsPage::about << "quillmere::AboutPageView";
    }

    void eachPageShowsItsView()
    {
        QFETCH(SettingsPage, page);
        auto shell = makeShell();
        shell->selectSettingsPage(page);
        QTEST(pageClassName(*shell), "className");
        QPointer<QWidget> first = shell->currentPageView();
        // The page has to sit inside the detail scroll area's widget, not only be the current
        // view.
        QVERIFY(shell->detailScrollArea()->widget()->isAncestorOf(first));

        // Away and back: the old view is deleted and a new one built.
        shell->selectSettingsPage(page == SettingsPage::home ? SettingsPage::about : SettingsPage::home);
        shell->selectSettingsPage(page);
        // The old view is only checked once posted DeferredDelete events have been delivered, so a
        // view released with deleteLater counts as gone here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QTEST(pageClassName(*shell), "className");
    }

    // The login item (a scan of the user's processes) is shown by the about page only: it
    // is read as that page is made, and otherwise once the window has painted.
    void loginItemIsReadWhenAPageShowsItOrAfterThePaint_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<bool>("readAtConstruction");
        QTest::newRow("home") << SettingsPage::home << false;
        QTest::newRow("about") << SettingsPage::about << true;
    }

    void loginItemIsReadWhenAPageShowsItOrAfterThePaint()
    {
        QFETCH(SettingsPage, page);
        QFETCH(bool, readAtConstruction);
        m_appState->setSelectedPage(page);
        // The process table double records which thread ran each scan; the running-applications
        // double is the proc-based one.
        testing::ScopedPlatformDouble<platform::ProcessTable, testing::WatchedProcessTable> table;
        testing::ScopedPlatformDouble<platform::RunningApplications, platform::ProcRunningApplications> running;
        LaunchAtLoginManager &login = m_managers->launchAtLoginManager;
        const QString item = login.loginItemFileURL();
        QFile::remove(item);
        login.refreshLaunchAtLogin();
        QVERIFY(!login.isEnabled());
        // Counts the scans made so far, so that only scans caused by the shell below are looked
        // at.
        const qsizetype scansBefore = table.fake.scanningThreads().size();
        // Made after the manager's last read: only a new read shows it.
        QVERIFY(fileio::ensureDirectory(QFileInfo(item).path()));
        QVERIFY(fileio::writeFileAtomically(item, "[Desktop Entry]\nType=Application\n"));

        auto shell = makeShell();
        // Only the about page reads the login item while it is built, so the file written above
        // shows up at once for about and not for home.
        QCOMPARE(login.isEnabled(), readAtConstruction);
        shell->show();
        // For home the read comes after the paint, so the state changes only once the window is
        // shown.
        QTRY_VERIFY(login.isEnabled());
        // Removed so the login item does not carry over into later tests.
        QVERIFY(QFile::remove(item));
        // The read that waits for the paint scans on a pool thread.
        const auto scans = table.fake.scanningThreads().mid(scansBefore);
        QVERIFY(!scans.isEmpty());
        // A read while the page is built runs on the test thread; the read after the paint runs
        // only on other threads, so for home the test thread never scans.
        QCOMPARE(scans.contains(QThread::currentThread()), readAtConstruction);
    }

    // The pages that need the vocabulary share the context's one manager, made once:
    // opening a page again never reads the vocabulary again, and no page makes a manager
    // of its own.
    void vocabularyPagesShareOneManager()
    {
        auto shell = makeShell();
        // No vocabulary manager exists until a page that needs one is opened.
        QVERIFY(!m_managers->vocabularyManager);
        shell->selectSettingsPage(SettingsPage::vocabulary);
        VocabularyManager *manager = m_managers->vocabularyManager.get();
        QVERIFY(manager);
        QCOMPARE(static_cast<VocabularyPageView *>(shell->currentPageView())->manager(), manager);
        shell->selectSettingsPage(SettingsPage::transcripts);
        QCOMPARE(static_cast<TranscriptsPageView *>(shell->currentPageView())->vocabularyManager(), manager);
        shell->selectSettingsPage(SettingsPage::home);
        shell->selectSettingsPage(SettingsPage::vocabulary);
        QCOMPARE(m_managers->vocabularyManager.get(), manager);
        QCOMPARE(static_cast<VocabularyPageView *>(shell->currentPageView())->manager(), manager);
        // Once deferred deletes have run, no VocabularyManager is left anywhere under the shell,
        // so no page view, old or current, owns one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shell->findChildren<VocabularyManager *>().isEmpty());
    }

    // The transcripts page reads no vocabulary: its store is made only when a report learns.
    void transcriptsPageMakesNoVocabulary()
    {
        auto shell = makeShell();
        shell->selectSettingsPage(SettingsPage::transcripts);
        QVERIFY(qobject_cast<TranscriptsPageView *>(shell->currentPageView()));
        QCoreApplication::processEvents();
        // The event pass lets anything the page queued on creation run before the check.
        QVERIFY(!m_managers->vocabularyManager);
    }

    // The rows fit detailTop = max(13, chrome − 13), sidebarTop = max(0, chrome − 22) and
    // sidebarBottom = sidebarTop + 2: chrome 30 gives 17, 8 and 10, while chrome 22 or less gives
    // 13, 0 and 2.
    void insetsFollowTheChrome_data()
    {
        QTest::addColumn<qreal>("chrome");
        QTest::addColumn<int>("detailTop");
        QTest::addColumn<int>("sidebarTop");
        QTest::addColumn<int>("sidebarBottom");
        QTest::newRow("initial") << qreal(30) << 17 << 8 << 10;
        QTest::newRow("none") << qreal(0) << 13 << 0 << 2;
        QTest::newRow("exactly the sidebar's") << qreal(22) << 13 << 0 << 2;
        QTest::newRow("tall") << qreal(52) << 39 << 30 << 32;
    }

    void insetsFollowTheChrome()
    {
        QFETCH(qreal, chrome);
        auto shell = makeShell(SettingsShellView::kSidebarToggleDuration, false);
        shell->show();
        // The "initial" row leaves the setter uncalled, so its 30 is checked as the inset the
        // shell starts with.
        if (chrome != SettingsShellView::kInitialWindowChromeTopInset)
            shell->setWindowChromeTopInset(chrome);
        // Lets the layout apply the new inset before any geometry is measured.
        QCoreApplication::processEvents();
        QWidget *page = shell->currentPageView();
        const QPoint inDetail = page->mapTo(shell->detailScrollArea(), QPoint(0, 0));
        QTEST(inDetail.y(), "detailTop");
        QCOMPARE(inDetail.x(), SettingsShellView::kDetailHorizontalInset);
        // The page fills the viewport minus the horizontal inset on both sides.
        QCOMPARE(page->width(),
                 shell->detailScrollArea()->viewport()->width() - 2 * SettingsShellView::kDetailHorizontalInset);
        const QRect panel = shell->sidebarView()->geometry();
        QTEST(panel.top(), "sidebarTop");
        // Measured from the shell's bottom edge to the bottom of the sidebar panel.
        QTEST(shell->height() - (panel.y() + panel.height()), "sidebarBottom");
    }

    void routeFileSelectsAPage()
    {
        auto shell = makeShell();
        shell->show();
        writeRoute(R"({"page": "devices"})", ++m_routeStamp);
        QTRY_COMPARE(pageClassName(*shell), QStringLiteral("quillmere::DevicesPageView"));

        // New content under the same modification time is not looked at.
        writeRoute(R"({"page": "models"})", m_routeStamp);
        // 150 ms covers several 40 ms polls, so a change caught by comparing content would have
        // shown up by now.
        testing::expectNothingWithin(150ms);
        QCOMPARE(m_appState->selectedPage(), SettingsPage::devices);

        // Rejected in turn: a wrong-case name, an unknown name, an array instead of an object, and
        // truncated JSON.
        for (const QByteArray &bad : {QByteArray(R"({"page": "Models"})"), QByteArray(R"({"page": "nowhere"})"),
                                      QByteArray("[\"models\"]"), QByteArray("{\"page\": ")}) {
            writeRoute(bad, ++m_routeStamp);
            // The recorded modification time reaching this write's stamp proves the file was read
            // before the check that the page did not change.
            QTRY_COMPARE(m_appState->routeMtime(), double(1'700'000'000 + m_routeStamp));
            QCOMPARE(m_appState->selectedPage(), SettingsPage::devices);
        }
    }

    // The runtime's writes are seen through the watch, not an hour later by the poll.
    void routeFileWrittenByTheRuntimeIsSeenAtOnce()
    {
        // The cache directory exists before the shell starts, so the runtime's writes land in a
        // directory that is already there.
        QDir().mkpath(paths::runtimeCacheDirectory());
        // A one-hour poll means nothing but the watch can notice the writes within the test's
        // timeouts.
        auto shell = makeShell(SettingsShellView::kSidebarToggleDuration, true, std::chrono::hours(1));
        shell->show();
        const QString route = QFileInfo(paths::settingsRouteFileURL()).fileName();
        for (const char *page : {"devices", "models"}) {
            QProcess runtime;
            runtime.setWorkingDirectory(paths::runtimeCacheDirectory());
            // The shell writes a temporary ".route" in the cache directory and moves it over the
            // route file, the way the runtime replaces it.
            runtime.start(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("printf '{\"page\": \"%1\"}' > .route && mv .route %2")
                                                     .arg(QLatin1String(page), route)});
            // Waits up to 30 seconds for the shell process to finish before looking for the page
            // change.
            QVERIFY(runtime.waitForFinished(30000));
            QTRY_COMPARE(settingsPageRawValue(m_appState->selectedPage()), QLatin1String(page));
        }
    }

    void routeFileStartsACalibration()
    {
        // Starting away from home shows that the calibration request itself moves the selection to
        // home.
        m_appState->setSelectedPage(SettingsPage::models);
        auto shell = makeShell();
        shell->show();
        writeRoute(R"({"start_calibration": true})", ++m_routeStamp);
        QTRY_COMPARE(m_appState->selectedPage(), SettingsPage::home);
        QCOMPARE(pageClassName(*shell), QStringLiteral("quillmere::HomePageView"));
        // The home page takes the request as it comes on screen.
        QTRY_VERIFY(!m_appState->shouldStartCalibrationOnHomeAppear());
    }

    void settingsOpenedIsRecorded()
    {
        // Starts on models, so choosing vocabulary before the window shows is a real change.
        m_appState->setSelectedPage(SettingsPage::models);
        auto shell = makeShell();
        shell->selectSettingsPage(SettingsPage::vocabulary); // not shown yet: nothing
        shell->show();
        settle();
        shell->selectSettingsPage(SettingsPage::about);
        writeRoute(R"({"page": "devices"})", ++m_routeStamp);
        QTRY_COMPARE(m_appState->selectedPage(), SettingsPage::devices);
        QTest::mouseClick(shell->sidebarView()->row(SettingsPage::devices), Qt::LeftButton);
        // Five steps give three events: the page chosen before showing is reported on first
        // appearance with source settings_shell, and only one of the route write and the click on
        // the already-selected devices row yields devices/sidebar.
        const QStringList expected{"vocabulary/settings_shell", "about/sidebar", "devices/sidebar"};
        QCOMPARE(openedEventsUpToSentinel(expected), expected);
    }

    // Shown again after being hidden (a window closed and reopened) counts again; shown
    // again, raised, activated, minimised and restored while on screen does not.
    void settingsOpenedOnEachAppearance()
    {
        auto shell = makeShell();
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        settle();
        // Every step from here to the minimise and restore leaves the shell on screen, so none of
        // them may count as an appearance.
        shell->windowHandle()->show();
        shell->show();
        shell->raise();
        shell->activateWindow();
        platform::ApplicationActivation::system().bringEveryWindowForward();
        shell->showMinimized();
        settle();
        shell->showNormal();
        settle();
        // Hiding and then showing again is the one second appearance, which gives the second
        // expected event.
        shell->hide();
        settle();
        shell->show();
        const QStringList expected{"home/settings_shell", "home/settings_shell"};
        QCOMPARE(openedEventsUpToSentinel(expected), expected);
    }

    void noEventWithoutConsent()
    {
        // Consent is withdrawn before the shell exists, so even its first appearance is tracked
        // without consent.
        m_consent = false;
        auto shell = makeShell();
        shell->show();
        shell->selectSettingsPage(SettingsPage::about);
        QCOMPARE(openedEventsUpToSentinel({}), QStringList());
        // Queued writes are flushed first, so a missing pending-events file means nothing was
        // queued, not that writing was still under way.
        QVERIFY(m_telemetry->waitForQueuedWrites());
        QVERIFY(!QFile::exists(m_telemetry->pendingEventsURL()));
    }

    void sidebarStartsExpanded()
    {
        auto shell = makeShell();
        shell->show();
        QCOMPARE(shell->isSidebarCompact(), false);
        // Expanded, the sidebar panel is 194 wide and the detail area starts at x 212.
        QCOMPARE(shell->sidebarColumnWidth(), SettingsShellView::kExpandedColumnWidth);
        QCOMPARE(shell->sidebarRightEdge(), SettingsShellView::kExpandedSidebarRightEdge);
        QCOMPARE(shell->sidebarView()->width(), 194);
        QCOMPARE(shell->detailScrollArea()->x(), 212);
        for (SettingsPage page : allSettingsPages())
            QVERIFY(shell->sidebarView()->row(page)->labelView()->isVisible());
    }

    void collapsingHidesLabelsFirst()
    {
        // A 60 ms animation keeps the wait for the compact width short.
        auto shell = makeShell(std::chrono::milliseconds(60));
        shell->show();
        // Collapsing hides the labels at once, and only then does the column start to narrow, as
        // the checks below show.
        shell->toggleSettingsSidebar();
        // Same turn: labels gone, the column not yet narrowing.
        QCOMPARE(shell->showsSidebarLabels(), false);
        QVERIFY(!shell->sidebarView()->row(SettingsPage::home)->labelView()->isVisible());
        QCOMPARE(shell->isSidebarCompact(), false);
        QCOMPARE(shell->sidebarColumnWidth(), SettingsShellView::kExpandedColumnWidth);
        QTRY_COMPARE(shell->sidebarColumnWidth(), SettingsShellView::kCompactColumnWidth);
        QCOMPARE(shell->isSidebarCompact(), true);
        QCOMPARE(shell->sidebarRightEdge(), SettingsShellView::kCompactSidebarRightEdge);
        // Compact, the panel is 50 wide and the detail area starts at x 60.
        QCOMPARE(shell->sidebarView()->width(), 50);
        QCOMPARE(shell->detailScrollArea()->x(), 60);
    }

    void expandingRevealsLabelsBeforeTheWideningEnds()
    {
        // The long 1200 ms animation leaves time to see the labels come back while the column is
        // still narrower than expanded.
        auto shell = makeShell(std::chrono::milliseconds(1200));
        shell->show();
        shell->toggleSettingsSidebar();
        QTRY_COMPARE_WITH_TIMEOUT(shell->sidebarColumnWidth(), SettingsShellView::kCompactColumnWidth, 5000);

        shell->toggleSettingsSidebar();
        QCOMPARE(shell->isSidebarCompact(), false);
        // Right after the toggle the sidebar counts as expanded but still shows no labels.
        QCOMPARE(shell->showsSidebarLabels(), false);
        QTRY_VERIFY_WITH_TIMEOUT(shell->showsSidebarLabels(), 5000);
        QVERIFY(shell->sidebarColumnWidth() < SettingsShellView::kExpandedColumnWidth);
        QVERIFY(shell->sidebarView()->row(SettingsPage::models)->labelView()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(shell->sidebarColumnWidth(), SettingsShellView::kExpandedColumnWidth, 5000);
    }

    void toggleBeforeTheRevealStaysCompact()
    {
        // A 200 ms animation; the 400 ms wait below is twice that, so any late reveal would have
        // happened.
        auto shell = makeShell(std::chrono::milliseconds(200));
        shell->show();
        shell->toggleSettingsSidebar();
        QTRY_VERIFY(shell->isSidebarCompact());
        shell->toggleSettingsSidebar(); // expanding
        shell->toggleSettingsSidebar(); // and back before the reveal
        testing::expectNothingWithin(400ms);
        QCOMPARE(shell->isSidebarCompact(), true);
        QCOMPARE(shell->showsSidebarLabels(), false);
        QTRY_COMPARE(shell->sidebarColumnWidth(), SettingsShellView::kCompactColumnWidth);
    }

    void rowClickSelectsThatRowOnly()
    {
        auto shell = makeShell();
        shell->show();
        QTest::mouseClick(shell->sidebarView()->row(SettingsPage::shortcuts), Qt::LeftButton);
        QCOMPARE(m_appState->selectedPage(), SettingsPage::shortcuts);
        // Exactly one row is selected: the clicked row.
        for (SettingsPage page : allSettingsPages())
            QCOMPARE(shell->sidebarView()->row(page)->isSelected(), page == SettingsPage::shortcuts);
        QCOMPARE(pageClassName(*shell), QStringLiteral("quillmere::ShortcutsPageView"));
    }

    // Only available, downloading, ready_to_install and installing show the capsule; checking and
    // those three last ones read "Updating…" and are disabled. Matching is case-sensitive, since
    // "Available" falls back like idle, and so does the empty string.
    void updateCapsuleInputs_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        const QString updating = QStringLiteral("Updating\u2026");
        QTest::newRow("idle") << "idle" << false << "Update" << true;
        QTest::newRow("checking") << "checking" << false << updating << false;
        QTest::newRow("available") << "available" << true << "Update" << true;
        QTest::newRow("downloading") << "downloading" << true << updating << false;
        QTest::newRow("ready_to_install") << "ready_to_install" << true << updating << false;
        QTest::newRow("installing") << "installing" << true << updating << false;
        QTest::newRow("up_to_date") << "up_to_date" << false << "Update" << true;
        QTest::newRow("error") << "error" << false << "Update" << true;
        QTest::newRow("other case") << "Available" << false << "Update" << true;
        QTest::newRow("empty") << "" << false << "Update" << true;
    }

    void updateCapsuleInputs()
    {
        QFETCH(QString, status);
        QFETCH(bool, visible);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        QCOMPARE(titlebarUpdateButtonInputs(status), (TitlebarUpdateButtonInputs{visible, label, enabled}));
    }

    // Renders to look at, not to compare.
    void renderEachPage()
    {
        // Images go to an output folder for people to look at; only a failed save fails the test.
        const QString folder = testing::outputDirectory(QStringLiteral("settings_shell"));
        for (const bool compact : {false, true}) {
            // A 1 ms animation lets the compact layout settle almost at once.
            auto shell = makeShell(std::chrono::milliseconds(1));
            shell->show();
            if (compact) {
                shell->toggleSettingsSidebar();
                QTRY_COMPARE(shell->sidebarColumnWidth(), SettingsShellView::kCompactColumnWidth);
            }
            for (SettingsPage page : allSettingsPages()) {
                shell->selectSettingsPage(page);
                QCoreApplication::processEvents();
                // A 2× image with device pixel ratio 2 renders at double resolution while the
                // shell keeps its logical size.
                QImage image(shell->size() * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(Qt::transparent);
                shell->render(&image);
                // Files are named after the page's raw value plus "-compact" or "-expanded".
                const QString name = settingsPageRawValue(page) + (compact ? "-compact" : "-expanded");
                QVERIFY(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
            }
        }
    }

    // The longest shortcuts a user can record, four modifiers and the longest key name,
    // show whole in their chips at the window's smallest size, inside the page's view;
    // beside such a chip the row's description wraps (the row grows) and is never cut.
    void longestShortcutsShowWhole()
    {
        const QStringList four{"command", "option", "shift", "control"};
        ConfigManager &manager = m_managers->configManager;
        // Every recorded shortcut gets all four modifiers, and the toggles use the forward_delete
        // key, to give the longest chip texts.
        manager.editConfig([&](QuillmereAppConfig &c) {
            c.shortcuts.on_demand_hold = makeHoldShortcut(four, {{"command", "left"}});
            c.shortcuts.on_demand_toggle = {QStringLiteral("forward_delete"), 117, four};
            c.shortcuts.activation_toggle = {QStringLiteral("forward_delete"), 117, four};
            c.shortcuts.lock_window_enabled = true;
            c.shortcuts.lock_window = makeHoldShortcut(four, {{"command", "right"}});
        });
        manager.updateConfig();
        auto shell = makeShell();
        shell->selectSettingsPage(SettingsPage::shortcuts);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        auto *page = qobject_cast<ShortcutsPageView *>(shell->currentPageView());
        QVERIFY(page);
        // The expected chip texts show the modifiers as Super, Alt, Shift and Ctrl, in that order.
        const QList<std::pair<const char *, QString>> chips{
            {ShortcutsPageModel::kOnDemandHoldFieldID, QStringLiteral("Left Super Alt Shift Ctrl")},
            {ShortcutsPageModel::kOnDemandToggleFieldID, QStringLiteral("Super Alt Shift Ctrl Forward Delete")},
            {ShortcutsPageModel::kLockWindowFieldID, QStringLiteral("Right Super Alt Shift Ctrl")},
            {"activation_toggle", QStringLiteral("Super Alt Shift Ctrl Forward Delete")}};
        for (const auto &[field, name] : chips) {
            HotkeyRecorderView *row = page->recorderRow(QLatin1String(field));
            FittedLabel *description = row->descriptionLabel();
            QVERIFY(description->isVisible());
            // Every character laid out, whatever the lines broke at (a space or a hyphen).
            QCOMPARE(description->displayedLines().join(QString()).remove(u' '), description->text().remove(u' '));
            QCOMPARE(description->fittedScale(), 1.0);
            // A label at least as tall as its heightForWidth shows every line it laid out; the
            // text is printed on failure.
            QVERIFY2(description->height() >= description->heightForWidth(description->width()),
                     qPrintable(description->text()));
            // An empty tooltip is expected along with the full text.
            QCOMPARE(description->toolTip(), QString());
            HotkeyChipView *chip = row->chipView();
            QCOMPARE(chip->shownText(), name);
            auto *label = chip->findChild<FittedLabel *>();
            QVERIFY(label);
            QCOMPARE(label->displayedLines(), QStringList{name});
            QCOMPARE(label->fittedScale(), 1.0);
            QAbstractScrollArea *view = nullptr;
            // Walks up from the chip to the nearest scroll area, the page's own view, whose
            // viewport the chip has to fit inside.
            for (QWidget *up = chip->parentWidget(); !view && up; up = up->parentWidget())
                view = qobject_cast<QAbstractScrollArea *>(up);
            QVERIFY(view);
            const QRect inView(chip->mapTo(view->viewport(), QPoint(0, 0)), chip->size());
            // Only the horizontal span is checked: the chip's left and right edges both lie inside
            // the viewport width.
            QVERIFY2(inView.left() >= 0 && inView.right() < view->viewport()->width(),
                     qPrintable(QStringLiteral("%1 lies at %2..%3 of %4")
                                    .arg(name)
                                    .arg(inView.left())
                                    .arg(inView.right())
                                    .arg(view->viewport()->width())));
        }
        // The chip takes the room of one line of "Switch between On-Demand and Always On.".
        QVERIFY(page->recorderRow(QStringLiteral("activation_toggle"))->descriptionLabel()->displayedLines().size() >=
                2);
    }
};

// Builds the test binary's main for this class; the moc include below supplies the meta-object
// code its Q_OBJECT needs.
QUILLMERE_TEST_MAIN(TestSettingsShell)
#include "tst_settingsshell.moc"
