#include "transcripts/TranscriptHistoryManager.h"

#include "platform/QuitRequest.h"
#include "runtime_files/FileChangeWatch.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/ReadBackSize.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptPendingDeletions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHashFunctions>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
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

// A record made without an id is hashed by a few of the fields it is compared by, so
// records equal apart from the id hash alike.
size_t hashApartFromID(const TranscriptHistoryEntry &entry)
{
    return qHashMulti(0, entry.created_at, entry.inserted_text, entry.audio_relative_path);
}

// A fresh read split into what stays and what the deletions take out.
struct Removal {
    TranscriptHistory remaining;
    TranscriptHistory removed;
};

// Takes `entries` out of a fresh read, in one pass over it. A record with an id takes
// out every record with that id. A record whose id was made at read time has another one
// now, so it is recognised by its other fields, and takes out one such record. Nothing
// when `stops` says so first.
std::optional<Removal> withoutEntries(const TranscriptHistory &fresh, const TranscriptHistory &entries,
                                      const HistoryDecodeStop &stops)
{
    QSet<QString> ids;
    // The records made at read time not matched yet, by their hash.
    QHash<size_t, QList<const TranscriptHistoryEntry *>> unmatched;
    for (const TranscriptHistoryEntry &entry : entries) {
        if (entry.idGeneratedOnRead)
            unmatched[hashApartFromID(entry)].append(&entry);
        else
            ids.insert(entry.id);
    }
    Removal removal;
    removal.remaining.reserve(fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        if (i % kHistoryDecodeStopInterval == 0 && stops())
            return std::nullopt;
        const TranscriptHistoryEntry &candidate = fresh.at(i);
        bool removed = false;
        if (!candidate.idGeneratedOnRead) {
            removed = ids.contains(candidate.id);
        } else if (!unmatched.isEmpty()) {
            const auto bucket = unmatched.find(hashApartFromID(candidate));
            if (bucket != unmatched.end()) {
                for (qsizetype j = 0; j < bucket->size() && !removed; ++j) {
                    if (bucket->at(j)->sameRecordApartFromID(candidate)) {
                        bucket->removeAt(j);
                        removed = true;
                    }
                }
                if (bucket->isEmpty())
                    unmatched.erase(bucket);
            }
        }
        (removed ? removal.removed : removal.remaining).append(candidate);
    }
    return removal;
}

// Equal digests stand for equal bytes: a read whose bytes are those of the last one is
// not decoded again.
size_t digestOf(QByteArrayView bytes)
{
    return qHash(bytes, QHashSeed::globalSeed());
}

} // namespace

// What a job hands back to the GUI thread.
struct TranscriptHistoryManager::Published {
    // `entries` and `days` hold a list to show; otherwise the shown one stays.
    bool hasList = false;
    TranscriptHistory entries;
    std::shared_ptr<const TranscriptDayIndex> days;
    // The file was read (or written) at this modification time; a failed read has none.
    std::optional<double> mtime;
};

// The file side: what the jobs remember between them. Only the manager's FileWorker uses
// it, one job at a time; it outlives the manager while a job still runs.
struct TranscriptHistoryManager::Files {
    static constexpr std::chrono::milliseconds kNextWriteWait{150};

    QString path;
    // Deletions cut short by a quit wait here for the next start.
    QString pendingPath;
    // Raised when the manager goes: nobody waits for a read any more, and the deletions
    // kept at the last quit stay kept.
    const std::atomic<bool> *quitting = nullptr;
    // Raised at the quit's bound: a deletion stops where it changed nothing, and is kept.
    const std::atomic<bool> *stopping = nullptr;

    // The deletions asked for and not over yet, by ticket; the GUI thread adds them, the
    // worker takes them out, and the quit keeps what is left.
    std::mutex owedMutex;
    std::map<quint64, TranscriptHistoryEntry> owed;
    quint64 lastTicket = 0;

    double lastMtime = 0;
    // The file at the last read (or the manager's own write), and a digest of its bytes
    // (none for no file). A stamp that is not settled yet proves nothing, so the file is
    // read again, and decoded only when its digest differs.
    std::optional<fileio::FileStamp> lastStamp;
    std::optional<size_t> lastDigest;
    // The last read could not be decoded: the same bytes fail again.
    bool failed = false;
    TranscriptHistory published;
    bool publishedOnce = false;

