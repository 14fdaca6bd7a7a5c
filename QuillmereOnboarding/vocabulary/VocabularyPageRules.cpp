/*
 * Pure functions behind the vocabulary page. They split the add-words field into words, judge
 * whether those words can be added, and title the add button. They also turn an entry's state and
 * counts into its badge and detail line, and word a refused edit for the error banner. The add
 * check and the button title both go through splitVocabularyInput, so the title counts exactly the
 * words an add would submit.
 */
#include "vocabulary/VocabularyPageRules.h"

#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEdits.h"

#include <algorithm>
#include <cerrno>

namespace quillmere {

QStringList splitVocabularyInput(const QString &pendingWords)
{
    // Each separator ends the current word, and flush trims it and drops empty pieces: "a,,b ;c "
    // gives ["a", "b", "c"], and a field of separators alone gives an empty list.
    QStringList words;
    QString current;
    const auto flush = [&] {
        const QString word = text::trimmed(current);
        if (!word.isEmpty())
            words.append(word);
        current.clear();
    };
    for (const QString &character : text::characters(pendingWords)) {
        if (character == u"," || character == u";" || text::isWhiteSpaceCharacter(character))
            flush();
        else
            current += character;
    }
    // Flushes the last word, which no separator follows.
    flush();
    return words;
}

bool canAddPendingWords(const QString &pendingWords)
{
    const QStringList words = splitVocabularyInput(pendingWords);
    // An empty or separator-only field can't be added, and a single rejected word blocks the whole
    // add.
    return !words.isEmpty() &&
           std::all_of(words.begin(), words.end(), [](const QString &w) { return isSingleVocabularyWord(w, false); });
}

QString addButtonTitle(const QString &pendingWords)
{
    // Counts every split word, valid or not: "a b" gives "Add 2", while one word or none gives
    // "Add".
    const qsizetype count = splitVocabularyInput(pendingWords).size();
    return count < 2 ? QStringLiteral("Add") : QStringLiteral("Add %1").arg(count);
}

QString vocabularyStateLabel(const VocabularyEntry &entry)
{
    // Compared trimmed and lowercased, so " Paused " shows "Paused"; an empty or unrecognised
    // state falls through to "Learning".
    const QString state = text::lowercased(text::trimmed(entry.state));
    if (state == QLatin1String("manual"))
        return QStringLiteral("Manual");
    if (state == QLatin1String("explicit"))
        return QStringLiteral("Reviewed");
    if (state == QLatin1String("active") || state == QLatin1String("active_legacy"))
        return QStringLiteral("Active");
    if (state == QLatin1String("paused"))
        return QStringLiteral("Paused");
    return QStringLiteral("Learning");
}

QString vocabularyDetailLine(const VocabularyEntry &entry)
{
    // Made for every row of a long list at once: most are the first part alone, a shared text.
    const QString heard = text::trimmed(entry.originalWord);
    QString line = heard.isEmpty() ? QStringLiteral("Recognition hint")
                                   : QStringLiteral("Use instead of \u201C%1\u201D").arg(heard);
    const auto add = [&line](const QString &part) { line += QStringLiteral(" \u00B7 ") + part; };
    // Counts show only for observed entries, and the application for observed and explicit ones.
    // An observed entry with 1 occurrence, 3 uses and app "Editor" reads "… · 1 correction · 3
    // uses · Editor".
    const bool observed = entry.source == QLatin1String("observed");
    if (observed && entry.occurrences > 0)
        add(QStringLiteral("%1 %2").arg(entry.occurrences).arg(entry.occurrences == 1 ? "correction" : "corrections"));
    if (observed && entry.useCount > 0)
        add(QStringLiteral("%1 %2").arg(entry.useCount).arg(entry.useCount == 1 ? "use" : "uses"));
    const QString app = text::trimmed(entry.appName);
    if ((observed || entry.source == QLatin1String("explicit")) && !app.isEmpty())
        add(app);
    return line;
}

QString vocabularyEditFailureMessage(const VocabularyError &error)
{
    // The writer refuses a document over the cap with EFBIG; the system's words for it
    // ("File too large") tell the user neither what happened nor what to do.
    if (error.is(VocabularyError::Domain::posix, EFBIG))
        return QStringLiteral("The vocabulary is full. Remove entries to make room.");
    return error.message;
}

} // namespace quillmere
