#pragma once

#include "transcripts/TranscriptHistoryEntry.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QFileSystemWatcher;

namespace quillmere {

// What a deletion did.
struct TranscriptDeletionResult {
    // The history file was rewritten without the entry.
    bool deleted = false;
    // The entry had a clip on disk that could not be removed (a clip already missing is fine).
    bool clipLeftBehind = false;
    // Why the rewrite failed, for the log; never shown to the user.
    QString error;
};

// The transcript history as the runtime last wrote it, kept current through a watch of
// the file and a poll, and the deletion of one entry with its clip. Lives on the GUI thread.
class TranscriptHistoryManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<quillmere::TranscriptHistoryEntry> entries READ entries NOTIFY entriesChanged)

public:
    static constexpr std::chrono::milliseconds kPollInterval{5000};

    explicit TranscriptHistoryManager(QObject *parent = nullptr);
    // Tests and benchmarks pick the file and a shorter poll.
    TranscriptHistoryManager(const QString &historyPath, std::chrono::milliseconds pollInterval,
                             QObject *parent = nullptr);
    ~TranscriptHistoryManager() override;

    const TranscriptHistory &entries() const { return m_entries; }
    QString historyURL() const { return m_historyURL; }
    double lastMtime() const { return m_lastMtime; }

    double historyFileMtime() const;
    // Reloads only when the file's modification time differs from the last one seen.
    void reloadHistoryIfChanged();
    // Removes every record with the entry's id from the file as it is now (so entries
    // appended since the last reload survive), then its clip. A file that cannot be read
    // or rewritten fails the deletion and changes nothing.
    TranscriptDeletionResult deleteHistoryEntry(const TranscriptHistoryEntry &entry);

    // Tests stand in for the removal of a clip file; null restores the real one.
    static void setClipRemoverForTesting(std::function<bool(const QString &path)> remover);

signals:
    void entriesChanged();

private:
    void startHistoryWatcher();
    void startHistoryPolling(std::chrono::milliseconds interval);
    void publish(TranscriptHistory entries);
    void onWatchedFileChanged();

    TranscriptHistory m_entries;
    QString m_historyURL;
    QFileSystemWatcher *m_fileWatcher = nullptr;
    QTimer m_pollTimer;
    double m_lastMtime = 0;
};

} // namespace quillmere
