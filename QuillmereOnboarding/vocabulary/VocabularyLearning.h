#pragma once

#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyDocument.h"

// Learning from a corrected transcript: each replacement pair becomes an explicit entry
// scoped to the application the dictation went to.
namespace quillmere {

// Up to four name-like context words, else up to four preferred texts.
QStringList collectFeedbackContextTerms(const QString &context, const QList<ReplacementPair> &pairs);

// The entry becomes the pair's explicit correction, scoped to `appName`, stamped `now`,
// its learning history cleared (VocabularyDocumentEdits runs the edit).
void stampExplicitCorrection(VocabularyEntry &entry, const ReplacementPair &pair, const QString &appName,
                             const QStringList &contextTerms, const QString &now);

} // namespace quillmere
