#include "settings/home/StatsManager.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

// Creates the file with the placeholder only when no file is there: O_EXCL never
// truncates a file the runtime created a moment earlier (nor follows a link).
void createPlaceholderIfMissing(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char *bytes = StatsManager::kPlaceholder;
    size_t left = std::strlen(bytes);
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        bytes += written;
        left -= size_t(written);
    }
    ::close(fd);
}

} // namespace

StatsManager::StatsManager(QObject *parent)
    : StatsManager(Timing{}, parent)
{
}

StatsManager::StatsManager(Timing timing, QObject *parent)
    : QObject(parent)
    , m_statsURL(paths::statsFileURL())
{
    m_stats = readStatsFile();
    m_lastMtime = fileio::modificationTime(m_statsURL);
    startStatsWatcher();
    startStatsPolling(timing.pollInterval);
}

StatsManager::~StatsManager() = default;

bool StatsManager::isWatching() const
{
    return m_fileWatcher && !m_fileWatcher->files().isEmpty();
}

QuillmereStats StatsManager::readStatsFile() const
{
    const auto bytes = fileio::readFile(m_statsURL);
    return bytes ? decodeStats(*bytes) : QuillmereStats{};
}

void StatsManager::setStats(const QuillmereStats &stats)
{
    m_stats = stats;
    emit statsChanged();
}

void StatsManager::startStatsWatcher()
{
    delete m_fileWatcher;
    m_fileWatcher = nullptr;

    fileio::ensureDirectory(QFileInfo(m_statsURL).absolutePath());
    createPlaceholderIfMissing(m_statsURL);
    ::chmod(QFile::encodeName(m_statsURL).constData(), 0600);

    auto *watcher = new QFileSystemWatcher(this);
    if (!watcher->addPath(m_statsURL)) {
        delete watcher;
        return;
    }
    // Queued: the handler replaces the watcher that is emitting.
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &StatsManager::onStatsFileEvent, Qt::QueuedConnection);
    m_fileWatcher = watcher;
}

void StatsManager::onStatsFileEvent()
{
    const double mtime = fileio::modificationTime(m_statsURL);
    if (mtime != m_lastMtime) {
        m_lastMtime = mtime;
        setStats(readStatsFile());
    }
    // A deleted file stays deleted: the poll publishes the zero record and reads the
    // file again once the runtime writes it. Re-arming here would recreate it.
    if (QFileInfo::exists(m_statsURL)) {
        startStatsWatcher();
    } else {
        delete m_fileWatcher;
        m_fileWatcher = nullptr;
    }
}

void StatsManager::startStatsPolling(std::chrono::milliseconds interval)
{
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(interval);
    connect(m_pollTimer, &QTimer::timeout, this, &StatsManager::pollStatsFile);
    m_pollTimer->start();
}

void StatsManager::pollStatsFile()
{
    const double mtime = fileio::modificationTime(m_statsURL);
    if (mtime == m_lastMtime)
        return;
    m_lastMtime = mtime;
    setStats(readStatsFile());
}

} // namespace quillmere
