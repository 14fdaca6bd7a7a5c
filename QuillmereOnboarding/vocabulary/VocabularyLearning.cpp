/*
 * Turns a corrected transcript into entry data: it picks context terms for the feedback edit and
 * stamps an entry as an explicit, app-scoped correction. takeDistinct does the filtering for both
 * sources of terms: name-like words from the context first, else the pairs' preferred texts.
 */
#include "vocabulary/VocabularyLearning.h"

#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyNormalization.h"
#include "vocabulary/VocabularyTextMatching.h"

#include <QHash>

#include <algorithm>

namespace quillmere {
namespace {

// Keeps candidates in order, the first of each lowercased canonical key, up to kContextTermsKept;
// a null `accept` takes every candidate. For example, "Ada", "ADA", "Bo" gives "Ada", "Bo".
QStringList takeDistinct(const QStringList &candidates, bool (*accept)(const QString &))
{
    QStringList taken;
    QSet<QString> seen;
    for (const QString &candidate : candidates) {
        // Checked before the filter, so the scan stops as soon as the cap is reached.
        if (taken.size() == kContextTermsKept)
            break;
        if (accept && !accept(candidate))
            continue;
        const QString key = text::canonical(text::lowercased(candidate));
        if (seen.contains(key))
            continue;
        seen.insert(key);
        taken.append(candidate);
    }
    return taken;
}

} // namespace

QStringList collectFeedbackContextTerms(const QString &context, const QList<ReplacementPair> &pairs)
{
    const QStringList fromContext = takeDistinct(splitFeedbackWords(context), isNameLikeWord);
    // Context words win outright; the preferred texts are used only when none of the context words
    // is name-like.
    if (!fromContext.isEmpty())
        return fromContext;
    QStringList preferred;
    for (const ReplacementPair &pair : pairs)
        preferred.append(pair.preferred);
    return takeDistinct(preferred, nullptr);
}

void stampExplicitCorrection(VocabularyEntry &e, const ReplacementPair &pair, const QString &appName,
                             const QStringList &contextTerms, const QString &now)
{
    e.originalWord = pair.heard;
    e.replacementWord = pair.preferred;
    e.source = QStringLiteral("explicit");
    e.state = QStringLiteral("explicit");
    e.appName = appName;
    e.updatedAt = now;
    clearVocabularyLearning(e);
    e.scope = QStringLiteral("app");
    e.contextTerms = normalizedContextTerms(contextTerms);
}

} // namespace quillmere
