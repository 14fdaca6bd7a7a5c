#pragma once

#include "transcripts/TranscriptHistoryEntry.h"

#include <QString>

#include <optional>

// Deletions of transcripts that a quit cut short, kept beside the history in a file of
// this application's own, so that the next start finishes them: a transcript the user
// deleted never comes back. The history itself keeps the runtime's format.
namespace quillmere {

// "quillmere_transcript_history.json" gives "quillmere_transcript_history.pending.json".
QString pendingTranscriptDeletionsPath(const QString &historyPath);

// Adds `entries` to those kept already (an unreadable kept file is replaced: what it held
// could not be applied anyway). False when the file could not be written; `error` says why.
bool keepPendingTranscriptDeletions(const QString &path, const TranscriptHistory &entries, QString *error);

// The deletions kept: none when there is no file; nothing when it cannot be read.
std::optional<TranscriptHistory> readPendingTranscriptDeletions(const QString &path);

} // namespace quillmere
