/*
 * Sends a transcript feedback report to the service and turns the reply into a receipt or a typed
 * error. submitFeedback fixes the URLs and app version on the GUI thread, then a thread-pool task
 * prepares the report, reads the clip and builds the JSON body with the clip's Base64 spliced in.
 * That result is queued back to the application object, where the uploader's and caller's guards
 * and a cancel generation decide whether it is sent at all. sendEncoded posts to the primary URL
 * and, only when the origin is the legacy host, tries the fallback URL once. sendFeedbackAttempt
 * bounds each attempt by a whole-attempt deadline and a reply size cap, and keeps replies in
 * m_inFlight so cancel() and the destructor can abort them.
 */
#include "transcripts/TranscriptFeedbackUpload.h"

#include "platform/AppInfo.h"
#include "platform/BuildConfig.h"
#include "platform/DeviceName.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/ServiceOrigins.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <cstring>
#include <memory>

namespace quillmere {

namespace {

// The domain of a status error, whose code is the HTTP status.
constexpr const char *kStatusErrorDomain = "QuillmereFeedback";
constexpr const char *kTransportErrorDomain = "QNetworkReply";
// Set by cancel() on each reply it aborts; the finished handler reads it into error.cancelled,
// which keeps the error from being retried.
constexpr const char *kCancelledProperty = "quillmereCancelled";
// Set when this code ended an attempt (deadline, reply too long): why, and the error code.
constexpr const char *kEndedProperty = "quillmereEnded";
// For an attempt ended here, this code is reported in place of the reply's own error number.
constexpr const char *kEndedCodeProperty = "quillmereEndedCode";
// What the network stack may hold of a reply before it is read.
constexpr qint64 kReplyReadBufferBytes = 64 * 1024;

// Fills only the common fields; cancelled and uploadUnavailable stay false unless the caller sets
// them.
TranscriptFeedbackError makeError(TranscriptFeedbackError::Kind kind, const QString &domain, int code,
                                  const QString &description)
{
    TranscriptFeedbackError error;
    error.kind = kind;
    error.domain = domain;
    error.code = code;
    error.description = description;
    return error;
}

// A missing key or a value that is not a string gives nothing rather than a converted value.
std::optional<QString> trimmedInfoString(const QVariantMap &info, const char *key)
{
    const QVariant value = info.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString().trimmed();
}

// The clip's Base64 in place of `marker` in the encoded body, the clip's bytes freed on
// the way; an empty body when the marker is not there.
QByteArray spliceClip(QByteArray body, const QString &marker, QByteArray &clipData)
{
    // The audio block's keys sort before every text from the entry: the first
    // occurrence is the marker.
    const QByteArray field = "\"data_base64\":\"" + marker.toLatin1() + '"';
    const qsizetype at = body.indexOf(field);
    // The Base64 is made and the source bytes freed before the not-found return, so the raw clip
    // is released whichever way this ends.
    QByteArray base64 = clipData.toBase64();
    clipData = QByteArray();
    if (at < 0)
        return QByteArray();
    // Skips the key and the opening quote, 15 bytes, to the marker's first byte: a field found at
    // 10 gives valueAt 25.
    const qsizetype valueAt = at + qsizetype(std::strlen("\"data_base64\":\""));
    // A UUID string is ASCII, so its 36 characters are also 36 bytes of the body.
    const qsizetype markerSize = marker.size();
    QByteArray spliced;
    // E.g. body 1000 bytes, marker 36, Base64 4000: 4964 reserved, so the three appends do not
    // reallocate.
    spliced.reserve(body.size() - markerSize + base64.size());
    spliced.append(QByteArrayView(body).first(valueAt));
    spliced.append(base64);
    // The Base64 is already in spliced; this copy is dropped before the tail is appended.
    base64 = QByteArray();
    spliced.append(QByteArrayView(body).sliced(valueAt + markerSize));
    return spliced;
}

// The remote request's body for a prepared report; empty when it could not be encoded.
QByteArray remoteBody(TranscriptFeedbackPreparedRequest &prepared, const QString &submissionID,
                      const QString &installID, const std::optional<QString> &appVersion)
{
    TranscriptFeedbackRemoteRequest request;
    request.submission_id = submissionID;
    request.schema_version = prepared.payload.schema_version;
    request.exported_at = prepared.payload.exported_at;
    request.client = {installID, platform::deviceName(), appVersion, QStringLiteral("macos")};
    request.transcript = prepared.payload.transcript;
    request.feedback = prepared.payload.feedback;
    // The clip's Base64 is spliced into the encoded body in place of a marker, so
    // that it is never held as UTF-16 text nor copied through a JSON value.
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The marker, not the clip, goes into data_base64; only hex digits and dashes, so the JSON
    // encoder writes it unescaped and spliceClip can find it verbatim.
    if (const auto &clip = prepared.audioAttachment)
        request.audio_attachment = TranscriptFeedbackRemoteAudioPayload{clip->fileName, clip->contentType, marker};
    QByteArray body = QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact);
    // When the marker is not found spliceClip returns an empty body, which the caller reports as
    // an encoding failure.
    if (auto &clip = prepared.audioAttachment; clip && !body.isEmpty())
        body = spliceClip(std::move(body), marker, clip->data);
    return body;
}

} // namespace

