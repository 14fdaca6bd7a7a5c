#pragma once

#include "runtime_files/FileIO.h"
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

// The deletions kept: none when there is no file; nothing when it cannot be read. The file
// is this application's own, so a link at its name is not followed (it reads as
// unreadable). `stamp`, when given, receives what the file was while it was read.
std::optional<TranscriptHistory> readPendingTranscriptDeletions(const QString &path,
                                                                std::optional<fileio::FileStamp> *stamp = nullptr);

// Removes the kept file once its deletions are done, only while it is still the one read
// (`read`): deletions kept meanwhile by a quit stay.
void removePendingTranscriptDeletions(const QString &path, const fileio::FileStamp &read);

} // namespace quillmere
