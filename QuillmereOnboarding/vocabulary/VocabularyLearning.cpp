#include "vocabulary/VocabularyLearning.h"

#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyNormalization.h"
#include "vocabulary/VocabularyTextMatching.h"

namespace quillmere {
namespace {

QStringList takeDistinct(const QStringList &candidates, bool (*accept)(const QString &))
{
    QStringList taken;
    QSet<QString> seen;
    for (const QString &candidate : candidates) {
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

void stampExplicit(VocabularyEntry &e, const ReplacementPair &pair, const QString &appName,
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

} // namespace

QStringList collectFeedbackContextTerms(const QString &context, const QList<ReplacementPair> &pairs)
{
    const QStringList fromContext = takeDistinct(splitFeedbackWords(context), isNameLikeWord);
    if (!fromContext.isEmpty())
        return fromContext;
    QStringList preferred;
    for (const ReplacementPair &pair : pairs)
        preferred.append(pair.preferred);
    return takeDistinct(preferred, nullptr);
}

void upsertExplicitCorrections(VocabularyDocument &document, const QList<ReplacementPair> &pairs,
                               const QString &appName, const QStringList &contextTerms)
{
    const QString now = text::nowTimestamp();
    for (qsizetype i = pairs.size() - 1; i >= 0; --i) {
        const ReplacementPair &pair = pairs[i];
        const QString key = vocabularyCorrectionKey(pair.heard, pair.preferred);
        document.dismissedCorrections.removeAll(key);
        const auto found = std::find_if(document.entries.begin(), document.entries.end(),
                                        [&](const VocabularyEntry &e) { return vocabularyCorrectionKey(e) == key; });
        if (found != document.entries.end()) {
            stampExplicit(*found, pair, appName, contextTerms, now);
            continue;
        }
        VocabularyEntry entry = defaultVocabularyEntry();
        entry.id = text::newCompactUuidString();
        entry.createdAt = now;
        stampExplicit(entry, pair, appName, contextTerms, now);
        document.entries.prepend(entry);
    }
}

VocabularyResult<QStringList> VocabularyManager::learnFromTranscriptFeedback(const QString &recognized,
                                                                             const QString &corrected,
                                                                             const QString &context,
                                                                             const QString &appName)
{
    const QList<ReplacementPair> pairs = alignFeedbackReplacements(recognized, corrected, context);
    if (pairs.isEmpty())
        return QStringList();
    const QString app = text::trimmed(appName);
    const QStringList candidates = collectFeedbackContextTerms(context, pairs);
    if (app.isEmpty() || candidates.isEmpty())
        return QStringList();
    const auto status = withVocabularyLock([&](VocabularyDocument &document) -> VocabularyStatus {
        upsertExplicitCorrections(document, pairs, app, candidates);
        return std::nullopt;
    });
    if (status)
        return *status;
    QStringList learned;
    for (const ReplacementPair &pair : pairs)
        learned.append(pair.preferred);
    return learned;
}

} // namespace quillmere
