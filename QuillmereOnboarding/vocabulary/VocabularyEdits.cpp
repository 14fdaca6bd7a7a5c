#include "vocabulary/VocabularyEdits.h"

#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyNormalization.h"

#include <algorithm>

namespace quillmere {
namespace {

bool hasLetterOrNumber(const QString &word)
{
    const QStringList characters = text::characters(word);
    return std::any_of(characters.begin(), characters.end(), isLetterOrNumberCharacter);
}

bool isPhraseOf(const QString &text, qsizetype maxWords)
{
    const QString trimmed = text::trimmed(text);
    if (text::characterCount(trimmed) > kPhraseCharacters)
        return false;
    const QStringList words = text::splitAtWhiteSpace(trimmed);
    if (words.isEmpty() || words.size() > maxWords)
        return false;
    return std::all_of(words.begin(), words.end(), hasLetterOrNumber);
}

} // namespace

QString vocabularyCorrectionKey(const QString &heard, const QString &preferred)
{
    return text::lowercased(text::trimmed(heard)) + QChar(0x1F) + text::lowercased(text::trimmed(preferred));
}

QString vocabularyCorrectionKey(const VocabularyEntry &entry)
{
    return vocabularyCorrectionKey(entry.originalWord, entry.replacementWord);
}

// ASCII text has one character per unit (CR LF aside, which is white space anyway).
static bool isAsciiSingleWord(const QString &trimmed)
{
    bool letterOrDigit = false;
    for (const QChar c : trimmed) {
        if (c.isSpace())
            return false;
        letterOrDigit = letterOrDigit || c.isLetterOrNumber();
    }
    return letterOrDigit && trimmed.size() <= kSingleWordCharacters;
}

bool isSingleVocabularyWord(const QString &text, bool emptyResult)
{
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        return emptyResult;
    if (std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return isAsciiSingleWord(trimmed);
    const QStringList characters = text::characters(trimmed);
    if (characters.size() > kSingleWordCharacters)
        return false;
    if (std::any_of(characters.begin(), characters.end(),
                    [](const QString &c) { return text::isWhiteSpaceCharacter(c); }))
        return false;
    return hasLetterOrNumber(trimmed);
}

bool isObservedVocabularyPhrase(const QString &text)
{
    return !text::trimmed(text).isEmpty() && isPhraseOf(text, 2);
}

bool isWithinWordLimit(const QString &text, bool emptyResult)
{
    if (text::trimmed(text).isEmpty())
        return emptyResult;
    return isPhraseOf(text, kHeardAsWordLimit);
}

VocabularyStatus validateManualCorrection(const QString &preferred, const QString &heardAs)
{
    if (!isSingleVocabularyWord(preferred, false))
        return VocabularyError::vocabulary(VocabularyError::kInvalidInput, QStringLiteral("Enter one preferred word."));
    if (!isWithinWordLimit(heardAs, true))
        return VocabularyError::vocabulary(VocabularyError::kHeardAsTooLong,
                                           QStringLiteral("\u2018Heard as\u2019 must be four words or fewer."));
    return std::nullopt;
}

void markEntryManual(VocabularyEntry &e, const QString &now)
{
    e.source = QStringLiteral("manual");
    e.state = QStringLiteral("manual");
    e.updatedAt = now;
    clearVocabularyLearning(e);
    e.scope = QStringLiteral("global");
    e.contextTerms.clear();
}

VocabularyEntry newManualVocabularyEntry(const QString &original, const QString &replacement, const QString &now)
{
    VocabularyEntry e = defaultVocabularyEntry(text::newCompactUuidString());
    e.originalWord = original;
    e.replacementWord = replacement;
    e.createdAt = now;
    markEntryManual(e, now);
    return e;
}

namespace {

void removeAll(QStringList &list, const QString &item)
{
    list.removeAll(item);
}

qsizetype indexOfKey(const QList<VocabularyEntry> &entries, const QString &key)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (vocabularyCorrectionKey(entries[i]) == key)
            return i;
    }
    return -1;
}

} // namespace

void addManualWords(VocabularyDocument &document, const QStringList &words, const QString &now)
{
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        const QString &word = words[i];
        const QString key = vocabularyCorrectionKey(QString(), word);
        removeAll(document.dismissedCorrections, key);
        const qsizetype found = indexOfKey(document.entries, key);
        if (found >= 0) {
            VocabularyEntry &entry = document.entries[found];
            entry.replacementWord = word;
            markEntryManual(entry, now);
        } else {
            document.entries.prepend(newManualVocabularyEntry(QString(), word, now));
        }
    }
}

void applyManualCorrection(VocabularyDocument &document, const QString &id, const QString &original,
                           const QString &replacement, const QString &now)
{
    const QString newKey = vocabularyCorrectionKey(original, replacement);
    const auto found = std::find_if(document.entries.begin(), document.entries.end(),
                                    [&](const VocabularyEntry &e) { return e.id == id; });
    removeAll(document.dismissedCorrections, newKey);
    if (found == document.entries.end()) {
        // The entry left the document meanwhile; keep what the user typed.
        document.entries.prepend(newManualVocabularyEntry(original, replacement, now));
        return;
    }
    const QString oldKey = vocabularyCorrectionKey(*found);
    if (oldKey != newKey && !text::trimmed(found->originalWord).isEmpty() &&
        !document.dismissedCorrections.contains(oldKey))
        document.dismissedCorrections.append(oldKey);
    found->originalWord = original;
    found->replacementWord = replacement;
    markEntryManual(*found, now);
}

} // namespace quillmere