// What a submission sends, built off the GUI thread.
struct TranscriptFeedbackUploader::Encoded {
    // Empty until the worker builds it; an empty body after building means encoding failed.
    QByteArray body;
    QString installID;
    std::optional<QString> appVersion;
    QUrl primaryURL;
    std::optional<QUrl> fallbackURL;
};

QJsonObject TranscriptFeedbackRemoteClientPayload::toJson() const
{
    QJsonObject o{{QStringLiteral("install_id"), install_id},
                  {QStringLiteral("device_name"), device_name},
                  {QStringLiteral("platform"), platform}};
    // The key is left out, not written as null, when there is no version.
    if (app_version)
        o.insert(QStringLiteral("app_version"), *app_version);
    return o;
}

QJsonObject TranscriptFeedbackRemoteAudioPayload::toJson() const
{
    return QJsonObject{{QStringLiteral("file_name"), file_name},
                       {QStringLiteral("content_type"), content_type},
                       {QStringLiteral("data_base64"), data_base64}};
}

QJsonObject TranscriptFeedbackRemoteRequest::toJson() const
{
    QJsonObject o{
        {QStringLiteral("submission_id"), submission_id},    {QStringLiteral("schema_version"), schema_version},
        {QStringLiteral("exported_at"), exported_at},        {QStringLiteral("client"), client.toJson()},
        {QStringLiteral("transcript"), transcript.toJson()}, {QStringLiteral("feedback"), feedback.toJson()}};
    // Without a clip the request has no audio_attachment key at all.
    if (audio_attachment)
        o.insert(QStringLiteral("audio_attachment"), audio_attachment->toJson());
    return o;
}

QString TranscriptFeedbackUploadSettings::defaultLegacyAPIHost()
{
    // Lowercased here and compared lowercased again in fallbackFeedbackURL, so either side's case
    // does not matter.
    return QString::fromUtf8(build::kLegacyAPIHost).toLower();
}

QUrl TranscriptFeedbackUploadSettings::defaultFallbackAPIOrigin()
{
    return origins::defaultAPIOrigin();
}

QUrl feedbackEndpointURL(const QUrl &apiOrigin)
{
    return apiOrigin.resolved(QUrl(QStringLiteral("v1/transcript-feedback")));
}

std::optional<QUrl> fallbackFeedbackURL(const QUrl &apiOrigin, const QString &legacyAPIHost,
                                        const QUrl &fallbackAPIOrigin)
{
    const QString host = apiOrigin.host();
    // An empty host or an empty legacy host never matches, so such settings never fall back.
    if (host.isEmpty() || legacyAPIHost.isEmpty() || host.toLower() != legacyAPIHost.toLower())
        return std::nullopt;
    return feedbackEndpointURL(fallbackAPIOrigin);
}

bool isAPIErrorEnvelope(const QByteArray &body)
{
    // sendEncoded uses this to tell a reply from the service itself, which is not retried, from
    // some other failing answer.
    const std::optional<QJsonObject> object = json::parseObject(body);
    if (!object)
        return false;
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (!error.isObject())
        return false;
    const QJsonObject fields = error.toObject();
    return fields.value(QStringLiteral("code")).isString() && fields.value(QStringLiteral("message")).isString();
}

