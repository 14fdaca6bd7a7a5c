#pragma once

#include "runtime_files/FileWorker.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyError.h"
#include "vocabulary/VocabularyFiles.h"
#include "vocabulary/VocabularyListLayout.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace quillmere {

class FileChangeWatch;

// How long one wait for another process's vocabulary lock lasts on the file worker; an
// edit that does not get the lock in this time waits again, and says so.
inline constexpr std::chrono::milliseconds kVocabularyLockWait{2000};
// How long a quit waits for edits still waiting for that lock; those that do not land
// in this time are kept for the next start.
inline constexpr std::chrono::milliseconds kVocabularyQuitWait{3000};

struct VocabularyEditRecord;

// Owns the personal vocabulary shared with the runtime: loads it, follows the runtime's
// changes through a FileChangeWatch, publishes the entries to show, and runs every
// edit as a read-modify-write under the shared lock. Lives on the GUI thread; the folder,
// the first read and the locked file work run on its FileWorker, so neither a long
// vocabulary nor another process holding the lock holds up the window, and an edit that
// has to wait for the lock is kept and lands later.
class VocabularyManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool automaticLearningEnabled READ automaticLearningEnabled NOTIFY automaticLearningEnabledChanged)

public:
    struct Timing {
        // The watch reports the runtime's changes; the poll is only its fallback.
        std::chrono::milliseconds pollInterval{5000};
        bool watchFile = true;
        std::chrono::milliseconds lockWait = kVocabularyLockWait;
        std::chrono::milliseconds quitWait = kVocabularyQuitWait;
        // Tests only: holds each job of the worker at its start (FileWorker::JobStart).
        FileWorker::JobStart jobStart{};
    };
    // Runs on the file worker, on the document read under the lock.
    using Edit = std::function<VocabularyStatus(VocabularyDocument &)>;
    // Run on the manager's thread once an edit has been saved and published, or has failed.
    using Completion = std::function<void(const VocabularyStatus &)>;
    using WordsCompletion = std::function<void(const VocabularyResult<QStringList> &)>;

    explicit VocabularyManager(QObject *parent = nullptr);
    VocabularyManager(const VocabularyPaths &paths, Timing timing, QObject *parent = nullptr);
    // Edits still waiting for another process's lock, or queued behind a long job, get a
    // bounded wait to land; those that do not are kept in the pending-edits file (and
    // logged, naming their words), applied by the next manager, so that quitting neither
    // waits for good nor loses what the user typed.
    ~VocabularyManager() override;

    // Empty, and learning on, until the first read has been published.
    const QList<VocabularyEntry> &entries() const { return m_entries; }
    // The same entries as the page's list measures them, made on first use and kept
    // until another list is published.
    const std::shared_ptr<const VocabularyListLayout> &listLayout();
    // The first read has been published (entriesChanged was emitted once at least).
    bool isLoaded() const { return m_loaded; }
    bool automaticLearningEnabled() const { return m_automaticLearningEnabled; }

    void publishVocabularyDocument(const VocabularyDocument &document);

    // The edits, each in the lock frame, in the order of the calls: the document is read
    // under the lock, edited, saved and published before the lock is released; on error
    // nothing is written or published. `done` is skipped when `context` is given and gone
    // by then. Input errors are given to `done` at once, before any file is touched.
    // Adds each word as a manual word entry; gives the words accepted.
    void addWords(const QStringList &items, QObject *context = nullptr, WordsCompletion done = {});
    void saveManualCorrection(const VocabularyEntry &entry, const QString &preferred, const QString &heardAs,
                              QObject *context = nullptr, Completion done = {});
    void removeEntry(const VocabularyEntry &entry, QObject *context = nullptr, Completion done = {});
    void setAutomaticLearningEnabled(bool enabled, QObject *context = nullptr, Completion done = {});

    // Learns the corrections worth learning from a corrected transcript; gives the
    // preferred texts learned, in order (at once when there is nothing to learn).
    void learnFromTranscriptFeedback(const QString &recognized, const QString &corrected, const QString &context,
                                     const QString &appName, QObject *receiver = nullptr, WordsCompletion done = {});

    // Edits handed to the worker and not finished yet.
    int pendingEdits() const { return m_pendingEdits; }
    // An edit has found the lock held by another process for a whole wait and waits on.
    bool isWaitingForLock() const { return m_waitingForLock; }

signals:
    void entriesChanged();
    void automaticLearningEnabledChanged();
    void waitingForLockChanged(bool waiting);

private:
    struct EditOutcome;
    struct EditTask;
    struct OwedEdits;

    void loadInBackground();
    void removeLeftoversInBackground();
    // Then `after`, on this thread.
    void recreateMissingMainFile(std::function<void()> after = {});
    void onWatchedFileChanged();
    void reloadVocabularyIfChanged();
    void publishNormalizedDocument(const VocabularyDocument &document);
    void publish(bool automaticLearningEnabled, QList<VocabularyEntry> shown);
    void settleKnownBytes();
    void runEdit(EditTask task, QObject *context, Completion done);
    // On the worker, under the lock.
    static void saveEditUnderLock(const VocabularyPaths &paths, const EditTask &task, KnownVocabularyDocument &known,
                                  OwedEdits &owed, quint64 ticket, EditOutcome &outcome);
    LockWait upkeepLockWait() const;
    // `record` checked already.
    void runRecordedEdit(const VocabularyEditRecord &record, QObject *context, Completion done);
    // Checks `record` as the editor does; a refusal goes to `done` before any file is touched.
    void runCheckedEdit(const VocabularyEditRecord &record, QObject *context, Completion done);
    void applyPendingEdits();
    void finishEdit(EditOutcome &outcome);
    void setWaitingForLock(bool waiting);

    VocabularyPaths m_paths;
    Timing m_timing;
    QList<VocabularyEntry> m_entries;
    std::shared_ptr<const VocabularyListLayout> m_listLayout;
    bool m_automaticLearningEnabled = true;
    bool m_loaded = false;
    // A change seen while the first read was under way is looked at once it is in.
    bool m_reloadAfterLoad = false;
    // A reload is on the worker; a change seen meanwhile makes one more after it.
    bool m_reloading = false;
    bool m_reloadAgain = false;
    FileChangeWatch *m_watch = nullptr;
    double m_lastMtime = 0;
    int m_pendingEdits = 0;
    bool m_waitingForLock = false;
    bool m_recreatingMainFile = false;
    // Edits asked for and not written yet, shared with the worker; those the quit found
    // not started, by their tickets.
    std::shared_ptr<OwedEdits> m_owed;
    QList<quint64> m_notStartedAtQuit;
    // What the main file last held, shared with the worker.
    std::shared_ptr<KnownVocabularyDocument> m_known;
    // Edits and upkeep take the lock one after the other, in call order.
    FileWorker m_files;
};

} // namespace quillmere
