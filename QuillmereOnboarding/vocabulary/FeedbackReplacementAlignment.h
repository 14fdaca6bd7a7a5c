#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What there is to learn from a corrected transcript: replacement pairs of heard and
// preferred text, found by aligning tokens, by addressed or greeted names, and by near
// misses of names. Pure; any thread.
namespace quillmere {

// Inputs beyond these learn nothing: the alignment table grows with the product of the
// token counts, and the name pass compiles a pattern per corrected word.
inline constexpr qsizetype kMaxAlignmentCells = 4'000'000;
inline constexpr qsizetype kMaxCorrectedWords = 2'000;

struct HalfOpenRange {
    qsizetype lower = 0;
    qsizetype upper = 0;
    bool operator==(const HalfOpenRange &) const = default;
};

struct FeedbackReplacementBlock {
    QStringList source;
    QStringList target;
    HalfOpenRange sourceRange;
    HalfOpenRange targetRange;
    bool operator==(const FeedbackReplacementBlock &) const = default;
};

struct ReplacementPair {
    QString heard;
    QString preferred;
    bool operator==(const ReplacementPair &) const = default;
};

// Lower-cased heard text, U+001F, lower-cased preferred text; not trimmed.
QString replacementPairKey(const ReplacementPair &pair);

const QStringList &greetingWords();
const QSet<QString> &alwaysLearnableTerms();

QList<ReplacementPair> alignFeedbackReplacements(const QString &recognized, const QString &corrected,
                                                 const QString &context);
QList<FeedbackReplacementBlock> computeReplacementBlocks(const QStringList &recognized, const QStringList &corrected);
QList<ReplacementPair> blockReplacementPairs(const QString &recognized, const QString &corrected);
QList<ReplacementPair> addressedNamePairs(const QString &recognized, const QString &corrected, const QString &context);
QList<ReplacementPair> nearMissNamePairs(const QString &recognized, const QString &corrected);
bool isCoveredByMultiWordPair(const ReplacementPair &pair, const QList<ReplacementPair> &pairs);

} // namespace quillmere
