/*
 * Tests DesktopTelemetry against a real local HTTP server. It covers the endpoint and file
 * locations, the exact JSON envelope of a sent event, and the consent rules that choose between
 * sending, appending to a line-per-event queue file and dropping. It also covers the byte cap on
 * that queue, flushing and discarding it, and the file worker's threading, timing and ordering.
 * Further cases cover failing servers, a missing HTTP module, the install identifier file and the
 * conversion of properties to JSON. init gives each test a fresh listening server and an info
 * dictionary with version 2.5.0 and channel nightly, and removes the queue and install files.
 * makeTelemetry reads consent through lambdas over two member flags. Most tests use
 * bodiesUpToSentinel to prove that nothing else was sent.
 */
#include "LoadedWait.h"
#include "LocalHttpServer.h"
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "app/AppServices.h"
#include "platform/AppInfo.h"
#include "platform/BuildConfig.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/DesktopTelemetry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPoint>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

using namespace quillmere;
using testing::fileMode;
using testing::LocalHttpServer;
using testing::ScopedEnvironment;

// Registered so that std::optional<bool> can be a QTest data column.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the first element of the envelope's "events" array; every body these tests inspect carries
// one event.
QJsonObject eventOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("events")).toArray().first().toObject();
}

QString eventNameOf(const QByteArray &body)
{
    return eventOf(body).value(QStringLiteral("event")).toString();
}

} // namespace

// Every case talks to a real HTTP server on 127.0.0.1. Requests of one instance leave
// in order from one network thread, but each on a connection of its own, and under load
// a later connection can be accepted first: what arrived is compared as a set. A last
// "sentinel" event sent with consent, awaited with the events expected before it, shows
// that nothing else was sent by then.
class TestDesktopTelemetry : public QObject
{
    Q_OBJECT

private:
    LocalHttpServer *m_server = nullptr;
    std::unique_ptr<testing::ScopedAppInfo> m_bundle;
    // m_configurationConsent is what the consent callback returns; m_consentAnswered is what the
    // "answered" callback returns, standing for an answer given in an earlier launch.
    bool m_configurationConsent = false;
    bool m_consentAnswered = false;

    // The lambdas capture this, so changing either flag after construction affects later events of
    // the same instance.
    std::unique_ptr<DesktopTelemetry> makeTelemetry(int timeoutMs = DesktopTelemetry::kRequestTimeoutMs)
    {
        return std::make_unique<DesktopTelemetry>(
            m_server->url(QStringLiteral("/events")), [this] { return m_configurationConsent; }, timeoutMs,
            [this] { return m_consentAnswered; });
    }

    QString queueFile() const
    {
        return paths::runtimeCacheDirectory() + QStringLiteral("/pending_analytics_events.jsonl");
    }
    QString installFile() const { return paths::runtimeCacheDirectory() + QStringLiteral("/install_id"); }

    // Sends one event with consent and waits for it and for `expected` requests besides;
    // gives the bodies of those others, sorted (their arrival order is not their order).
    // Accepted connections are no measure: the client may open one it never sends on.
    QList<QByteArray> bodiesUpToSentinel(DesktopTelemetry &telemetry, int expected)
    {
        // The override is saved and restored, so the sentinel goes out whatever consent the test
        // arranged, and the test's own setting holds for what follows.
        const auto savedOverride = telemetry.consentOverride();
        telemetry.setConsentOverride(true);
        telemetry.track(QStringLiteral("sentinel"), {}, false);
        telemetry.setConsentOverride(savedOverride);
        const auto isSentinel = [](const LocalHttpServer::Request &request) {
            return eventNameOf(request.body) == QLatin1String("sentinel");
        };
        const auto done = [&] {
            const auto requests = m_server->requests();
            // More than expected requests means the expected others plus the sentinel itself; the
            // any_of check makes sure one of them really is the sentinel.
            return requests.size() > expected && std::any_of(requests.cbegin(), requests.cend(), isSentinel);
        };
        if (!QTest::qWaitFor(done, testing::kLoadedWaitMs))
            return {QByteArray("no sentinel")};
        QList<QByteArray> bodies;
        // Every request except the sentinel is kept.
        for (const auto &request : m_server->requests()) {
            if (!isSentinel(request))
                bodies.append(request.body);
        }
        // Sorted because connections may be accepted out of order.
        std::sort(bodies.begin(), bodies.end());
        return bodies;
    }

private slots:
    void init()
    {
        // A new server per test, so request and connection counts start at zero.
        m_server = new LocalHttpServer;
        QVERIFY(m_server->listen());
        m_configurationConsent = false;
        m_consentAnswered = false;
        m_bundle = std::make_unique<testing::ScopedAppInfo>();
        m_bundle->fake.setInfoDictionary({{"CFBundleShortVersionString", QStringLiteral("2.5.0")},
                                          {"QuillmereReleaseChannel", QStringLiteral("nightly")}});
        // Removing both files means each test starts with no queue and no install identifier.
        QFile::remove(queueFile());
        QFile::remove(installFile());
    }

