/*
 * Tests the crash reporter: how it picks a DSN from the environment and the fake info dictionary,
 * which DSNs count as placeholders, when it starts and closes its reporting client as consent and
 * DSN change, and which options a start passes. It also checks how the instance owned by
 * AppServices follows the configuration file that another manager writes. Each test gets a fresh
 * ScopedEnvironment, with the DSN variable unset, and a fresh empty info dictionary in init, and
 * cleanup ends both. Reporters built inside a test use a local RecordingClient, so their counts
 * start at zero. The AppServices reporter uses the process-wide client from systemClient(), which
 * initTestCase creates before any services exist.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "app/AppServices.h"
#include "platform/AppInfo.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/CrashReporter.h"

#include <QDir>
#include <QFile>

using namespace quillmere;
using platform::CrashReportingOptions;
using testing::ScopedEnvironment;

namespace {

// Counts what the reporter asks of the client and keeps the options of every start.
class RecordingClient : public platform::CrashReportingClient
{
public:
    // Hands fresh default options to the reporter's configure callback and stores what it set, so
    // a test can count starts and inspect each one's options.
    void start(const std::function<void(CrashReportingOptions &)> &configure) override
    {
        CrashReportingOptions options;
        configure(options);
        starts.append(options);
    }
    // Only counts the call; nothing here checks that a start came first, so the tests' close
    // counts show exactly what the reporter asked for.
    void close() override { ++closes; }

    // One entry per start, in call order; its size is the start count the tests compare.
    QList<CrashReportingOptions> starts;
    int closes = 0;
};

// The client behind the application's crash reporter; it outlives every test.
RecordingClient &systemClient()
{
    // Created once and never deleted, so the double stays installed for the whole process and
    // every AppServices built in a later test gets this same fake as its client. Its counts
    // therefore carry over between tests.
    static auto *client = new testing::ScopedPlatformDouble<platform::CrashReportingClient, RecordingClient>;
    return client->fake;
}

// Truncates and rewrites the whole configuration file. It returns true only if the open succeeds
// and every byte is written, and the tests use it to change the file behind the managers' backs.
bool writeConfigFile(const QByteArray &json)
{
    QFile file(paths::configFileURL());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) == json.size();
}

// kExampleDSN is the form the placeholder check accepts and kRealDSN the form it rejects, as the
// placeholders rows show.
const QString kRealDSN = QStringLiteral("https://4f7e1a9c@reports.quillmere.test/42");
const QString kExampleDSN = QStringLiteral("https://examplePublicKey@o0.ingest.example.net/0");

} // namespace

class TestCrashReporter : public QObject
{
    Q_OBJECT

private:
    // Recreated in init so that each test starts from an info dictionary that the previous test
    // did not touch.
    std::unique_ptr<testing::ScopedAppInfo> m_bundle;
    // Owned here: created in init and deleted in cleanup, so every environment change a test makes
    // is tied to that test.
    ScopedEnvironment *m_env = nullptr;

    // Replaces the fake's whole dictionary, so keys set by an earlier call do not survive.
    void setInfo(const QVariantMap &info) { m_bundle->fake.setInfoDictionary(info); }

private slots:
    // Touching systemClient here installs the double before AppServices is constructed in any
    // test.
    void initTestCase()
    {
        // The application's services take the system client; it must be this one.
        systemClient();
        // Makes sure the runtime cache directory exists before any test runs.
        QDir().mkpath(paths::runtimeCacheDirectory());
    }

    void init()
    {
        // Unsetting the DSN variable here means a value present in the developer's own environment
        // cannot change any result.
        m_env = new ScopedEnvironment;
        m_env->unset("QUILLMERE_CRASH_REPORTS_DSN");
        m_bundle = std::make_unique<testing::ScopedAppInfo>();
        setInfo({});
    }

    // Tears down in the reverse order of init.
    void cleanup()
    {
        m_bundle.reset();
        delete m_env;
    }

    // Null and invalid cells mean "absent". The rows give the order expected from
    // crashReportingDSN: a non-empty environment value wins exactly as written, even if it is
    // blank or padded. An empty one falls through to the info dictionary. A placeholder in the
    // environment yields no DSN at all, without looking at the dictionary. The dictionary value
    // counts only if it is a non-empty, non-placeholder string.
    void dsnResolution_data()
    {
        QTest::addColumn<QString>("environment"); // null: unset
        QTest::addColumn<QVariant>("info");       // invalid: no key
        QTest::addColumn<QString>("expected");    // null: none

        QTest::newRow("nowhere") << QString() << QVariant() << QString();
        QTest::newRow("environment") << kRealDSN << QVariant() << kRealDSN;
        QTest::newRow("environment before property list") << kRealDSN << QVariant("https://k@other.test/1") << kRealDSN;
        QTest::newRow("environment kept with its spaces") << "  " + kRealDSN + "\n"
                                                          << QVariant() << "  " + kRealDSN + "\n";
        QTest::newRow("empty environment falls through") << "" << QVariant(kRealDSN) << kRealDSN;
        // For example, kExampleDSN in the environment with kRealDSN in the dictionary gives no
        // DSN, not kRealDSN.
        QTest::newRow("placeholder environment hides a real property list")
            << kExampleDSN << QVariant(kRealDSN) << QString();
        QTest::newRow("blank environment is a DSN") << "   " << QVariant(kRealDSN) << "   ";
        QTest::newRow("property list") << QString() << QVariant(kRealDSN) << kRealDSN;
        QTest::newRow("placeholder property list") << QString() << QVariant(kExampleDSN) << QString();
        QTest::newRow("empty property list") << QString() << QVariant("") << QString();
        QTest::newRow("property list not a string") << QString() << QVariant(42) << QString();
    }

    // Sets only what the row provides, so an absent cell really leaves the variable unset and the
    // key missing.
    void dsnResolution()
    {
        QFETCH(QString, environment);
        QFETCH(QVariant, info);
        QFETCH(QString, expected);
        if (!environment.isNull())
            m_env->set("QUILLMERE_CRASH_REPORTS_DSN", environment);
        if (info.isValid())
            setInfo({{"QuillmereCrashReportsDSN", info}});
        const auto dsn = CrashReporter::crashReportingDSN();
        // Presence is compared first, so the value is dereferenced only when a DSN was returned.
        QCOMPARE(dsn.has_value(), !expected.isNull());
        if (dsn)
            QCOMPARE(*dsn, expected);
    }

    // The rows expect the check to ignore case and surrounding white space, and to match on the
    // example key alone or the example ingestion host alone. Empty and blank strings are not
    // placeholders; resolution deals with them instead.
    void placeholders_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("documentation example") << kExampleDSN << true;
        QTest::newRow("example key only, any case") << "https://EXAMPLEPUBLICKEY@reports.test/1" << true;
        QTest::newRow("example ingestion address only") << "https://abc@o0.ingest.example.net/7" << true;
        QTest::newRow("surrounded by white space") << "\n  " + kExampleDSN + "  " << true;
        QTest::newRow("real") << kRealDSN << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " \n\t" << false;
    }

    void placeholders()
    {
        QFETCH(QString, dsn);
        QFETCH(bool, placeholder);
        QCOMPARE(CrashReporter::isPlaceholderDSN(dsn), placeholder);
    }

    // Each step is a refresh with the consent and DSN given; "+" marks a DSN.
    void startAndCloseFollowConsentAndDSN_data()
    {
        // A step such as "on+" means consent on with the DSN set; "off" means consent off with the
        // DSN unset.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("starts");
        QTest::addColumn<int>("closes");
        QTest::addColumn<bool>("configured");
        QTest::newRow("consent and DSN") << QStringList{"on+"} << 1 << 0 << true;
        // A second refresh while running must not start the client again.
        QTest::newRow("two refreshes start once") << QStringList{"on+", "on+"} << 1 << 0 << true;
        QTest::newRow("consent without DSN") << QStringList{"on"} << 0 << 0 << false;
        QTest::newRow("DSN without consent") << QStringList{"off+"} << 0 << 0 << false;
        QTest::newRow("DSN removed while running") << QStringList{"on+", "on"} << 1 << 1 << false;
        QTest::newRow("consent withdrawn") << QStringList{"on+", "off+"} << 1 << 1 << false;
        // Traced: the first "on+" starts (1 start); the first "off+" closes (1 close); the second
        // "off+" finds nothing running and does nothing; the final "on+" starts again, giving 2
        // starts, 1 close, and configured.
        QTest::newRow("off, then on again") << QStringList{"on+", "off+", "off+", "on+"} << 2 << 1 << true;
        QTest::newRow("closed only once") << QStringList{"on+", "off", "off"} << 1 << 1 << false;
    }

    void startAndCloseFollowConsentAndDSN()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, starts);
        QFETCH(int, closes);
        QFETCH(bool, configured);
        // A local client and manager, separate from the shared ones, so the counts reflect this
        // reporter alone.
        RecordingClient client;
        ConfigManager manager;
        CrashReporter reporter(manager, client);
        // A newly built reporter is not configured until its first refresh.
        QVERIFY(!reporter.isConfigured());
        // Each step sets or unsets the DSN variable, writes consent through editConfig, and then
        // refreshes explicitly.
        for (const QString &step : steps) {
            if (step.endsWith(QLatin1Char('+')))
                m_env->set("QUILLMERE_CRASH_REPORTS_DSN", kRealDSN);
            else
                m_env->unset("QUILLMERE_CRASH_REPORTS_DSN");
            const bool consent = step.startsWith(QLatin1String("on"));
            manager.editConfig([consent](QuillmereAppConfig &c) { c.analytics_enabled = consent; });
            reporter.refreshCrashReporting();
        }
        QCOMPARE(client.starts.size(), starts);
        QCOMPARE(client.closes, closes);
        QCOMPARE(reporter.isConfigured(), configured);
    }

    // Consent on and a real DSN in the dictionary, but a placeholder in the environment.
    // Resolution then gives no DSN, so the client is never started.
    void placeholderNeverStarts()
    {
        RecordingClient client;
        ConfigManager manager;
        manager.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = true; });
        CrashReporter reporter(manager, client);
        m_env->set("QUILLMERE_CRASH_REPORTS_DSN", kExampleDSN);
        setInfo({{"QuillmereCrashReportsDSN", kRealDSN}});
        reporter.refreshCrashReporting();
        QVERIFY(client.starts.isEmpty());
        QVERIFY(!reporter.isConfigured());
    }

    // The rows expect the environment variable to override the dictionary's channel, the release
    // to be the fixed prefix followed by the dictionary's version, and the fallbacks "public-beta"
    // and "0.1.1" when the dictionary has neither.
    void optionsOfAStart_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("channelVariable");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("release");
        QTest::newRow("from the property list")
            << QVariantMap{{"CFBundleShortVersionString", "2.5.0"}, {"QuillmereReleaseChannel", "nightly"}} << QString()
            << "nightly"
            << "quillmere@2.5.0";
        QTest::newRow("channel from the environment")
            << QVariantMap{{"CFBundleShortVersionString", "2.5.0"}, {"QuillmereReleaseChannel", "nightly"}}
            << "internal"
            << "internal"
            << "quillmere@2.5.0";
        QTest::newRow("no version, no channel") << QVariantMap{} << QString() << "public-beta"
                                                << "quillmere@0.1.1";
    }

    void optionsOfAStart()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, channelVariable);
        QFETCH(QString, environment);
        QFETCH(QString, release);
        info.insert("QuillmereCrashReportsDSN", " " + kRealDSN);
        setInfo(info);
        if (!channelVariable.isNull())
            m_env->set("QUILLMERE_RELEASE_CHANNEL", channelVariable);
        else
            m_env->unset("QUILLMERE_RELEASE_CHANNEL");

        // The platform's local client keeps the options it was started with, so they can be read
        // back after the refresh.
        platform::LocalCrashReportingClient client;
        ConfigManager manager;
        manager.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = true; });
        CrashReporter reporter(manager, client);
        reporter.refreshCrashReporting();
        QVERIFY(client.isStarted());
        QCOMPARE(client.options().dsn, " " + kRealDSN);
        QCOMPARE(client.options().environment, environment);
        QCOMPARE(client.options().releaseName, release);
        // Every start is expected to leave default personal data off and to attach stack traces.
        QCOMPARE(client.options().sendDefaultPersonalData, false);
        QCOMPARE(client.options().attachStackTraces, true);
    }

    // Consent withdrawn in the file by another process (`other` stands for it) stops
    // reporting as soon as the application's manager takes the file in, without waiting
    // for a later edit; every update of the application's manager refreshes at once.
    void sharedReporterFollowsTheSharedConfiguration()
    {
        // Consent is on disk before AppServices exists, so its manager loads it as on.
        QVERIFY(writeConfigFile("{\"analytics_enabled\": true}"));
        m_env->set("QUILLMERE_CRASH_REPORTS_DSN", kRealDSN);
        RecordingClient &client = systemClient();
        AppServices services;
        CrashReporter &shared = services.crashReporter();
        QVERIFY(services.configManager().config().analytics_enabled);
        // The absolute count of 1 assumes no earlier test started the shared client. The later
        // override test measures from startsBefore instead.
        shared.refreshCrashReporting(); // start-up
        QCOMPARE(client.starts.size(), 1);

        using std::chrono::milliseconds;
        // A second manager on the same file stands for another process writing it.
        ConfigManager other(ConfigManager::Timing{milliseconds(50), milliseconds(10)});
        other.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = false; });
        other.updateConfig(); // nothing refreshes before the application's manager reads it
        // Still configured: the other manager's save alone does not refresh the shared reporter.
        QVERIFY(shared.isConfigured());
        // Waits for the application's manager to reload the file. By then the reporter must
        // already have closed, which the next two checks confirm without waiting.
        QTRY_VERIFY(!services.configManager().config().analytics_enabled);
        QVERIFY(!shared.isConfigured());
        QCOMPARE(client.closes, 1);

        other.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = true; });
        other.updateConfig();
        // Consent back on in the file restarts the client without an explicit refresh.
        QTRY_COMPARE(client.starts.size(), 2);
        QVERIFY(shared.isConfigured());
        // Waits for the other manager's save to finish before the file is written directly below.
        QTRY_VERIFY(!other.isSaving());

        // Only a change of the consent refreshes: another key changing on disk does not,
        // so a DSN removed in the meantime stays in effect until the next refresh.
        m_env->unset("QUILLMERE_CRASH_REPORTS_DSN");
        // Consent stays on and only another key changes, so the reporter is not refreshed and
        // keeps running despite the DSN now being unset.
        QVERIFY(writeConfigFile("{\"analytics_enabled\": true, \"mic_mode\": \"continuous\"}"));
        QTRY_COMPARE(services.configManager().config().mic_mode, QStringLiteral("continuous"));
        QVERIFY(shared.isConfigured());
        QCOMPARE(client.closes, 1);

        // Every updateConfig() of the application's manager refreshes at once, before its save.
        services.configManager().updateConfig();
        // The refresh now finds no DSN and closes the client, so the close count goes from 1 to 2.
        QVERIFY(!shared.isConfigured());
        QCOMPARE(client.closes, 2);
        // Lets the save finish so it cannot touch the file during the next test.
        QTRY_VERIFY(!services.configManager().isSaving());
    }

    // The usage telemetry's override is its own: crash reporting follows the configuration
    // either way, also when the file changes after a choice made in this process.
    void telemetryOverrideIsNotConsulted()
    {
        // Consent off in the file before AppServices loads it.
        QVERIFY(writeConfigFile("{\"analytics_enabled\": false}"));
        m_env->set("QUILLMERE_CRASH_REPORTS_DSN", kRealDSN);
        RecordingClient &client = systemClient();
        // The shared client's counts carry over from earlier tests, so only the difference matters
        // here.
        const qsizetype startsBefore = client.starts.size();
        AppServices services;
        // An override of true on the telemetry must not make the crash reporter start.
        services.telemetry().setConsentOverride(true);
        services.crashReporter().refreshCrashReporting();
        QVERIFY(!services.crashReporter().isConfigured());
        QCOMPARE(client.starts.size(), startsBefore);

        services.telemetry().setConsentOverride(false);
        // Turning consent on in the file is enough to start the reporter through its manager,
        // whatever the override says.
        QVERIFY(writeConfigFile("{\"analytics_enabled\": true}"));
        QTRY_VERIFY(services.crashReporter().isConfigured());
        QCOMPARE(client.starts.size(), startsBefore + 1);
        // A further refresh while running keeps it configured.
        services.crashReporter().refreshCrashReporting();
        QVERIFY(services.crashReporter().isConfigured());
    }
};

QUILLMERE_TEST_MAIN(TestCrashReporter)
#include "tst_crashreporter.moc"
