#include "runtime_files/TextConventions.h"
#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyLearning.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPendingEdits.h"

#include <QSet>

// The edits the pages and the feedback report ask of the manager: each checks its input
// on the caller's thread, then runs under the lock on the manager's worker.
namespace quillmere {

void VocabularyManager::addWords(const QStringList &items, QObject *context, WordsCompletion done)
{
    QStringList accepted;
    QSet<QString> seen;
    const auto refuse = [&](const QString &message) {
        if (done)
            done(VocabularyError::vocabulary(VocabularyError::kInvalidInput, message));
    };
    for (const QString &item : items) {
        const QString word = text::trimmed(item);
        if (word.isEmpty())
            continue;
        if (!isSingleVocabularyWord(word, false))
            return refuse(QStringLiteral("Enter individual words only."));
        const QString lower = text::lowercased(word);
        if (seen.contains(lower))
            continue;
        seen.insert(lower);
        accepted.append(word);
    }
    if (accepted.isEmpty())
        return refuse(QStringLiteral("Enter at least one word."));
    runRecordedEdit(VocabularyEditRecord::addWords(accepted), context,
                    [accepted, done = std::move(done)](const VocabularyStatus &status) {
                        if (!done)
                            return;
                        if (status)
                            done(*status);
                        else
                            done(accepted);
                    });
}

void VocabularyManager::saveManualCorrection(const VocabularyEntry &entry, const QString &preferred,
                                             const QString &heardAs, QObject *context, Completion done)
{
    const QString replacement = text::trimmed(preferred);
    const QString original = text::trimmed(heardAs);
    if (auto error = validateManualCorrection(replacement, original)) {
        if (done)
            done(error);
        return;
    }
    runRecordedEdit(VocabularyEditRecord::manualCorrection(entry.id, original, replacement), context, std::move(done));
}

void VocabularyManager::removeEntry(const VocabularyEntry &entry, QObject *context, Completion done)
{
    const QString key = text::trimmed(entry.originalWord).isEmpty() ? QString() : vocabularyCorrectionKey(entry);
    runRecordedEdit(VocabularyEditRecord::removal(entry.id, key, text::trimmed(entry.replacementWord)), context,
                    std::move(done));
}

void VocabularyManager::setAutomaticLearningEnabled(bool enabled, QObject *context, Completion done)
{
    runRecordedEdit(VocabularyEditRecord::learning(enabled), context, std::move(done));
}

void VocabularyManager::learnFromTranscriptFeedback(const QString &recognized, const QString &corrected,
                                                    const QString &context, const QString &appName, QObject *receiver,
                                                    WordsCompletion done)
{
    const QList<ReplacementPair> pairs = alignFeedbackReplacements(recognized, corrected, context);
    const QString app = text::trimmed(appName);
    const QStringList candidates = pairs.isEmpty() ? QStringList() : collectFeedbackContextTerms(context, pairs);
    if (pairs.isEmpty() || app.isEmpty() || candidates.isEmpty()) {
        if (done)
            done(QStringList());
        return;
    }
    QStringList learned;
    for (const ReplacementPair &pair : pairs)
        learned.append(pair.preferred);
    runRecordedEdit(VocabularyEditRecord::learnedCorrections(pairs, app, candidates), receiver,
                    [learned, done = std::move(done)](const VocabularyStatus &status) {
                        if (!done)
                            return;
                        if (status)
                            done(*status);
                        else
                            done(learned);
                    });
}

} // namespace quillmere
