/*
 * Finds heard-to-preferred word pairs between a recognized transcript and the user's corrected
 * text. alignFeedbackReplacements returns nothing for inputs over the size bounds. Otherwise it
 * gathers three kinds of pairs: block pairs from a longest-common-subsequence alignment of the two
 * token lists, names the corrected text addresses or the context mentions, and one-word names that
 * are near misses. A name pair is dropped when it only repeats one changed word of a longer block
 * pair. The name pairs go ahead of the block pairs, and only the first pair with each
 * case-insensitive key is kept.
 */
#include "vocabulary/FeedbackReplacementAlignment.h"

#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyTextMatching.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace quillmere {
namespace {

// Every comparison and key in this file goes through this, so case and canonical form never make
// two words differ.
QString lower(const QString &value)
{
    return text::canonical(text::lowercased(value));
}

bool equalIgnoringCase(const QString &a, const QString &b)
{
    return lower(a) == lower(b);
}

bool withinAlignmentBound(qsizetype n, qsizetype m)
{
    // Equivalent to (n + 1) * (m + 1) <= kMaxAlignmentCells without computing the product, so it
    // cannot overflow. With a bound of 100 and m = 9, n may be at most 9.
    return (n + 1) <= kMaxAlignmentCells / (m + 1);
}

bool isGreeting(const QString &word)
{
    return greetingWords().contains(lower(word));
}

// Pass A's two-word name: the one-token block and an unchanged name-like neighbour.
std::optional<ReplacementPair> twoWordName(const FeedbackReplacementBlock &block, const QStringList &recognizedTokens,
                                           const QStringList &correctedTokens, const QString &recognized,
                                           const QString &corrected)
{
    // The token just after the block is tried first, then the token just before it. Either index
    // falls outside the lists when the block touches an end of the text.
    const struct {
        qsizetype source;
        qsizetype target;
        bool before;
    } neighbours[] = {{block.sourceRange.upper, block.targetRange.upper, false},
                      {block.sourceRange.lower - 1, block.targetRange.lower - 1, true}};
    for (const auto &n : neighbours) {
        if (n.source < 0 || n.source >= recognizedTokens.size() || n.target < 0 || n.target >= correctedTokens.size())
            continue;
        const QString &heardNeighbour = recognizedTokens[n.source];
        const QString &preferredNeighbour = correctedTokens[n.target];
        // The neighbour must have come through the correction unchanged apart from case, and must
        // itself look like a name.
        if (!equalIgnoringCase(heardNeighbour, preferredNeighbour) || !isNameLikeWord(preferredNeighbour))
            continue;
        // The neighbour keeps its side, so the two-word phrase reads in text order.
        const QStringList heard =
            n.before ? QStringList{heardNeighbour, block.source[0]} : QStringList{block.source[0], heardNeighbour};
        const QStringList preferred = n.before ? QStringList{preferredNeighbour, block.target[0]}
                                               : QStringList{block.target[0], preferredNeighbour};
        if (!findWholeWordMatch(heard, recognized) || !findWholeWordMatch(preferred, corrected))
            continue;
        const ReplacementPair pair{heard.join(QLatin1Char(' ')), preferred.join(QLatin1Char(' '))};
        // The first neighbour that passes wins, so the word after the block is preferred to the
        // word before it.
        if (isDistinctiveTerm(pair.preferred) && isPlausibleMishearing(pair.heard, pair.preferred))
            return pair;
    }
    return std::nullopt;
}

// The blocks of the two texts' tokens; none when either has no token.
struct TokenAlignment {
    QStringList recognized;
    QStringList corrected;
    QList<FeedbackReplacementBlock> blocks;
};

TokenAlignment alignTokens(const QString &recognized, const QString &corrected)
{
    TokenAlignment alignment{tokenizeVocabularyWords(recognized), tokenizeVocabularyWords(corrected), {}};
    // Without this guard, an empty list would still give a single block covering every token of
    // the other list.
    if (!alignment.recognized.isEmpty() && !alignment.corrected.isEmpty())
        alignment.blocks = computeReplacementBlocks(alignment.recognized, alignment.corrected);
    return alignment;
}

// The pairs in their order, keeping only the first of each key.
QList<ReplacementPair> firstOfEachKey(const QList<ReplacementPair> &pairs)
{
    QList<ReplacementPair> kept;
    QSet<QString> seen;
    for (const ReplacementPair &pair : pairs) {
        const QString key = replacementPairKey(pair);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(pair);
    }
    return kept;
}

} // namespace

QString replacementPairKey(const ReplacementPair &pair)
{
    // The unit separator control character sits between the two halves, so "a b" plus "c" and "a"
    // plus "b c" get different keys.
    return lower(pair.heard) + QChar(0x1F) + lower(pair.preferred);
}

const QStringList &greetingWords()
{
    static const QStringList words{QStringLiteral("hi"), QStringLiteral("hello"), QStringLiteral("hey")};
    return words;
}

