/*
 * Tests PermissionManager and its helpers in two modes. In runtime-owned mode, states are read
 * from the runtime's JSON state file and requests are written to a request file. In direct mode,
 * states come from the system capture authorization double. init installs fresh platform doubles
 * (running applications, process table, capture authorization, application activation, URL opener)
 * and a telemetry recorder, and removes the state and request files; cleanup tears them down. The
 * tests cover how the mode is decided, state-file parsing, the request-file format, polling and
 * the file watch, telemetry and change signals, quits and background refreshes, bringing the app
 * forward after prompts, and opening privacy settings. Most tests call runtimeOwned() before
 * building a manager, so that its first refresh already reads the file.
 */
#include "PlatformDoubles.h"
#include "TelemetryRecorder.h"
#include "TestSupport.h"
#include "onboarding/PermissionManager.h"
#include "platform/AppInfo.h"
#include "platform/QuitRequest.h"
#include "platform/RunningApplications.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

using namespace quillmere;
using namespace quillmere::testing;

Q_DECLARE_METATYPE(quillmere::PermissionState)

namespace {

// Short poll interval passed to managers so that QTRY loops see several ticks quickly.
constexpr int kShortPollMs = 20;

// Writes the runtime state file with the three wire keys, making its folder when needed. The
// QVERIFY inside fails the test but returns only from this helper.
void writeStates(const char *camera, const char *mic, const char *accessibility)
{
    QJsonObject object{{QStringLiteral("camera_state"), QLatin1String(camera)},
                       {QStringLiteral("microphone_state"), QLatin1String(mic)},
                       {QStringLiteral("accessibility_state"), QLatin1String(accessibility)}};
    QVERIFY(testing::writeFileMakingFolder(paths::permissionsStateFileURL(), QJsonDocument(object).toJson()));
}

// Returns an empty object when the request file cannot be opened, and also when its JSON is not an
// object.
QJsonObject readRequest()
{
    QFile file(paths::permissionsRequestFileURL());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestPermissionManager : public QObject
{
    Q_OBJECT

private:
    // Each scoped double replaces one platform service for its own lifetime; init makes new ones
    // so no fake state carries over between tests.
    std::unique_ptr<ScopedRunningApplications> m_running;
    std::unique_ptr<ScopedProcessTable> m_processes;
    std::unique_ptr<ScopedCaptureAuthorization> m_capture;
    std::unique_ptr<ScopedApplicationActivation> m_activation;
    std::unique_ptr<ScopedUrlOpener> m_urls;
    std::unique_ptr<TelemetryRecorder> m_telemetry;

    // Lists the runtime's bundle identifier among running applications, which the "runtime
    // application runs" row shows is enough to make the flow runtime-owned.
    void runtimeOwned() { m_running->fake.apps = {{4242, QStringLiteral("com.quillmere.app"), QString()}}; }
    // Collects the result text of every permission_result event for one permission, in recording
    // order; for example {"not_determined", "granted"} after one change.
    QStringList resultsOf(const QString &permission) const
    {
        QStringList results;
        for (const auto &event : m_telemetry->events()) {
            if (event.name == QLatin1String("permission_result") &&
                event.properties.value(QStringLiteral("permission")).toString() == permission)
                results << event.properties.value(QStringLiteral("result")).toString();
        }
        return results;
    }

private slots:
    // Removing both files makes a manager start from the no-file case unless the test writes one.
    void init()
    {
        m_running = std::make_unique<ScopedRunningApplications>();
        m_processes = std::make_unique<ScopedProcessTable>();
        m_capture = std::make_unique<ScopedCaptureAuthorization>();
        m_activation = std::make_unique<ScopedApplicationActivation>();
        m_urls = std::make_unique<ScopedUrlOpener>();
        m_telemetry = std::make_unique<TelemetryRecorder>();
        QFile::remove(paths::permissionsStateFileURL());
        // The "unreadable" row of stateFile leaves a folder where the state file goes;
        // QFile::remove does not delete a folder, so it is removed recursively here.
        QDir(paths::permissionsStateFileURL()).removeRecursively();
        QFile::remove(paths::permissionsRequestFileURL());
    }
    void cleanup()
    {
        // Torn down in the reverse order of creation.
        m_telemetry.reset();
        m_urls.reset();
        m_activation.reset();
        m_capture.reset();
        m_processes.reset();
        m_running.reset();
    }

    // The flag counts only as a whole argument, at any position; a value after "=" or a prefix
    // inside the argument do not count. Running inside another app's bundle, or the runtime's
    // bundle identifier among running applications, also makes the flow runtime-owned.
    void modeDecision_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("runningIdentifier");
        QTest::addColumn<bool>("runtimeOwned");

        QTest::newRow("none") << commandLine({"--force-onboarding"}) << false << QString() << false;
        QTest::newRow("flag first") << commandLine({"--launched-by-quillmere", "--x"}) << false << QString() << true;
        QTest::newRow("flag last") << commandLine({"--x", "--launched-by-quillmere"}) << false << QString() << true;
        QTest::newRow("flag with value") << commandLine({"--launched-by-quillmere=1"}) << false << QString() << false;
        QTest::newRow("flag inside an argument")
            << commandLine({"x--launched-by-quillmere"}) << false << QString() << false;
        QTest::newRow("embedded bundle") << commandLine({}) << true << QString() << true;
        QTest::newRow("runtime application runs")
            << commandLine({}) << false << QStringLiteral("com.quillmere.app") << true;
        QTest::newRow("another application runs")
            << commandLine({}) << false << QStringLiteral("org.example.other") << false;
    }

    void modeDecision()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, embedded);
        QFETCH(QString, runningIdentifier);
        QFETCH(bool, runtimeOwned);

