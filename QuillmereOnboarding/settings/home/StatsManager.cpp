#include "settings/home/StatsManager.h"

#include "runtime_files/FileChangeWatch.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quillmere {

namespace {

// Only a file that is not private yet is changed: a change of mode is itself an event of
// the watch, and would come back here for good.
void keepPrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 07777) != 0600)
        ::chmod(native.constData(), 0600);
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
    fileio::ensureDirectory(QFileInfo(m_statsURL).absolutePath());
    // Never over a file the runtime created a moment earlier.
    fileio::createIfMissing(m_statsURL, StatsManager::kPlaceholder);
    keepPrivate(m_statsURL);
    m_watch = new FileChangeWatch({m_statsURL}, timing.pollInterval, true, this);
    connect(m_watch, &FileChangeWatch::changed, this, &StatsManager::onStatsFileEvent);
    m_watch->start();
}

StatsManager::~StatsManager() = default;

bool StatsManager::isWatching() const
{
    return m_watch->watchedPaths().contains(m_statsURL);
}

QuillmereStats StatsManager::readStatsFile()
{
    const std::optional<fileio::FileStamp> looked = fileio::currentStamp(m_statsURL);
    std::optional<fileio::FileStamp> stamp;
    const auto bytes = fileio::readStamped(m_statsURL, fileio::kDocumentFile, &stamp);
    // A file that changed under the read is read again at the next look.
    m_lastStamp = stamp ? stamp : fileio::unsettled(looked);
    m_lastBytes = bytes ? bytes.value() : std::nullopt;
    return m_lastBytes ? decodeStats(*m_lastBytes) : QuillmereStats{};
}

void StatsManager::setStats(const QuillmereStats &stats)
{
    m_stats = stats;
    emit statsChanged();
}

void StatsManager::onStatsFileEvent()
{
    pollStatsFile();
    // A deleted file stays deleted: the zero record is published and the file is read
    // again once the runtime writes it. One the runtime wrote is kept private.
    keepPrivate(m_statsURL);
}

void StatsManager::pollStatsFile()
{
    const std::optional<fileio::FileStamp> stamp = fileio::currentStamp(m_statsURL);
    const double mtime = fileio::modificationTime(stamp);
    if (mtime != m_lastMtime) {
        m_lastMtime = mtime;
        setStats(readStatsFile());
        return;
    }
    if (fileio::compareStamps(m_lastStamp, stamp) == fileio::StampComparison::same)
        return;
    // The same time, but rewritten within its tick (or replaced by a file given the freed
    // inode): the bytes tell. The file is small.
    const std::optional<QByteArray> before = m_lastBytes;
    const QuillmereStats read = readStatsFile();
    if (m_lastBytes != before)
        setStats(read);
}

} // namespace quillmere