    Published grouped(TranscriptHistory entries, std::optional<double> mtime)
    {
        published = entries;
        publishedOnce = true;
        Published result;
        result.hasList = true;
        result.days = std::make_shared<const TranscriptDayIndex>(quillmere::daySections(entries));
        result.entries = std::move(entries);
        result.mtime = mtime;
        return result;
    }

    Published check(bool force)
    {
        const std::optional<fileio::FileStamp> stamp = fileio::currentStamp(path);
        const double mtime = fileio::modificationTime(stamp);
        if (!force && fileio::compareStamps(lastStamp, stamp) == fileio::StampComparison::same)
            return Published{};
        std::optional<fileio::FileStamp> readStamp;
        const Result<MaybeBytes> bytes = fileio::readStamped(path, fileio::kDocumentFile, &readStamp);
        if (!bytes)
            fileio::logIfOverReadCap(path, fileio::kDocumentFile.maxBytes, bytes.error());
        const std::optional<size_t> digest =
            bytes && bytes.value() ? std::optional<size_t>(digestOf(*bytes.value())) : std::nullopt;
        const bool sameBytes = !force && publishedOnce && digest && digest == lastDigest;
        // A file that changed under the read is read again at the next look.
        remember(readStamp ? readStamp : fileio::unsettled(stamp), digest);
        if (sameBytes)
            return failed ? Published{} : Published{false, {}, {}, mtime};
        std::optional<TranscriptHistory> entries;
        if (bytes && !bytes.value())
            entries = TranscriptHistory{}; // no file: nothing to show
        else if (bytes)
            entries = decodeTranscriptHistory(*bytes.value(), [this] { return stopsNow(); });
        // A quit (or the manager gone) ends a long decode: nobody waits for its list.
        if (stopsNow())
            return Published{};
        if (!entries) {
            // Caught mid-write, or not a history: the last good list stays.
            failed = true;
            if (!publishedOnce)
                return grouped({}, std::nullopt);
            return Published{};
        }
        failed = false;
        if (publishedOnce && *entries == published)
            return Published{false, {}, {}, mtime};
        return grouped(std::move(*entries), mtime);
    }

    void remember(const std::optional<fileio::FileStamp> &stamp, std::optional<size_t> digest)
    {
        lastMtime = fileio::modificationTime(stamp);
        lastStamp = stamp;
        lastDigest = digest;
    }

    bool stopsNow() const { return quitting->load() || platform::quitRequested(); }

    // A history the runtime removed reads as empty, and stands again as "[]"; one it
    // creates meanwhile is kept.
    void createIfMissing() const
    {
        fileio::ensureDirectory(QFileInfo(path).absolutePath());
        fileio::createIfMissing(path, "[]");
    }

    // Removes `entries` from the file as it is now, then the clips of the records taken
    // out (only those: a clip goes with the record that names it). When `stops` says so
    // before anything is written, it stops there, and says so (`stopped`).
    TranscriptDeletionResult deleteEntries(const TranscriptHistory &entries, Published *outcome,
                                           const HistoryDecodeStop &stops)
    {
        TranscriptDeletionResult result;
        std::optional<Removal> removal;
        QByteArray written;
        for (int attempt = 0; attempt < kDeletionAttempts && !removal; ++attempt) {
            std::optional<fileio::FileStamp> stamp;
            const Result<MaybeBytes> bytes = fileio::readStamped(path, fileio::kDocumentFile, &stamp);
            // A file caught mid-write reads as nothing, and is then left alone.
            const std::optional<TranscriptHistory> fresh =
                bytes && bytes.value() ? decodeTranscriptHistory(*bytes.value(), stops) : std::nullopt;
            if (stops()) {
                result.stopped = true;
                return result;
            }
            if (!fresh) {
                if (!bytes)
                    fileio::logIfOverReadCap(path, fileio::kDocumentFile.maxBytes, bytes.error());
                result.error = QStringLiteral("The transcript history could not be read: %1").arg(path);
                return result;
            }
            if (!stamp)
                continue; // written while it was read
            std::optional<Removal> left = withoutEntries(*fresh, entries, stops);
            if (!left || stops()) {
                result.stopped = true;
                return result;
            }
            if (left->removed.isEmpty()) {
                removal = std::move(left); // gone already
                written = *bytes.value();
                break;
            }
            // Replaced only while it holds what was read; else again from its new bytes.
            switch (replaceTranscriptHistoryIfUnchanged(left->remaining, path, *stamp, &result.error, &written)) {
            case fileio::ReplaceOutcome::replaced:
                removal = std::move(left);
                break;
            case fileio::ReplaceOutcome::changed:
                waitForNextWrite();
                break;
            case fileio::ReplaceOutcome::failed:
                return result;
            }
        }
        if (!removal) {
            result.error = QStringLiteral("The transcript history kept changing: %1").arg(path);
            return result;
        }
        result.deleted = true;
        result.removed = removal->removed.size();
        result.error.clear();
        for (const TranscriptHistoryEntry &entry : std::as_const(removal->removed)) {
            if (const std::optional<QString> clip = entryAudioURL(entry); clip && pathExists(*clip)) {
                // Only a clip that passes the check is removed; anything else stays, and says so.
                if (!usableClipPath(entry) || !removeClipFile(*clip))
                    result.clipLeftBehind = true;
            }
        }
        // The manager's own write brings no reload: the file is read again while its stamp
        // is young, and those bytes are not decoded.
        remember(fileio::unsettled(fileio::currentStamp(path)), digestOf(written));
        failed = false;
        *outcome = grouped(std::move(removal->remaining), lastMtime);
        return result;
    }

