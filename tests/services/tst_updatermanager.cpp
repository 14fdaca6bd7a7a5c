/*
 * Tests the updater manager, which reads a JSON state file and writes JSON request files, each
 * test using two paths inside one temporary folder. A test may seed the state file with
 * writeState, builds a manager on both paths, then checks the texts, flags and signals the manager
 * derives, or reads back the request it wrote through readRequest. init deletes the runtime
 * subfolder before each test, so no state or request carries over. The polling and watching tests
 * need the event loop to turn while they wait, which QSignalSpy::wait, QTRY_COMPARE and
 * expectNothingWithin provide.
 */
#include "TestSupport.h"
#include "UrlCatcher.h"
#include "services/UpdaterManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quillmere;
using namespace std::chrono_literals;
using testing::jsonObjectInFile;
using testing::writeFile;

namespace {

} // namespace

class TestUpdaterManager : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run. Every state and request path sits in its runtime subfolder,
    // which init clears.
    QTemporaryDir m_dir;
    // Both files share the runtime subfolder. secondPressReplacesTheFirst lists that folder to
    // prove no other file is left beside the request.
    QString statePath() const { return m_dir.filePath(QStringLiteral("runtime/quillmere_update_state.json")); }
    QString requestPath() const { return m_dir.filePath(QStringLiteral("runtime/quillmere_update_request.json")); }

    void writeState(const QByteArray &bytes)
    {
        // init removed the runtime folder, so it is created again before each write.
        QDir().mkpath(m_dir.filePath(QStringLiteral("runtime")));
        writeFile(statePath(), bytes);
    }

    // Reads the request file and checks its two fixed keys.
    void readRequest(QJsonObject &request)
    {
        // QVERIFY inside a helper returns only from the helper; the calling test is still marked
        // failed but carries on with its own checks.
        request = jsonObjectInFile(requestPath());
        // request_id must be an uppercase UUID in 8-4-4-4-12 hex groups. updated_at must be a UTC
        // stamp to the second with a trailing Z, for example 2025-03-04T05:06:07Z.
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
        const QString id = request.value(QStringLiteral("request_id")).toString();
        const QString at = request.value(QStringLiteral("updated_at")).toString();
        QVERIFY2(uuid.match(id).hasMatch(), qPrintable(id));
        QVERIFY2(stamp.match(at).hasMatch(), qPrintable(at));
        const QDateTime written = QDateTime::fromString(at, Qt::ISODate);
        // The stamp must also be current: within 60 seconds of now, either way, so a fixed or
        // stale time fails.
        QVERIFY(qAbs(written.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

private slots:
    // Runs before each test function, and before each row of a data-driven one, so every case
    // starts without a state or request file.
    void init() { QDir(m_dir.filePath(QStringLiteral("runtime"))).removeRecursively(); }

    // Each row is a state file's bytes and everything the manager should report for it. Malformed
    // JSON, a non-object top level, a status in another letter case and a non-string status all
    // fall back to idle.
    void statesGiveRecordAndTexts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("actionTitle");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("activity");
        QTest::addColumn<bool>("canCheck");

        // Texts shared by many rows. updating ends in U+2026, the single ellipsis character, not
        // three dots.
        const QString check = QStringLiteral("Check for updates");
        const QString updating = QStringLiteral("Updating\u2026");
        const QString idleDetail = QStringLiteral("Check now for the latest Quillmere release.");

        // A null QByteArray writes no file at all, while the empty one in the next row writes a
        // zero-byte file; both read as idle.
        QTest::newRow("no file") << QByteArray() << "idle" << check << idleDetail << check << true << false << true;
        QTest::newRow("empty") << QByteArray("") << "idle" << check << idleDetail << check << true << false << true;
        QTest::newRow("truncated") << QByteArray("{\"status\": \"avail") << "idle" << check << idleDetail << check
                                   << true << false << true;
        QTest::newRow("list at top") << QByteArray(R"(["available"])") << "idle" << check << idleDetail << check << true
                                     << false << true;
        QTest::newRow("null at top") << QByteArray("null") << "idle" << check << idleDetail << check << true << false
                                     << true;
        QTest::newRow("other letter case") << QByteArray(R"({"status": "Checking"})") << "idle" << check << idleDetail
                                           << check << true << false << true;
        QTest::newRow("status a number") << QByteArray(R"({"status": 3, "available_version": "2.0"})") << "idle"
                                         << check << idleDetail << check << true << false << true;
        // checking, downloading, ready_to_install and installing show activity with the disabled
        // Updating… action. available shows activity but keeps its Update action enabled.
        QTest::newRow("checking") << QByteArray(R"({"status": "checking"})") << "checking"
                                  << "Checking for updates"
                                  << "Looking for the latest Quillmere release." << updating << false << true << true;
        // A non-empty available_version is named in the detail. An empty string reads like a
        // missing one and gives the generic sentence.
        QTest::newRow("available with version")
            << QByteArray(R"({"status": "available", "available_version": "1.4.2"})") << "available"
            << "Update available"
            << "Version 1.4.2 is ready to install."
            << "Update" << true << true << true;
        QTest::newRow("available without version")
            << QByteArray(R"({"status": "available", "available_version": ""})") << "available"
            << "Update available"
            << "A new Quillmere release is ready."
            << "Update" << true << true << true;
        // The progress value "half" is not a number and changes nothing else in the row.
        QTest::newRow("downloading with version")
            << QByteArray(R"({"status": "downloading", "available_version": "1.4.2", "progress": "half"})")
            << "downloading"
            << "Downloading update"
            << "Downloading version 1.4.2 in the background." << updating << false << true << true;
        QTest::newRow("downloading without version")
            << QByteArray(R"({"status": "downloading"})") << "downloading"
            << "Downloading update"
            << "Downloading the latest Quillmere release in the background." << updating << false << true << true;
        QTest::newRow("ready with version")
            << QByteArray(R"({"status": "ready_to_install", "available_version": "1.4.2"})") << "ready_to_install"
            << "Ready to install"
            << "Version 1.4.2 will install when Quillmere quits." << updating << false << true << true;
        QTest::newRow("ready without version")
            << QByteArray(R"({"status": "ready_to_install"})") << "ready_to_install"
            << "Ready to install"
            << "The update will install when Quillmere quits." << updating << false << true << true;
        // installing reports canCheck false even when the file allows checking, and it is also
        // false when the key is absent.
        QTest::newRow("installing while checking is allowed")
            << QByteArray(R"({"status": "installing", "available_version": "1.4.2", "can_check_for_updates": true})")
            << "installing"
            << "Installing update"
            << "Installing version 1.4.2." << updating << false << true << false;
        QTest::newRow("installing without version")
            << QByteArray(R"({"status": "installing"})") << "installing"
            << "Installing update"
            << "Installing the latest Quillmere release." << updating << false << true << false;
        // up_to_date ignores available_version: the detail stays generic even though "9" is
        // present.
        QTest::newRow("up to date") << QByteArray(R"({"status": "up_to_date", "available_version": "9"})")
                                    << "up_to_date"
                                    << "You're up to date"
                                    << "You're on the latest Quillmere release." << check << true << false << true;
        // error_message is shown exactly as written, with its spaces and newline. Only an empty
        // message falls back to the build sentence.
        QTest::newRow("error with message")
            << QByteArray(R"({"status": "error", "error_message": "  Disk full.\n"})") << "error"
            << "Update unavailable"
            << "  Disk full.\n"
            << check << true << false << true;
        QTest::newRow("error without message")
            << QByteArray(R"({"status": "error", "error_message": ""})") << "error"
            << "Update unavailable"
            << "Updates aren't available in this build." << check << true << false << true;
        // can_check_for_updates false turns off both checking and the action while idle.
        QTest::newRow("checking not allowed") << QByteArray(R"({"status": "idle", "can_check_for_updates": false})")
                                              << "idle" << check << idleDetail << check << false << false << false;
        // cta_kind is trimmed before it is matched, so the padded manual_download still gives
        // Download manually. That action stays enabled during checking, even with checking not
        // allowed.
        QTest::newRow("padded manual download while checking")
            << QByteArray(R"({"status": "checking", "cta_kind": " manual_download\n", "can_check_for_updates": false})")
            << "checking"
            << "Checking for updates"
            << "Looking for the latest Quillmere release."
            << "Download manually" << true << true << false;
    }

    void statesGiveRecordAndTexts()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, status);
        if (!file.isNull())
            writeState(file);
        // The constructor reads the file by itself; no reload is called before the checks.
        UpdaterManager manager(statePath(), requestPath());
        QCOMPARE(manager.status(), status);
        QTEST(manager.updateStatusTitle(), "title");
        QTEST(manager.updateStatusDetail(), "detail");
        QTEST(manager.updateActionTitle(), "actionTitle");
        QTEST(manager.isUpdateActionEnabled(), "enabled");
        QTEST(manager.showsUpdateActivity(), "activity");
        QTEST(manager.canCheckForUpdates(), "canCheck");
        // updateAvailable must be true for exactly four states, those with an update in hand.
        // idle, checking, up_to_date and error give false.
        const bool inHand = status == QLatin1String("available") || status == QLatin1String("downloading") ||
                            status == QLatin1String("ready_to_install") || status == QLatin1String("installing");
        QCOMPARE(manager.updateAvailable(), inHand);
    }

    // One bad key costs only that key.
    void wrongTypedKeysTakeTheirDefaults()
    {
        // Only status, available_version, automatic_updates_available and updated_at have usable
        // types; every other key is mistyped or null, and unknown is extra. notes holds a number
        // among its strings, so the whole list falls to its default, not just the bad item.
        writeState(R"({"status": "downloading", "current_version": 1, "available_version": "1.4.2",
                       "notes": ["fine", 2], "progress": "half", "last_checked_at": null,
                       "error_message": ["x"], "cta_kind": false, "can_check_for_updates": "no",
                       "automatic_updates_enabled": 0, "automatic_updates_available": true,
                       "updated_at": "2025-03-04T05:06:07Z", "unknown": 1})");
        UpdaterManager manager(statePath(), requestPath());
        UpdateBridgeState expected;
        expected.status = UpdateBridgeStatus::downloading;
        expected.available_version = QStringLiteral("1.4.2");
        expected.automatic_updates_available = true;
        expected.updated_at = QStringLiteral("2025-03-04T05:06:07Z");
        QCOMPARE(manager.latestBridgeState(), expected);
        // automatic_updates_enabled was 0, not a bool, so its default applies, and that default
        // reads as true.
        QCOMPARE(manager.automaticUpdatesEnabled(), true);
        QCOMPARE(manager.automaticUpdatesAvailable(), true);

        // Well-typed notes and a numeric progress, read into the same manager by
        // reloadUpdateState.
        writeState(R"({"notes": ["a", "b"], "progress": 0.25, "status": "available"})");
        manager.reloadUpdateState();
        QCOMPARE(manager.latestBridgeState().notes, (QStringList{"a", "b"}));
        QCOMPARE(manager.latestBridgeState().progress, std::optional<double>(0.25));
    }

    // cta_kind install_or_focus, after trimming, selects that action. Any other kind, a blank one
    // or no file at all sends check.
    void actionsWriteTheirRequests_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("action");
        QTest::newRow("no file") << QByteArray() << "check";
        QTest::newRow("install or focus") << QByteArray(R"({"cta_kind": "install_or_focus"})") << "install_or_focus";
        QTest::newRow("padded install or focus")
            << QByteArray(R"({"cta_kind": "\tinstall_or_focus "})") << "install_or_focus";
        QTest::newRow("other kind") << QByteArray(R"({"cta_kind": "reinstall"})") << "check";
        QTest::newRow("blank kind") << QByteArray(R"({"cta_kind": "  "})") << "check";
    }

    void actionsWriteTheirRequests()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, action);
        if (!file.isNull())
            writeState(file);
        UpdaterManager manager(statePath(), requestPath());
        manager.performUpdateAction();
        QJsonObject request;
        readRequest(request);
        // keys() comes back sorted, so the request must hold exactly these three keys and nothing
        // more.
        QCOMPARE(request.keys(), (QStringList{"action", "request_id", "updated_at"}));
        QCOMPARE(request.value(QStringLiteral("action")).toString(), action);
    }

    void automaticUpdatesRequestCarriesTheChoice()
    {
        UpdaterManager manager(statePath(), requestPath());
        // The extra map's entry sits beside the three fixed keys, and false stays a JSON bool
        // rather than text.
        manager.writeUpdateRequest(QStringLiteral("set_automatic_updates"), {{QStringLiteral("enabled"), false}});
        QJsonObject request;
        readRequest(request);
        QCOMPARE(request.keys(), (QStringList{"action", "enabled", "request_id", "updated_at"}));
        QCOMPARE(request.value(QStringLiteral("action")).toString(), QStringLiteral("set_automatic_updates"));
        QCOMPARE(request.value(QStringLiteral("enabled")), QJsonValue(false));
    }

    void secondPressReplacesTheFirst()
    {
        UpdaterManager manager(statePath(), requestPath());
        manager.performUpdateAction();
        QJsonObject first;
        readRequest(first);
        manager.performUpdateAction();
        QJsonObject second;
        readRequest(second);
        // Each press makes a new request_id. QDir::Hidden also lists dot files, so a temporary
        // file left over from the second write would show up here.
        QVERIFY(first.value(QStringLiteral("request_id")) != second.value(QStringLiteral("request_id")));
        QCOMPARE(QDir(QFileInfo(requestPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("quillmere_update_request.json")});
    }

    void manualDownloadOpensThePageAndWritesNothing()
    {
        // manual_download opens the download page even in the error state, and no request file is
        // written.
        writeState(R"({"status": "error", "cta_kind": "manual_download"})");
        testing::UrlCatcher catcher({QStringLiteral("https")});
        UpdaterManager manager(statePath(), requestPath());
        manager.performUpdateAction();
        QCOMPARE(catcher.opened, QList<QUrl>{manager.downloadPageURL()});
        // Only paths are compared, so the host is free.
        QCOMPARE(manager.downloadPageURL().path(), QStringLiteral("/download"));
        QCOMPARE(manager.changelogURL().path(), QStringLiteral("/changelog"));
        QVERIFY(!QFile::exists(requestPath()));
    }

    // A file where the folder should be: nothing is written; once it is gone the next
    // press writes a fresh request.
    void unwritableRequestWritesNothing()
    {
        QDir().mkpath(m_dir.path());
        const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
        // blocked is a plain file, so its path can't serve as the request's parent folder.
        writeFile(blocked, "not a folder");
        const QString request = blocked + QStringLiteral("/quillmere_update_request.json");
        UpdaterManager manager(statePath(), request);
        manager.performUpdateAction();
        QVERIFY(!QFile::exists(request));
        // A failed write leaves the status at idle; it does not switch to error.
        QCOMPARE(manager.status(), QStringLiteral("idle"));

        // With the file gone, the next press must create the missing folder and write a check
        // request.
        QVERIFY(QFile::remove(blocked));
        manager.performUpdateAction();
        QCOMPARE(jsonObjectInFile(request).value(QStringLiteral("action")).toString(), QStringLiteral("check"));
    }

    void pollPublishesARewrite()
    {
        writeState(R"({"status": "idle"})");
        // At a 40 ms poll interval, the 120 ms quiet window covers about three polls; with the
        // file unchanged, none of them may emit statusChanged.
        UpdaterManager manager(statePath(), requestPath(), std::chrono::milliseconds(40));
        QSignalSpy statusSpy(&manager, &UpdaterManager::statusChanged);
        QSignalSpy versionSpy(&manager, &UpdaterManager::availableUpdateVersionChanged);
        testing::expectNothingWithin(120ms);
        QCOMPARE(statusSpy.count(), 0); // unchanged file, no signal

        writeState(R"({"status": "available", "available_version": "2.0"})");
        // Up to one second for a poll to notice the rewrite. The version signal must fire exactly
        // once along with the status.
        QVERIFY(statusSpy.wait(1000));
        QCOMPARE(manager.status(), QStringLiteral("available"));
        QCOMPARE(manager.availableUpdateVersion(), std::optional<QString>(QStringLiteral("2.0")));
        QCOMPARE(versionSpy.count(), 1);
    }

    // The poll is an hour away: the runtime's writes reach the manager through the watch,
    // the state file created by rename and then rewritten in place.
    void runtimeWritesAreSeenWithoutThePoll()
    {
        const QString folder = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(folder);
        UpdaterManager manager(statePath(), requestPath(), std::chrono::hours(1));
        QCOMPARE(manager.status(), QStringLiteral("idle"));
        const QString file = QFileInfo(statePath()).fileName();
        // The first script writes a hidden temporary file and renames it onto the state name, so
        // the file appears whole. The second rewrites the now existing file in place with a shell
        // redirect.
        const QStringList scripts{
            QStringLiteral("printf '{\"status\": \"available\"}' > .state && mv .state %1").arg(file),
            QStringLiteral("printf '{\"status\": \"downloading\"}' > %1").arg(file),
        };
        const QStringList statuses{QStringLiteral("available"), QStringLiteral("downloading")};
        for (int i = 0; i < scripts.size(); ++i) {
            QProcess runtime;
            runtime.setWorkingDirectory(folder);
            runtime.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), scripts[i]});
            // The 30-second bound is for the shell alone. QTRY_COMPARE then turns the event loop
            // until the watch delivers the new status or its default five seconds pass.
            QVERIFY(runtime.waitForFinished(30000));
            QTRY_COMPARE(manager.status(), statuses[i]);
        }
    }

    void reloadPutsBackTheFilesAutomaticUpdates()
    {
        writeState(R"({"automatic_updates_enabled": true, "automatic_updates_available": true})");
        UpdaterManager manager(statePath(), requestPath());
        QSignalSpy spy(&manager, &UpdaterManager::automaticUpdatesEnabledChanged);
        // The new value shows at once and emits the first signal. The reload reads true from the
        // file again and emits the second.
        manager.setAutomaticUpdatesEnabled(false);
        QCOMPARE(manager.automaticUpdatesEnabled(), false);
        manager.reloadUpdateState();
        QCOMPARE(manager.automaticUpdatesEnabled(), true);
        QCOMPARE(spy.count(), 2);
    }

    void destroyedManagerStopsPolling()
    {
        writeState(R"({"status": "idle"})");
        // QPointer becomes null when the object is deleted, which the test checks after the
        // writes.
        QPointer<UpdaterManager> manager =
            new UpdaterManager(statePath(), requestPath(), std::chrono::milliseconds(20));
        QSignalSpy spy(manager.data(), &UpdaterManager::statusChanged);
        delete manager.data();
        writeState(R"({"status": "available"})");
        // Five 20 ms polls would fit in this window; none may reach the spy once the manager is
        // gone.
        testing::expectNothingWithin(100ms);
        QVERIFY(manager.isNull());
        QCOMPARE(spy.count(), 0);
    }
};

// The class is declared in a .cpp file, so its moc output is included right after.
QUILLMERE_TEST_MAIN(TestUpdaterManager)
#include "tst_updatermanager.moc"
