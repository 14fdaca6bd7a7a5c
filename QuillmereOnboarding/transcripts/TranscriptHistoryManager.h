#pragma once

#include "runtime_files/FileWorker.h"
#include "transcripts/TranscriptDayIndex.h"
#include "transcripts/TranscriptDaySection.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace quillmere {

class FileChangeWatch;

// What a deletion did.
struct TranscriptDeletionResult {
    // The history file was rewritten without the entry (or held it no more).
    bool deleted = false;
    // How many records the rewrite took out of the history.
    qsizetype removed = 0;
    // The entry had a clip on disk that could not be removed (a clip already missing is fine).
    bool clipLeftBehind = false;
    // Why the rewrite failed, for the log; never shown to the user.
    QString error;
    // The quit's bound came first: nothing was written, and the deletion is kept for the
    // next start.
    bool stopped = false;
};

// The transcript history as the runtime last wrote it, kept current through a
// FileChangeWatch (a poll is its fallback), and the deletion of one entry with its clip. Lives on the GUI
// thread; the file is created, read, decoded, grouped by day and rewritten on its
// FileWorker, one job at a time, and each result is published back here.
class TranscriptHistoryManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<quillmere::TranscriptHistoryEntry> entries READ entries NOTIFY entriesChanged)

public:
    static constexpr std::chrono::milliseconds kPollInterval{5000};
    // A deletion starts again from the file's new bytes each time the runtime wrote it
    // meanwhile, up to this many times.
    static constexpr int kDeletionAttempts = 20;

    explicit TranscriptHistoryManager(QObject *parent = nullptr);
    // Tests and benchmarks pick the file and a shorter poll.
    TranscriptHistoryManager(const QString &historyPath, std::chrono::milliseconds pollInterval,
                             QObject *parent = nullptr);
    ~TranscriptHistoryManager() override;

    const TranscriptHistory &entries() const { return m_entries; }
    // The same entries by day, grouped with them.
    const QList<TranscriptDaySection> &daySections() const { return m_dayIndex->sections(); }
    // The same days indexed for the page's list, made with them on the worker.
    const std::shared_ptr<const TranscriptDayIndex> &dayIndex() const { return m_dayIndex; }
    // The first read has been published (entriesChanged was emitted once at least).
    bool isLoaded() const { return m_loaded; }
    // The file's modification time at the last read taken in, or the last deletion.
    double lastMtime() const { return m_lastMtime; }
    // A read of the file is under way (tests wait for it to end).
    bool isReading() const { return m_checkRunning; }

    double historyFileMtime() const;
    // Asks for a reload, done only when the file's modification time differs from the last
    // one seen (or the last read failed and the file changed since). A file that cannot be
    // read or decoded keeps the last good list; a missing one reads as empty.
    void reloadHistoryIfChanged();

    using DeletionDone = std::function<void(const TranscriptDeletionResult &result)>;
    // Removes every record with the entry's id from the file as it is then (so entries the
    // runtime appends meanwhile survive), then its clip, and publishes the rest; `done`
    // follows on this thread unless the manager is gone. A file that cannot be read or
    // rewritten fails the deletion and changes nothing. One the quit cuts short is kept
    // beside the history and done by the next manager before its first read.
    void deleteHistoryEntry(const TranscriptHistoryEntry &entry, DeletionDone done = {});

    // Tests stand in for the removal of a clip file; null restores the real one.
    static void setClipRemoverForTesting(std::function<bool(const QString &path)> remover);

    struct Files;
    struct Published;

signals:
    void entriesChanged();

private:
    void onWatchedFileChanged();
    void requestCheck(bool force);
    void finishCheck(const std::shared_ptr<const Published> &published);
    void publish(const Published &published);

    TranscriptHistory m_entries;
    std::shared_ptr<const TranscriptDayIndex> m_dayIndex = std::make_shared<const TranscriptDayIndex>();
    QString m_historyURL;
    FileChangeWatch *m_watch = nullptr;
    double m_lastMtime = 0;
    bool m_loaded = false;
    bool m_checkRunning = false;
    bool m_checkAgain = false;
    std::shared_ptr<Files> m_files;
    // A quit gives a deletion under way this long; a read ends at once.
    static constexpr std::chrono::milliseconds kQuitBound{3000};
    FileWorker m_worker{this, QStringLiteral("The transcript history"), kQuitBound};
};

} // namespace quillmere