    void cleanup()
    {
        m_bundle.reset();
        delete m_server;
        m_server = nullptr;
    }

    void productionEndpointIsHttpsEvents()
    {
        // The production endpoint is the build's analytics host with an HTTPS scheme and the
        // /events path.
        const QUrl endpoint = DesktopTelemetry::defaultEndpoint();
        QCOMPARE(endpoint.toString(),
                 QStringLiteral("https://%1/events").arg(QString::fromUtf8(build::kAnalyticsHost)));
        QVERIFY(endpoint.isValid());
        AppServices services;
        // Every screen is handed the services' one instance.
        QCOMPARE(services.context().telemetry, &services.telemetry());
        // The services' instance must use the production endpoint and the same two files as the
        // tests' helpers.
        QCOMPARE(services.telemetry().endpoint(), endpoint);
        QCOMPARE(services.telemetry().pendingEventsURL(), queueFile());
        QCOMPARE(services.telemetry().installIDURL(), installFile());
    }

    void sentEventCarriesTheExactEnvelope()
    {
        auto telemetry = makeTelemetry();
        telemetry->setConsentOverride(true);
        telemetry->track(QStringLiteral("settings_opened"),
                         {{"page", QStringLiteral("home")},
                          {"source", QStringLiteral("sidebar")},
                          {"build_channel", QStringLiteral("mine")}},
                         false);
        QTRY_COMPARE(m_server->requests().size(), 1);

        const auto request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/events"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // The body must be compact JSON: no line feeds and no ": " separators.
        QVERIFY2(!request.body.contains('\n') && !request.body.contains(": "), request.body.constData());

        const QJsonObject envelope = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(envelope.keys(), QStringList{"events"});
        QCOMPARE(envelope.value("events").toArray().size(), 1);
        const QJsonObject event = eventOf(request.body);
        // QJsonObject::keys is sorted, so this checks that there are exactly these eight keys and
        // no others.
        QCOMPARE(event.keys(), (QStringList{"app_version", "event", "install_id", "os_version", "properties",
                                            "session_id", "surface", "timestamp"}));
        QCOMPARE(event.value("event").toString(), QStringLiteral("settings_opened"));
        QCOMPARE(event.value("app_version").toString(), QStringLiteral("2.5.0"));
        QCOMPARE(event.value("os_version").toString(), QSysInfo::prettyProductName());
        // The identifier sent is the one written to the install file.
        QCOMPARE(event.value("install_id").toString(), QString::fromUtf8(readAll(installFile())));
        QVERIFY(!QUuid::fromString(event.value("install_id").toString()).isNull());
        QCOMPARE(event.value("session_id").toString(), telemetry->sessionID());
        QVERIFY(!QUuid::fromString(telemetry->sessionID()).isNull());
        QCOMPARE(event.value("surface").toString(), QStringLiteral("settings"));
        const QString timestamp = event.value("timestamp").toString();
        // UTC to the second, with no fraction and a trailing Z.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                     .match(timestamp)
                     .hasMatch(),
                 qPrintable(timestamp));
        // Within ten minutes of now, which allows for a slow machine but catches a wrong clock or
        // zone.
        QVERIFY(qAbs(QDateTime::fromString(timestamp, Qt::ISODate).secsTo(QDateTime::currentDateTimeUtc())) < 600);
        QCOMPARE(event.value("properties").toObject(),
                 (QJsonObject{{"page", "home"}, {"source", "sidebar"}, {"build_channel", "nightly"}}));