const QSet<QString> &alwaysLearnableTerms()
{
    // A function-local static is initialised once, even when two threads arrive together.
    static const QSet<QString> terms{QStringLiteral("worktree")};
    return terms;
}

QList<FeedbackReplacementBlock> computeReplacementBlocks(const QStringList &recognized, const QStringList &corrected)
{
    const qsizetype n = recognized.size();
    const qsizetype m = corrected.size();
    if (!withinAlignmentBound(n, m))
        return {};
    QStringList a, b;
    for (const QString &token : recognized)
        a.append(lower(token));
    for (const QString &token : corrected)
        b.append(lower(token));
    const qsizetype width = m + 1;
    // cell(i, j) holds the length of the longest common subsequence of a[i..] and b[j..]. The
    // extra last row and column stay zero and serve as the base case.
    QList<int> table((n + 1) * width, 0);
    const auto cell = [&](qsizetype i, qsizetype j) -> int & { return table[i * width + j]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    }
    QList<std::pair<qsizetype, qsizetype>> matches;
    qsizetype i = 0, j = 0;
    // Equal tokens are matched. Otherwise the walk steps along whichever list leaves the longer
    // subsequence, and a tie skips the recognized token.
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            matches.append({i, j});
            ++i, ++j;
        } else if (cell(i + 1, j) < cell(i, j + 1)) {
            ++j;
        } else {
            ++i;
        }
    }
    // A sentinel match past both ends, so a gap at the end of the texts also becomes a block.
    matches.append({n, m});
    QList<FeedbackReplacementBlock> blocks;
    // Starting at -1 lets a gap at index 0 form a block.
    qsizetype p = -1, q = -1;
    for (const auto &[r, s] : matches) {
        // A gap on either side makes a block, so a block's source or target may be empty. Ranges
        // are half-open, and the text keeps its original case. For matches (0,0) then (2,2), the
        // block is source [1,2) and target [1,2).
        if (r - p > 1 || s - q > 1) {
            FeedbackReplacementBlock block;
            block.source = recognized.mid(p + 1, r - p - 1);
            block.target = corrected.mid(q + 1, s - q - 1);
            block.sourceRange = {p + 1, r};
            block.targetRange = {q + 1, s};
            blocks.append(block);
        }
        p = r, q = s;
    }
    return blocks;
}

QList<ReplacementPair> blockReplacementPairs(const QString &recognized, const QString &corrected)
{
    const TokenAlignment alignment = alignTokens(recognized, corrected);
    QList<ReplacementPair> pairs;
    for (const FeedbackReplacementBlock &block : alignment.blocks) {
        // Insertions and blocks longer than four heard tokens are never learnt.
        if (block.source.isEmpty() || block.source.size() > 4)
            continue;
        if (block.source.size() == 1 && block.target.size() == 1 && isNameLikeWord(block.target[0])) {
            if (auto pair = twoWordName(block, alignment.recognized, alignment.corrected, recognized, corrected)) {
                pairs.append(*pair);
                continue;
            }
        }
        if (block.target.size() != 1)
            continue;
        const ReplacementPair pair{block.source.join(QLatin1Char(' ')), block.target[0]};
        // These terms skip the distinctiveness and acronym tests and need only a plausible
        // mishearing.
        if (alwaysLearnableTerms().contains(lower(pair.preferred))) {
            if (isPlausibleMishearing(pair.heard, pair.preferred))
                pairs.append(pair);
            continue;
        }
        if (!isDistinctiveTerm(pair.preferred) || isAcronymOfLongerPhrase(pair.heard, pair.preferred))
            continue;
        if (isPlausibleMishearing(pair.heard, pair.preferred))
            pairs.append(pair);
    }
    return pairs;
}