std::optional<TranscriptFeedbackError> feedbackHTTPError(const QByteArray &body, std::optional<int> httpStatus)
{
    // No status means the attempt never got an HTTP reply; e.g. 201 gives nothing, 404 gives a
    // status error with code 404.
    if (!httpStatus || (*httpStatus >= 200 && *httpStatus <= 299))
        return std::nullopt;
    QString description = QStringLiteral("Feedback submission failed.");
    // Only the envelope's message is used; a body that is not an envelope keeps the generic
    // description.
    if (const std::optional<QJsonObject> object = json::parseObject(body)) {
        const QJsonValue error = object->value(QStringLiteral("error"));
        if (error.isObject() && error.toObject().value(QStringLiteral("message")).isString())
            description = error.toObject().value(QStringLiteral("message")).toString();
    }
    return makeError(TranscriptFeedbackError::Kind::status, QLatin1String(kStatusErrorDomain), *httpStatus,
                     description);
}

bool isRetryableFeedbackError(const TranscriptFeedbackError &error)
{
    // sendEncoded asks this only of transport errors; every other kind is decided by the envelope
    // check instead.
    return error.kind == TranscriptFeedbackError::Kind::transport && !error.cancelled && !error.uploadUnavailable;
}

Result<TranscriptFeedbackSubmissionResponse, TranscriptFeedbackError> decodeFeedbackReceipt(const QByteArray &body)
{
    const auto decodingError = [](const QString &description) {
        return makeError(TranscriptFeedbackError::Kind::decoding, QStringLiteral("QJsonDocument"), 0, description);
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return decodingError(QStringLiteral("The receipt is not JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return decodingError(QStringLiteral("The receipt is not a JSON object."));
    const QJsonObject object = document.object();
    const std::optional<QString> reportID = json::toString(object.value(QStringLiteral("report_id")));
    const std::optional<QString> receivedAt = json::toString(object.value(QStringLiteral("received_at")));
    const std::optional<bool> storedAudio = json::toBool(object.value(QStringLiteral("stored_audio")));
    // Checked in this order, so a receipt missing several fields names only the first of them.
    if (!reportID)
        return decodingError(QStringLiteral("The receipt has no text \"report_id\"."));
    if (!receivedAt)
        return decodingError(QStringLiteral("The receipt has no text \"received_at\"."));
    if (!storedAudio)
        return decodingError(QStringLiteral("The receipt has no boolean \"stored_audio\"."));
    return TranscriptFeedbackSubmissionResponse{*reportID, *receivedAt, *storedAudio};
}

std::optional<QString> appVersionString(const QVariantMap &info)
{
    const std::optional<QString> shortVersion = trimmedInfoString(info, "CFBundleShortVersionString");
    const std::optional<QString> build = trimmedInfoString(info, "CFBundleVersion");
    // E.g. short "2.1" and build "340" give "2.1 (340)"; build "2.1" gives "2.1"; a blank short
    // with build "340" gives "340".
    if (shortVersion && !shortVersion->isEmpty()) {
        if (!build || build->isEmpty() || *build == *shortVersion)
            return *shortVersion;
        return *shortVersion + QStringLiteral(" (") + *build + u')';
    }
    if (build && !build->isEmpty())
        return *build;
    return std::nullopt;
}

std::optional<QString> appVersionString()
{
    return appVersionString(platform::AppInfo::system().infoDictionary());
}

// The HTTP client is a child of the uploader and is freed with it.
TranscriptFeedbackUploader::TranscriptFeedbackUploader(TranscriptFeedbackUploadSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(new platform::HttpClient(this))
{
}

TranscriptFeedbackUploader::~TranscriptFeedbackUploader()
{
    // No completion runs once the uploader is gone.
    for (platform::HttpReply *reply : std::as_const(m_inFlight)) {
        // Disconnected first, so a finished signal raised by the abort cannot reach handlers that
        // capture this.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

void TranscriptFeedbackUploader::cancel()
{
    // A submission still being prepared on the worker compares this when its result arrives and
    // ends as cancelled instead of being sent.
    ++m_cancelGeneration;
    // Iterates a copy, since each reply's finished handler removes it from m_inFlight.
    const QSet<platform::HttpReply *> replies = m_inFlight;
    for (platform::HttpReply *reply : replies) {
        // Marked before the abort, so the finished handler sees the cancellation however soon it
        // runs.
        reply->setProperty(kCancelledProperty, true);
        reply->abort();
    }
}

void TranscriptFeedbackUploader::submitFeedback(const TranscriptHistoryEntry &entry, const feedbackDraft &draft,
                                                QObject *context, Completion done)
{
    // With no origin in the settings, the current origin is read at each submission.
    const QUrl origin = m_settings.apiOrigin.value_or(origins::apiOrigin());
    // One id per submission, carried unchanged by both the primary and the fallback attempt.
    const QString submissionID = QStringLiteral("tfr_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    Encoded frame;
    frame.appVersion = appVersionString();
    frame.primaryURL = feedbackEndpointURL(origin);
    frame.fallbackURL = fallbackFeedbackURL(origin, m_settings.legacyAPIHost, m_settings.fallbackAPIOrigin);

    const QPointer<TranscriptFeedbackUploader> self(this);
    // With no context, the uploader's own lifetime is the only condition for done to run.
    const QPointer<QObject> guard(context ? context : this);
    const quint64 generation = m_cancelGeneration;
    const qint64 clipMaxBytes = m_settings.clipMaxBytes;
    // The clip is read, Base64-encoded and the body built on a worker thread; the rest
    // happens back on the GUI thread, only while the uploader and the caller live.
    QThreadPool::globalInstance()->start(
        [self, guard, generation, clipMaxBytes, entry, draft, submissionID, frame, done] {
            Encoded encoded = frame;
            std::optional<TranscriptFeedbackError> failure;
            QString readError;
            std::optional<TranscriptFeedbackPreparedRequest> prepared =
                prepareFeedbackRequest(entry, draft, &readError, ClipReading::whole, clipMaxBytes);
            if (!prepared) {
                failure = makeError(TranscriptFeedbackError::Kind::preparation, QStringLiteral("FileIO"), 0, readError);
            } else {
                encoded.installID = origins::installID();
                encoded.body = remoteBody(*prepared, submissionID, encoded.installID, encoded.appVersion);
                if (encoded.body.isEmpty())
                    failure = makeError(TranscriptFeedbackError::Kind::encoding, QStringLiteral("QJsonDocument"), 0,
                                        QStringLiteral("The report could not be encoded."));
            }
            // Queued to the application object so the rest runs on the GUI thread, after the
            // worker's task has returned.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, guard, generation, encoded = std::move(encoded), failure, done] {
                    // When the uploader or the caller is gone, done never runs.
                    if (!self || !guard)
                        return;
                    // cancel() ran while the body was being built: nothing is sent, and done gets
                    // a cancellation, which is never retried.
                    if (generation != self->m_cancelGeneration) {
                        TranscriptFeedbackError cancelled =
                            makeError(TranscriptFeedbackError::Kind::transport, QLatin1String(kTransportErrorDomain),
                                      platform::http_module::kOperationCanceledError, QStringLiteral("Cancelled"));
                        cancelled.cancelled = true;
                        done(cancelled);
                    } else if (failure) {
                        done(*failure);
                    } else {
                        self->sendEncoded(encoded, guard, done);
                    }
                },
                Qt::QueuedConnection);
        });
}

void TranscriptFeedbackUploader::sendEncoded(const Encoded &encoded, QPointer<QObject> context, Completion done)
{
    platform::HttpRequest request;
    request.url = encoded.primaryURL;
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                       {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
                       {QByteArrayLiteral("X-Quillmere-Install-ID"), encoded.installID.toUtf8()}};
    if (encoded.appVersion)
        request.headers.append({QByteArrayLiteral("X-Quillmere-App-Version"), encoded.appVersion->toUtf8()});
    request.body = encoded.body;
    // The same value is Qt's silence time-out and the deadline for the whole attempt.
    request.transferTimeoutMs = m_settings.transferTimeoutMs;

    const std::optional<QUrl> fallback = encoded.fallbackURL;
    sendFeedbackAttempt(request, context, [this, request, fallback, context, done](const AttemptResult &first) {
        // Without a fallback URL, or on success, the first outcome is final.
        if (!fallback || first.outcome) {
            done(first.outcome);
            return;
        }
        const TranscriptFeedbackError &error = first.outcome.error();
        // E.g. a 502 with an HTML body from something in front of the service is retried; a 400
        // carrying the service's error envelope is not.
        const bool retry = error.kind == TranscriptFeedbackError::Kind::transport ? isRetryableFeedbackError(error)
                                                                                  : !isAPIErrorEnvelope(first.body);
        if (!retry) {
            done(first.outcome);
            return;
        }
        // The same request, headers and body (so the same submission id); only the URL changes.
        platform::HttpRequest second = request;
        second.url = *fallback;
        // The fallback attempt's outcome is final, whatever it is.
        sendFeedbackAttempt(second, context, [done](const AttemptResult &last) { done(last.outcome); });
    });
}

void TranscriptFeedbackUploader::sendFeedbackAttempt(platform::HttpRequest request, QObject *context,
                                                     AttemptCompletion done)
{
    // The service's answers are untrusted: a redirect could carry the report to another
    // host, so none is followed.
    request.followsRedirects = false;
    // Without a bound the network thread reads a flooding reply ahead into memory far
    // faster than it is taken here, and the cap below would come hundreds of MB late.
    request.readBufferBytes = kReplyReadBufferBytes;
    platform::HttpReply *reply = m_network->post(std::move(request));
    // Tracked until its finished handler runs, so cancel() and the destructor can reach it.
    m_inFlight.insert(reply);
    const QPointer<QObject> guard(context ? context : this);
    // Qt's transfer time-out only measures silence; a reply trickling a byte now and then
    // would never end without a deadline for the whole attempt.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, timeoutMs = m_settings.transferTimeoutMs] {
        reply->setProperty(kEndedCodeProperty, platform::http_module::kTimeoutError);
        reply->setProperty(kEndedProperty, QStringLiteral("No complete reply within %1 ms.").arg(timeoutMs));
        reply->abort();
    });
    deadline->start(m_settings.transferTimeoutMs);
    auto received = std::make_shared<QByteArray>();
    const auto take = [reply, received, cap = m_settings.replyMaxBytes] {
        // Once the reply is closed or ended here, later data is ignored.
        if (!reply->isOpen() || !reply->property(kEndedProperty).isNull())
            return;
        *received += reply->read(cap + 1 - received->size());
        if (received->size() > cap) {
            // Cleared, so an oversized body never reaches the retry decision.
            received->clear();
            reply->setProperty(kEndedCodeProperty, platform::http_module::kUnknownContentError);
            reply->setProperty(kEndedProperty, QStringLiteral("The reply is longer than %1 bytes.").arg(cap));
            reply->abort();
        }
    };
    connect(reply, &platform::HttpReply::readyRead, this, take);
    connect(reply, &platform::HttpReply::finished, this, [this, reply, guard, done, take, received] {
        m_inFlight.remove(reply);
        // Deleted later, so the reply stays usable for the rest of this handler.
        reply->deleteLater();
        // Takes any data that arrived with the finish and was never read through readyRead.
        take();
        const QByteArray bytes = *received;
        const std::optional<int> status = reply->httpStatus();
        const int networkError = reply->error();
        const bool cancelled = reply->property(kCancelledProperty).toBool();
        const QVariant ended = reply->property(kEndedProperty);
        // Qt reports 4xx and 5xx replies as errors of 200 and above; those are HTTP replies.
        const bool transportFailure = cancelled || ended.isValid() || !status ||
                                      (networkError != platform::http_module::kNoError &&
                                       networkError < platform::http_module::kFirstReplyErrorCode);
        // Checked after the cleanup, so the reply is removed and freed even when the caller is
        // gone.
        if (!guard)
            return;
        if (transportFailure) {
            // A cancellation takes precedence: when both markers are set, the reply's own error
            // and description are reported.
            const bool endedHere = ended.isValid() && !cancelled;
            TranscriptFeedbackError error =
                makeError(TranscriptFeedbackError::Kind::transport, QLatin1String(kTransportErrorDomain),
                          endedHere ? reply->property(kEndedCodeProperty).toInt() : networkError,
                          endedHere ? ended.toString() : reply->errorString());
            error.cancelled = cancelled;
            // A missing HTTP module marks the error, and isRetryableFeedbackError then refuses the
            // fallback attempt.
            error.uploadUnavailable = reply->moduleUnavailable();
            done(AttemptResult{error, bytes});
            return;
        }
        // Redirects are not followed, so a 3xx lands here as a status error too.
        if (std::optional<TranscriptFeedbackError> error = feedbackHTTPError(bytes, *status)) {
            done(AttemptResult{*error, bytes});
            return;
        }
        // Only a reply with a 2xx status reaches the receipt decoder.
        done(AttemptResult{decodeFeedbackReceipt(bytes), bytes});
    });
}

} // namespace quillmere
