/*
 * Keeps one QFileSystemWatcher per thread, shared by every FileChangeWatch on that thread, and
 * routes each file or folder event to the members that want that path. Arming joins the hub, drops
 * watches on files now holding another inode, and adds the member's existing files and folders. A
 * watch event re-arms and restarts a zero-interval single-shot timer, so a burst handled in one
 * event-loop turn emits changed() once, while each fallback tick emits it directly. Leaving
 * removes only the paths no remaining member wants; the last member out deletes the hub and clears
 * the thread's pointer.
 */
#include "runtime_files/FileChangeWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace quillmere {

namespace {

// The file at `path` now: a replaced file has another inode. 0 when there is none.
quint64 fileIdentity(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Device and inode are folded into one number, so a file renamed over the path yields a
    // different value.
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

} // namespace

// One inotify instance for the watches of a thread, made with the first one that arms
// and closed with the last one that stops. A path stays watched while a member wants it.
class FileWatchHub
{
public:
    // The hub of the current thread, with `member` in it.
    static FileWatchHub *join(FileChangeWatch *member)
    {
        if (!t_hub)
            t_hub = new FileWatchHub(&t_hub);
        // arm() joins on every call, so a member is appended only once.
        if (!t_hub->m_members.contains(member))
            t_hub->m_members.append(member);
        return t_hub;
    }

    void leave(FileChangeWatch *member)
    {
        m_members.removeOne(member);
        // With the hub gone, the next join on this thread builds a fresh watcher.
        if (m_members.isEmpty()) {
            *m_slot = nullptr;
            delete this;
            return;
        }
        QStringList unwanted;
        for (const QString &path : m_watcher.files() + m_watcher.directories()) {
            // The member was removed above, so wantedByMember counts only the others.
            if (member->wants(path) && !wantedByMember(path))
                unwanted.append(path);
        }
        // Forgetting the inode makes a later arm() add the file afresh.
        for (const QString &path : std::as_const(unwanted))
            m_identities.remove(path);
        if (!unwanted.isEmpty())
            m_watcher.removePaths(unwanted);
    }

    QFileSystemWatcher &watcher() { return m_watcher; }
    // The inode each file's watch was set on.
    QHash<QString, quint64> &identities() { return m_identities; }

private:
    explicit FileWatchHub(FileWatchHub **slot)
        : m_slot(slot)
    {
        // The watcher is the connection's context, so the lambdas stop firing once the hub is
        // deleted.
        QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher,
                         [this](const QString &path) { dispatch(path); });
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher,
                         [this](const QString &path) { dispatch(path); });
    }

    bool wantedByMember(const QString &path) const
    {
        return std::any_of(m_members.cbegin(), m_members.cend(),
                           [&path](const FileChangeWatch *member) { return member->wants(path); });
    }

    void dispatch(const QString &path)
    {
        // Iterates over a copy and re-checks membership, so a member that leaves during the loop
        // is skipped.
        const QList<FileChangeWatch *> members = m_members;
        for (FileChangeWatch *member : members) {
            if (m_members.contains(member) && member->wants(path))
                member->onWatchEvent();
        }
    }

    static thread_local FileWatchHub *t_hub;
    FileWatchHub **m_slot;
    QFileSystemWatcher m_watcher;
    QHash<QString, quint64> m_identities;
    QList<FileChangeWatch *> m_members;
};

thread_local FileWatchHub *FileWatchHub::t_hub = nullptr;

FileChangeWatch::FileChangeWatch(QStringList files, std::chrono::milliseconds fallbackInterval, bool watch,
                                 QObject *parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_watch(watch)
{
    // Folders are collected once per distinct parent, e.g. two files in one folder give one folder
    // watch.
    m_files.removeDuplicates();
    for (const QString &file : std::as_const(m_files)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!m_folders.contains(folder))
            m_folders.append(folder);
    }
    m_fallback.setInterval(fallbackInterval);
    connect(&m_fallback, &QTimer::timeout, this, &FileChangeWatch::onFallbackTick);
    m_coalesce.setSingleShot(true);
    // Restarting a pending zero-interval timer keeps one timeout, which is what merges a burst
    // into one changed().
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &FileChangeWatch::changed);
}

FileChangeWatch::~FileChangeWatch()
{
    leaveHub();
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
    leaveHub();
}

void FileChangeWatch::leaveHub()
{
    // Nulling m_hub first means stop() followed by the destructor leaves the hub only once.
    if (FileWatchHub *hub = std::exchange(m_hub, nullptr))
        hub->leave(this);
}

QStringList FileChangeWatch::watchedPaths() const
{
    // Not started, stopped, or poll-only: nothing is watched for this member.
    if (!m_hub)
        return QStringList();
    QStringList paths;
    for (const QString &path : m_hub->watcher().files() + m_hub->watcher().directories()) {
        if (wants(path))
            paths.append(path);
    }
    return paths;
}

void FileChangeWatch::arm()
{
    if (!m_watch)
        return;
    m_hub = FileWatchHub::join(this);
    QFileSystemWatcher *watcher = &m_hub->watcher();
    // inotify follows the inode: a file replaced by rename keeps the old one's watch, so
    // a file is watched afresh when another one stands at its path. A folder's watch
    // holds while it exists.
    QHash<QString, quint64> &identities = m_hub->identities();
    const QStringList watchedFiles = watcher->files();
    QStringList stale;
    QStringList wanted;
    for (const QString &file : std::as_const(m_files)) {
        const quint64 identity = fileIdentity(file);
        const bool watched = watchedFiles.contains(file);
        // Watched with the same inode: kept. A file replaced by rename has a new inode, so its
        // watch is removed and set again.
        if (watched && identity != 0 && identity == identities.value(file))
            continue;
        if (watched)
            stale.append(file);
        identities.remove(file);
        // A missing file is not watched; its folder's watch or the poll triggers the arm() that
        // adds it once it exists.
        if (identity != 0) {
            wanted.append(file);
            identities.insert(file, identity);
        }
    }
    if (!stale.isEmpty())
        watcher->removePaths(stale);
    const QStringList folders = watcher->directories();
    for (const QString &folder : std::as_const(m_folders)) {
        // A folder that does not exist yet is left to the fallback poll.
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            wanted.append(folder);
    }
    if (!wanted.isEmpty()) {
        // Paths the watcher refuses lose their recorded inode, so the next arm() tries them again.
        const QStringList failed = watcher->addPaths(wanted);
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
