#pragma once

#include "platform/HttpClient.h"
#include "runtime_files/Result.h"
#include "transcripts/TranscriptFeedbackPayload.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quillmere {

struct TranscriptFeedbackRemoteClientPayload {
    QString install_id;
    QString device_name;
    std::optional<QString> app_version;
    QString platform = QStringLiteral("macos");
    QJsonObject toJson() const;
};

struct TranscriptFeedbackRemoteAudioPayload {
    QString file_name;
    QString content_type;
    QString data_base64;
    QJsonObject toJson() const;
};

struct TranscriptFeedbackRemoteRequest {
    QString submission_id;
    QString schema_version;
    QString exported_at;
    TranscriptFeedbackRemoteClientPayload client;
    TranscriptFeedbackTranscriptPayload transcript;
    TranscriptFeedbackBodyPayload feedback;
    std::optional<TranscriptFeedbackRemoteAudioPayload> audio_attachment;
    QJsonObject toJson() const;
};

// The service's receipt for a stored report.
struct TranscriptFeedbackSubmissionResponse {
    QString report_id;
    QString received_at;
    bool stored_audio = false;
};

// Why a submission or one attempt failed.
struct TranscriptFeedbackError {
    enum class Kind { preparation, encoding, transport, status, decoding };
    Kind kind = Kind::transport;
    // "QuillmereFeedback" for a status error (code: the HTTP status); "QNetworkReply" for a
    // transport error (code: Qt Network's error number, as platform::http_module has them).
    QString domain;
    int code = 0;
    QString description;
    // Transport only: this code cancelled the request. A time-out is not a cancellation,
    // even where Qt reports it as an aborted operation.
    bool cancelled = false;
    // Transport only: nothing can be sent from this install (its HTTP module cannot be
    // loaded), now or on another try.
    bool uploadUnavailable = false;
};

using TranscriptFeedbackOutcome = Result<TranscriptFeedbackSubmissionResponse, TranscriptFeedbackError>;

inline constexpr int kFeedbackRequestTimeoutMs = 60 * 1000;
// A receipt or an error envelope is a few hundred bytes; a reply longer than this is
// neither, and is not read further.
inline constexpr qint64 kFeedbackReplyMaxBytes = 1024 * 1024;

// Where and how reports are sent. Tests hand in their own origins, host, bounds and time-out.
struct TranscriptFeedbackUploadSettings {
    // Nothing: origins::apiOrigin() at each submission.
    std::optional<QUrl> apiOrigin;
    QString legacyAPIHost = defaultLegacyAPIHost();
    QUrl fallbackAPIOrigin = defaultFallbackAPIOrigin();
    // The whole of one attempt, however the server spaces its bytes.
    int transferTimeoutMs = kFeedbackRequestTimeoutMs;
    qint64 replyMaxBytes = kFeedbackReplyMaxBytes;
    qint64 clipMaxBytes = kFeedbackClipMaxBytes;

    static QString defaultLegacyAPIHost();
    static QUrl defaultFallbackAPIOrigin();
};

// "/v1/transcript-feedback" resolved against an origin as a relative reference.
QUrl feedbackEndpointURL(const QUrl &apiOrigin);
// The endpoint on the fallback origin when the origin's host is the legacy host.
std::optional<QUrl>
fallbackFeedbackURL(const QUrl &apiOrigin,
                    const QString &legacyAPIHost = TranscriptFeedbackUploadSettings::defaultLegacyAPIHost(),
                    const QUrl &fallbackAPIOrigin = TranscriptFeedbackUploadSettings::defaultFallbackAPIOrigin());

// A JSON object whose "error" object has string "code" and "message".
bool isAPIErrorEnvelope(const QByteArray &body);
// The status error of an HTTP reply outside 200..299; nothing otherwise (also without a status).
std::optional<TranscriptFeedbackError> feedbackHTTPError(const QByteArray &body, std::optional<int> httpStatus);
// A transport error that this code did not cancel.
bool isRetryableFeedbackError(const TranscriptFeedbackError &error);
Result<TranscriptFeedbackSubmissionResponse, TranscriptFeedbackError> decodeFeedbackReceipt(const QByteArray &body);

// "short (build)", "short" or "build" from the information property list; nothing when both are blank.
std::optional<QString> appVersionString();
std::optional<QString> appVersionString(const QVariantMap &info);

// Sends reports. One HTTP client per uploader; the clip is read and the body built
// on a worker thread; every outcome comes back on the GUI thread.
class TranscriptFeedbackUploader : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const TranscriptFeedbackOutcome &)>;
    struct AttemptResult {
        TranscriptFeedbackOutcome outcome;
        QByteArray body; // what the server answered, for the retry decision
    };
    using AttemptCompletion = std::function<void(const AttemptResult &)>;

    explicit TranscriptFeedbackUploader(TranscriptFeedbackUploadSettings settings = {}, QObject *parent = nullptr);
    ~TranscriptFeedbackUploader() override;

    // One report, retried once on the fallback origin where the rules allow. `done` runs
    // once on the GUI thread, unless `context` is gone by then.
    void submitFeedback(const TranscriptHistoryEntry &entry, const feedbackDraft &draft, QObject *context,
                        Completion done);
    // One request, no retry, and no redirect followed: a 3xx is a failed attempt.
    void sendFeedbackAttempt(platform::HttpRequest request, QObject *context, AttemptCompletion done);
    // Ends every submission under way with a cancellation error (never retried).
    void cancel();

    const TranscriptFeedbackUploadSettings &settings() const { return m_settings; }

private:
    struct Encoded;
    void sendEncoded(const Encoded &encoded, QPointer<QObject> context, Completion done);

    TranscriptFeedbackUploadSettings m_settings;
    platform::HttpClient *m_network;
    QSet<platform::HttpReply *> m_inFlight;
    quint64 m_cancelGeneration = 0;
};

} // namespace quillmere