        // Executables are placed under a temporary root so the embedded case can build a real
        // bundle layout on disk.
        QTemporaryDir root;
        QString executable = root.path() + QStringLiteral("/bin/quillmere-onboarding");
        if (embedded) {
            const QString host = root.path() + QStringLiteral("/Host.app");
            // The host bundle's Info.plist gives an identifier padded with spaces; the row only
            // expects the inner executable to be seen as embedded.
            QVERIFY(testing::writeFileMakingFolder(
                host + QStringLiteral("/Contents/Info.plist"),
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                "<string> org.example.host </string></dict></plist>"));
            // The executable sits in Inner.app inside Host.app's Resources, and its folder is
            // created so the path exists.
            executable = host + QStringLiteral("/Contents/Resources/Inner.app/Contents/MacOS/quillmere-onboarding");
            QDir().mkpath(QFileInfo(executable).path());
        }
        const platform::AppInfo bundle = platform::AppInfo::forExecutable(executable);
        // An empty identifier leaves the fake with no running applications, so only the arguments
        // and the bundle can decide.
        if (!runningIdentifier.isEmpty())
            m_running->fake.apps = {{77, runningIdentifier, QString()}};

        QCOMPARE(isRuntimeOwnedPermissionFlow(arguments, bundle), runtimeOwned);
    }

    // The runtime's development form counts as running, as it does for starting it.
    void runtimeModuleOwnsTheFlow_data()
    {
        // A process counts as the runtime only when it runs the module quillmere.core.app through
        // a python interpreter, with any extra arguments after it. Another module, or the same
        // arguments given to another program, do not count.
        QTest::addColumn<QStringList>("process");
        QTest::addColumn<bool>("runtimeOwned");
        QTest::newRow("module") << QStringList{"/home/u/.venv/bin/python3", "-m", "quillmere.core.app"} << true;
        QTest::newRow("module, autostarted")
            << QStringList{"python3", "-u", "-m", "quillmere.core.app", "--autostart"} << true;
        QTest::newRow("calibration module")
            << QStringList{"python3", "-m", "quillmere.core.calibrate_headless"} << false;
        QTest::newRow("name in an editor") << QStringList{"vim", "-m", "quillmere.core.app"} << false;
    }

    void runtimeModuleOwnsTheFlow()
    {
        QFETCH(QStringList, process);
        QFETCH(bool, runtimeOwned);
        // The process table is given a single process whose argument list is the row's.
        m_processes->fake.setProcesses(QList<platform::RunningProcess>{{4711, QString(), process}});
        const platform::AppInfo bundle =
            platform::AppInfo::forExecutable(QStringLiteral("/opt/q/quillmere-onboarding"));
        QCOMPARE(isRuntimeOwnedPermissionFlow(commandLine({}), bundle), runtimeOwned);

        // And the permission states come from the runtime's file then.
        writeStates("granted", "granted", "granted");
        PermissionManager manager(m_telemetry->service());
        QCOMPARE(manager.accessibilityGranted(), runtimeOwned);
    }

    // Missing, unreadable, non-JSON or top-level-array files leave every state notDetermined. A
    // missing key, or a non-string value, leaves that state notDetermined. Any other string is
    // denied, including a different letter case and the empty string, while the exact wire strings
    // map to their states and unknown keys are ignored.
    void stateFile_data()
    {
        QTest::addColumn<QByteArray>("contents"); // "<dir>": a folder in the file's place; empty: no file
        QTest::addColumn<PermissionState>("camera");
        QTest::addColumn<PermissionState>("accessibility");

        const auto nd = PermissionState::notDetermined;
        QTest::newRow("missing") << QByteArray() << nd << nd;
        QTest::newRow("unreadable") << QByteArray("<dir>") << nd << nd;
        QTest::newRow("not JSON") << QByteArray("{camera_state: granted") << nd << nd;
        QTest::newRow("top-level array") << QByteArray("[{\"camera_state\":\"granted\"}]") << nd << nd;
        QTest::newRow("key missing") << QByteArray("{\"accessibility_state\":\"granted\"}") << nd
                                     << PermissionState::granted;
        QTest::newRow("Boolean and number")
            << QByteArray("{\"camera_state\":true,\"accessibility_state\":1}") << nd << nd;
        QTest::newRow("other case") << QByteArray("{\"camera_state\":\"DENIED\",\"accessibility_state\":\"Granted\"}")
                                    << PermissionState::denied << PermissionState::denied;
        QTest::newRow("other word and empty") << QByteArray("{\"camera_state\":\"maybe\",\"accessibility_state\":\"\"}")
                                              << PermissionState::denied << PermissionState::denied;
        QTest::newRow("wire strings")
            << QByteArray("{\"camera_state\":\"restricted\",\"accessibility_state\":\"not_determined\",\"x\":1}")
            << PermissionState::restricted << nd;
    }

    void stateFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(PermissionState, camera);
        QFETCH(PermissionState, accessibility);
        // Set before the manager is built, so that its first refresh already reads the file.
        runtimeOwned();
        if (contents == "<dir>")
            QVERIFY(QDir().mkpath(paths::permissionsStateFileURL()));
        else if (!contents.isEmpty())
            QVERIFY(testing::writeFileMakingFolder(paths::permissionsStateFileURL(), contents));

        PermissionManager manager(m_telemetry->service());
        QCOMPARE(manager.cameraState(), camera);
        QCOMPARE(manager.accessibilityState(), accessibility);
        QCOMPARE(manager.cameraGranted(), camera == PermissionState::granted);
        QCOMPARE(manager.accessibilityGranted(), accessibility == PermissionState::granted);
        // Runtime-owned: the camera comes from the file, never from the system.
        m_capture->fake.video = platform::CaptureAuthorizationStatus::authorized;
        manager.refreshPermissions();
        QCOMPARE(manager.cameraState(), camera);
    }

    // request_accessibility is expected to be true only for the accessibility row.
    void requestFileForEachPermission_data()
    {
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("requestAccessibility");
        QTest::newRow("camera") << QStringLiteral("camera") << false;
        QTest::newRow("microphone") << QStringLiteral("microphone") << false;
        QTest::newRow("accessibility") << QStringLiteral("accessibility") << true;
    }

    void requestFileForEachPermission()
    {
        QFETCH(QString, permission);
        QFETCH(bool, requestAccessibility);
        runtimeOwned();
        PermissionManager manager(m_telemetry->service());
        if (permission == QLatin1String("camera"))
            manager.requestCameraAccess();
        else if (permission == QLatin1String("microphone"))
            manager.requestMicrophoneAccess();
        else
            manager.requestAccessibilityAccess();

        QFile file(paths::permissionsRequestFileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Compact JSON: no newlines and no ": " separators.
        QVERIFY2(!bytes.contains('\n') && !bytes.contains(": "), bytes.constData()); // compact
        const QJsonObject request = QJsonDocument::fromJson(bytes).object();
        // QJsonObject returns its keys sorted, so this demands exactly these four keys and no
        // others.
        QCOMPARE(request.keys(), (QStringList{QStringLiteral("permission"), QStringLiteral("request_accessibility"),
                                              QStringLiteral("request_id"), QStringLiteral("updated_at")}));
        QCOMPARE(request.value(QStringLiteral("permission")).toString(), permission);
        QCOMPARE(request.value(QStringLiteral("request_accessibility")), QJsonValue(requestAccessibility));
        // request_id must be an upper-case hexadecimal UUID in the 8-4-4-4-12 layout.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(request.value(QStringLiteral("request_id")).toString())
                    .hasMatch());
        // updated_at must be ISO 8601 in UTC (ending in Z) and within a minute of now.
        const QDateTime at = QDateTime::fromString(request.value(QStringLiteral("updated_at")).toString(), Qt::ISODate);
        QVERIFY(request.value(QStringLiteral("updated_at")).toString().endsWith(QLatin1Char('Z')));
        QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        const QString firstID = request.value(QStringLiteral("request_id")).toString();
        // A second request must write a new request_id, even for another permission.
        manager.requestAccessibilityAccess();
        QVERIFY(readRequest().value(QStringLiteral("request_id")).toString() != firstID);
    }

    // With camera and microphone denied, a request for either writes no file, records no telemetry
    // and starts no poll. Clearing the running apps switches to direct mode at the next refresh.
    // There, a denied or restricted system status must not bring up a system prompt.
    void captureRequestWhileDeniedDoesNothing()
    {
        runtimeOwned();
        writeStates("denied", "denied", "granted");
        PermissionManager manager(m_telemetry->service());
        m_telemetry->clear();
        manager.requestCameraAccess();
        manager.requestMicrophoneAccess();
        QVERIFY(!QFileInfo::exists(paths::permissionsRequestFileURL()));
        QVERIFY(m_telemetry->names().isEmpty());
        QVERIFY(!manager.isPolling());

        // Direct mode: no system prompt either.
        m_running->fake.apps.clear();
        m_capture->fake.video = platform::CaptureAuthorizationStatus::denied;
        m_capture->fake.audio = platform::CaptureAuthorizationStatus::restricted;
        manager.refreshPermissions();
        m_telemetry->clear();
        manager.requestCameraAccess();
        manager.requestMicrophoneAccess();
        QVERIFY(m_capture->fake.requests.isEmpty());
        QVERIFY(m_telemetry->names().isEmpty());
    }

    // A granted accessibility state is still asked again: a permission_prompted event and a
    // request file are written and polling starts. The first tick sees all three granted and stops
    // polling.
    void accessibilityRequestWhileGrantedStillAsks()
    {
        runtimeOwned();
        writeStates("granted", "granted", "granted");
        PermissionManager manager(m_telemetry->service(), nullptr, kShortPollMs);
        QVERIFY(manager.allPermissionsGranted());
        m_telemetry->clear();
        manager.requestAccessibilityAccess();
        QCOMPARE(m_telemetry->names(), QStringList{QStringLiteral("permission_prompted")});
        QCOMPARE(m_telemetry->events().first().properties.value(QStringLiteral("permission")).toString(),
                 QStringLiteral("accessibility"));
        QCOMPARE(readRequest().value(QStringLiteral("permission")).toString(), QStringLiteral("accessibility"));
        QVERIFY(manager.isPolling());
        QTRY_VERIFY(!manager.isPolling()); // the first tick sees all three granted
    }

    // With no state file, construction reports all three as not_determined, in the order camera,
    // microphone, accessibility. A refresh without changes adds no events; after the file changes,
    // only camera and accessibility gain an entry, while the unchanged microphone does not.
    void telemetryReportsChangesOnly()
    {
        runtimeOwned();
        PermissionManager manager(m_telemetry->service());
        const auto events = m_telemetry->events();
        QCOMPARE(events.size(), 3);
        QStringList permissions;
        for (const auto &event : events) {
            QCOMPARE(event.name, QStringLiteral("permission_result"));
            QCOMPARE(event.properties.value(QStringLiteral("result")).toString(), QStringLiteral("not_determined"));
            permissions << event.properties.value(QStringLiteral("permission")).toString();
        }
        QCOMPARE(permissions, (QStringList{QStringLiteral("camera"), QStringLiteral("microphone"),
                                           QStringLiteral("accessibility")}));

        manager.refreshPermissions();
        QCOMPARE(m_telemetry->events().size(), 3);

        writeStates("granted", "not_determined", "denied");
        manager.refreshPermissions();
        QCOMPARE(resultsOf(QStringLiteral("camera")), (QStringList{"not_determined", "granted"}));
        QCOMPARE(resultsOf(QStringLiteral("microphone")), QStringList{"not_determined"});
        QCOMPARE(resultsOf(QStringLiteral("accessibility")), (QStringList{"not_determined", "denied"}));
        QCOMPARE(manager.lastTrackedStates().value(QStringLiteral("accessibility")), PermissionState::denied);

        m_telemetry->clear();
        // The microphone is not_determined in the file, so the request goes ahead and its first
        // event is permission_prompted.
        manager.requestMicrophoneAccess();
        const auto prompted = m_telemetry->events();
        QVERIFY(!prompted.isEmpty());
        QCOMPARE(prompted.first().name, QStringLiteral("permission_prompted"));
        QCOMPARE(prompted.first().properties.value(QStringLiteral("permission")).toString(),
                 QStringLiteral("microphone"));
    }

    // A refresh without changes emits nothing; a change emits cameraStateChanged and
    // cameraGrantedChanged once each, and a second refresh with the same file emits neither again.
    void changeNotificationsOnlyOnChange()
    {
        runtimeOwned();
        PermissionManager manager(m_telemetry->service());
        QSignalSpy camera(&manager, &PermissionManager::cameraStateChanged);
        QSignalSpy granted(&manager, &PermissionManager::cameraGrantedChanged);
        manager.refreshPermissions();
        QCOMPARE(camera.size(), 0);
        writeStates("granted", "denied", "denied");
        manager.refreshPermissions();
        manager.refreshPermissions();
        QCOMPARE(camera.size(), 1);
        QCOMPARE(granted.size(), 1);
        QVERIFY(manager.cameraGranted());
    }

    void quitDuringRefreshShowsNothing_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("on this thread") << false;
        QTest::newRow("in the background") << true;
    }

    // A quit that comes before or during a refresh (while it scans the processes) leaves
    // the states as they were and reports nothing: they would serve a window about to go.
    void quitDuringRefreshShowsNothing()
    {
        QFETCH(bool, background);
        int backgroundDone = 0;
        // For the background case, waits for the pool and then delivers posted events, so any
        // result a pool thread produced has reached the manager before the checks run.
        const auto answered = [&] {
            if (!background)
                return;
            // Whatever the pool thread started has answered, and its answer has been taken.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
        };
        // Sets the quit flag from inside the running-application scan, which is how the second
        // pass makes the quit happen during the refresh.
        struct QuitDuringScan : FakeRunningApplications {
            QList<platform::RunningApplication> withBundleIdentifier(const QString &identifier) const override
            {
                platform::setQuitRequested();
                return FakeRunningApplications::withBundleIdentifier(identifier);
            }
        };
        writeStates("granted", "granted", "granted");
        // The quit flag is cleared on every exit from the test, including a failed check, so later
        // tests do not start with it set.
        const auto restore = qScopeGuard([] { platform::clearQuitRequested(); });

        // With FirstRefresh::byOwner, the constructor records no states: the checks below find no
        // telemetry and camera still notDetermined although the file says granted.
        PermissionManager manager(m_telemetry->service(), nullptr, kPermissionPollIntervalMs,
                                  PermissionManager::FirstRefresh::byOwner);
        QSignalSpy changed(&manager, &PermissionManager::permissionsChanged);
        // Replaces m_running's double while it lives, and lists the runtime so that the scan would
        // make the flow runtime-owned.
        auto quitDuringScan = std::make_unique<ScopedPlatformDouble<platform::RunningApplications, QuitDuringScan>>();
        quitDuringScan->fake.apps = {{4242, QStringLiteral("com.quillmere.app"), QString()}};
        // First pass: quit before the refresh starts. Second pass: quit set by the scan itself.
        for (const bool quitBefore : {true, false}) {
            if (quitBefore)
                platform::setQuitRequested();
            if (background)
                manager.refreshPermissionsInBackground([&] { ++backgroundDone; });
            else
                manager.refreshPermissions();
            answered();
            // A quit refresh must run no done callback, emit no change and record no telemetry.
            QCOMPARE(backgroundDone, 0);
            QCOMPARE(changed.size(), 0);
            QCOMPARE(manager.cameraState(), PermissionState::notDetermined);
            QVERIFY(!manager.cameraGranted());
            QVERIFY(m_telemetry->events().isEmpty());
            platform::clearQuitRequested();
        }

        // Without a quit the same refresh shows the runtime's states.
        runtimeOwned();
        quitDuringScan.reset();
        if (background) {
            manager.refreshPermissionsInBackground([&] { ++backgroundDone; });
            QTRY_COMPARE(backgroundDone, 1);
        } else {
            manager.refreshPermissions();
        }
        // Exactly one permissionsChanged, and a single "granted" entry for the camera, since
        // nothing was recorded before.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(manager.cameraState(), PermissionState::granted);
        QCOMPARE(resultsOf(QStringLiteral("camera")), QStringList{"granted"});
    }

    // In the background the mode is decided on a pool thread: the states change at a later
    // turn on the manager's thread, and then `done` runs. An answer that comes after a later
    // refresh was shown leaves that refresh's states; its `done` still runs.
    void backgroundRefresh()
    {
        // On the GUI thread the scan finds no applications, so a refresh there takes direct mode.
        // On a pool thread it blocks until permits are released, then lists the runtime.
        struct HeldOnThePool : FakeRunningApplications {
            mutable QSemaphore release;
            QList<platform::RunningApplication> withBundleIdentifier(const QString &identifier) const override
            {
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    return {};
                release.acquire();
                return FakeRunningApplications::withBundleIdentifier(identifier);
            }
        };
        // The file says the camera is denied and the system says authorized, so the camera state
        // shows which mode a refresh used: denied for runtime-owned, granted for direct.
        writeStates("denied", "granted", "granted");
        m_capture->fake.video = platform::CaptureAuthorizationStatus::authorized;
        PermissionManager manager(m_telemetry->service(), nullptr, kPermissionPollIntervalMs,
                                  PermissionManager::FirstRefresh::byOwner);
        int done = 0;
        runtimeOwned();
        manager.refreshPermissionsInBackground([&] { ++done; });
        // Right after the call nothing has changed; the states are applied at a later turn on the
        // manager's thread.
        QCOMPARE(manager.cameraState(), PermissionState::notDetermined);
        QTRY_COMPARE(done, 1);
        QVERIFY(manager.isRuntimeOwned());
        QCOMPARE(manager.cameraState(), PermissionState::denied);
        QCOMPARE(manager.micState(), PermissionState::granted);
        QCOMPARE(manager.accessibilityState(), PermissionState::granted);

        // The runtime seen from the pool only, and only once the scan is let go: the
        // refresh made meanwhile on this thread finds none and asks the system.
        ScopedPlatformDouble<platform::RunningApplications, HeldOnThePool> held;
        held.fake.apps = {{4242, QStringLiteral("com.quillmere.app"), QString()}};
        // Releases permits on any exit, so a failed check does not leave a pool scan blocked.
        const auto letGo = qScopeGuard([&] { held.fake.release.release(64); });
        manager.refreshPermissionsInBackground([&] { ++done; });
        // The synchronous refresh scans on this thread, finds no runtime and takes the system's
        // answer: camera granted.
        manager.refreshPermissions();
        QVERIFY(!manager.isRuntimeOwned());
        QCOMPARE(manager.cameraState(), PermissionState::granted);
        // The held pool scan now finds the runtime, but its answer arrives after the newer direct
        // refresh was shown. The mode and the states must stay direct, and done still runs,
        // bringing the count to 2.
        held.fake.release.release(64);
        QTRY_COMPARE(done, 2);
        QVERIFY(!manager.isRuntimeOwned());
        QCOMPARE(manager.cameraState(), PermissionState::granted);
        QCOMPARE(manager.accessibilityState(), PermissionState::notDetermined);
    }

    // The poll runs only after a request and stops once all three states are granted. A new
    // request restarts it, and a denied state keeps it running.
    void pollFollowsRequests()
    {
        runtimeOwned();
        PermissionManager manager(m_telemetry->service(), nullptr, kShortPollMs);
        QVERIFY(!manager.isPolling());
        manager.requestCameraAccess();
        QVERIFY(manager.isPolling());

        // The runtime grants everything: the next tick sees it and stops.
        writeStates("granted", "granted", "granted");
        QTRY_VERIFY(manager.allPermissionsGranted());
        QTRY_VERIFY(!manager.isPolling());

        writeStates("granted", "granted", "denied");
        manager.requestAccessibilityAccess();
        QVERIFY(manager.isPolling());
        QTRY_COMPARE(manager.accessibilityState(), PermissionState::denied);
        QVERIFY(manager.isPolling());
    }

    // The poll's refreshes scan the processes on a pool thread. A quit while one scans
    // ends that scan at once, and its states are not shown.
    void pollScansOffTheGuiThread()
    {
        // The process-table double records which thread each scan runs on and can hold a scan.
        ScopedPlatformDouble<platform::ProcessTable, WatchedProcessTable> table;
        writeStates("granted", "granted", "granted");
        PermissionManager manager(m_telemetry->service(), nullptr, kShortPollMs,
                                  PermissionManager::FirstRefresh::byOwner);
        QSignalSpy changed(&manager, &PermissionManager::permissionsChanged);
        // The click's own refresh is expected to scan on this thread; scans recorded after it come
        // from the poll.
        manager.requestAccessibilityAccess(); // the click's own refresh scans here
        QVERIFY(manager.isPolling());
        const qsizetype clickScans = table.fake.scanningThreads().size();
        // Waits for several shown refreshes, so some poll scans have been recorded.
        QTRY_VERIFY(changed.size() >= 3);
        const auto pollScans = table.fake.scanningThreads().mid(clickScans);
        QVERIFY(!pollScans.isEmpty());
        QVERIFY(!pollScans.contains(QThread::currentThread()));

        // The next tick's scan is held until the quit.
        table.fake.hold = true;
        // Waits until the double reports a scan being held.
        QTRY_VERIFY_WITH_TIMEOUT(table.fake.held.available() > 0, 30000);
        const qsizetype shown = changed.size();
        const auto restore = qScopeGuard([] { platform::clearQuitRequested(); });
        platform::setQuitRequested();
        // Stopped by the quit: the pool is done long before the held scan's own limit.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        // The held scan's states must never be shown: the count of changes stays where it was at
        // the quit.
        QCOMPARE(changed.size(), shown);
    }

    // The poll is an hour away: only the state file's watch reports the runtime's answers
    // while a request is outstanding, whether the file is created, replaced by rename,
    // written in place after that, or removed.
    void theStateFileIsFollowedThroughItsWatch()
    {
        runtimeOwned();
        // An hour-long poll interval, so within the test's waits any change must come from the
        // file watch.
        PermissionManager manager(m_telemetry->service(), nullptr, 3600000);
        manager.requestCameraAccess();
        QVERIFY(manager.isPolling());
        writeStates("granted", "not_determined", "not_determined");
        QTRY_COMPARE(manager.cameraState(), PermissionState::granted);
        const QJsonObject replaced{{QStringLiteral("camera_state"), QStringLiteral("granted")},
                                   {QStringLiteral("microphone_state"), QStringLiteral("denied")}};
        // Replaces the file atomically with only camera and microphone keys; the microphone
        // becoming denied shows the replacement was seen.
        QVERIFY(fileio::writeFileAtomically(paths::permissionsStateFileURL(), QJsonDocument(replaced).toJson()));
        QTRY_COMPARE(manager.micState(), PermissionState::denied);
        // Written in place after the replacement, so the watch must still follow the new file.
        writeStates("granted", "denied", "denied");
        QTRY_COMPARE(manager.accessibilityState(), PermissionState::denied);
        // Removing the file resets the states to notDetermined, and polling continues because a
        // request is outstanding.
        QVERIFY(QFile::remove(paths::permissionsStateFileURL()));
        QTRY_COMPARE(manager.cameraState(), PermissionState::notDetermined);
        QVERIFY(manager.isPolling());

        // A fresh all-granted file ends the poll.
        writeStates("granted", "granted", "granted");
        QTRY_VERIFY(!manager.isPolling());
        QVERIFY(manager.allPermissionsGranted());
    }

    // The runtime's folder removed and made again: no watch can see into a folder made
    // later, the poll takes it up.
    void aRemovedFolderIsTakenUpByThePoll()
    {
        // The state file starts as denied, not_determined, not_determined, and the poll runs every
        // 50 ms.
        runtimeOwned();
        writeStates("denied", "not_determined", "not_determined");
        PermissionManager manager(m_telemetry->service(), nullptr, 50);
        manager.requestMicrophoneAccess();
        // Removing the runtime cache folder takes the state file with it, so the camera falls back
        // to notDetermined.
        QVERIFY(QDir(paths::runtimeCacheDirectory()).removeRecursively());
        QTRY_COMPARE(manager.cameraState(), PermissionState::notDetermined);
        // writeStates makes the folder again; only the poll can read the new file, so the camera
        // is denied again and the microphone granted.
        writeStates("denied", "granted", "not_determined");
        QTRY_COMPARE(manager.micState(), PermissionState::granted);
        QCOMPARE(manager.cameraState(), PermissionState::denied);
        QVERIFY(manager.isPolling());
    }

    // In direct mode the state file is ignored, so accessibility stays notDetermined. The
    // accessibility request still writes a request file with request_accessibility true, and the
    // poll keeps running because accessibility is never granted.
    void directModeAccessibilityPollKeepsRunning()
    {
        m_capture->fake.video = platform::CaptureAuthorizationStatus::authorized;
        m_capture->fake.audio = platform::CaptureAuthorizationStatus::authorized;
        writeStates("granted", "granted", "granted"); // ignored in direct mode
        PermissionManager manager(m_telemetry->service(), nullptr, kShortPollMs);
        QCOMPARE(manager.accessibilityState(), PermissionState::notDetermined);
        manager.requestAccessibilityAccess();
        QCOMPARE(readRequest().value(QStringLiteral("request_accessibility")), QJsonValue(true));
        QSignalSpy ticks(&manager, &PermissionManager::permissionsChanged);
        QTRY_VERIFY(ticks.size() >= 3);
        QVERIFY(manager.isPolling());
        QCOMPARE(manager.accessibilityState(), PermissionState::notDetermined);
        // Creation saw both capture states leave notDetermined: let those series end here.
        QTRY_COMPARE(m_activation->fake.count(QStringLiteral("activate")), 6);
    }

    void directPromptAnswers_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("granted");
        QTest::newRow("camera yes") << true << true;
        QTest::newRow("camera no") << true << false;
        QTest::newRow("microphone yes") << false << true;
        QTest::newRow("microphone no") << false << false;
    }

    // In direct mode a request goes to the system capture double, not to a request file. The
    // answer given through answerNext sets the state, records one result and starts no poll. An
    // answer does not bring the app forward.
    void directPromptAnswers()
    {
        QFETCH(bool, camera);
        QFETCH(bool, granted);
        PermissionManager manager(m_telemetry->service());
        m_telemetry->clear();
        camera ? manager.requestCameraAccess() : manager.requestMicrophoneAccess();
        QCOMPARE(m_capture->fake.requests,
                 QList{camera ? platform::CaptureMediaType::video : platform::CaptureMediaType::audio});
        QVERIFY(!QFileInfo::exists(paths::permissionsRequestFileURL()));
        QVERIFY(m_capture->fake.answerNext(granted));

        const auto state = [&] { return camera ? manager.cameraState() : manager.micState(); };
        const PermissionState expected = granted ? PermissionState::granted : PermissionState::denied;
        QTRY_COMPARE(state(), expected);
        QCOMPARE(camera ? manager.cameraGranted() : manager.micGranted(), granted);
        const QString name = camera ? QStringLiteral("camera") : QStringLiteral("microphone");
        // Telemetry was cleared before the request, so only the answer's result remains.
        QCOMPARE(resultsOf(name), QStringList{permissionStateText(expected)});
        QVERIFY(!manager.isPolling());
        QCOMPARE(m_activation->fake.calls, QStringList()); // an answer brings nothing forward
    }

    // Destroying the manager before the system answers must not crash: the answer is delivered and
    // the pending answer list ends empty.
    void answerAfterManagerIsGoneIsDropped()
    {
        auto manager = std::make_unique<PermissionManager>(m_telemetry->service());
        manager->requestCameraAccess();
        manager.reset();
        QVERIFY(m_capture->fake.answerNext(true));
        QCoreApplication::processEvents();
        QCOMPARE(m_capture->fake.pending.size(), 0);
    }

    void reactivationSeriesAfterPrompts()
    {
        // processEvents lets anything started by construction run before the call list is cleared.
        PermissionManager manager(m_telemetry->service());
        QCoreApplication::processEvents();
        m_activation->fake.calls.clear();
        // Both states leave notDetermined in one refresh: two series of three steps.
        m_capture->fake.video = platform::CaptureAuthorizationStatus::authorized;
        m_capture->fake.audio = platform::CaptureAuthorizationStatus::denied;
        manager.refreshPermissions();
        // The activations are delayed: none happen during the refresh, and six arrive later.
        QCOMPARE(m_activation->fake.count(QStringLiteral("activate")), 0); // delayed, not at once
        QTRY_COMPARE(m_activation->fake.count(QStringLiteral("activate")), 6);
        // Nothing more once the states stay put.
        manager.refreshPermissions();
        // Waits past the last bring-to-front delay plus a margin, so any late step would have
        // happened.
        testing::expectNothingWithin(std::chrono::milliseconds(kBringToFrontDelaysMs[2] + 100));
        QCOMPARE(m_activation->fake.count(QStringLiteral("activate")), 6);

        // An active application whose key window is chosen is left alone.
        m_activation->fake.calls.clear();
        QWindow window;
        m_activation->fake.active = true;
        m_activation->fake.key = &window;
        bringAppToFrontAfterPrompt();
        testing::expectNothingWithin(std::chrono::milliseconds(kBringToFrontDelaysMs[2] + 100));
        QCOMPARE(m_activation->fake.calls, QStringList());

        // Not active: activated, then the key window brought forward, three times.
        m_activation->fake.active = false;
        bringAppToFrontAfterPrompt();
        QTRY_COMPARE(m_activation->fake.calls.size(), 6);
        QCOMPARE(m_activation->fake.calls.mid(0, 2), (QStringList{"activate", "bringForward"}));
    }

    // States changing in runtime-owned mode must not bring the app forward.
    void reactivationOnlyInDirectMode()
    {
        runtimeOwned();
        PermissionManager manager(m_telemetry->service());
        writeStates("granted", "granted", "granted");
        manager.refreshPermissions();
        testing::expectNothingWithin(std::chrono::milliseconds(kBringToFrontDelaysMs[2] + 100));
        QCOMPARE(m_activation->fake.calls, QStringList());
    }

    // urls are tried in order until one opens; opens is what the double accepts and asked is what
    // was tried. Invalid or empty URLs are skipped without being tried. Windows are pushed back
    // only when something opened and pushBack was asked for.
    void privacySettings_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("opens");
        QTest::addColumn<bool>("pushBack");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("pushedBack");

        const QStringList accessibility = privacy_settings::accessibilityURLs();
        QTest::newRow("anchored pane opens")
            << accessibility << accessibility.mid(0, 1) << true << accessibility.mid(0, 1) << true;
        QTest::newRow("plain pane after the anchored one")
            << accessibility << accessibility.mid(1) << true << accessibility << true;
        QTest::newRow("none opens") << accessibility << QStringList() << true << accessibility << false;
        QTest::newRow("no push-back asked") << privacy_settings::cameraURLs() << privacy_settings::cameraURLs() << false
                                            << privacy_settings::cameraURLs().mid(0, 1) << false;
        QTest::newRow("invalid skipped") << QStringList{QStringLiteral("not a url"), QString(),
                                                        QStringLiteral("https://example.org/a")}
                                         << QStringList{QStringLiteral("https://example.org/a")} << false
                                         << QStringList{QStringLiteral("https://example.org/a")} << false;
    }

    void privacySettings()
    {
        QFETCH(QStringList, urls);
        QFETCH(QStringList, opens);
        QFETCH(bool, pushBack);
        QFETCH(QStringList, asked);
        QFETCH(bool, pushedBack);
        m_urls->fake.opens = opens;
        // System Settings is listed as running, so a push-back can activate it.
        m_running->fake.apps = {{9, QStringLiteral("com.apple.SystemSettings"), QString()}};

        openPrivacySettings(urls, pushBack);
        QCOMPARE(m_urls->fake.asked, asked);
        // Nothing is called at once; after kPushBackDelayMs the windows are sent back and System
        // Settings is activated, in that order.
        QCOMPARE(m_activation->fake.calls, QStringList()); // the push-back waits
        const QStringList expected =
            pushedBack ? QStringList{"sendWindowsBack", "activateApplication:com.apple.SystemSettings"} : QStringList();
        if (pushedBack)
            QTRY_COMPARE(m_activation->fake.calls, expected);
        else
            testing::expectNothingWithin(std::chrono::milliseconds(kPushBackDelayMs + 100));
        QCOMPARE(m_activation->fake.calls, expected);
    }

    // Without System Settings running, the push-back only sends windows back.
    void pushBackWithoutSystemSettingsActivatesNothing()
    {
        m_urls->fake.opens = privacy_settings::accessibilityURLs();
        openPrivacySettings(privacy_settings::accessibilityURLs(), true);
        QTRY_COMPARE(m_activation->fake.calls, QStringList{QStringLiteral("sendWindowsBack")});
    }

    // On Linux the desktop URL opener refuses the microphone settings URLs, and the capture double
    // reports authorized. It answers granted only later, not during the call.
    void systemFormsOnLinux()
    {
        // Nothing asks a desktop handler for the settings scheme; capture is authorised.
        platform::DesktopUrlOpener opener;
        for (const QString &url : privacy_settings::microphoneURLs())
            QVERIFY(!opener.openUrl(QUrl(url)));
        platform::AlwaysAuthorizedCapture capture;
        QCOMPARE(capture.status(platform::CaptureMediaType::audio), platform::CaptureAuthorizationStatus::authorized);
        bool answered = false;
        QObject context;
        capture.requestAccess(platform::CaptureMediaType::video, &context, [&](bool granted) { answered = granted; });
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
    }
};

QUILLMERE_TEST_MAIN(TestPermissionManager)
#include "tst_permissionmanager.moc"