QList<ReplacementPair> addressedNamePairs(const QString &recognized, const QString &corrected, const QString &context)
{
    const QStringList heardWords = splitFeedbackWords(recognized);
    const QStringList correctedWords = splitFeedbackWords(corrected);
    if (heardWords.isEmpty() || correctedWords.isEmpty())
        return {};
    QSet<QString> contextWords;
    for (const QString &word : splitFeedbackWords(context))
        contextWords.insert(lower(word));
    const bool greetingStart = correctedWords.size() >= 2 && isGreeting(correctedWords[0]);

    QList<ReplacementPair> recorded;
    for (qsizetype v = 0; v < correctedWords.size(); ++v) {
        const QString &name = correctedWords[v];
        if (!isNameLikeWord(name))
            continue;
        // Matches the escaped name after a comma and whitespace, followed by punctuation or the
        // end of the text. For example, the name in "Thanks, Maya." matches.
        const QRegularExpression addressed(
            QStringLiteral("(?:^|,)\\s+") + QRegularExpression::escape(name) + QStringLiteral("(?=\\s*[,!.?]|\\s*$)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        const bool isAddressed = addressed.isValid() && addressed.match(corrected).hasMatch();
        // A name is looked for only if it is addressed, is the word right after an opening
        // greeting, or appears in the context.
        if (!isAddressed && !(v == 1 && greetingStart) && !contextWords.contains(lower(name)))
            continue;
        const QString target = lower(name);
        const qsizetype targetLength = text::characterCount(target);
        int best = std::numeric_limits<int>::max();
        int bestCount = 0;
        QString bestHeard;
        // Candidate heard spans start within one position of the name's index and are one or two
        // words long.
        const qsizetype last = std::min(v + 1, heardWords.size() - 1);
        for (qsizetype start = std::max<qsizetype>(v - 1, 0); start <= last; ++start) {
            for (qsizetype length = 1; length <= 2 && start + length <= heardWords.size(); ++length) {
                const QStringList span = heardWords.mid(start, length);
                if (std::any_of(span.begin(), span.end(), isGreeting))
                    continue;
                const QString joined = lower(span.join(QString()));
                const int maximum = int(std::max(text::characterCount(joined), targetLength));
                const int distance = boundedEditDistance(joined, target, maximum);
                // Each edit costs 4, each position of drift 3, and a two-word span 1. For example,
                // "mira" at the name's own position against "maya" needs 2 edits, which scores 8.
                const int score = 4 * distance + 3 * int(std::abs(start - v)) + int(length - 1);
                if (score < best) {
                    best = score;
                    bestCount = 1;
                    bestHeard = span.join(QLatin1Char(' '));
                } else if (score == best) {
                    ++bestCount;
                }
            }
        }
        // A tie for the best score is ambiguous, so nothing is recorded for that name.
        if (bestCount == 1)
            recorded.append({bestHeard, name});
    }
    QList<ReplacementPair> named;
    for (const ReplacementPair &pair : recorded) {
        // A heard span that already equals the name teaches nothing.
        if (isNameLikeWord(pair.preferred) && !text::canonicallyEqual(pair.heard, pair.preferred))
            named.append(pair);
    }
    return firstOfEachKey(named);
}

QList<ReplacementPair> nearMissNamePairs(const QString &recognized, const QString &corrected)
{
    QList<ReplacementPair> pairs;
    for (const FeedbackReplacementBlock &block : alignTokens(recognized, corrected).blocks) {
        if (block.source.size() != 1 || block.target.size() != 1)
            continue;
        const QString &s = block.source[0];
        const QString &t = block.target[0];
        if (equalIgnoringCase(s, t) || !isNameLikeWord(t) || !occursMidSentence(t, corrected))
            continue;
        const QString ls = lower(s);
        const QString lt = lower(t);
        // Words of up to four characters may differ by one edit, and longer words by two. For
        // example, "Jon" to "John" is one edit and is kept.
        const int allowance = std::max(text::characterCount(ls), text::characterCount(lt)) <= 4 ? 1 : 2;
        if (boundedEditDistance(ls, lt, allowance) <= allowance)
            pairs.append({s, t});
    }
    return pairs;
}

// True when the pair is exactly one differing word of a same-length pair of two or more words.
// With "mira chen" corrected to "maya chen" present, "mira" to "maya" is covered.
bool isCoveredByMultiWordPair(const ReplacementPair &pair, const QList<ReplacementPair> &pairs)
{
    const QString key = replacementPairKey(pair);
    for (const ReplacementPair &other : pairs) {
        const QStringList heard = tokenizeVocabularyWords(other.heard);
        const QStringList preferred = tokenizeVocabularyWords(other.preferred);
        if (heard.size() != preferred.size() || heard.size() <= 1)
            continue;
        for (qsizetype i = 0; i < heard.size(); ++i) {
            if (!equalIgnoringCase(heard[i], preferred[i]) && replacementPairKey({heard[i], preferred[i]}) == key)
                return true;
        }
    }
    return false;
}

QList<ReplacementPair> alignFeedbackReplacements(const QString &recognized, const QString &corrected,
                                                 const QString &context)
{
    const QStringList recognizedTokens = tokenizeVocabularyWords(recognized);
    const QStringList correctedTokens = tokenizeVocabularyWords(corrected);
    // The corrected text's word count is bounded too, since the name search compiles a regular
    // expression for each name-like word.
    if (!withinAlignmentBound(recognizedTokens.size(), correctedTokens.size()) ||
        splitFeedbackWords(corrected).size() > kMaxCorrectedWords)
        return {};
    const QList<ReplacementPair> a = blockReplacementPairs(recognized, corrected);
    QList<ReplacementPair> joined;
    for (const ReplacementPair &pair : addressedNamePairs(recognized, corrected, context)) {
        if (!isCoveredByMultiWordPair(pair, a))
            joined.append(pair);
    }
    for (const ReplacementPair &pair : nearMissNamePairs(recognized, corrected)) {
        if (!isCoveredByMultiWordPair(pair, a))
            joined.append(pair);
    }
    // Block pairs go last, so when keys collide the name pairs are the ones kept.
    joined.append(a);
    return firstOfEachKey(joined);
}

} // namespace quillmere
