#pragma once

#include "transcripts/TranscriptFeedbackPayload.h"

#include <optional>

namespace quillmere {

struct TranscriptFeedbackExportResult {
    QString bundleURL;
    QString markdownURL;
};

// Writes one report bundle (feedback.json, feedback.md and, when included, a copy of the
// clip) into a new folder of the exports folder. Nothing on failure, `error` saying why;
// what was written before the failing step stays.
std::optional<TranscriptFeedbackExportResult>
exportFeedbackBundle(const TranscriptHistoryEntry &entry, const feedbackDraft &draft, QString *error = nullptr);

// The human-readable report, lines joined with "\n", no line break at the end.
QString renderFeedbackReport(const TranscriptHistoryEntry &entry, const QString &correctedText, const QString &notes,
                             bool includeContext, const std::optional<QString> &clipFileName,
                             const std::optional<QString> &bundleFolder);

// The local time as "yyyyMMdd-HHmmss", whatever the user's locale.
QString feedbackExportTimestamp();

// The bundle folder's name for an entry at a timestamp.
QString feedbackBundleName(const TranscriptHistoryEntry &entry, const QString &timestamp);

// Creates the exports folder and opens it on the desktop; false when either fails.
bool openFeedbackExportsFolder();

// True when the exports folder holds anything that is not hidden. Never creates it.
bool hasVisibleFeedbackExports();

} // namespace quillmere
