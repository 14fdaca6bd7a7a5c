#include "transcripts/TranscriptHistoryManager.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

std::function<bool(const QString &)> &clipRemoverForTesting()
{
    static std::function<bool(const QString &)> remover;
    return remover;
}

bool removeClipFile(const QString &path)
{
    if (clipRemoverForTesting())
        return clipRemoverForTesting()(path);
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

bool pathExists(const QString &path)
{
    struct stat st {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A file the runtime creates meanwhile is kept: the "[]" never replaces or truncates.
void createEmptyHistoryIfMissing(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char bytes[] = "[]";
    qsizetype written = 0;
    while (written < 2) {
        const ssize_t n = ::write(fd, bytes + written, size_t(2 - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
}

// Removes what the user deleted from a fresh read. A record whose id was made at read
// time has another one now, so it is recognised by its other fields.
TranscriptHistory withoutEntry(const TranscriptHistory &fresh, const TranscriptHistoryEntry &entry)
{
    TranscriptHistory remaining;
    remaining.reserve(fresh.size());
    bool removedGenerated = false;
    for (const TranscriptHistoryEntry &candidate : fresh) {
        if (entry.idGeneratedOnRead) {
            if (!removedGenerated && candidate.idGeneratedOnRead && candidate.sameRecordApartFromID(entry)) {
                removedGenerated = true;
                continue;
            }
        } else if (!candidate.idGeneratedOnRead && candidate.id == entry.id) {
            continue;
        }
        remaining.append(candidate);
    }
    return remaining;
}

} // namespace

TranscriptHistoryManager::TranscriptHistoryManager(QObject *parent)
    : TranscriptHistoryManager(paths::transcriptHistoryFileURL(), kPollInterval, parent)
{
}

TranscriptHistoryManager::TranscriptHistoryManager(const QString &historyPath, std::chrono::milliseconds pollInterval,
                                                   QObject *parent)
    : QObject(parent)
    , m_historyURL(historyPath)
{
    // The time is taken before the read, so a write between the two is seen by the next check.
    m_lastMtime = historyFileMtime();
    m_entries = loadTranscriptHistory(m_historyURL);
    startHistoryWatcher();
    startHistoryPolling(pollInterval);
}

TranscriptHistoryManager::~TranscriptHistoryManager() = default;

void TranscriptHistoryManager::setClipRemoverForTesting(std::function<bool(const QString &path)> remover)
{
    clipRemoverForTesting() = std::move(remover);
}

double TranscriptHistoryManager::historyFileMtime() const
{
    return fileio::modificationTime(m_historyURL);
}

void TranscriptHistoryManager::reloadHistoryIfChanged()
{
    const double mtime = historyFileMtime();
    if (mtime == m_lastMtime)
        return;
    m_lastMtime = mtime;
    publish(loadTranscriptHistory(m_historyURL));
}

void TranscriptHistoryManager::startHistoryWatcher()
{
    // A replaced file keeps no watch: the watch is set up afresh after every event.
    if (!m_fileWatcher) {
        m_fileWatcher = new QFileSystemWatcher(this);
        connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, &TranscriptHistoryManager::onWatchedFileChanged);
    } else if (!m_fileWatcher->files().isEmpty()) {
        m_fileWatcher->removePaths(m_fileWatcher->files());
    }
    fileio::ensureDirectory(QFileInfo(m_historyURL).absolutePath());
    createEmptyHistoryIfMissing(m_historyURL);
    m_fileWatcher->addPath(m_historyURL);
}

void TranscriptHistoryManager::onWatchedFileChanged()
{
    reloadHistoryIfChanged();
    startHistoryWatcher();
}

void TranscriptHistoryManager::startHistoryPolling(std::chrono::milliseconds interval)
{
    m_pollTimer.setInterval(interval);
    connect(&m_pollTimer, &QTimer::timeout, this, &TranscriptHistoryManager::reloadHistoryIfChanged);
    m_pollTimer.start();
}

void TranscriptHistoryManager::publish(TranscriptHistory entries)
{
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    emit entriesChanged();
}

TranscriptDeletionResult TranscriptHistoryManager::deleteHistoryEntry(const TranscriptHistoryEntry &entry)
{
    TranscriptDeletionResult result;
    // The runtime may have appended since the last reload: work on the file as it is now.
    // A file caught mid-write reads as nothing, and is then left alone.
    const std::optional<TranscriptHistory> fresh = readTranscriptHistoryFile(m_historyURL);
    if (!fresh) {
        result.error = QStringLiteral("The transcript history could not be read: %1").arg(m_historyURL);
        return result;
    }
    TranscriptHistory remaining = withoutEntry(*fresh, entry);
    if (!writeTranscriptHistory(remaining, m_historyURL, &result.error))
        return result;
    result.deleted = true;

    if (const std::optional<QString> clip = entryAudioURL(entry); clip && pathExists(*clip)) {
        // Only a clip that passes the check is removed; anything else stays, and says so.
        result.clipLeftBehind = !usableClipPath(entry) || !removeClipFile(*clip);
    }

    m_lastMtime = historyFileMtime();
    publish(std::move(remaining));
    return result;
}

} // namespace quillmere
