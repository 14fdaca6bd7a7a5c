/*
 * Text helpers for learning from a corrected transcript: tokenizing and word splitting, whole-word
 * regex search, word classes, and likeness between short texts. wholeWordMatchStarts underlies
 * findWholeWordMatch and occursMidSentence, and compactForm and boundedEditDistance feed
 * isPlausibleMishearing. No state is shared beyond function-local statics built once on first use.
 */
#include "vocabulary/VocabularyTextMatching.h"

#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyNormalization.h"

#include <QRegularExpression>

#include <algorithm>

namespace quillmere {
namespace {

// Only ASCII letters, digits and underscore count as word characters here, so a letter outside
// that set next to the core does not block a match.
const QString kWordBefore = QStringLiteral("(?<![A-Za-z0-9_])");
const QString kWordAfter = QStringLiteral("(?![A-Za-z0-9_])");

// A match that starts or ends inside a surrogate pair has no range in the text.
bool splitsSurrogatePair(const QString &text, qsizetype start, qsizetype end)
{
    // Positions 0 and text.size() are always boundaries; elsewhere a low surrogate at the position
    // means it falls inside a pair.
    const auto inside = [&](qsizetype at) { return at > 0 && at < text.size() && text.at(at).isLowSurrogate(); };
    return inside(start) || inside(end);
}

// Where the whole-word pattern around `core` matches, in order; matches with no range in
// the text skipped. Nothing when the pattern cannot be compiled.
QList<qsizetype> wholeWordMatchStarts(const QString &core, const QString &text, bool firstOnly)
{
    // `core` is a regex fragment that callers have already escaped; the pattern is compiled again
    // on each call.
    const QRegularExpression pattern(kWordBefore + core + kWordAfter, QRegularExpression::UseUnicodePropertiesOption);
    QList<qsizetype> starts;
    if (!pattern.isValid())
        return starts;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (splitsSurrogatePair(text, match.capturedStart(), match.capturedEnd()))
            continue;
        starts.append(match.capturedStart());
        if (firstOnly)
            break;
    }
    return starts;
}

} // namespace

const QStringList &nameStopWords()
{
    static const QStringList words{"all",      "channel", "chat",    "comment",  "comments", "document",
                                   "everyone", "folks",   "message", "messages", "reply",    "team",
                                   "teams",    "there",   "thread",  "word"};
    return words;
}

QStringList tokenizeVocabularyWords(const QString &text)
{
    // Joiners only link two alphanumeric runs, so trailing punctuation is left out: "v1.2." gives
    // "v1.2", and "@team-lead's" gives "@team-lead" and "s".
    static const QRegularExpression pattern(QStringLiteral("[#@]?[A-Za-z0-9]+(?:[._/+:#-][A-Za-z0-9]+)*"));
    QStringList tokens;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!splitsSurrogatePair(text, match.capturedStart(), match.capturedEnd()))
            tokens.append(match.captured());
    }
    return tokens;
}

