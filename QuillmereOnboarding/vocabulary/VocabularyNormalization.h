#pragma once

#include "vocabulary/VocabularyDocument.h"

#include <QSet>

#include <optional>

// The canonical, bounded form of the vocabulary that this application publishes and
// writes back, however long the runtime learns. Pure functions; any thread.
namespace quillmere {

inline constexpr qint64 kFirstSchemaWithStoredStates = 2;
inline constexpr qsizetype kObservedEntriesKept = 128;
inline constexpr qsizetype kEvidenceIdsKept = 16;
inline constexpr qsizetype kDismissedCorrectionsKept = 256;
inline constexpr qsizetype kApplicationsKept = 8;
inline constexpr qsizetype kContextTermsKept = 4;
inline constexpr qsizetype kContextWordCharacters = 64;
inline constexpr qsizetype kContextTermCharacters = 96;

// Zero counts and evidence, no timestamps of use or sight, no application evidence.
void clearVocabularyLearning(VocabularyEntry &entry);

// U+0027 or U+2019, as one character.
bool isVocabularyApostrophe(const QString &character);
// A character that is a letter or a number.
bool isLetterOrNumberCharacter(const QString &character);

// The seven state values, built once.
const QSet<QString> &knownVocabularyStates();

void normalizeVocabularyDocument(VocabularyDocument &document);
VocabularyEntry normalizedVocabularyEntry(VocabularyEntry entry, qint64 storedSchemaVersion);
QString normalizedVocabularyState(const VocabularyEntry &entry, qint64 storedSchemaVersion);
bool isTitleCasedTwoWordCorrection(const VocabularyEntry &entry);

// True when the entry at `a` ranks before the entry at `b` among observed entries.
bool observedEntryPrecedes(const QList<VocabularyEntry> &entries, qsizetype a, qsizetype b);

// For each distinct trimmed text its last occurrence; only the `limit` latest, in input order.
QStringList recentUniqueStrings(const QStringList &strings, qsizetype limit);

struct AppEvidencePair {
    QString name;
    qint64 count = 0;
};
// Higher count first; equal counts by the locale's case-insensitive order of the names,
// and names equal that way by their code-point order.
bool appEvidenceOrder(const AppEvidencePair &a, const AppEvidencePair &b);
QMap<QString, qint64> normalizedAppEvidence(const QMap<QString, qint64> &evidence);

QStringList normalizedContextTerms(const QStringList &terms);
QStringList normalizedObservedContextTerms(const QStringList &terms);
std::optional<QString> normalizedTwoWordContextTerm(const QString &term);

} // namespace quillmere
