#include "vocabulary/VocabularyManager.h"

#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileChangeWatch.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyFiles.h"
#include "vocabulary/VocabularyLearning.h"
#include "vocabulary/VocabularyNormalization.h"
#include "vocabulary/VocabularyPendingEdits.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace quillmere {

struct VocabularyManager::EditOutcome {
    VocabularyStatus status;
    bool saved = false;
    // The quit kept the edit for the next start before it could be written.
    bool keptByQuit = false;
    double mtime = 0;
    bool automaticLearningEnabled = true;
    QList<VocabularyEntry> shown;
};

VocabularyManager::VocabularyManager(QObject *parent)
    : VocabularyManager(VocabularyPaths::shared(), Timing(), parent)
{
}

// The edits asked for and not written yet, shared with the worker: whichever comes first,
// an edit's write or the quit, has it, so that it lands once, written or kept.
struct VocabularyManager::OwedEdits {
    std::mutex mutex;
    std::map<quint64, EditCutByQuit> owed;
    quint64 last = 0;

    quint64 owe(EditCutByQuit cut)
    {
        const std::lock_guard lock(mutex);
        owed.emplace(++last, std::move(cut));
        return last;
    }
    // For the write (or the worker's own keeping); false once the quit has it.
    bool claim(quint64 ticket)
    {
        const std::lock_guard lock(mutex);
        return owed.erase(ticket) > 0;
    }
    // Those left, in the order asked for; none of them is written after this.
    std::map<quint64, EditCutByQuit> takeAll()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(owed, {});
    }
};