    // The deletions the last quit kept, before the first read: none comes back. They are
    // safe in their file, so the quit stops them at once; what is not done stays kept.
    void applyKeptDeletions(Published *outcome)
    {
        std::optional<fileio::FileStamp> stamp;
        const std::optional<TranscriptHistory> kept = readPendingTranscriptDeletions(pendingPath, &stamp);
        if (!kept) {
            qWarning().noquote() << QStringLiteral("Transcript deletions kept in %1 cannot be read; the file is left "
                                                   "as it is")
                                        .arg(pendingPath);
            return;
        }
        if (kept->isEmpty())
            return;
        const TranscriptDeletionResult result = deleteEntries(*kept, outcome, [this] { return stopsNow(); });
        if (result.stopped) {
            qInfo().noquote() << QStringLiteral("The transcript deletions kept in %1 were stopped by the quit; they "
                                                "stay for the next start")
                                     .arg(pendingPath);
            return;
        }
        if (!result.deleted) {
            qWarning().noquote() << QStringLiteral("Could not apply the transcript deletions kept in %1 (%2); they "
                                                   "stay for the next start")
                                        .arg(pendingPath, result.error);
            return;
        }
        // A file that changed under the read is read again at the next start.
        if (stamp)
            removePendingTranscriptDeletions(pendingPath, *stamp);
        if (result.removed > 0)
            qInfo().noquote()
                << QStringLiteral("Applied %1 transcript deletion(s) kept at the last quit").arg(result.removed);
        else
            qInfo().noquote() << QStringLiteral("The %1 transcript deletion(s) kept at the last quit were done "
                                                "already; nothing was deleted")
                                     .arg(kept->size());
    }

    quint64 owe(const TranscriptHistoryEntry &entry)
    {
        const std::lock_guard lock(owedMutex);
        owed.emplace(++lastTicket, entry);
        return lastTicket;
    }

    void settle(quint64 ticket)
    {
        const std::lock_guard lock(owedMutex);
        owed.erase(ticket);
    }

