#pragma once

#include "transcripts/TranscriptHistoryEntry.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// The user's four choices of a report.
struct feedbackDraft {
    QString correctedText;
    QString notes;
    bool includeAudio = false;
    bool includeContext = false;
};

struct TranscriptFeedbackWordDiff {
    QString kind; // "insert" or "remove"
    qint64 offset = 0;
    QString value;
    bool operator==(const TranscriptFeedbackWordDiff &) const = default;
    QJsonObject toJson() const;
};

struct TranscriptFeedbackTranscriptPayload {
    QString id;
    QString created_at;
    std::optional<QString> app_name;
    std::optional<QString> window_title;
    std::optional<QString> target_label;
    std::optional<QString> model_name;
    std::optional<QString> preview_model_name;
    QString inserted_text;
    QString recognized_text;
    bool voice_send_used = false;
    std::optional<qint64> audio_duration_ms;
    std::optional<QString> audio_file_name;
    std::optional<QString> raw_recognition_text;
    std::optional<QString> context_prompt;
    std::optional<QStringList> context_name_candidates;
    bool context_available = false;
    QList<QStringList> applied_corrections;
    std::optional<QString> formatting_input_text;
    std::optional<QString> formatting_output_text;
    std::optional<QString> runtime_version;
    std::optional<QString> runtime_build_id;
    // Absent values are left out, never null.
    QJsonObject toJson() const;
};

struct TranscriptFeedbackBodyPayload {
    QString corrected_text;
    std::optional<QString> notes;
    bool text_changed = false;
    bool content_changed = false;
    bool formatting_changed = false;
    QList<TranscriptFeedbackWordDiff> word_diff;
    QJsonObject toJson() const;
};

struct TranscriptFeedbackPayload {
    QString schema_version = QStringLiteral("manual_feedback_v3");
    QString exported_at;
    TranscriptFeedbackTranscriptPayload transcript;
    TranscriptFeedbackBodyPayload feedback;
    QJsonObject toJson() const;
};

struct TranscriptFeedbackPreparedAttachment {
    QString sourceURL;
    QString fileName;
    QString contentType;
    QByteArray data;
};

struct TranscriptFeedbackPreparedRequest {
    TranscriptFeedbackPayload payload;
    std::optional<TranscriptFeedbackPreparedAttachment> audioAttachment;
};

// A clip is read whole only to travel inline in an upload's body (as Base64, built in
// memory); a bundle copies it piece by piece, whatever its size.
inline constexpr qint64 kFeedbackClipMaxBytes = qint64(96) * 1024 * 1024;
enum class ClipReading { whole, checkOnly };

// The payload of a report, with the clip read when the user included it (with `checkOnly`,
// only checked: the attachment's data stays empty). Fails (nothing, `error` set) only when
// an included clip cannot be read or is over `clipMaxBytes`; a clip path that does not
// pass the history's clip check counts as unreadable.
std::optional<TranscriptFeedbackPreparedRequest>
prepareFeedbackRequest(const TranscriptHistoryEntry &entry, const feedbackDraft &draft, QString *error = nullptr,
                       ClipReading reading = ClipReading::whole, qint64 clipMaxBytes = kFeedbackClipMaxBytes);

// Line breaks, paragraphs, indentation or list markers changed (words alone do not count).
bool isFormattingChanged(const QString &typed, const QString &corrected);
// Beyond this many word edits the search stops and the plain script is given instead:
// every typed word removed, every corrected word inserted. The search keeps a trace that
// grows with the square of the edit distance; this holds it near 8 MB.
inline constexpr qsizetype kMaxWordDiffEdits = 1000;

// Myers' shortest edit script over whitespace-separated words: removals by descending
// offset, then insertions by ascending offset.
QList<TranscriptFeedbackWordDiff> computeWordDiff(const QString &typed, const QString &corrected);
QString audioContentType(const QString &fileURL);
// The words of a text without indentation and list markers at line starts.
QStringList contentWords(const QString &text);

struct LineStructure {
    QList<qint64> newlineRuns;
    QStringList linePrefixes;
    bool operator==(const LineStructure &) const = default;
};
LineStructure lineStructure(const QString &text);

// "\r\n" and then "\r" become "\n".
QString normalizedLineEndings(const QString &text);

} // namespace quillmere