VocabularyManager::VocabularyManager(const VocabularyPaths &paths, Timing timing, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_timing(timing)
    , m_owed(std::make_shared<OwedEdits>())
    , m_known(std::make_shared<KnownVocabularyDocument>())
    , m_files(this, QStringLiteral("The vocabulary"), timing.quitWait, timing.jobStart)
{
    // The folder, the lock and the upkeep under it are the worker's, before the first read.
    m_files.post(QStringLiteral("the move of %1 to %2").arg(m_paths.legacy, m_paths.vocabulary),
                 [paths = m_paths, wait = upkeepLockWait()] {
                     const auto legacy = legacyDocumentToMigrate(paths.vocabulary, paths.legacy);
                     if (!legacy)
                         return;
                     fileio::ensureDirectory(folderOf(paths.vocabulary));
                     withLockWaitingOn(
                         paths.lock, [&] { copyLegacyUnderLock(*legacy, paths.vocabulary, paths.backup); }, wait,
                         nullptr);
                 });
    // The poll is the watch's fallback, or all there is without the watch. The watch is set
    // once the folder is there; a change made before that is looked at once it is set.
    m_watch = new FileChangeWatch({m_paths.vocabulary}, m_timing.pollInterval, m_timing.watchFile, this);
    connect(m_watch, &FileChangeWatch::changed, this, &VocabularyManager::onWatchedFileChanged);
    recreateMissingMainFile([this] {
        m_watch->start();
        reloadVocabularyIfChanged();
    });
    loadInBackground();
    removeLeftoversInBackground();
    applyPendingEdits();
}

// Edits still waiting for the lock get the quit wait; then their waits end and they are
// kept for the next start (FileWorker's quit rule). An edit still held up before its write
// (stuck in the system) is kept here, and those that never started behind it, handed back
// by the worker, after it, in order.
VocabularyManager::~VocabularyManager()
{
    m_files.finish();
    QList<EditCutByQuit> running;
    QList<EditCutByQuit> notStarted;
    for (auto &[ticket, cut] : m_owed->takeAll())
        (m_notStartedAtQuit.contains(ticket) ? notStarted : running).append(std::move(cut));
    if (!running.isEmpty())
        keepForNextStart(m_paths, running, QStringLiteral("Quillmere quit before this edit finished"));
    if (!notStarted.isEmpty())
        keepForNextStart(m_paths, notStarted, QStringLiteral("Quillmere quit before this edit started"));
}

LockWait VocabularyManager::upkeepLockWait() const
{
    // Upkeep is done again at the next start: it ends as soon as the manager goes.
    return {m_timing.lockWait, m_files.quitting()};
}

void VocabularyManager::publishVocabularyDocument(const VocabularyDocument &source)
{
    VocabularyDocument document = source;
    normalizeVocabularyDocument(document);
    publishNormalizedDocument(document);
}

void VocabularyManager::publishNormalizedDocument(const VocabularyDocument &document)
{
    publish(document.automaticLearningEnabled, displayedVocabularyEntries(document));
}

void VocabularyManager::publish(bool automaticLearningEnabled, QList<VocabularyEntry> shown)
{
    m_automaticLearningEnabled = automaticLearningEnabled;
    emit automaticLearningEnabledChanged();
    m_entries = std::move(shown);
    m_listLayout.reset();
    emit entriesChanged();
    // What was published was read or written just now: an edit already queued compares
    // those bytes as they are; after it, their hashes stand in for them.
    settleKnownBytes();
}

void VocabularyManager::settleKnownBytes()
{
    m_files.post(QStringLiteral("the hashes of %1").arg(m_paths.vocabulary), [known = m_known] { known->settle(); });
}

const std::shared_ptr<const VocabularyListLayout> &VocabularyManager::listLayout()
{
    if (!m_listLayout)
        m_listLayout = std::make_shared<const VocabularyListLayout>(m_entries);
    return m_listLayout;
}

// Ten thousand entries take tens of milliseconds to decode and order: on the worker,
// after any upkeep queued there, and before any edit.
void VocabularyManager::loadInBackground()
{
    m_files.run(
        QStringLiteral("the first read of %1").arg(m_paths.vocabulary),
        [paths = m_paths, known = m_known] {
            EditOutcome outcome;
            // Taken first: a write during the read is seen as a change afterwards.
            outcome.mtime = vocabularyFileMtime(paths.vocabulary);
            const VocabularyDocument document =
                readNormalizedDocument(paths.vocabulary, paths.backup, nullptr, known.get());
            outcome.automaticLearningEnabled = document.automaticLearningEnabled;
            outcome.shown = displayedVocabularyEntries(document);
            return outcome;
        },
        [this](EditOutcome outcome) {
            m_lastMtime = outcome.mtime;
            m_loaded = true;
            publish(outcome.automaticLearningEnabled, std::move(outcome.shown));
            if (std::exchange(m_reloadAfterLoad, false))
                reloadVocabularyIfChanged();
        });
}

// The temporary files of writes killed before their rename, once per start, on the
// worker and under the lock. Every write of the document and its backup takes the lock, so
// while we hold it such a temporary file of ours is abandoned, whatever its age. The kept
// edits are written by a quitting instance precisely when it cannot take the lock (we may
// hold it), so theirs go only once no write could still be under way. Only when the lock is
// free at once: with it held, the next start looks again.
void VocabularyManager::removeLeftoversInBackground()
{
    m_files.post(QStringLiteral("the removal of leftovers beside %1").arg(m_paths.vocabulary), [paths = m_paths] {
        withExclusiveFileLock(
            paths.lock,
            [&paths] {
                const std::pair<QString, std::chrono::seconds> files[] = {
                    {paths.vocabulary, std::chrono::seconds(0)},
                    {paths.backup, std::chrono::seconds(0)},
                    {paths.pending, fileio::kAbandonedTemporaryAge}};
                for (const auto &[path, unchangedFor] : files) {
                    if (path.isEmpty())
                        continue;
                    for (const QString &removed : fileio::removeLeftoverTemporaries(path, unchangedFor))
                        qInfo().noquote() << QStringLiteral("Removed %1, left by a vocabulary write that did not "
                                                            "finish")
                                                 .arg(removed);
                }
            },
            LockWait{std::chrono::milliseconds(0), nullptr});
    });
}

struct VocabularyManager::EditTask {
    Edit edit;
    // Names the edit in the log.
    QString description;
    // Kept for the next start when the edit cannot land before the manager goes.
    std::optional<VocabularyEditRecord> record;
    // Runs under the lock once the document is saved.
    std::function<void()> afterSave;
};

void VocabularyManager::runRecordedEdit(const VocabularyEditRecord &record, QObject *context, Completion done)
{
    runEdit({[record](VocabularyDocument &document) -> VocabularyStatus {
                 applyVocabularyEdits(document, {record}, text::nowTimestamp());
                 return std::nullopt;
             },
             record.description(),
             record,
             {}},
            context, std::move(done));
}

constexpr qsizetype kNamedKeptEdits = 20;

// The edits a quit kept, checked as typed ones are, in one locked read-modify-write whose
// cost grows with the number of edits, not its square; the file goes once they are saved.
void VocabularyManager::applyPendingEdits()
{
    const QString pendingPath = m_paths.pending;
    if (pendingPath.isEmpty() || !fileExists(pendingPath))
        return;
    runEdit({[pendingPath](VocabularyDocument &document) -> VocabularyStatus {
                 const auto records = readPendingVocabularyEdits(pendingPath);
                 if (!records) {
                     qWarning().noquote() << QStringLiteral("Vocabulary edits kept in %1 cannot be read; the file "
                                                            "is left as it is")
                                                 .arg(pendingPath);
                     return VocabularyError::posix(EIO);
                 }
                 QList<VocabularyEditRecord> checked;
                 checked.reserve(records->size());
                 for (const VocabularyEditRecord &record : *records) {
                     auto edit = checkedVocabularyEdit(record);
                     if (!edit) {
                         qWarning().noquote() << QStringLiteral("A vocabulary edit kept at the last quit is dropped "
                                                                "(%1): %2")
                                                     .arg(record.description(), edit.error().message);
                         continue;
                     }
                     // The first ones by name; thousands of lines would bury the rest of the log.
                     if (checked.size() < kNamedKeptEdits)
                         qInfo().noquote() << QStringLiteral("Applying a vocabulary edit kept at the last quit: %1")
                                                  .arg(edit.value().description());
                     checked.append(std::move(edit.value()));
                 }
                 if (checked.size() > kNamedKeptEdits)
                     qInfo().noquote() << QStringLiteral("Applying %1 more vocabulary edits kept at the last quit")
                                              .arg(checked.size() - kNamedKeptEdits);
                 applyVocabularyEdits(document, checked, text::nowTimestamp());
                 return std::nullopt;
             },
             QStringLiteral("the vocabulary edits kept at the last quit"), std::nullopt,
             [pendingPath] { QFile::remove(pendingPath); }},
            nullptr, {});
}

void VocabularyManager::runEdit(EditTask task, QObject *context, Completion done)
{
    ++m_pendingEdits;
    const bool hasContext = context != nullptr;
    QPointer<QObject> receiver(context);
    // An edit the user asked for waits for the lock through the quit wait.
    const LockWait wait{m_timing.lockWait, m_files.stopping()};
    const quint64 ticket = m_owed->owe({task.description, task.record});
    m_files.run(
        task.description,
        [paths = m_paths, task, wait, known = m_known, owed = m_owed, ticket, back = m_files.handBack(),
         this]() -> std::optional<EditOutcome> {
            // Not owed once over, whether written or failed.
            struct Settle {
                OwedEdits &owed;
                quint64 ticket;
                ~Settle() { owed.claim(ticket); }
            } settle{*owed, ticket};
            EditOutcome outcome;
            errno = 0;
            if (!fileio::ensureDirectory(folderOf(paths.vocabulary))) {
                outcome.status = VocabularyError::posix(errno != 0 ? errno : EIO);
                return outcome;
            }
            bool announced = false;
            const auto lockError = withLockWaitingOn(
                paths.lock, [&] { saveEditUnderLock(paths, task, *known, *owed, ticket, outcome); }, wait,
                [&] {
                    if (std::exchange(announced, true))
                        return;
                    qInfo().noquote() << QStringLiteral("Another process holds %1; %2 waits for it")
                                             .arg(paths.lock, task.description);
                    // Runs only on the manager's thread, while it lives.
                    back([this] { setWaitingForLock(true); });
                });
            if (lockError && lockError->code == ECANCELED) {
                if (owed->claim(ticket))
                    keepForNextStart(
                        paths, {{task.description, task.record}},
                        QStringLiteral("Another process still held %1 when Quillmere quit").arg(paths.lock));
                return std::nullopt;
            }
            if (outcome.keptByQuit)
                return std::nullopt;
            if (lockError)
                outcome.status = VocabularyError::posix(EIO);
            return outcome;
        },
        [this, hasContext, receiver, done = std::move(done)](std::optional<EditOutcome> outcome) {
            if (!outcome)
                return;
            finishEdit(*outcome);
            if (done && (!hasContext || receiver))
                done(outcome->status);
        },
        // Called by the quit, from the destructor.
        [this, ticket] { m_notStartedAtQuit.append(ticket); });
}

// Reads afresh under the lock (the runtime may have written since; bytes this manager
// read or wrote last are not decoded again), edits, saves.
void VocabularyManager::saveEditUnderLock(const VocabularyPaths &paths, const EditTask &task,
                                          KnownVocabularyDocument &known, OwedEdits &owed, quint64 ticket,
                                          EditOutcome &outcome)
{
    bool unreadable = false;
    // Taken from `known`, which then holds nothing until what is written is remembered.
    VocabularyDocument document = readNormalizedDocument(paths.vocabulary, paths.backup, &unreadable, &known, true);
    if (unreadable) {
        outcome.status = VocabularyError::unreadableFile();
        return;
    }
    if (document.schemaVersion > kCurrentVocabularySchemaVersion) {
        outcome.status = VocabularyError::newerSchema();
        return;
    }
    if ((outcome.status = task.edit(document)))
        return;
    normalizeVocabularyDocument(document);
    const auto bytes = vocabularyFileBytes(document);
    if (!bytes) {
        qWarning().noquote() << QStringLiteral("Not saved (%1): %2 would be too large to read back")
                                    .arg(task.description, paths.vocabulary);
        outcome.status = VocabularyError::posix(EFBIG);
        return;
    }
    // Kept by a quit that found this edit held up: written at the next start, not twice.
    if (!owed.claim(ticket)) {
        outcome.keptByQuit = true;
        return;
    }
    if ((outcome.status = writeDocumentBytes(*bytes, paths.vocabulary, paths.backup)))
        return;
    // Not the stamp: it is as new as the write, so a rewrite in the same tick could repeat it.
    known.remember(*bytes, document, std::nullopt);
    if (task.afterSave)
        task.afterSave();
    outcome.saved = true;
    outcome.mtime = vocabularyFileMtime(paths.vocabulary);
    outcome.automaticLearningEnabled = document.automaticLearningEnabled;
    outcome.shown = displayedVocabularyEntries(document);
}

void VocabularyManager::finishEdit(EditOutcome &outcome)
{
    --m_pendingEdits;
    if (m_pendingEdits == 0)
        setWaitingForLock(false);
    if (!outcome.saved)
        return;
    m_lastMtime = outcome.mtime;
    publish(outcome.automaticLearningEnabled, std::move(outcome.shown));
}

void VocabularyManager::setWaitingForLock(bool waiting)
{
    if (waiting == m_waitingForLock || (waiting && m_pendingEdits == 0))
        return;
    m_waitingForLock = waiting;
    emit waitingForLockChanged(waiting);
}

// The folder and a missing main file are made again, on the worker and under the lock.
void VocabularyManager::recreateMissingMainFile(std::function<void()> after)
{
    if (std::exchange(m_recreatingMainFile, true))
        return;
    m_files.run(
        QStringLiteral("the re-creation of %1").arg(m_paths.vocabulary),
        [paths = m_paths, wait = upkeepLockWait()] {
            fileio::ensureDirectory(folderOf(paths.vocabulary));
            if (!fileExists(paths.vocabulary))
                withLockWaitingOn(
                    paths.lock, [&] { recreateMissingMainUnderLock(paths); }, wait, nullptr);
            return true;
        },
        [this, after = std::move(after)](bool) {
            m_recreatingMainFile = false;
            if (after)
                after();
        });
}

void VocabularyManager::onWatchedFileChanged()
{
    reloadVocabularyIfChanged();
    if (m_timing.watchFile)
        recreateMissingMainFile();
}

// A change of the runtime's is read on the worker, behind any edit asked for before it.
void VocabularyManager::reloadVocabularyIfChanged()
{
    if (!m_loaded) {
        m_reloadAfterLoad = true;
        return;
    }
    // An edit under way publishes what it saved; a change after it is seen then.
    if (m_pendingEdits > 0)
        return;
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    m_reloading = true;
    m_files.run(
        QStringLiteral("a reload of %1").arg(m_paths.vocabulary),
        [paths = m_paths, known = m_known, seen = m_lastMtime]() -> std::optional<EditOutcome> {
            const double mtime = vocabularyFileMtime(paths.vocabulary);
            if (mtime == seen)
                return std::nullopt;
            const VocabularyDocument document =
                readNormalizedDocument(paths.vocabulary, paths.backup, nullptr, known.get());
            EditOutcome outcome;
            outcome.mtime = mtime;
            outcome.automaticLearningEnabled = document.automaticLearningEnabled;
            outcome.shown = displayedVocabularyEntries(document);
            return outcome;
        },
        [this](std::optional<EditOutcome> outcome) {
            m_reloading = false;
            // An edit asked for meanwhile publishes what it saves, this change included.
            if (outcome && m_pendingEdits == 0) {
                m_lastMtime = outcome->mtime;
                publish(outcome->automaticLearningEnabled, std::move(outcome->shown));
            }
            if (std::exchange(m_reloadAgain, false))
                reloadVocabularyIfChanged();
        });
}

// The edits the pages and the feedback report ask of the manager: each checks its input
// on the caller's thread, then runs under the lock on the manager's worker.
namespace {

// The words a checked add_words record holds.
QStringList wordsOf(const VocabularyEditRecord &record)
{
    QStringList words;
    for (const QJsonValue &word : record.fields.value(QStringLiteral("words")).toArray())
        words.append(word.toString());
    return words;
}

} // namespace

void VocabularyManager::runCheckedEdit(const VocabularyEditRecord &record, QObject *context, Completion done)
{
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
    auto checked = checkedVocabularyEdit(VocabularyEditRecord::addWords(items));
    if (!checked) {
        if (done)
            done(checked.error());
        return;
    }
    const QStringList accepted = wordsOf(checked.value());
    runRecordedEdit(checked.value(), context, [accepted, done = std::move(done)](const VocabularyStatus &status) {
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
    runCheckedEdit(VocabularyEditRecord::manualCorrection(entry.id, heardAs, preferred), context, std::move(done));
}

void VocabularyManager::removeEntry(const VocabularyEntry &entry, QObject *context, Completion done)
{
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
    const QList<ReplacementPair> pairs = alignFeedbackReplacements(recognized, corrected, context);
    const QString app = text::trimmed(appName);
    const QStringList candidates = pairs.isEmpty() ? QStringList() : collectFeedbackContextTerms(context, pairs);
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