QStringList splitFeedbackWords(const QString &text)
{
    QStringList words;
    QString current;
    for (const QString &character : text::characters(text)) {
        // Any other character, including whitespace and a hyphen, ends the current word, so
        // "don't-stop" gives "don't" and "stop".
        if (isLetterOrNumberCharacter(character) || isVocabularyApostrophe(character)) {
            current += character;
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

bool findWholeWordMatch(const QStringList &words, const QString &text)
{
    // A single word or an empty list is never a phrase match.
    if (words.size() < 2)
        return false;
    QStringList escaped;
    for (const QString &word : words)
        escaped.append(QRegularExpression::escape(word));
    // Because the escaped words are joined by \s+, "New York" also matches "New\n  York".
    return !wholeWordMatchStarts(escaped.join(QStringLiteral("\\s+")), text, true).isEmpty();
}

bool occursMidSentence(const QString &word, const QString &text)
{
    // Each occurrence is tried in order. For "Go" in "Go home. Go", the first has an empty prefix
    // and the second follows "home.", so the result is false.
    for (const qsizetype start : wholeWordMatchStarts(QRegularExpression::escape(word), text, false)) {
        const QString prefix = text::trimmed(text.left(start));
        if (prefix.isEmpty())
            continue;
        const QString last = text::characters(prefix).last();
        if (last == u"." || last == u"!" || last == u"?")
            continue;
        return true;
    }
    return false;
}

bool isNameLikeWord(const QString &word)
{
    const QStringList characters = text::characters(word);
    // For example, "Alice" is name-like, while "AL" (no lowercase), "Team" (a stop word) and "A"
    // (too short) are not.
    if (characters.size() < 2)
        return false;
    if (nameStopWords().contains(text::lowercased(word)))
        return false;
    if (!text::isUppercase(characters.first()))
        return false;
    return std::any_of(characters.begin() + 1, characters.end(), [](const QString &c) { return text::isLowercase(c); });
}

bool isDistinctiveTerm(const QString &value)
{
    const QStringList characters = text::characters(value);
    // Distinctive means one of these: a digit ("k8s"), a joiner ("node.js"), an uppercase letter
    // after the first ("iPhone"), or two or more letters that are all uppercase ("NASA"). "A" and
    // "Hello" are not distinctive.
    if (std::any_of(characters.begin(), characters.end(), [](const QString &c) { return text::isNumber(c); }))
        return true;
    static const QString punctuation = QStringLiteral("._/+:#-");
    if (std::any_of(characters.begin(), characters.end(),
                    [](const QString &c) { return c.size() == 1 && punctuation.contains(c.at(0)); }))
        return true;
    if (characters.size() > 1 &&
        std::any_of(characters.begin() + 1, characters.end(), [](const QString &c) { return text::isUppercase(c); }))
        return true;
    qsizetype letters = 0;
    for (const QString &c : characters) {
        if (!text::isLetter(c))
            continue;
        if (!text::isUppercase(c))
            return false;
        ++letters;
    }
    return letters > 1;
}

QString compactForm(const QString &value)
{
    QString compact;
    for (const QString &c : text::characters(text::lowercased(value))) {
        if (isLetterOrNumberCharacter(c))
            compact += c;
    }
    return compact;
}

int boundedEditDistance(const QString &a, const QString &b, int maximum)
{
    QStringList first = text::characters(a);
    QStringList second = text::characters(b);
    for (QString &c : first)
        c = text::canonical(c);
    for (QString &c : second)
        c = text::canonical(c);
    const qsizetype n = first.size();
    const qsizetype m = second.size();
    // Lengths that differ by more than `maximum` already need that many insertions, so the full
    // table is skipped.
    if (std::abs(n - m) > maximum)
        return maximum + 1;
    QList<int> previous(m + 1);
    QList<int> current(m + 1);
    for (qsizetype j = 0; j <= m; ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        int smallest = current[0];
        for (qsizetype j = 1; j <= m; ++j) {
            const int substitution = previous[j - 1] + (first[i - 1] == second[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            smallest = std::min(smallest, current[j]);
        }
        // No cell of a row is smaller than the smallest cell of the row before, so once a whole
        // row passes `maximum` the final distance must too.
        if (smallest > maximum)
            return maximum + 1;
        std::swap(previous, current);
    }
    return previous[m];
}

bool isPlausibleMishearing(const QString &source, const QString &target)
{
    const QString cs = compactForm(source);
    const QString ct = compactForm(target);
    if (cs.isEmpty() || ct.isEmpty())
        return false;
    const QStringList sc = text::characters(cs);
    const QStringList tc = text::characters(ct);
    const int longest = int(std::max(sc.size(), tc.size()));
    // Using the longer length as the bound means the distance is never cut short, so similarity
    // stays between 0 and 1; "jira" against "gira" gives distance 1 and similarity 0.75.
    const int distance = boundedEditDistance(cs, ct, longest);
    const double similarity = 1.0 - double(distance) / double(longest);
    qsizetype prefix = 0;
    while (prefix < sc.size() && prefix < tc.size() && text::canonicallyEqual(sc[prefix], tc[prefix]))
        ++prefix;
    if (similarity >= 0.6 || (prefix >= 4 && similarity >= 0.45))
        return true;
    const QStringList sourceCharacters = text::characters(source);
    const bool sourceHasWhitespace = std::any_of(sourceCharacters.begin(), sourceCharacters.end(),
                                                 [](const QString &c) { return text::isWhiteSpaceCharacter(c); });
    // Failing those thresholds, a one-word source still counts if its first character matches. For
    // "kates" against "k8s", the distance is 3 of 5 and similarity is 0.4, but the prefix is 1, so
    // the result is true.
    return !sourceHasWhitespace && prefix >= 1;
}

bool isAcronymOfLongerPhrase(const QString &source, const QString &target)
{
    // The source may hold only letters and whitespace, and the target must be one to three
    // uppercase letters. "pull request" (11 letters) against "PR" passes because 4 < 11.
    qsizetype sourceLetters = 0;
    for (const QString &c : text::characters(source)) {
        if (text::isLetter(c))
            ++sourceLetters;
        else if (!text::isWhiteSpaceCharacter(c))
            return false;
    }
    const QStringList targetCharacters = text::characters(target);
    if (targetCharacters.isEmpty() || targetCharacters.size() > 3)
        return false;
    for (const QString &c : targetCharacters) {
        if (!text::isLetter(c) || !text::isUppercase(c))
            return false;
    }
    return 2 * targetCharacters.size() < sourceLetters;
}

} // namespace quillmere
