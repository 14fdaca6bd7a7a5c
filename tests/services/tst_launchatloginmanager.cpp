/*
 * Exercises LaunchAtLoginManager against a temporary home and configuration folder, with the
 * running-application list and the main bundle info replaced by scoped doubles for each test. Each
 * case lays out the application copies it needs and builds a manager from options(). It then
 * checks which bundle the manager picks as its launch target, whether it reports itself available
 * and enabled, and which login item file it writes or removes. Several cases turn off
 * refreshAtCreation so nothing is published until an explicit refresh, which lets them count
 * signal emissions and running-application queries exactly. The background cases install a watched
 * process table that records the scanning thread and can hold a scan part-way.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/AppInfo.h"
#include "platform/ProcessTable.h"
#include "platform/PropertyList.h"
#include "platform/QuitRequest.h"
#include "platform/RunningApplications.h"
#include "services/LaunchAtLoginManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

using namespace quillmere;
using platform::LoginItemFormat;
using testing::ScopedEnvironment;

namespace {

// Returns the file's bytes, or an empty array when it cannot be opened, so a missing file compares
// as empty content instead of failing here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test gets a fresh home and configuration folder, no running host and an
// unbundled main executable; the fixture lays out whichever copies a case needs.
class TestLaunchAtLoginManager : public QObject
{
    Q_OBJECT

private:
    // Owned raw pointers created in init() and deleted in cleanup(), so each test gets a new
    // folder and environment that are gone before the next one starts.
    QTemporaryDir *m_root = nullptr;
    ScopedEnvironment *m_env = nullptr;
    // Scoped doubles that stand in for the running-application list and the main bundle info
    // during one test; cleanup() resets them before the environment and folder are deleted.
    std::unique_ptr<testing::ScopedRunningApplications> m_running;
    std::unique_ptr<testing::ScopedAppInfo> m_mainBundle;

    QString root() const { return m_root->path(); }
    // Every path below sits under the temporary root. The user copy follows HOME, while the system
    // copy is handed to the manager explicitly through options().
    QString home() const { return root() + QStringLiteral("/home"); }
    QString systemCopy() const { return root() + QStringLiteral("/Applications/Quillmere.app"); }
    QString userCopy() const { return home() + QStringLiteral("/Applications/Quillmere.app"); }
    QString autostartFile() const
    {
        return root() + QStringLiteral("/config/autostart/com.quillmere.app.open-at-login.desktop");
    }
    QString launchAgentFile() const
    {
        return home() + QStringLiteral("/Library/LaunchAgents/com.quillmere.app.open-at-login.plist");
    }

    // Defaults to the XDG autostart format and points the manager's system application path at the
    // copy under the temporary root.
    LaunchAtLoginManager::Options options(LoginItemFormat format = LoginItemFormat::xdgAutostart) const
    {
        LaunchAtLoginManager::Options o;
        o.format = format;
        o.systemApplicationPath = systemCopy();
        return o;
    }

    // Replaces the faked main bundle info with the one built from this executable path; whether an
    // enclosing host is found depends on where this path lies.
    void setMainExecutable(const QString &path) { m_mainBundle->fake = platform::AppInfo::forExecutable(path); }

    // A host bundle with this application inside its Contents/Resources folder.
    QString makeEnclosingHost()
    {
        const QString host = root() + QStringLiteral("/Custom Place/Quillmere.app");
        const QString inner = host + QStringLiteral("/Contents/Resources/Quillmere Onboarding.app");
        // Only the inner bundle's MacOS folder is asked for, but mkpath creates every parent, host
        // bundle included, which is what the hostExists rows rely on.
        QDir().mkpath(inner + QStringLiteral("/Contents/MacOS"));
        setMainExecutable(inner + QStringLiteral("/Contents/MacOS/quillmere-onboarding"));
        return host;
    }

    void runHostFrom(const QString &bundle)
    {
        // One application under the runtime identifier at pid 4242. An empty bundle path stands
        // for a running host that has no bundle location.
        m_running->fake.apps = {{4242, QStringLiteral("com.quillmere.app"), bundle}};
    }

private slots:
    void init()
    {
        m_root = new QTemporaryDir;
        m_env = new ScopedEnvironment;
        QDir().mkpath(home());
        // HOME and XDG_CONFIG_HOME are redirected before any manager is built, so the login item
        // paths and the user copy resolve inside the temporary root.
        m_env->set("HOME", home());
        m_env->set("XDG_CONFIG_HOME", root() + QStringLiteral("/config"));
        m_running = std::make_unique<testing::ScopedRunningApplications>();
        m_mainBundle = std::make_unique<testing::ScopedAppInfo>();
        // By default the executable lies outside any bundle, so no enclosing host is found unless
        // a case calls makeEnclosingHost().
        setMainExecutable(root() + QStringLiteral("/bin/quillmere-onboarding"));
    }

    void cleanup()
    {
        // Released in reverse of the order init() set things up: doubles first, then environment,
        // then folder.
        m_running.reset();
        m_mainBundle.reset();
        delete m_env;
        delete m_root;
    }

    // The rows imply the resolution order: running host, then enclosing host, then system copy,
    // then user copy, else no target.
    void targetResolution_data()
    {
        QTest::addColumn<QString>("running"); // "", "elsewhere", "no bundle"
        QTest::addColumn<bool>("insideHost");
        QTest::addColumn<bool>("hostExists");
        QTest::addColumn<bool>("systemCopyExists");
        QTest::addColumn<bool>("userCopyExists");
        QTest::addColumn<QString>("expected"); // "running", "host", "system", "user", ""

        QTest::newRow("nothing anywhere") << "" << false << false << false << false << "";
        QTest::newRow("running host wins over every copy") << "elsewhere" << true << true << true << true << "running";
        // A running host with an empty bundle path is passed over, and resolution falls to the
        // copies on disk.
        QTest::newRow("running without a bundle is skipped")
            << "no bundle" << false << false << true << false << "system";
        QTest::newRow("enclosing host, not running") << "" << true << true << true << true << "host";
        // The host path is still computed, but its folder is removed, so resolution falls through
        // to the user copy.
        QTest::newRow("enclosing host folder missing") << "" << true << false << false << true << "user";
        QTest::newRow("system copy before user copy") << "" << false << false << true << true << "system";
        QTest::newRow("user copy only") << "" << false << false << false << true << "user";
    }

    void targetResolution()
    {
        QFETCH(QString, running);
        QFETCH(bool, insideHost);
        QFETCH(bool, hostExists);
        QFETCH(bool, systemCopyExists);
        QFETCH(bool, userCopyExists);
        QFETCH(QString, expected);

        // This bundle folder is never created, so in the "running" row the host wins only by
        // running, not by existing on disk.
        const QString elsewhere = root() + QStringLiteral("/Volumes/Dev/Quillmere.app");
        if (running == QLatin1String("elsewhere"))
            runHostFrom(elsewhere);
        else if (running == QLatin1String("no bundle"))
            runHostFrom(QString());
        QString host;
        if (insideHost) {
            host = makeEnclosingHost();
            if (!hostExists)
                QVERIFY(QDir(root() + QStringLiteral("/Custom Place")).removeRecursively());
        }
        if (systemCopyExists)
            QVERIFY(QDir().mkpath(systemCopy()));
        if (userCopyExists)
            QVERIFY(QDir().mkpath(userCopy()));

        // The empty expected label finds no key and yields an empty string, which matches
        // value_or(QString()) when nothing resolves.
        const QMap<QString, QString> targets{
            {"running", elsewhere}, {"host", host}, {"system", systemCopy()}, {"user", userCopy()}};
        LaunchAtLoginManager manager(options());
        const auto target = manager.resolveLaunchTargetAppURL();
        QCOMPARE(target.value_or(QString()), targets.value(expected));
        // Availability follows exactly whether a target was resolved.
        QCOMPARE(manager.isAvailable(), !expected.isEmpty());
    }

    // A read for a window that a quit is about to close scans nothing and shows nothing;
    // the same read once no quit is asked finds the running host.
    void refreshSkippedOnceAQuitIsAsked()
    {
        runHostFrom(root() + QStringLiteral("/Volumes/Dev/Quillmere.app"));
        // The autostart file is created empty; the second refresh still reports enabled.
        QVERIFY(QDir().mkpath(QFileInfo(autostartFile()).path()));
        QVERIFY(QFile(autostartFile()).open(QIODevice::WriteOnly));
        LaunchAtLoginManager::Options o = options();
        // Without a refresh at creation the manager starts unavailable and disabled, so every
        // change below comes only from the explicit refreshes.
        o.refreshAtCreation = false;
        LaunchAtLoginManager manager(o);
        QSignalSpy available(&manager, &LaunchAtLoginManager::isAvailableChanged);
        QSignalSpy enabled(&manager, &LaunchAtLoginManager::isEnabledChanged);

        // The quit flag is process-wide, so it is set only around the first refresh and cleared at
        // once, keeping it out of the second refresh.
        platform::setQuitRequested();
        manager.refreshLaunchAtLogin();
        platform::clearQuitRequested();
        // Zero queries shows the refresh returned before asking for running applications.
        QCOMPARE(m_running->fake.queries, 0);
        QVERIFY(!manager.isAvailable());
        QVERIFY(!manager.isEnabled());
        QCOMPARE(available.size() + enabled.size(), 0);

        manager.refreshLaunchAtLogin();
        QCOMPARE(m_running->fake.queries, 1);
        QVERIFY(manager.isAvailable());
        QVERIFY(manager.isEnabled());
    }

    // The background refresh scans on a pool thread and shows its answer at a later turn
    // on this one. An answer older than a refresh already shown changes nothing.
    void backgroundRefreshScansOffTheGuiThread()
    {
        // The scan now goes through the watched table, which records each scanning thread, instead
        // of the fake application list from init().
        testing::ScopedPlatformDouble<platform::ProcessTable, testing::WatchedProcessTable> table;
        testing::ScopedPlatformDouble<platform::RunningApplications, platform::ProcRunningApplications> running;
        QVERIFY(QDir().mkpath(systemCopy()));
        LaunchAtLoginManager::Options o = options();
        o.refreshAtCreation = false;
        LaunchAtLoginManager manager(o);
        QSignalSpy available(&manager, &LaunchAtLoginManager::isAvailableChanged);

        manager.refreshLaunchAtLoginInBackground();
        // Right after the call nothing is published yet; QTRY_VERIFY spins the event loop until
        // the posted answer arrives.
        QVERIFY(!manager.isAvailable());
        QTRY_VERIFY(manager.isAvailable());
        QCOMPARE(available.size(), 1);
        // Exactly one scan ran, and it ran on a pool thread, not on the test's thread.
        QCOMPARE(table.fake.scanningThreads().size(), 1);
        QVERIFY(table.fake.scanningThreads().first() != QThread::currentThread());

        // Held on the pool while a refresh here finds no copy; the copy is back before
        // the held answer comes, and that older answer is not shown.
        table.fake.hold = true;
        manager.refreshLaunchAtLoginInBackground();
        // Waits for the pool thread to reach the hold, so the scan has surely started before the
        // copy is removed.
        QVERIFY(table.fake.held.tryAcquire(1, 30000));
        QVERIFY(QDir(systemCopy()).removeRecursively());
        // This synchronous refresh is newer than the held one and publishes unavailable, which is
        // the second isAvailableChanged.
        manager.refreshLaunchAtLogin();
        QVERIFY(!manager.isAvailable());
        QVERIFY(QDir().mkpath(systemCopy()));
        table.fake.hold = false;
        // Lets the held scan finish, then delivers its posted answer; the state stays unavailable
        // with no third emission even though the copy exists again.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        QVERIFY(!manager.isAvailable());
        QCOMPARE(available.size(), 2);
    }

    // A quit while the background scan runs ends the scan at once and shows nothing; an
    // answer already on its way when the quit comes is dropped too.
    void aQuitEndsABackgroundRefreshUnshown()
    {
        testing::ScopedPlatformDouble<platform::ProcessTable, testing::WatchedProcessTable> table;
        testing::ScopedPlatformDouble<platform::RunningApplications, platform::ProcRunningApplications> running;
        QVERIFY(QDir().mkpath(systemCopy()));
        QVERIFY(QDir().mkpath(QFileInfo(autostartFile()).path()));
        QVERIFY(QFile(autostartFile()).open(QIODevice::WriteOnly));
        LaunchAtLoginManager::Options o = options();
        o.refreshAtCreation = false;
        LaunchAtLoginManager manager(o);
        QSignalSpy available(&manager, &LaunchAtLoginManager::isAvailableChanged);
        QSignalSpy enabled(&manager, &LaunchAtLoginManager::isEnabledChanged);
        // The guard clears the process-wide quit flag even if a check below fails and leaves the
        // test early.
        const auto restore = qScopeGuard([] { platform::clearQuitRequested(); });

        // The first pass quits while the scan is held on the pool. The second lets the scan finish
        // first, so its answer is already posted when the quit comes.
        for (const bool scanRunning : {true, false}) {
            table.fake.hold = scanRunning;
            manager.refreshLaunchAtLoginInBackground();
            if (scanRunning)
                QVERIFY(table.fake.held.tryAcquire(1, 30000));
            else
                QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
            platform::setQuitRequested();
            // The held scan stops at the quit: the pool is done long before the scan's own limit.
            QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
            // Delivers anything the pool posted, so a dropped answer cannot be confused with one
            // not yet delivered.
            QCoreApplication::sendPostedEvents();
            QCOMPARE(available.size() + enabled.size(), 0);
            QVERIFY(!manager.isAvailable());
            QVERIFY(!manager.isEnabled());
            platform::clearQuitRequested();
        }
        // In neither pass did a scan run on the test's thread.
        QVERIFY(!table.fake.scanningThreads().contains(QThread::currentThread()));
    }

    void enableWritesTheAutostartEntry()
    {
        // This bundle path contains a space, and the expected Exec value below is quoted. The
        // space-free path in enablingTwiceKeepsOneFileWithTheLatestTarget is expected unquoted.
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/Volumes/Dev Disk/Quillmere.app")));
        runHostFrom(root() + QStringLiteral("/Volumes/Dev Disk/Quillmere.app"));
        // The autostart folder does not exist beforehand, so enabling must create it.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/config/autostart")));

        LaunchAtLoginManager manager(options());
        QCOMPARE(manager.loginItemFileURL(), autostartFile());
        QVERIFY(manager.isAvailable());
        QVERIFY(!manager.isEnabled());
        QSignalSpy enabledChanged(&manager, &LaunchAtLoginManager::isEnabledChanged);

        manager.enableLaunchAtLogin();
        // The entry runs the bundle's Contents/MacOS/Quillmere executable and is named after the
        // login item identifier.
        QCOMPARE(readAll(autostartFile()),
                 QByteArray("[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=com.quillmere.app.open-at-login\n"
                            "Exec=\"") +
                     root().toUtf8() + QByteArray("/Volumes/Dev Disk/Quillmere.app/Contents/MacOS/Quillmere\"\n"));
        QVERIFY(!manager.isEnabled()); // published only by a refresh
        manager.refreshLaunchAtLogin();
        QVERIFY(manager.isEnabled());
        // One emission, from the refresh that followed enabling.
        QCOMPARE(enabledChanged.size(), 1);

        // Another instance reads the file back; this one only sees its removal at a refresh.
        LaunchAtLoginManager other(options());
        QVERIFY(other.isEnabled());
        other.disableLaunchAtLogin();
        QVERIFY(!QFileInfo::exists(autostartFile()));
        QVERIFY(manager.isEnabled());
        manager.refreshLaunchAtLogin();
        QVERIFY(!manager.isEnabled());
        QCOMPARE(enabledChanged.size(), 2);
        // A refresh that finds the state unchanged emits nothing.
        manager.refreshLaunchAtLogin();
        QCOMPARE(enabledChanged.size(), 2);
    }

    void enableWritesTheLaunchAgent()
    {
        QVERIFY(QDir().mkpath(userCopy()));
        LaunchAtLoginManager manager(options(LoginItemFormat::launchAgent));
        // In this format the login item file and launchAgentPlistURL are the same plist under
        // HOME's Library/LaunchAgents.
        QCOMPARE(manager.loginItemFileURL(), launchAgentFile());
        QCOMPARE(manager.launchAgentPlistURL(), launchAgentFile());

        manager.enableLaunchAtLogin();
        const auto plist = platform::readPropertyListFile(launchAgentFile());
        QVERIFY(plist);
        // The agent opens the user copy through /usr/bin/open at load, without keep-alive, and
        // only in Aqua sessions.
        QCOMPARE(plist->toMap(),
                 (QVariantMap{{"Label", QStringLiteral("com.quillmere.app.open-at-login")},
                              {"ProgramArguments", QVariantList{QStringLiteral("/usr/bin/open"), userCopy()}},
                              {"RunAtLoad", true},
                              {"KeepAlive", false},
                              {"LimitLoadToSessionType", QVariantList{QStringLiteral("Aqua")}}}));
        // No autostart entry is written in the launch agent format.
        QVERIFY(!QFileInfo::exists(autostartFile()));
        manager.refreshLaunchAtLogin();
        QVERIFY(manager.isEnabled());
        manager.disableLaunchAtLogin();
        manager.refreshLaunchAtLogin();
        QVERIFY(!manager.isEnabled());
        QVERIFY(!QFileInfo::exists(launchAgentFile()));
    }

    void enablingTwiceKeepsOneFileWithTheLatestTarget()
    {
        // Only the user copy exists at first, so the first entry points at it; creating the system
        // copy afterwards makes that the preferred target.
        QVERIFY(QDir().mkpath(userCopy()));
        LaunchAtLoginManager manager(options());
        manager.enableLaunchAtLogin();
        QVERIFY(readAll(autostartFile()).contains(userCopy().toUtf8()));

        QVERIFY(QDir().mkpath(systemCopy()));
        manager.enableLaunchAtLogin();
        const QByteArray content = readAll(autostartFile());
        QVERIFY(content.contains("Exec=" + systemCopy().toUtf8() + "/Contents/MacOS/Quillmere\n"));
        QVERIFY(!content.contains(userCopy().toUtf8()));
        // Listing hidden files too shows that rewriting the entry leaves no second file beside it.
        QCOMPARE(QDir(root() + QStringLiteral("/config/autostart")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("com.quillmere.app.open-at-login.desktop")});
    }

    void withoutTargetNothingIsWritten()
    {
        LaunchAtLoginManager manager(options());
        QVERIFY(!manager.isAvailable());
        manager.enableLaunchAtLogin();
        // Without a target not even the autostart folder is created.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/config/autostart")));
        manager.refreshLaunchAtLogin();
        QVERIFY(!manager.isEnabled());
    }

    void disablingWithoutAFileDoesNothing()
    {
        LaunchAtLoginManager manager(options());
        QSignalSpy enabledChanged(&manager, &LaunchAtLoginManager::isEnabledChanged);
        manager.disableLaunchAtLogin();
        manager.refreshLaunchAtLogin();
        QVERIFY(!manager.isEnabled());
        // Disabling with no file present publishes no change.
        QCOMPARE(enabledChanged.size(), 0);
    }

    void aFolderThatCannotBeCreatedLeavesNothingBehind()
    {
        QVERIFY(QDir().mkpath(userCopy()));
        // A regular file stands where the autostart folder must go, so creating that folder fails.
        QFile blocker(root() + QStringLiteral("/config/autostart"));
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();

        LaunchAtLoginManager manager(options());
        manager.enableLaunchAtLogin();
        manager.refreshLaunchAtLogin();
        QVERIFY(!manager.isEnabled());
        // The blocking file keeps its content and nothing is enabled.
        QCOMPARE(readAll(blocker.fileName()), QByteArray("not a folder"));
    }
};

QUILLMERE_TEST_MAIN(TestLaunchAtLoginManager)
#include "tst_launchatloginmanager.moc"