    // At the quit: what was asked for and did not land waits in the pending file.
    void keepOwedDeletions()
    {
        TranscriptHistory left;
        QStringList ids;
        {
            const std::lock_guard lock(owedMutex);
            for (const auto &[ticket, entry] : owed) {
                left.append(entry);
                ids.append(entry.id);
            }
            owed.clear();
        }
        if (left.isEmpty())
            return;
        QString error;
        if (keepPendingTranscriptDeletions(pendingPath, left, &error))
            qWarning().noquote() << QStringLiteral("The deletion of %1 did not finish before the quit; kept in %2 "
                                                   "for the next start")
                                        .arg(ids.join(QStringLiteral(", ")), pendingPath);
        else
            qWarning().noquote() << QStringLiteral("The deletion of %1 did not finish before the quit and could not "
                                                   "be kept in %2 (%3)")
                                        .arg(ids.join(QStringLiteral(", ")), pendingPath, error);
    }

private:
    // The runtime just wrote; one that writes often writes again soon. Starting right
    // after its next write leaves the next attempt the most time before the one after.
    void waitForNextWrite() const
    {
        const std::optional<fileio::FileStamp> seen = fileio::currentStamp(path);
        const auto until = std::chrono::steady_clock::now() + kNextWriteWait;
        while (std::chrono::steady_clock::now() < until && fileio::currentStamp(path) == seen && !stopping->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TranscriptHistoryManager::TranscriptHistoryManager(QObject *parent)
    : TranscriptHistoryManager(paths::transcriptHistoryFileURL(), kPollInterval, parent)
{
}

TranscriptHistoryManager::TranscriptHistoryManager(const QString &historyPath, std::chrono::milliseconds pollInterval,
                                                   QObject *parent)
    : QObject(parent)
    , m_historyURL(historyPath)
    , m_files(std::make_shared<Files>())
{
    m_files->path = historyPath;
    m_files->pendingPath = pendingTranscriptDeletionsPath(historyPath);
    m_files->quitting = m_worker.quitting();
    m_files->stopping = m_worker.stopping();
    // Each change is checked by the file's modification time alone.
    m_watch = new FileChangeWatch({m_historyURL}, pollInterval, true, this);
    connect(m_watch, &FileChangeWatch::changed, this, &TranscriptHistoryManager::onWatchedFileChanged);
    // The watch is set once its folder is there; a change made before it was set is seen
    // by the check that follows.
    m_worker.run(
        QStringLiteral("the creation of %1").arg(m_historyURL),
        [files = m_files] {
            files->createIfMissing();
            return true;
        },
        [this](bool) {
            m_watch->start();
            requestCheck(false);
        });
    m_worker.run(
        QStringLiteral("the transcript deletions kept in %1").arg(m_files->pendingPath),
        [files = m_files] {
            auto published = std::make_shared<Published>();
            files->applyKeptDeletions(published.get());
            return published;
        },
        [this](const std::shared_ptr<Published> &published) { publish(*published); });
    requestCheck(true);
    // After the first list. The history has no lock: another instance may be writing it.
    m_worker.post(
        QStringLiteral("the removal of leftovers beside %1").arg(m_historyURL),
        [paths = QStringList{m_files->path, m_files->pendingPath}] { fileio::removeAbandonedTemporaries(paths); });
}

// A deletion that has not landed by the quit's bound stops before it writes, and is kept
// with those not started for the next start.
TranscriptHistoryManager::~TranscriptHistoryManager()
{
    m_worker.finish();
    m_files->keepOwedDeletions();
}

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
    requestCheck(false);
}

void TranscriptHistoryManager::requestCheck(bool force)
{
    // One check at a time; changes seen meanwhile get one more after it.
    if (m_checkRunning) {
        m_checkAgain = true;
        return;
    }
    m_checkRunning = true;
    m_worker.run(
        QStringLiteral("a read of %1").arg(m_historyURL),
        [files = m_files, force] { return std::make_shared<const Published>(files->check(force)); },
        [this](const std::shared_ptr<const Published> &published) { finishCheck(published); });
}

void TranscriptHistoryManager::finishCheck(const std::shared_ptr<const Published> &published)
{
    m_checkRunning = false;
    publish(*published);
    if (std::exchange(m_checkAgain, false))
        requestCheck(false);
}

void TranscriptHistoryManager::publish(const Published &published)
{
    if (published.mtime)
        m_lastMtime = *published.mtime;
    if (!published.hasList)
        return;
    m_entries = published.entries;
    m_dayIndex = published.days;
    m_loaded = true;
    emit entriesChanged();
}

void TranscriptHistoryManager::onWatchedFileChanged()
{
    reloadHistoryIfChanged();
    m_worker.post(QStringLiteral("the creation of %1").arg(m_historyURL),
                  [files = m_files] { files->createIfMissing(); });
}

void TranscriptHistoryManager::deleteHistoryEntry(const TranscriptHistoryEntry &entry, DeletionDone done)
{
    struct Deletion {
        TranscriptDeletionResult result;
        std::shared_ptr<Published> published = std::make_shared<Published>();
    };
    m_worker.run(
        QStringLiteral("the deletion of %1 from %2").arg(entry.id, m_historyURL),
        [files = m_files, entry, ticket = m_files->owe(entry)] {
            Deletion deletion;
            deletion.result =
                files->deleteEntries({entry}, deletion.published.get(), [files] { return files->stopping->load(); });
            if (!deletion.result.stopped)
                files->settle(ticket);
            return deletion;
        },
        [this, done = std::move(done)](const Deletion &deletion) {
            if (deletion.result.deleted)
                publish(*deletion.published);
            if (done)
                done(deletion.result);
        });
}

} // namespace quillmere
