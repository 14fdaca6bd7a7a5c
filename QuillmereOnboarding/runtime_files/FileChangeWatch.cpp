#include "runtime_files/FileChangeWatch.h"

#include <QFileInfo>

namespace quillmere {

FileChangeWatch::FileChangeWatch(QStringList files, std::chrono::milliseconds fallbackInterval, bool watch,
                                 QObject *parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_watch(watch)
{
    m_files.removeDuplicates();
    for (const QString &file : std::as_const(m_files)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!m_folders.contains(folder))
            m_folders.append(folder);
    }
    m_fallback.setInterval(fallbackInterval);
    connect(&m_fallback, &QTimer::timeout, this, &FileChangeWatch::onFallbackTick);
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &FileChangeWatch::changed);
}

void FileChangeWatch::start()
{
    arm();
    m_fallback.start();
}

void FileChangeWatch::stop()
{
    m_fallback.stop();
    m_coalesce.stop();
    delete m_watcher;
    m_watcher = nullptr;
}

QStringList FileChangeWatch::watchedPaths() const
{
    return m_watcher ? m_watcher->files() + m_watcher->directories() : QStringList();
}

void FileChangeWatch::arm()
{
    if (!m_watch)
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileChangeWatch::onWatchEvent);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileChangeWatch::onWatchEvent);
    }
    // inotify follows the inode: a file replaced by rename keeps the old one's watch, so
    // the files are watched afresh each time. A folder's watch holds while it exists.
    const QStringList files = m_watcher->files();
    if (!files.isEmpty())
        m_watcher->removePaths(files);
    QStringList wanted;
    for (const QString &file : std::as_const(m_files)) {
        if (QFileInfo::exists(file))
            wanted.append(file);
    }
    const QStringList folders = m_watcher->directories();
    for (const QString &folder : std::as_const(m_folders)) {
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            wanted.append(folder);
    }
    if (!wanted.isEmpty())
        m_watcher->addPaths(wanted);
}

void FileChangeWatch::onWatchEvent()
{
    arm();
    m_coalesce.start();
}

void FileChangeWatch::onFallbackTick()
{
    arm();
    emit changed();
}

} // namespace quillmere