        // One session and one install identifier for every event of the process.
        telemetry->track(QStringLiteral("app_launched"), {}, false);
        QTRY_COMPARE(m_server->requests().size(), 2);
        const QJsonObject second = eventOf(m_server->requests().last().body);
        QCOMPARE(second.value("session_id"), event.value("session_id"));
        QCOMPARE(second.value("install_id"), event.value("install_id"));
        // A new instance gets a new session identifier.
        QVERIFY(makeTelemetry()->sessionID() != telemetry->sessionID());
    }

    // The expected rule: an override, when set, decides alone, and a refusal drops the event even
    // when queuing was asked for. Without an override, configuration consent sends. With
    // configuration consent off, an event asked to be queued is queued only if consent was never
    // answered; otherwise it is dropped. For example, the row "configuration off, queue asked"
    // with answered false gives "queued", but with answered true gives "dropped".
    void consentDecidesSendQueueOrDrop_data()
    {
        QTest::addColumn<std::optional<bool>>("override");
        QTest::addColumn<bool>("configuration");
        QTest::addColumn<bool>("queueWithoutConsent");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("outcome");

        const std::optional<bool> none;
        QTest::newRow("configuration on") << none << true << false << false << "sent";
        QTest::newRow("configuration on, queue asked") << none << true << true << false << "sent";
        QTest::newRow("configuration off, queue asked") << none << false << true << false << "queued";
        QTest::newRow("configuration off") << none << false << false << false << "dropped";
        QTest::newRow("override on beats configuration off")
            << std::optional<bool>(true) << false << true << false << "sent";
        // A refusal is final for the process: nothing is kept to be sent later.
        QTest::newRow("override off beats configuration on, queue asked")
            << std::optional<bool>(false) << true << true << false << "dropped";
        QTest::newRow("override off, configuration off, queue asked")
            << std::optional<bool>(false) << false << true << false << "dropped";
        QTest::newRow("override off, no queue") << std::optional<bool>(false) << true << false << false << "dropped";
        // The answer of an earlier launch: the configuration's value is a choice, not a default.
        QTest::newRow("answered off, queue asked") << none << false << true << true << "dropped";
        QTest::newRow("answered on, queue asked") << none << true << true << true << "sent";
    }

    void consentDecidesSendQueueOrDrop()
    {
        QFETCH(std::optional<bool>, override);
        QFETCH(bool, configuration);
        QFETCH(bool, queueWithoutConsent);
        QFETCH(bool, answered);
        QFETCH(QString, outcome);

        m_configurationConsent = configuration;
        m_consentAnswered = answered;
        auto telemetry = makeTelemetry();
        telemetry->setConsentOverride(override);
        telemetry->track(QStringLiteral("permission_prompted"), {{"permission", QStringLiteral("camera")}},
                         queueWithoutConsent);

        // The install identifier exists whatever becomes of the event, once the worker has
        // taken the event.
        QVERIFY(telemetry->waitForQueuedWrites());
        QVERIFY(!readAll(installFile()).isEmpty());
        // Only a sent event is expected besides the sentinel.
        const QList<QByteArray> sent = bodiesUpToSentinel(*telemetry, outcome == QLatin1String("sent") ? 1 : 0);
        QVERIFY(telemetry->waitForQueuedWrites());
        const QByteArray queued = readAll(queueFile());
        if (outcome == QLatin1String("sent")) {
            QCOMPARE(sent.size(), 1);
            QCOMPARE(eventNameOf(sent.first()), QStringLiteral("permission_prompted"));
            // Sending must not create the queue file.
            QVERIFY(!QFileInfo::exists(queueFile()));
        } else if (outcome == QLatin1String("queued")) {
            QCOMPARE(sent, QList<QByteArray>());
            QVERIFY(queued.endsWith('\n'));
            QCOMPARE(queued.count('\n'), 1);
            // chopped(1) removes the line's final line feed before parsing.
            QCOMPARE(eventNameOf(queued.chopped(1)), QStringLiteral("permission_prompted"));
            // The queue file must be readable and writable by its owner only.
            QCOMPARE(fileMode(queueFile()), mode_t(0600));
        } else {
            QCOMPARE(sent, QList<QByteArray>());
            QVERIFY(!QFileInfo::exists(queueFile()));
        }
    }

    // Without an override, the consent is what the shared configuration manager publishes
    // at the moment of the event.
    void consentComesFromTheSharedConfiguration()
    {
        QVERIFY(testing::writeFileMakingFolder(paths::configFileURL(), "{\"analytics_enabled\": true}"));
        AppServices services;
        ConfigManager &configuration = services.configManager();
        QVERIFY(configuration.config().analytics_enabled);
        // consentOf reads the manager at each event, so the edit below changes the outcome of the
        // second event only.
        DesktopTelemetry telemetry(m_server->url(QStringLiteral("/events")),
                                   DesktopTelemetry::consentOf(configuration));
        telemetry.track(QStringLiteral("app_launched"), {}, true);
        configuration.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = false; });
        // Consent is now off and the event asks to be queued, so it is queued rather than sent.
        telemetry.track(QStringLiteral("permission_prompted"), {}, true);

        const QList<QByteArray> sent = bodiesUpToSentinel(telemetry, 1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(eventNameOf(sent.first()), QStringLiteral("app_launched"));
        // The queue is written on the worker, so the test polls for the finished line.
        QTRY_VERIFY(readAll(queueFile()).endsWith('\n'));
        const QByteArray queued = readAll(queueFile());
        QCOMPARE(eventNameOf(queued.chopped(1)), QStringLiteral("permission_prompted"));
    }

    // Slack is how far the existing file plus the new line exceeds the cap: 0 fills it exactly, 1
    // is one byte over, and -1000 is well under.
    void queueCapIsExact_data()
    {
        QTest::addColumn<int>("slack");
        QTest::addColumn<bool>("written");
        QTest::newRow("sum equals the cap") << 0 << true;
        QTest::newRow("one byte over") << 1 << false;
        QTest::newRow("well under") << -1000 << true;
    }

    void queueCapIsExact()
    {
        QFETCH(int, slack);
        QFETCH(bool, written);
        auto telemetry = makeTelemetry();
        const QVariantMap properties{{"step", QStringLiteral("setup")}, {"mode", QStringLiteral("onboarding")}};
        // The line's size does not change between events of one instance.
        const auto probe = telemetry->makeEventEnvelope(QStringLiteral("onboarding_step_viewed"), properties);
        QVERIFY(probe);
        // Plus one for the line feed. With a cap C and line size L, the existing content is C - L
        // + slack: slack 0 ends at exactly C and is written, while slack 1 would end at C + 1 and
        // is refused.
        const qint64 lineSize = probe->size() + 1;
        const QByteArray existing(DesktopTelemetry::kMaxPendingBytes - lineSize + slack, 'x');
        QVERIFY(testing::writeFileMakingFolder(queueFile(), existing));
        // The file starts with permissions wider than owner-only, so the mode check below shows
        // that an append leaves it at 0600.
        QFile::setPermissions(queueFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

        telemetry->track(QStringLiteral("onboarding_step_viewed"), properties, true);
        QVERIFY(telemetry->waitForQueuedWrites());
        const QByteArray after = readAll(queueFile());
        if (written) {
            QCOMPARE(after.size(), existing.size() + lineSize);
            QVERIFY(after.size() <= DesktopTelemetry::kMaxPendingBytes);
            QVERIFY(after.startsWith(existing));
            QCOMPARE(eventNameOf(after.mid(existing.size()).left(lineSize - 1)),
                     QStringLiteral("onboarding_step_viewed"));
            QCOMPARE(fileMode(queueFile()), mode_t(0600));
        } else {
            QCOMPARE(after, existing);
        }
        // A full queue keeps the older events and drops the new ones.
        const QByteArray before = readAll(queueFile());
        // Only when the queue is now too full for another line does the test check that a further
        // event is dropped and the file stays byte for byte the same.
        if (before.size() + lineSize > DesktopTelemetry::kMaxPendingBytes) {
            telemetry->track(QStringLiteral("onboarding_step_viewed"), properties, true);
            QVERIFY(telemetry->waitForQueuedWrites());
            QCOMPARE(readAll(queueFile()), before);
        }
    }

    void flushSendsEveryQueuedEventThenDeletesTheQueue()
    {
        auto telemetry = makeTelemetry();
        for (const char *name : {"permission_prompted", "permission_result", "calibration_started"})
            telemetry->track(QString::fromLatin1(name), {}, true);
        // Three events queued without consent, and not one connection was made.
        QTRY_COMPARE(readAll(queueFile()).count('\n'), 3);
        QCOMPARE(m_server->acceptedConnections(), 0);

        // Events queued in an earlier launch are sent by a later instance's flush.
        auto later = makeTelemetry();
        later->setConsentOverride(true);
        later->flushPendingEvents();
        // The queue file is deleted once flushed.
        QTRY_VERIFY(!QFileInfo::exists(queueFile()));
        QStringList names;
        for (const QByteArray &body : bodiesUpToSentinel(*later, 3))
            names.append(eventNameOf(body));
        names.sort();
        QCOMPARE(names, (QStringList{"calibration_started", "permission_prompted", "permission_result"}));
    }

    void flushSkipsBlankLinesAndAMissingLastLineFeed()
    {
        auto telemetry = makeTelemetry();
        const QByteArray a = *telemetry->makeEventEnvelope(QStringLiteral("a"), {});
        const QByteArray b = *telemetry->makeEventEnvelope(QStringLiteral("b"), {});
        const QByteArray c = *telemetry->makeEventEnvelope(QStringLiteral("c"), {});
        // A leading line feed, a run of blank lines and no final line feed; only the three events
        // are to be sent.
        QVERIFY(testing::writeFileMakingFolder(queueFile(), "\n" + a + "\n\n\n" + b + "\n" + c));
        telemetry->setConsentOverride(true);
        telemetry->flushPendingEvents();
        QTRY_VERIFY(!QFileInfo::exists(queueFile()));
        QList<QByteArray> expected{a, b, c};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(bodiesUpToSentinel(*telemetry, 3), expected);
    }

    void flushOfAnEmptyOrMissingQueueSendsNothing()
    {
        auto telemetry = makeTelemetry();
        telemetry->setConsentOverride(true);
        telemetry->flushPendingEvents();
        // Flushing with no queue file must not create one.
        QVERIFY(!QFileInfo::exists(queueFile()));
        QVERIFY(testing::writeFileMakingFolder(queueFile(), QByteArray()));
        telemetry->flushPendingEvents();
        QVERIFY(telemetry->waitForQueuedWrites());
        // An empty queue file is left in place and sends nothing.
        QVERIFY(QFileInfo::exists(queueFile()));
        QCOMPARE(bodiesUpToSentinel(*telemetry, 0), QList<QByteArray>());
    }

    void discardDeletesTheQueue()
    {
        auto telemetry = makeTelemetry();
        telemetry->track(QStringLiteral("permission_prompted"), {}, true);
        QTRY_VERIFY(QFileInfo::exists(queueFile()));
        telemetry->discardPendingEvents();
        QTRY_VERIFY(!QFileInfo::exists(queueFile()));
        // A second discard with no file left must raise no error.
        telemetry->discardPendingEvents(); // nothing left to remove: no harm
        telemetry->setConsentOverride(true);
        telemetry->flushPendingEvents();
        // The discarded event must not come back on a flush.
        QCOMPARE(bodiesUpToSentinel(*telemetry, 0), QList<QByteArray>());
    }

    // The settings switch turns consent on without flushing: queued events stay queued.
    void consentOnWithoutFlushKeepsTheQueue()
    {
        // Queued while there is no consent.
        auto telemetry = makeTelemetry();
        telemetry->track(QStringLiteral("permission_prompted"), {}, true);
        QTRY_VERIFY(QFileInfo::exists(queueFile()));
        const QByteArray queued = readAll(queueFile());
        telemetry->setConsentOverride(true);
        telemetry->track(QStringLiteral("settings_opened"), {}, true);
        const QList<QByteArray> sent = bodiesUpToSentinel(*telemetry, 1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(eventNameOf(sent.first()), QStringLiteral("settings_opened"));
        QVERIFY(telemetry->waitForQueuedWrites());
        // The queued line is untouched after the consented event was sent.
        QCOMPARE(readAll(queueFile()), queued);
    }

    // The GUI thread only hands queued events over: what one turn queues is appended in
    // one write on the file worker.
    void queuedEventsOfOneTurnAreOneWriteOffTheGuiThread()
    {
        // The hook sees the path of each atomic write; returning false lets the write go ahead, so
        // it only records which threads wrote the queue file.
        QMutex mutex;
        QList<QThread *> writers;
        const testing::ScopedAtomicWriteFailure recordWriters([&](const QString &path) {
            if (path == queueFile()) {
                const QMutexLocker lock(&mutex);
                writers.append(QThread::currentThread());
            }
            return false;
        });
        auto telemetry = makeTelemetry();
        const QStringList names{"app_launched", "permission_result", "permission_result", "permission_result"};
        for (const QString &name : names)
            telemetry->track(name, {}, true);
        // Nothing is written before the test yields to the event loop.
        QVERIFY(!QFileInfo::exists(queueFile())); // not before the turn is over

        QTRY_COMPARE(readAll(queueFile()).count('\n'), 4);
        QStringList written;
        for (const QByteArray &line : readAll(queueFile()).split('\n')) {
            if (!line.isEmpty())
                written.append(eventNameOf(line));
        }
        QCOMPARE(written, names);
        QCOMPARE(fileMode(queueFile()), mode_t(0600));
        const QMutexLocker lock(&mutex);
        // All four events went into one write, made on a thread other than the test's.
        QCOMPARE(writers.size(), 1);
        QVERIFY(writers.first() != QThread::currentThread());
    }

    // The worker makes the event when it comes to it, maybe much later: the event still
    // carries the time it was tracked at.
    void anEventCarriesTheTimeItWasTrackedAt()
    {
        QSemaphore writing, resume;
        // Blocks the worker inside its first queue write until resume is released, and signals
        // through writing that it got there.
        const testing::ScopedAtomicWriteFailure holdTheWorker([&](const QString &path) {
            if (path == queueFile()) {
                writing.release();
                resume.acquire();
            }
            return false;
        });
        auto telemetry = makeTelemetry();
        // Releases the worker even if a check fails early, so that destroying the telemetry does
        // not hang.
        const auto letTheWorkerGo = qScopeGuard([&] { resume.release(); });
        telemetry->track(QStringLiteral("queued"), {}, true);
        // The worker is now held inside the write.
        QVERIFY(QTest::qWaitFor([&] { return writing.available() > 0; }));

        telemetry->setConsentOverride(true);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // Tracked while the worker is held, with the clock read just before and just after.
        telemetry->track(QStringLiteral("dated"), {}, false);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        // Waits until the clock has passed after, so a timestamp taken when the worker finally
        // handles the event would fall outside the bracket.
        QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > after; }));
        resume.release();

        QTRY_COMPARE(m_server->requests().size(), 1);
        const QJsonObject event = eventOf(m_server->requests().first().body);
        QCOMPARE(event.value("event").toString(), QStringLiteral("dated"));
        const qint64 at = QDateTime::fromString(event.value("timestamp").toString(), Qt::ISODate).toSecsSinceEpoch();
        QVERIFY2(at >= before && at <= after, qPrintable(event.value("timestamp").toString()));
    }

    // Appends, flushes and discards asked for in one turn are done in that order.
    void queueWorkKeepsTheOrderItWasAskedIn()
    {
        auto telemetry = makeTelemetry();
        // In order: "flushed" is queued and then sent by the flush; "discarded" is queued and then
        // removed; "kept" stays queued.
        telemetry->track(QStringLiteral("flushed"), {}, true);
        telemetry->flushPendingEvents();
        telemetry->track(QStringLiteral("discarded"), {}, true);
        telemetry->discardPendingEvents();
        telemetry->track(QStringLiteral("kept"), {}, true);
        const QList<QByteArray> sent = bodiesUpToSentinel(*telemetry, 1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(eventNameOf(sent.first()), QStringLiteral("flushed"));
        QVERIFY(telemetry->waitForQueuedWrites());
        const QByteArray queued = readAll(queueFile());
        QCOMPARE(queued.count('\n'), 1);
        QCOMPARE(eventNameOf(queued.chopped(1)), QStringLiteral("kept"));
    }

    // The quit writes what is still queued, though no turn of the event loop came.
    void quitWritesWhatIsQueued()
    {
        auto telemetry = makeTelemetry();
        for (const char *name : {"permission_prompted", "permission_result", "calibration_started"})
            telemetry->track(QString::fromLatin1(name), {}, true);
        // Destroys the instance before any turn of the event loop; its destruction has to write
        // the three queued events.
        telemetry.reset();
        QStringList written;
        for (const QByteArray &line : readAll(queueFile()).split('\n')) {
            if (!line.isEmpty())
                written.append(eventNameOf(line));
        }
        QCOMPARE(written, (QStringList{"permission_prompted", "permission_result", "calibration_started"}));
        QCOMPARE(fileMode(queueFile()), mode_t(0600));
    }

    void aFailingServerBlocksNothing_data()
    {
        QTest::addColumn<bool>("answering");
        QTest::addColumn<int>("status");
        // Either the server never answers or it answers with status 500.
        QTest::newRow("never answers") << false << 0;
        QTest::newRow("answers 500") << true << 500;
    }

    void aFailingServerBlocksNothing()
    {
        QFETCH(bool, answering);
        QFETCH(int, status);
        m_server->setAnswering(answering);
        m_server->setStatus(status);
        // A short time-out so that the test sees the client give up.
        auto telemetry = makeTelemetry(300);
        telemetry->track(QStringLiteral("permission_prompted"), {}, true);
        telemetry->track(QStringLiteral("permission_result"), {}, true);
        telemetry->setConsentOverride(true);
        // Sent at once with consent; the flush below sends the two events queued before it.
        telemetry->track(QStringLiteral("calibration_started"), {}, false);
        telemetry->flushPendingEvents();

        bool loopRan = false;
        // The single shot fires only if the event loop keeps turning while the requests are
        // pending.
        QTimer::singleShot(0, this, [&] { loopRan = true; });
        QTRY_COMPARE(m_server->requests().size(), 3);
        QVERIFY(loopRan);
        QStringList names;
        for (const auto &request : m_server->requests())
            names.append(eventNameOf(request.body));
        names.sort();
        QCOMPARE(names, (QStringList{"calibration_started", "permission_prompted", "permission_result"}));
        // The flushed queue is deleted even though the server failed; failed events are not queued
        // again.
        QVERIFY(!QFileInfo::exists(queueFile()));

        if (!answering) // every hanging request is abandoned by the client
            QTRY_COMPARE(m_server->connectionsClosedByClient(), 3);
        // Events that are to be kept are still queued while the server fails.
        telemetry->setConsentOverride(std::nullopt);
        // Back to no override and configuration consent off, so an event asked to be queued is
        // queued again.
        m_configurationConsent = false;
        telemetry->track(QStringLiteral("calibration_failed"), {{"error", QStringLiteral("x")}}, true);
        QTRY_VERIFY(readAll(queueFile()).endsWith('\n'));
        const QByteArray queued = readAll(queueFile());
        QCOMPARE(eventNameOf(queued.chopped(1)), QStringLiteral("calibration_failed"));
    }

    // Without the HTTP module an event with consent is dropped: one log line, no request,
    // nothing queued, and the next event is dropped without another attempt.
    void eventsAreDroppedWithoutTheHttpModule()
    {
        // Points the module loader at a path with no library, so loading fails.
        testing::ScopedHttpModuleLoader missing(testing::isolatedRoot() + QStringLiteral("/none/libquillmere-http.so"));
        auto telemetry = makeTelemetry();
        telemetry->setConsentOverride(true);
        // Exactly one warning is expected, from the first attempt to load.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP: cannot load .*/none/")));
        telemetry->track(QStringLiteral("settings_opened"), {}, true);
        QTRY_COMPARE(missing.fake.state(), platform::HttpModuleLoader::State::failed);
        // From here any further HTTP warning fails the test, which shows that the second event
        // does not try to load again.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("HTTP")));
        telemetry->track(QStringLiteral("calibration_started"), {}, true);
        // Gives the second event 300 ms to cause anything before the checks.
        testing::expectNothingWithin(std::chrono::milliseconds(300));
        QCOMPARE(m_server->acceptedConnections(), 0);
        QVERIFY(!QFileInfo::exists(queueFile()));
    }

    // An empty expected value means a new identifier must be made. The rows accept a short token
    // with its surrounding white space trimmed. Inner white space, carriage returns or line feeds,
    // more than 64 characters, or an oversized file each cause the content to be replaced.
    void installIdentifierFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("expected");   // empty: a new identifier
        QTest::newRow("missing") << QByteArray() << QString();
        QTest::newRow("empty") << QByteArray("") << QString();
        QTest::newRow("blank lines") << QByteArray(" \n\t\n") << QString();
        QTest::newRow("surrounded by spaces and a line feed") << QByteArray("  abc-123 \n") << "abc-123";
        QTest::newRow("kept as it is") << QByteArray("0F1E2D3C") << "0F1E2D3C";
        // It goes into every event: anything but a short token is replaced.
        QTest::newRow("inner space") << QByteArray("abc 123") << QString();
        QTest::newRow("header injection") << QByteArray("abc\r\nX-Evil: 1") << QString();
        QTest::newRow("longer than 64") << QByteArray(65, 'a') << QString();
        QTest::newRow("over the size cap") << QByteArray(8192, 'a') << QString();
    }

    void installIdentifierFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        if (!content.isNull())
            QVERIFY(testing::writeFileMakingFolder(installFile(), content));
        auto telemetry = makeTelemetry();
        const QString id = telemetry->telemetryInstallID();
        if (expected.isEmpty()) {
            // A new identifier is an upper-case UUID, written without a line feed.
            QVERIFY(!QUuid::fromString(id).isNull());
            QCOMPARE(id, id.toUpper());
            QCOMPARE(readAll(installFile()), id.toUtf8()); // no line feed
        } else {
            QCOMPARE(id, expected);
            // An accepted file is left as it was, spaces and line feed included.
            QCOMPARE(readAll(installFile()), content); // not rewritten
        }
        // Later calls give the same identifier.
        QCOMPARE(telemetry->telemetryInstallID(), id);
    }

    void propertiesAreMadeJsonSafe_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("expected");
        // A UTC date is expected as ISO text with milliseconds and a Z.
        const QDateTime date(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC);
        QTest::newRow("string") << QVariant(QStringLiteral("a")) << QJsonValue("a");
        // 2 to the 40th is beyond int, so this checks that large integers stay integers.
        QTest::newRow("integer") << QVariant(qlonglong(1) << 40) << QJsonValue(qint64(1) << 40);
        QTest::newRow("int") << QVariant(3) << QJsonValue(3);
        QTest::newRow("double") << QVariant(0.5) << QJsonValue(0.5);
        QTest::newRow("bool") << QVariant(true) << QJsonValue(true);
        QTest::newRow("date") << QVariant(date) << QJsonValue("2024-05-01T12:34:56.000Z");
        QTest::newRow("url") << QVariant(QUrl(QStringLiteral("https://x.test/a"))) << QJsonValue("https://x.test/a");
        QTest::newRow("nested")
            << QVariant(QVariantList{QVariantMap{{"when", date}, {"n", QVariantList{1, QStringLiteral("b")}}}})
            << QJsonValue(QJsonArray{QJsonObject{{"when", "2024-05-01T12:34:56.000Z"}, {"n", QJsonArray{1, "b"}}}});
        QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << QJsonValue(QJsonArray{"a", "b"});
    }

    void propertiesAreMadeJsonSafe()
    {
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, expected);
        // An empty optional means the value cannot be made into JSON.
        const auto safe = DesktopTelemetry::sanitizeEventProperties(value);
        QVERIFY(safe);
        QCOMPARE(*safe, expected);

        // And the same value arrives that way inside an event.
        auto telemetry = makeTelemetry();
        const auto body = telemetry->makeEventEnvelope(QStringLiteral("e"), {{"v", value}});
        QVERIFY(body);
        QCOMPARE(eventOf(*body).value("properties").toObject().value("v"), expected);
    }

    void otherTypesArriveAsText()
    {
        // A type with no JSON form arrives as text that contains its two coordinates.
        const auto safe = DesktopTelemetry::sanitizeEventProperties(QVariant(QPoint(3, 4)));
        QVERIFY(safe && safe->isString());
        QVERIFY2(safe->toString().contains(QLatin1Char('3')) && safe->toString().contains(QLatin1Char('4')),
                 qPrintable(safe->toString()));
    }

    void anUnserialisableEventIsDropped()
    {
        auto telemetry = makeTelemetry();
        telemetry->setConsentOverride(true);
        // A NaN, even nested, makes the envelope fail.
        QVERIFY(!telemetry->makeEventEnvelope(QStringLiteral("e"), {{"nested", QVariantList{std::nan("")}}}));
        // An infinite property makes the event unserialisable, so it is neither sent nor queued,
        // despite consent and the queue being asked for.
        telemetry->track(QStringLiteral("e"), {{"ratio", qInf()}}, true);
        QCOMPARE(bodiesUpToSentinel(*telemetry, 0), QList<QByteArray>());
        QVERIFY(!QFileInfo::exists(queueFile()));
    }

    // A non-empty environment channel wins; an empty one falls through to the dictionary. Empty or
    // non-string dictionary values fall back to "public-beta" and "0.1.1".
    void releaseChannelAndVersion_data()
    {
        QTest::addColumn<QString>("environment"); // null: unset
        QTest::addColumn<QVariant>("infoChannel");
        QTest::addColumn<QVariant>("infoVersion");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("version");
        QTest::newRow("environment first") << "internal" << QVariant("nightly") << QVariant("3.0") << "internal"
                                           << "3.0";
        QTest::newRow("empty environment falls through") << "" << QVariant("nightly") << QVariant("3.0") << "nightly"
                                                         << "3.0";
        QTest::newRow("property list") << QString() << QVariant("nightly") << QVariant() << "nightly"
                                       << "0.1.1";
        QTest::newRow("empty everywhere") << "" << QVariant("") << QVariant("") << "public-beta"
                                          << "0.1.1";
        QTest::newRow("not strings") << QString() << QVariant(7) << QVariant(3) << "public-beta"
                                     << "0.1.1";
    }

    void releaseChannelAndVersion()
    {
        QFETCH(QString, environment);
        QFETCH(QVariant, infoChannel);
        QFETCH(QVariant, infoVersion);
        QFETCH(QString, channel);
        QFETCH(QString, version);
        // A local environment scope, limited to this test function.
        ScopedEnvironment env;
        if (environment.isNull())
            env.unset("QUILLMERE_RELEASE_CHANNEL");
        else
            env.set("QUILLMERE_RELEASE_CHANNEL", environment);
        QVariantMap info;
        if (infoChannel.isValid())
            info.insert("QuillmereReleaseChannel", infoChannel);
        if (infoVersion.isValid())
            info.insert("CFBundleShortVersionString", infoVersion);
        // Replaces the dictionary that init set, so only this row's keys are present.
        m_bundle->fake.setInfoDictionary(info);
        QCOMPARE(DesktopTelemetry::releaseChannel(), channel);
        QCOMPARE(DesktopTelemetry::appVersion(), version);
    }
};

QUILLMERE_TEST_MAIN(TestDesktopTelemetry)
#include "tst_desktoptelemetry.moc"
