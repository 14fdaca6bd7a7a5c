#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

namespace quillmere {

class FileWatchHub;

// Says when one of a few files may have changed, so that their reader looks at them
// only then. inotify watches the files (a write in place) and their folders (a file
// created, or replaced by rename); a slow poll is the fallback for what a watch cannot
// see: a folder created later, a watch lost. A burst of events makes one `changed()`.
// The reader still compares what it reads: a signal is a hint, never a promise. Every
// tick of the poll says `changed()`, so a reader whose state also rests on what no file
// shows (a process still alive, the clock, the system's answer) is asked again then.
// The watches of one thread share one inotify instance: closing one waits for the
// kernel's grace period, which a quit would otherwise wait for once per watch.
class FileChangeWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFallbackInterval{5000};

    // With `watch` false there is only the poll (to measure what the poll alone does).
    explicit FileChangeWatch(QStringList files, std::chrono::milliseconds fallbackInterval = kFallbackInterval,
                             bool watch = true, QObject *parent = nullptr);
    ~FileChangeWatch() override;

    void start();
    void stop();
    bool isActive() const { return m_fallback.isActive(); }
    // What inotify watches now: the files and folders that exist.
    QStringList watchedPaths() const;

signals:
    void changed();

private:
    friend class FileWatchHub;

    void arm();
    void leaveHub();
    bool wants(const QString &path) const { return m_files.contains(path) || m_folders.contains(path); }
    void onWatchEvent();
    void onFallbackTick();

    QStringList m_files;
    QStringList m_folders;
    bool m_watch = true;
    FileWatchHub *m_hub = nullptr;
    QTimer m_fallback;
    QTimer m_coalesce;
};

} // namespace quillmere
