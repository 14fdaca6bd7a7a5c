#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

namespace quillmere {

// Says when one of a few files may have changed, so that their reader looks at them
// only then. inotify watches the files (a write in place) and their folders (a file
// created, or replaced by rename); a slow poll is the fallback for what a watch cannot
// see: a folder created later, a watch lost. A burst of events makes one `changed()`.
// The reader still compares what it reads: a signal is a hint, never a promise.
class FileChangeWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFallbackInterval{5000};

    // With `watch` false there is only the poll (to measure what the poll alone does).
    explicit FileChangeWatch(QStringList files, std::chrono::milliseconds fallbackInterval = kFallbackInterval,
                             bool watch = true, QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_fallback.isActive(); }
    std::chrono::milliseconds fallbackInterval() const { return m_fallback.intervalAsDuration(); }
    // What inotify watches now: the files and folders that exist.
    QStringList watchedPaths() const;

signals:
    void changed();

private:
    void arm();
    void onWatchEvent();
    void onFallbackTick();

    QStringList m_files;
    QStringList m_folders;
    bool m_watch = true;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer m_fallback;
    QTimer m_coalesce;
};

} // namespace quillmere
