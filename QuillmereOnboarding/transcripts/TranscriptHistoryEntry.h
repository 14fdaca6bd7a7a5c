#pragma once

#include "runtime_files/FileIO.h"
#include "runtime_files/ShownText.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillmere {

// One record of the transcript history the runtime writes. Field names are the JSON keys.
struct TranscriptHistoryEntry {
    QString id;
    QString created_at;
    QString inserted_text;
    QString recognized_text;
    QString app_name;
    QString window_title;
    QString target_label;
    QString audio_relative_path;
    qint64 audio_duration_ms = 0;
    qint64 audio_sample_rate = 16000;
    QString model_name;
    QString preview_model_name;
    bool voice_send_used = false;
    QString raw_recognition_text;
    QString context_prompt;
    QStringList context_name_candidates;
    bool context_available = false;
    QList<QStringList> applied_corrections;
    QString formatting_input_text;
    QString formatting_output_text;
    QString runtime_version;
    QString runtime_build_id;

    // Not stored: true when `id` was made at read time because the file had none, so a
    // fresh read of the same record carries another one.
    bool idGeneratedOnRead = false;

    // A default record with a fresh random id.
    static TranscriptHistoryEntry makeDefault();

    // Equal in every stored field but `id`.
    bool sameRecordApartFromID(const TranscriptHistoryEntry &other) const;
    bool operator==(const TranscriptHistoryEntry &other) const = default;
};

using TranscriptHistory = QList<TranscriptHistoryEntry>;

// Tolerant per key: a missing or mistyped value keeps its default; other keys are dropped.
TranscriptHistoryEntry decodeTranscriptHistoryEntry(const QJsonObject &object);
// All 22 keys, always.
QJsonObject encodeTranscriptHistoryEntry(const TranscriptHistoryEntry &entry);

// Asked every few thousand records: true ends a decode early, with nothing.
using HistoryDecodeStop = std::function<bool()>;
inline constexpr qsizetype kHistoryDecodeStopInterval = 4096;
// Strict per element: nothing when the bytes are not a JSON array of objects.
std::optional<TranscriptHistory> decodeTranscriptHistory(const QByteArray &bytes, const HistoryDecodeStop &stop = {});
// The same through Qt's JSON tree, which the above falls back to for anything unusual.
std::optional<TranscriptHistory> decodeTranscriptHistoryThroughTree(const QByteArray &bytes,
                                                                    const HistoryDecodeStop &stop = {});
// Pretty-printed, keys sorted.
QByteArray encodeTranscriptHistory(const TranscriptHistory &entries);
// What the writers below write: that, or compact when only that fits the reader's cap;
// nothing when not even that fits.
std::optional<QByteArray> transcriptHistoryFileBytes(const TranscriptHistory &entries);

// The file as it is now; nothing when it is missing, unreadable or not a history.
std::optional<TranscriptHistory> readTranscriptHistoryFile(const QString &path);
// The history as the page shows it: any failure reads as an empty list.
TranscriptHistory loadTranscriptHistory(const QString &path);

// Writes the list as the whole file, atomically, creating its folder and keeping the
// file's mode. False on failure (a list too large to read back included), with the old
// file left whole; `error` says why.
bool writeTranscriptHistory(const TranscriptHistory &entries, const QString &path, QString *error = nullptr);
// writeTranscriptHistory() over the file only while it is still the one read (`read`):
// the runtime writes it without a lock. `written`, when given, receives the bytes.
fileio::ReplaceOutcome replaceTranscriptHistoryIfUnchanged(const TranscriptHistory &entries, const QString &path,
                                                           const fileio::FileStamp &read, QString *error = nullptr,
                                                           QByteArray *written = nullptr);

// --- Derived values ---

// What the derived values give is cut as every shown text is (ShownText.h): the
// labels are one line; a transcript text may run over many.
inline constexpr qsizetype kEntryLabelMaxLength = text::kShownLabelMaxLength;
inline constexpr qsizetype kEntryTextMaxLength = text::kShownTextMaxLength;

QString entryDisplayText(const TranscriptHistoryEntry &entry);
QString entryRecognizedText(const TranscriptHistoryEntry &entry);
QString entryAppLabel(const TranscriptHistoryEntry &entry);
std::optional<QString> entryWindowLabel(const TranscriptHistoryEntry &entry);
// Only the internet date-time form: "T", a zone designator, an optional fraction.
std::optional<QDateTime> entryCreatedDate(const TranscriptHistoryEntry &entry);
// The same instant in milliseconds since 1970 UTC, read without a QDateTime (fast).
std::optional<qint64> entryCreatedMSecsSinceEpoch(const TranscriptHistoryEntry &entry);
// Where the clip would be, inside the audio folder; nothing for a blank path, an
// absolute one or one with a ".." component.
std::optional<QString> entryAudioURL(const TranscriptHistoryEntry &entry);

// The one check before a clip is read, copied, played or deleted: the entry's clip
// path resolves (links followed) to a regular file inside the audio folder. Gives the
// path to use, or nothing. A link leading out and a FIFO are refused.
std::optional<QString> usableClipPath(const TranscriptHistoryEntry &entry);

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::TranscriptHistoryEntry)
