#pragma once

#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyError.h"

// Input checks, stamps and document edits shared by the vocabulary manager, its page and
// its editor.
namespace quillmere {

inline constexpr qsizetype kSingleWordCharacters = 64;
inline constexpr qsizetype kPhraseCharacters = 96;
inline constexpr qsizetype kHeardAsWordLimit = 4;

// Lower-cased trimmed heard text, U+001F, lower-cased trimmed preferred text.
QString vocabularyCorrectionKey(const QString &heard, const QString &preferred);
QString vocabularyCorrectionKey(const VocabularyEntry &entry);

// One word of at most 64 characters with a letter or a number; `emptyResult` for blank text.
bool isSingleVocabularyWord(const QString &text, bool emptyResult);
// One or two words within 96 characters, each with a letter or a number.
bool isObservedVocabularyPhrase(const QString &text);
// One to four words within 96 characters, each with a letter or a number.
bool isWithinWordLimit(const QString &text, bool emptyResult);

// Code 1 for a preferred text that is not one word, code 2 for a heard-as text that is
// not one to four words.
VocabularyStatus validateManualCorrection(const QString &preferred, const QString &heardAs);

// Makes the entry a plain manual, global entry stamped `now`, its learning history cleared.
void markEntryManual(VocabularyEntry &entry, const QString &now);

// A new manual entry as the page creates it: 32-digit id, stamped `now`.
VocabularyEntry newManualVocabularyEntry(const QString &original, const QString &replacement, const QString &now);

// The manager's edits of the document, run under the vocabulary lock and stamped `now`.
// Each word becomes a manual entry (or turns one with its key manual), heading the
// document in the given order; its key is no longer dismissed.
void addManualWords(VocabularyDocument &document, const QStringList &words, const QString &now);
// The entry `id` takes the corrected texts, its former key dismissed; an entry that left
// the document meanwhile is added again with them.
void applyManualCorrection(VocabularyDocument &document, const QString &id, const QString &original,
                           const QString &replacement, const QString &now);

} // namespace quillmere
