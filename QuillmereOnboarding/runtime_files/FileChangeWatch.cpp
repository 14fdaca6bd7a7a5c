#include "runtime_files/FileChangeWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace quillmere {

namespace {

// The file at `path` now: a replaced file has another inode. 0 when there is none.
quint64 fileIdentity(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

// Remembers the inode each file's watch was set on.
class IdentityWatcher : public QFileSystemWatcher
{
public:
    using QFileSystemWatcher::QFileSystemWatcher;
    QHash<QString, quint64> identities;
};

} // namespace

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
        m_watcher = new IdentityWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileChangeWatch::onWatchEvent);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileChangeWatch::onWatchEvent);
    }
    // inotify follows the inode: a file replaced by rename keeps the old one's watch, so
    // a file is watched afresh when another one stands at its path. A folder's watch
    // holds while it exists.
    QHash<QString, quint64> &identities = static_cast<IdentityWatcher *>(m_watcher)->identities;
    const QStringList watchedFiles = m_watcher->files();
    QStringList stale;
    QStringList wanted;
    for (const QString &file : std::as_const(m_files)) {
        const quint64 identity = fileIdentity(file);
        const bool watched = watchedFiles.contains(file);
        if (watched && identity != 0 && identity == identities.value(file))
            continue;
        if (watched)
            stale.append(file);
        identities.remove(file);
        if (identity != 0) {
            wanted.append(file);
            identities.insert(file, identity);
        }
    }
    if (!stale.isEmpty())
        m_watcher->removePaths(stale);
    const QStringList folders = m_watcher->directories();
    for (const QString &folder : std::as_const(m_folders)) {
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            wanted.append(folder);
    }
    if (!wanted.isEmpty()) {
        const QStringList failed = m_watcher->addPaths(wanted);
        for (const QString &path : failed)
            identities.remove(path);
    }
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
