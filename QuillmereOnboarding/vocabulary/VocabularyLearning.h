#pragma once

#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyDocument.h"

// Learning from a corrected transcript: each replacement pair becomes an explicit entry
// scoped to the application the dictation went to.
namespace quillmere {

// Up to four name-like context words, else up to four preferred texts.
QStringList collectFeedbackContextTerms(const QString &context, const QList<ReplacementPair> &pairs);

// The edit run under the vocabulary lock: learned entries head the document in pair
// order; an entry with the same correction key is turned explicit in place.
void upsertExplicitCorrections(VocabularyDocument &document, const QList<ReplacementPair> &pairs,
                               const QString &appName, const QStringList &contextTerms);

} // namespace quillmere
