#pragma once

#include <QString>
#include <QStringList>

// Text functions behind learning from a corrected transcript: tokens and words, whole-word
// matches, word classes and how alike two short texts are. Pure; any thread.
namespace quillmere {

const QStringList &nameStopWords();

// Runs of ASCII letters and digits, optionally led by "#" or "@" and joined by one of
// "._/+:#-".
QStringList tokenizeVocabularyWords(const QString &text);
// Runs of letters, numbers and apostrophes.
QStringList splitFeedbackWords(const QString &text);
// The phrase (two words or more) stands in the text as whole words, any whitespace between.
bool findWholeWordMatch(const QStringList &words, const QString &text);
// The word stands in the text as a whole word somewhere other than a sentence's start.
bool occursMidSentence(const QString &word, const QString &text);
bool isNameLikeWord(const QString &word);
bool isDistinctiveTerm(const QString &text);
// Lower-cased letters and numbers only.
QString compactForm(const QString &text);
// Levenshtein distance over characters; `maximum + 1` once it is known to exceed `maximum`.
int boundedEditDistance(const QString &a, const QString &b, int maximum);
bool isPlausibleMishearing(const QString &source, const QString &target);
bool isAcronymOfLongerPhrase(const QString &source, const QString &target);

} // namespace quillmere
