/*
 * Turns each public edit into a VocabularyEditRecord and runs it through checkedVocabularyEdit on
 * the caller's thread. A refused record goes straight to the completion and runRecordedEdit is
 * never called, so no file is touched. A checked record is handed to runRecordedEdit, which does
 * the locked work. addWords and learnFromTranscriptFeedback wrap their completion: success reports
 * the accepted or learned texts, and failure reports the status's error in their place.
 */
#include "runtime_files/TextConventions.h"
#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyLearning.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPendingEdits.h"

#include <QJsonArray>

// The edits the pages and the feedback report ask of the manager: each checks its input
// on the caller's thread, then runs under the lock on the manager's worker.
namespace quillmere {

namespace {

// The words a checked add_words record holds.
QStringList wordsOf(const VocabularyEditRecord &record)
{
    // Reads the "words" array of a record that has already passed the check, so the list is what
    // the check kept, not the raw input.
    QStringList words;
    for (const QJsonValue &word : record.fields.value(QStringLiteral("words")).toArray())
        words.append(word.toString());
    return words;
}

} // namespace

void VocabularyManager::runCheckedEdit(const VocabularyEditRecord &record, QObject *context, Completion done)
{
    // Shared path of the edits that report only a status: saveManualCorrection, removeEntry and
    // setAutomaticLearningEnabled.
    auto checked = checkedVocabularyEdit(record);
    if (!checked) {
        if (done)
            done(checked.error());
        return;
    }
    runRecordedEdit(checked.value(), context, std::move(done));
}

void VocabularyManager::addWords(const QStringList &items, QObject *context, WordsCompletion done)
{
    // Checking first means a refused add reaches `done` at once as an error result, and no list of
    // accepted words is ever built for it.
    auto checked = checkedVocabularyEdit(VocabularyEditRecord::addWords(items));
    if (!checked) {
        if (done)
            done(checked.error());
        return;
    }
    // Taken before the edit runs and captured by value, so the completion reports the checked
    // words even though it runs later on the manager's thread.
    const QStringList accepted = wordsOf(checked.value());
    runRecordedEdit(checked.value(), context, [accepted, done = std::move(done)](const VocabularyStatus &status) {
        if (!done)
            return;
        // A set status carries the failure, and it is passed on in place of the word list; an
        // unset status means the edit was saved and published.
        if (status)
            done(*status);
        else
            done(accepted);
    });
}

void VocabularyManager::saveManualCorrection(const VocabularyEntry &entry, const QString &preferred,
                                             const QString &heardAs, QObject *context, Completion done)
{
    runCheckedEdit(VocabularyEditRecord::manualCorrection(entry.id, heardAs, preferred), context, std::move(done));
}

void VocabularyManager::removeEntry(const VocabularyEntry &entry, QObject *context, Completion done)
{
    // A blank heard side, such as a word entry with only a replacement, gives an empty correction
    // key instead of one made by vocabularyCorrectionKey.
    const QString key = text::trimmed(entry.originalWord).isEmpty() ? QString() : vocabularyCorrectionKey(entry);
    runCheckedEdit(VocabularyEditRecord::removal(entry.id, key, entry.replacementWord), context, std::move(done));
}

void VocabularyManager::setAutomaticLearningEnabled(bool enabled, QObject *context, Completion done)
{
    runCheckedEdit(VocabularyEditRecord::learning(enabled), context, std::move(done));
}

void VocabularyManager::learnFromTranscriptFeedback(const QString &recognized, const QString &corrected,
                                                    const QString &context, const QString &appName, QObject *receiver,
                                                    WordsCompletion done)
{
    // Context terms are only collected when the alignment found replacement pairs, because they
    // are gathered around those pairs.
    const QList<ReplacementPair> pairs = alignFeedbackReplacements(recognized, corrected, context);
    const QString app = text::trimmed(appName);
    const QStringList candidates = pairs.isEmpty() ? QStringList() : collectFeedbackContextTerms(context, pairs);
    // No pairs, a blank app name or no context terms all mean there is nothing to learn, so `done`
    // gets an empty list at once and no file is touched.
    if (pairs.isEmpty() || app.isEmpty() || candidates.isEmpty()) {
        if (done)
            done(QStringList());
        return;
    }
    auto checked = checkedVocabularyEdit(VocabularyEditRecord::learnedCorrections(pairs, app, candidates));
    if (!checked) {
        if (done)
            done(checked.error());
        return;
    }
    // Every aligned pair's preferred text, in alignment order, is what success reports.
    QStringList learned;
    for (const ReplacementPair &pair : pairs)
        learned.append(pair.preferred);
    runRecordedEdit(checked.value(), receiver, [learned, done = std::move(done)](const VocabularyStatus &status) {
        if (!done)
            return;
        if (status)
            done(*status);
        else
            done(learned);
    });
}

} // namespace quillmere
