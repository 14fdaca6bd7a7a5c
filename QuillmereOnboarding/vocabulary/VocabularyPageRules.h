#pragma once

#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyError.h"

// What the vocabulary page shows and checks, as pure functions of its state.
namespace quillmere {

// The words of the add-words field: split at white space, line breaks, "," and ";".
QStringList splitVocabularyInput(const QString &pendingWords);
// At least one word, and every word a single vocabulary word.
bool canAddPendingWords(const QString &pendingWords);
// "Add", or "Add N" for two words or more.
QString addButtonTitle(const QString &pendingWords);

// The badge: "Manual", "Reviewed", "Active", "Paused" or "Learning".
QString vocabularyStateLabel(const VocabularyEntry &entry);
// "Use instead of “…”" or "Recognition hint", then counts and the application.
QString vocabularyDetailLine(const VocabularyEntry &entry);

// What the error banner says for an add or a correction the manager refused: its own
// message, except for a vocabulary that would grow past what its reader takes, which is
// said to be full, with what makes room.
QString vocabularyEditFailureMessage(const VocabularyError &error);

} // namespace quillmere
