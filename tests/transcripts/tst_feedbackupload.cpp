/*
 * Tests the upload side of feedback: resolving the endpoint from an API origin, choosing a
 * fallback origin only for a configured legacy host, turning an HTTP status and body into errors,
 * decoding the server's receipt, and building the app version and the device name. It also runs
 * the full request, retry and cancel flow of TranscriptFeedbackUploader against LocalHttpServer
 * instances. Submission wraps the asynchronous submitFeedback call: it hands over a context object
 * and a callback that stores the outcome, then spins the event loop until the outcome arrives or
 * the time runs out. Clips are written under the transcript audio directory, because the uploader
 * reads them from there.
 */
#include "LocalHttpServer.h"
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/AppInfo.h"
#include "platform/DeviceName.h"
#include "runtime_files/ServiceOrigins.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptFeedbackUpload.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

#include <memory>

using namespace quillmere;
using namespace std::chrono_literals;
using testing::LocalHttpServer;

namespace {

// A valid receipt with the three required fields plus an extra key, which decoding must tolerate.
const QByteArray kReceipt = QByteArrayLiteral("{\"report_id\":\"rep_1\",\"received_at\":\"2025-05-01T10:00:00Z\","
                                              "\"stored_audio\":true,\"extra\":1}");
// An error envelope: an "error" object whose code and message are both strings.
const QByteArray kEnvelope500 =
    QByteArrayLiteral("{\"error\":{\"code\":\"unavailable\",\"message\":\"Service unavailable\"}}");

// Has no clip by default. The 1200 ms duration gives the transcript a non-zero value.
TranscriptHistoryEntry sampleEntry(const QString &clip = QString())
{
    TranscriptHistoryEntry entry;
    entry.id = QStringLiteral("E1");
    entry.created_at = QStringLiteral("2025-05-01T09:00:00Z");
    entry.inserted_text = QStringLiteral("hello wrld");
    entry.audio_relative_path = clip;
    entry.audio_duration_ms = 1200;
    return entry;
}

// Creates the parent folders first, since the relative path may name a subfolder.
void writeClip(const QString &relative, const QByteArray &bytes)
{
    const QString path = paths::transcriptAudioDirectoryURL() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One submission, waited for.
struct Submission {
    std::optional<TranscriptFeedbackOutcome> outcome;
    // The context object lives only for this call, so a callback that has not fired by the timeout
    // is never delivered. Returns false when the wait times out.
    bool run(TranscriptFeedbackUploader &uploader, const TranscriptHistoryEntry &entry, const feedbackDraft &draft,
             int timeoutMs = 15000)
    {
        QObject context;
        uploader.submitFeedback(entry, draft, &context, [this](const TranscriptFeedbackOutcome &o) { outcome = o; });
        // qWaitFor processes events while it waits, so the reply and the callback run inside this
        // loop.
        return QTest::qWaitFor([this] { return outcome.has_value(); }, timeoutMs);
    }
};

// A body that is not a JSON object gives an empty object, so key checks simply fail.
QJsonObject bodyOf(const LocalHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class TestFeedbackUpload : public QObject
{
    Q_OBJECT

private slots:
    // The rows behave like resolving a relative "v1/transcript-feedback" against the origin: a
    // trailing slash keeps the last segment, and without one the last segment ("b") is replaced.
    void endpointResolution_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("no path") << "https://api.example.com"
                                 << "https://api.example.com/v1/transcript-feedback";
        QTest::newRow("root") << "https://api.example.com/"
                              << "https://api.example.com/v1/transcript-feedback";
        QTest::newRow("path with slash") << "http://h:8080/base/"
                                         << "http://h:8080/base/v1/transcript-feedback";
        QTest::newRow("last segment replaced") << "https://h/a/b"
                                               << "https://h/a/v1/transcript-feedback";
    }
    void endpointResolution()
    {
        QFETCH(QString, origin);
        QFETCH(QString, endpoint);
        QCOMPARE(feedbackEndpointURL(QUrl(origin)).toString(), endpoint);
    }

    // The host is compared without regard to case. The fallback URL is built only from the
    // fallback origin, so the legacy origin's path ("/x/") is dropped. Any other host, or a URL
    // with no host, gives nullopt.
    void fallbackOnlyForTheLegacyHost_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("legacy host in capitals") << "https://API.Legacy.example/x/"
                                                 << "https://new.example/v1/transcript-feedback";
        QTest::newRow("other host") << "https://api.example.com/" << QString();
        QTest::newRow("no host") << "file:///tmp/api" << QString();
    }
    void fallbackOnlyForTheLegacyHost()
    {
        QFETCH(QString, origin);
        QFETCH(QString, fallback);
        const auto url = fallbackFeedbackURL(QUrl(origin), QStringLiteral("api.legacy.example"),
                                             QUrl(QStringLiteral("https://new.example")));
        QCOMPARE(url ? url->toString() : QString(), fallback);
    }

    // A 2xx status gives no error whatever the body. Otherwise the error carries the status as its
    // code. A string message, even an empty one, becomes the description; anything else gives the
    // generic text.
    void statusErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("envelope");
        QTest::newRow("2xx") << QByteArray("<html>") << 204 << false << QString() << false;
        QTest::newRow("envelope") << kEnvelope500 << 500 << true << "Service unavailable" << true;
        QTest::newRow("empty message kept")
            << QByteArray("{\"error\":{\"code\":\"x\",\"message\":\"\"}}") << 400 << true << QString("") << true;
        QTest::newRow("html") << QByteArray("<html>not found</html>") << 404 << true << "Feedback submission failed."
                              << false;
        QTest::newRow("error is a string")
            << QByteArray("{\"error\":\"bad\"}") << 400 << true << "Feedback submission failed." << false;
        QTest::newRow("message is a number") << QByteArray("{\"error\":{\"code\":\"x\",\"message\":5}}") << 422 << true
                                             << "Feedback submission failed." << false;
        // A numeric code still lets the message "m" through, but the body no longer counts as an
        // envelope, which needs both fields to be strings.
        QTest::newRow("code is a number")
            << QByteArray("{\"error\":{\"code\":5,\"message\":\"m\"}}") << 500 << true << "m" << false;
    }
    void statusErrors()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, isError);
        QFETCH(QString, description);
        QFETCH(bool, envelope);
        const std::optional<TranscriptFeedbackError> error = feedbackHTTPError(body, status);
        QCOMPARE(error.has_value(), isError);
        QCOMPARE(isAPIErrorEnvelope(body), envelope);
        if (error) {
            QCOMPARE(error->domain, QStringLiteral("QuillmereFeedback"));
            QCOMPARE(error->code, status);
            QCOMPARE(error->description, description);
            // None of these status errors counts as retryable by itself.
            QVERIFY(!isRetryableFeedbackError(*error));
        }
        // Without a status, no error is reported even for an error body.
        QVERIFY(!feedbackHTTPError(body, std::nullopt));
    }

    // A receipt needs report_id and received_at as strings and stored_audio as a boolean. Extra
    // keys are ignored, while an empty body or an error envelope is a decoding error.
    void receiptDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("receipt with an extra key") << kReceipt << true;
        QTest::newRow("stored_audio missing") << QByteArray("{\"report_id\":\"r\",\"received_at\":\"t\"}") << false;
        QTest::newRow("stored_audio as text")
            << QByteArray("{\"report_id\":\"r\",\"received_at\":\"t\",\"stored_audio\":\"true\"}") << false;
        QTest::newRow("report_id a number")
            << QByteArray("{\"report_id\":1,\"received_at\":\"t\",\"stored_audio\":false}") << false;
        QTest::newRow("empty body") << QByteArray() << false;
        QTest::newRow("envelope") << kEnvelope500 << false;
    }
    void receiptDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        const auto receipt = decodeFeedbackReceipt(body);
        QCOMPARE(bool(receipt), decodes);
        if (decodes) {
            QCOMPARE(receipt.value().report_id, QStringLiteral("rep_1"));
            QCOMPARE(receipt.value().received_at, QStringLiteral("2025-05-01T10:00:00Z"));
            QVERIFY(receipt.value().stored_audio);
        } else {
            QCOMPARE(receipt.error().kind, TranscriptFeedbackError::Kind::decoding);
        }
    }

    // The short version is trimmed and the build is added in parentheses when it differs. When the
    // build equals the short version, or the short version is empty, the build stands alone. A
    // build that is not text is ignored.
    void appVersion_data()
    {
        QTest::addColumn<QVariant>("shortVersion");
        QTest::addColumn<QVariant>("build");
        QTest::addColumn<QString>("version"); // null: none
        QTest::newRow("short and build") << QVariant(" 1.4.2 ") << QVariant("318") << "1.4.2 (318)";
        QTest::newRow("build equal to short") << QVariant("318") << QVariant("318") << "318";
        QTest::newRow("empty short") << QVariant("") << QVariant("318") << "318";
        QTest::newRow("build not text") << QVariant("1.0") << QVariant(7) << "1.0";
        // With the short version absent and a blank build there is no version at all: nullopt, not
        // an empty string.
        QTest::newRow("neither") << QVariant() << QVariant(" ") << QString();
    }
    void appVersion()
    {
        QFETCH(QVariant, shortVersion);
        QFETCH(QVariant, build);
        QFETCH(QString, version);
        QVariantMap info;
        // An invalid QVariant stands for a missing key, so that row tests absence rather than an
        // empty value.
        if (shortVersion.isValid())
            info.insert(QStringLiteral("CFBundleShortVersionString"), shortVersion);
        info.insert(QStringLiteral("CFBundleVersion"), build);
        const std::optional<QString> result = appVersionString(info);
        QCOMPARE(result.value_or(QString()), version);
        QCOMPARE(result.has_value(), !version.isNull());
    }

    // The machine info is KEY=value lines. PRETTY_HOSTNAME wins once its quotes and backslash
    // escapes are removed. A blank pretty name falls back to the trimmed host name, and with
    // neither, the fixed text "This Mac" is used.
    void deviceName_data()
    {
        QTest::addColumn<QByteArray>("machineInfo");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("name");
        QTest::newRow("quoted pretty name")
            << QByteArray("CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ann\\'s \\\"Book\\\"\"\n") << "host"
            << "Ann's \"Book\"";
        QTest::newRow("plain pretty name") << QByteArray("PRETTY_HOSTNAME=Studio\n") << "host"
                                           << "Studio";
        QTest::newRow("blank pretty name") << QByteArray("PRETTY_HOSTNAME=\"  \"\n") << " host "
                                           << "host";
        QTest::newRow("nothing") << QByteArray() << QString() << "This Mac";
    }
    void deviceName()
    {
        QFETCH(QByteArray, machineInfo);
        QFETCH(QString, hostName);
        QFETCH(QString, name);
        QCOMPARE(platform::deviceNameFrom(platform::prettyHostNameFromMachineInfo(machineInfo), hostName), name);
    }

    // What reaches the server, with and without a clip and an application version.
    void sendsTheExactRequest_data()
    {
        QTest::addColumn<bool>("withClip");
        QTest::addColumn<bool>("withVersion");
        QTest::newRow("clip and version") << true << true;
        QTest::newRow("neither") << false << false;
    }
    void sendsTheExactRequest()
    {
        QFETCH(bool, withClip);
        QFETCH(bool, withVersion);
        // The scoped fake replaces the app info dictionary; an empty dictionary means no version
        // header and no app_version field.
        testing::ScopedAppInfo info;
        QVariantMap dictionary;
        if (withVersion)
            dictionary = {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.2")},
                          {QStringLiteral("CFBundleVersion"), QStringLiteral("318")}};
        info.fake.setInfoDictionary(dictionary);

        // The length is given explicitly so the bytes after the embedded zero are kept, which also
        // makes the base64 round trip cover non-text bytes.
        const QByteArray clipBytes("RIFF\x00\x01\x02\xff clip", 14);
        writeClip(QStringLiteral("d/clip.wav"), clipBytes);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setReplyBody(kReceipt);
        TranscriptFeedbackUploadSettings settings;
        // The origin has a trailing slash, so the request path becomes
        // /api/v1/transcript-feedback.
        settings.apiOrigin = server.url(QStringLiteral("/api/"));
        TranscriptFeedbackUploader uploader(settings);

        const TranscriptHistoryEntry entry = sampleEntry(QStringLiteral("d/clip.wav"));
        Submission first;
        // In this draft the third field is withClip, and "n" is the notes.
        QVERIFY(first.run(uploader, entry, {QStringLiteral("hello world"), QStringLiteral("n"), withClip, true}));
        // The outcome must be set and must hold a receipt, not an error.
        QVERIFY(first.outcome && *first.outcome);
        QCOMPARE(first.outcome->value().report_id, QStringLiteral("rep_1"));

        QCOMPARE(server.requests().size(), 1);
        const LocalHttpServer::Request request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/v1/transcript-feedback"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        const QString installID = origins::installID();
        QCOMPARE(request.headers.value("x-quillmere-install-id"), installID.toUtf8());
        QCOMPARE(request.headers.contains("x-quillmere-app-version"), withVersion);
        if (withVersion)
            QCOMPARE(request.headers.value("x-quillmere-app-version"), QByteArray("1.4.2 (318)"));
        // The body must be compact JSON on a single line.
        QVERIFY2(!request.body.contains('\n'), "compact JSON");

        const QJsonObject body = bodyOf(request);
        // submission_id is "tfr_" followed by a lower-case hyphenated UUID.
        QVERIFY(QRegularExpression(QStringLiteral("^tfr_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(body.value(u"submission_id").toString())
                    .hasMatch());
        QCOMPARE(body.value(u"schema_version").toString(), QStringLiteral("manual_feedback_v3"));
        QVERIFY(!body.value(u"exported_at").toString().isEmpty());
        QCOMPARE(body.value(u"transcript").toObject().value(u"id").toString(), QStringLiteral("E1"));
        QCOMPARE(body.value(u"feedback").toObject().value(u"corrected_text").toString(), QStringLiteral("hello world"));
        QJsonObject client{{QStringLiteral("install_id"), installID},
                           {QStringLiteral("device_name"), platform::deviceName()},
                           {QStringLiteral("platform"), QStringLiteral("macos")}};
        if (withVersion)
            client.insert(QStringLiteral("app_version"), QStringLiteral("1.4.2 (318)"));
        QCOMPARE(body.value(u"client").toObject(), client);
        QCOMPARE(body.contains(u"audio_attachment"), withClip);
        if (withClip) {
            const QJsonObject audio{{QStringLiteral("file_name"), QStringLiteral("clip.wav")},
                                    {QStringLiteral("content_type"), QStringLiteral("audio/wav")},
                                    {QStringLiteral("data_base64"), QString::fromLatin1(clipBytes.toBase64())}};
            QCOMPARE(body.value(u"audio_attachment").toObject(), audio);
        }
        // Six top-level keys are submission_id, schema_version, exported_at, transcript, feedback
        // and client; the attachment makes seven.
        QCOMPARE(body.keys().size(), withClip ? 7 : 6);

        // A second submission of the same report carries its own id.
        Submission second;
        // Each submission gets a fresh submission_id, while a fallback retry within one submission
        // resends the same body (see retryRules).
        QVERIFY(second.run(uploader, entry, {QStringLiteral("hello world"), QString(), withClip, true}));
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(bodyOf(server.requests()[1]).value(u"submission_id") != body.value(u"submission_id"));
    }

    // The first attempt against server A; the legacy host names A, the fallback origin is B.
    void retryRules_data()
    {
        QTest::addColumn<bool>("legacy");
        // "offline" means the server is gone, "silent" means it accepts connections but never
        // answers, and anything else is a status followed by a body.
        QTest::addColumn<QString>("primary"); // "offline", "silent", or "STATUS BODY"
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<int>("fallbackRequests");
        QTest::addColumn<QString>("result"); // "ok", "status CODE DESCRIPTION", "decoding", "transport"
        const QString receipt = QStringLiteral("200 ") + QString::fromUtf8(kReceipt);
        const QString envelope = QStringLiteral("500 ") + QString::fromUtf8(kEnvelope500);
        // A retry against B needs the legacy host plus a transport failure, a 404 without an
        // envelope, or a 200 without a valid receipt that is not an envelope. An envelope is never
        // retried. After a retry, B's result is final.
        QTest::newRow("success, no retry") << true << receipt << receipt << 0 << "ok";
        QTest::newRow("500 envelope fails at once")
            << true << envelope << receipt << 0 << "status 500 Service unavailable";
        QTest::newRow("404 html retried") << true << "404 <html>" << receipt << 1 << "ok";
        QTest::newRow("404 html retried, fallback fails") << true << "404 <html>"
                                                          << "503 " << 1 << "status 503 Feedback submission failed.";
        QTest::newRow("fallback error wins over the first")
            << true << "404 <html>" << envelope << 1 << "status 500 Service unavailable";
        QTest::newRow("200 without receipt retried")
            << true << "200 {\"report_id\":\"r\",\"received_at\":\"t\"}" << receipt << 1 << "ok";
        QTest::newRow("200 envelope not retried")
            << true << QStringLiteral("200 ") + QString::fromUtf8(kEnvelope500) << receipt << 0 << "decoding";
        QTest::newRow("envelope with a number code retried")
            << true << "500 {\"error\":{\"code\":5,\"message\":\"m\"}}" << receipt << 1 << "ok";
        QTest::newRow("offline retried") << true << "offline" << receipt << 1 << "ok";
        QTest::newRow("time-out retried") << true << "silent" << receipt << 1 << "ok";
        QTest::newRow("other host: one attempt")
            << false << "404 <html>" << receipt << 0 << "status 404 Feedback submission failed.";
        QTest::newRow("other host: time-out") << false << "silent" << receipt << 0 << "transport";
    }
    void retryRules()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, primary);
        QFETCH(QString, fallback);
        QFETCH(int, fallbackRequests);
        QFETCH(QString, result);

        // "silent" only stops answering. Otherwise the first space splits the status from the
        // body, and section(' ', 1) keeps the rest with its spaces; "503 " gives an empty body.
        const auto configure = [](LocalHttpServer &server, const QString &answer) {
            if (answer == u"silent") {
                server.setAnswering(false);
                return;
            }
            server.setStatus(answer.section(u' ', 0, 0).toInt());
            server.setReplyBody(answer.section(u' ', 1).toUtf8());
        };
        auto a = std::make_unique<LocalHttpServer>();
        LocalHttpServer b;
        QVERIFY(a->listen() && b.listen());
        configure(b, fallback);
        TranscriptFeedbackUploadSettings settings;
        settings.apiOrigin = a->url(QStringLiteral("/"));
        settings.legacyAPIHost = legacy ? QStringLiteral("127.0.0.1") : QStringLiteral("legacy.example");
        settings.fallbackAPIOrigin = b.url(QStringLiteral("/"));
        // A short transfer time-out lets the "silent" rows fail well within Submission's 15-second
        // wait.
        settings.transferTimeoutMs = 1500;
        if (primary == u"offline")
            a.reset(); // the port now refuses connections
        else
            configure(*a, primary);

        TranscriptFeedbackUploader uploader(settings);
        Submission submission;
        QVERIFY(submission.run(uploader, sampleEntry(), {QStringLiteral("hello world"), QString(), false, true}));
        QCOMPARE(b.requests().size(), fallbackRequests);
        // The retry resends A's exact body and install id, so both attempts share one
        // submission_id.
        if (a && fallbackRequests == 1) {
            QCOMPARE(a->requests().size(), 1);
            QCOMPARE(b.requests().first().body, a->requests().first().body);
            QCOMPARE(b.requests().first().headers.value("x-quillmere-install-id"),
                     a->requests().first().headers.value("x-quillmere-install-id"));
        }

        // run() returned true, so the outcome is set.
        const TranscriptFeedbackOutcome &outcome = *submission.outcome;
        if (result == u"ok") {
            QVERIFY(outcome);
            QCOMPARE(outcome.value().report_id, QStringLiteral("rep_1"));
            return;
        }
        QVERIFY(!outcome);
        const TranscriptFeedbackError &error = outcome.error();
        if (result.startsWith(u"status")) {
            QCOMPARE(error.kind, TranscriptFeedbackError::Kind::status);
            // In the result text the second token is the expected code and the rest is the
            // description.
            QCOMPARE(error.code, result.section(u' ', 1, 1).toInt());
            QCOMPARE(error.description, result.section(u' ', 2));
        } else if (result == u"decoding") {
            QCOMPARE(error.kind, TranscriptFeedbackError::Kind::decoding);
        } else {
            QCOMPARE(error.kind, TranscriptFeedbackError::Kind::transport);
            // A time-out is a transport error that is not cancelled and counts as retryable.
            // Without the legacy host it still gets one attempt only.
            QVERIFY(!error.cancelled);
            QVERIFY(isRetryableFeedbackError(error));
        }
    }

    // A never answers and the legacy host points at it, so only the cancellation keeps B from
    // being tried.
    void cancellationIsNeverRetried()
    {
        LocalHttpServer a;
        LocalHttpServer b;
        QVERIFY(a.listen() && b.listen());
        a.setAnswering(false);
        b.setReplyBody(kReceipt);
        TranscriptFeedbackUploadSettings settings;
        settings.apiOrigin = a.url(QStringLiteral("/"));
        settings.legacyAPIHost = QStringLiteral("127.0.0.1");
        settings.fallbackAPIOrigin = b.url(QStringLiteral("/"));
        TranscriptFeedbackUploader uploader(settings);

        std::optional<TranscriptFeedbackOutcome> outcome;
        QObject context;
        uploader.submitFeedback(sampleEntry(), {QStringLiteral("x"), QString(), false, false}, &context,
                                [&](const TranscriptFeedbackOutcome &o) { outcome = o; });
        // Waits until A holds the request, so cancel() hits a request in flight.
        QVERIFY(QTest::qWaitFor([&] { return a.requests().size() == 1; }));
        uploader.cancel();
        QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }));
        QVERIFY(!*outcome);
        QVERIFY(outcome->error().cancelled);
        QVERIFY(!isRetryableFeedbackError(outcome->error()));
        // After cancelling, nothing more happens for 50 ms and B never sees a connection.
        testing::expectNothingWithin(50ms);
        QCOMPARE(b.acceptedConnections(), 0);

        // A caller that is gone gets nothing, and nothing breaks.
        a.setAnswering(true);
        // The reply is delayed 100 ms, so it arrives after shortLived is destroyed; waiting 400 ms
        // shows that the callback never runs.
        a.setReplyDelay(100);
        a.setReplyBody(kReceipt);
        bool called = false;
        {
            QObject shortLived;
            uploader.submitFeedback(sampleEntry(), {QStringLiteral("x"), QString(), false, false}, &shortLived,
                                    [&](const TranscriptFeedbackOutcome &) { called = true; });
        }
        testing::expectNothingWithin(400ms);
        QVERIFY(!called);
    }

    // The clip path names no file while the draft asks for it, so preparation fails before any
    // connection is made.
    void noRequestWhenPreparationFails()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        TranscriptFeedbackUploadSettings settings;
        settings.apiOrigin = server.url(QStringLiteral("/"));
        TranscriptFeedbackUploader uploader(settings);
        Submission submission;
        QVERIFY(submission.run(uploader, sampleEntry(QStringLiteral("gone/clip.wav")),
                               {QStringLiteral("x"), QString(), true, true}));
        QVERIFY(!*submission.outcome);
        QCOMPARE(submission.outcome->error().kind, TranscriptFeedbackError::Kind::preparation);
        QCOMPARE(server.acceptedConnections(), 0);
    }
};

QUILLMERE_TEST_MAIN(TestFeedbackUpload)
#include "tst_feedbackupload.moc"
