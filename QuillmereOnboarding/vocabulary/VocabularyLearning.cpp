#include "vocabulary/VocabularyLearning.h"

#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyNormalization.h"
#include "vocabulary/VocabularyTextMatching.h"

#include <QHash>

#include <algorithm>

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
    // Each entry's key once, not once per pair: the first entry of each key.
    QHash<QString, qsizetype> firstOfKey;
    firstOfKey.reserve(document.entries.size());
    for (qsizetype i = 0; i < document.entries.size(); ++i) {
        const QString key = vocabularyCorrectionKey(document.entries[i]);
        if (!firstOfKey.contains(key))
            firstOfKey.insert(key, i);
    }
    // New entries, last pair first; they go to the front in pair order. One made by a
    // later pair comes before every older entry, so it is the one an equal key finds.
    QList<VocabularyEntry> added;
    QHash<QString, qsizetype> addedOfKey;
    for (qsizetype i = pairs.size() - 1; i >= 0; --i) {
        const ReplacementPair &pair = pairs[i];
        const QString key = vocabularyCorrectionKey(pair.heard, pair.preferred);
        document.dismissedCorrections.removeAll(key);
        if (const auto it = addedOfKey.constFind(key); it != addedOfKey.constEnd()) {
            stampExplicit(added[*it], pair, appName, contextTerms, now);
            continue;
        }
        if (const auto it = firstOfKey.constFind(key); it != firstOfKey.constEnd()) {
            stampExplicit(document.entries[*it], pair, appName, contextTerms, now);
            continue;
        }
        VocabularyEntry entry = defaultVocabularyEntry(text::newCompactUuidString());
        entry.createdAt = now;
        stampExplicit(entry, pair, appName, contextTerms, now);
        addedOfKey.insert(key, added.size());
        added.append(std::move(entry));
    }
    if (added.isEmpty())
        return;
    std::reverse(added.begin(), added.end());
    added.append(std::move(document.entries));
    document.entries = std::move(added);
}

} // namespace quillmere
