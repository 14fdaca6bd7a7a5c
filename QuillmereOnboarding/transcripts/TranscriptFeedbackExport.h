#pragma once

#include "transcripts/TranscriptFeedbackPayload.h"

#include <optional>

namespace quillmere {

struct TranscriptFeedbackExportResult {
    QString bundleURL;
    QString markdownURL;
    // The user included the clip, but it could not be read: the bundle is without it.
    bool clipLeftOut = false;
};

// Writes one report bundle (feedback.json, feedback.md and, when included, a copy of the
// clip) into a new folder of the exports folder. A clip that cannot be read is left out,
// not a failure. Nothing on failure, `error` saying why; what was written before the
// failing step stays.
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

// Longer clip names are shortened in a bundle, their extension kept.
inline constexpr qsizetype kBundleClipNameMaxBytes = 128;
// The clip's name in a bundle: its own, unless it could be taken for one of the report's
// files (or their temporaries); then "clip-" goes before it.
QString bundleClipName(const QString &clipFileName);

// Creates the exports folder and opens it on the desktop; false when either fails.
bool openFeedbackExportsFolder();

// True when the exports folder holds anything that is not hidden. Never creates it.
bool hasVisibleFeedbackExports();

} // namespace quillmere
