#include "runtime_files/ConfigManager.h"

#include "runtime_files/ConfigDecoding.h"
#include "runtime_files/SharedPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quillmere {
using namespace std::chrono_literals;

namespace {

// A read error of any kind counts as no file.
MaybeBytes readOrAbsent(fileio::ChangeAwareReader &reader, const QString &path)
{
    auto result = reader.read(path);
    return result ? result.value() : MaybeBytes{};
}

std::optional<QuillmereAppConfig> mergedConfig(const QuillmereAppConfig &local, const QuillmereAppConfig &base,
                                               const MaybeBytes &remote)
{
    const auto merged = threeWayMergeConfigJSON(local, base, remote);
    if (!merged)
        return std::nullopt;
    return decodeAppConfig(*merged);
}

} // namespace

ConfigPollingSnapshot readPollingSnapshot(const QString &configPath, ConfigPollingReaders &readers)
{
    ConfigPollingSnapshot snapshot;
    bool unchanged = false;
    auto config = readers.config.read(configPath, &unchanged);
    if (config)
        snapshot.config = {true, config.value(), unchanged};
    else
        snapshot.config = {false, std::nullopt, false};
    snapshot.whisperRuntimeProvenance = readOrAbsent(readers.provenance, paths::whisperProvenanceFileURL());
    snapshot.runtimeReady = readOrAbsent(readers.ready, paths::runtimeReadyFileURL());
    snapshot.writingCleanup = readOrAbsent(readers.writingState, paths::writingStateFileURL());
    return snapshot;
}

ConfigPollingSnapshot readPollingSnapshot(const QString &configPath)
{
    ConfigPollingReaders readers;
    return readPollingSnapshot(configPath, readers);
}

// One scheduled save: the snapshots it writes, and a flag that cancels it until it starts.
struct ConfigManager::SaveWorkItem {
    QString url;
    QuillmereAppConfig local;
    QuillmereAppConfig base;
    quint64 generation = 0;
    std::atomic<bool> cancelled{false};
    // The save already on the queue when this one was requested, whose result had not
    // been taken in yet: `local` was edited on top of what it writes, so once it has
    // written, its `local` is this save's base. Set when the save is requested, then
    // read and written on the save queue only.
    std::shared_ptr<SaveWorkItem> previous;
    bool wrote = false;
};

namespace {

// Once the quit has begun nobody retries a failed save: it waits for the lock until the
// quit's bound (stopping), and what still cannot land is named in the log.
ConfigFileResult<QByteArray> saveUntilTheQuitBound(const QString &url, const QuillmereAppConfig &local,
                                                   const QuillmereAppConfig &base, const std::atomic<bool> &quitting,
                                                   const std::atomic<bool> *stopping)
{
    const LockWait wait{kConfigLockWait, stopping};
    auto written = saveConfigMerging(url, local, base, wait);
    while (!written && written.error().code == ETIMEDOUT && quitting && !stopping->load())
        written = saveConfigMerging(url, local, base, wait);
    if (!written && quitting) {
        const QStringList lost = changedConfigKeys(local, base);
        qWarning().noquote() << QStringLiteral("Quillmere quit before it could save %1 (%2); not saved: %3")
                                    .arg(url, written.error().message,
                                         lost.isEmpty() ? QStringLiteral("no changed setting")
                                                        : lost.join(QStringLiteral(", ")));
    }
    return written;
}

} // namespace

struct ConfigManager::SaveOutcome {
    enum class Kind { cancelled, failed, succeeded };
    Kind kind = Kind::cancelled;
    quint64 generation = 0;
    QuillmereAppConfig local;
    // What the save merged against: the last synchronised configuration, or what an
    // earlier save of the same burst wrote.
    QuillmereAppConfig base;
    std::optional<QuillmereAppConfig> written;
    QByteArray writtenData;
    QString failure;
};

ConfigManager::ConfigManager(QObject *parent)
    : ConfigManager(Timing{}, parent)
{
}

ConfigManager::ConfigManager(Timing timing, QObject *parent)
    : ConfigManager(timing, Normalising::atConstruction, parent)
{
}

ConfigManager::ConfigManager(Timing timing, Normalising normalising, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
{
    m_saveDelayTimer.setSingleShot(true);
    connect(&m_saveDelayTimer, &QTimer::timeout, this, &ConfigManager::submitPendingSave);
    m_saveRetryTimer.setSingleShot(true);
    connect(&m_saveRetryTimer, &QTimer::timeout, this, &ConfigManager::retryFailedSave);
    m_nextRetryDelay = m_timing.saveRetryDelay;

    m_configURL = paths::configFileURL();

    if (normalising == Normalising::later) {
        // The file as it is: its normalised form decodes to the same configuration.
        const auto read = readConfigFile(m_configURL);
        m_lastObservedData = read ? read.value() : MaybeBytes{};
        m_config = loadConfig(m_lastObservedData).config;
        m_lastSynchronizedConfig = m_config;
        m_normalisingOwed = true;
    } else {
        // Never wait for another process here: with the lock taken elsewhere, show what
        // can be read without it, and take the lock (which may normalise or create the
        // file) on the save queue.
        bool lockBusy = false;
        const ConfigDiskState disk = readConfigDiskState(m_configURL, LockWait{0ms, nullptr}, &lockBusy);
        m_config = disk.config;
        m_lastSynchronizedConfig = disk.config;
        m_lastObservedData = disk.data;
        if (lockBusy)
            startLockedDiskRead();
    }

    refreshWhisperRuntimeState(fileio::readFile(paths::whisperProvenanceFileURL(), fileio::kRuntimeStateFile),
                               fileio::readFile(paths::runtimeReadyFileURL(), fileio::kRuntimeStateFile));

    startConfigFileWatch();
    // Another instance may be saving at this moment (this does not take the lock), so only
    // age tells a cut-off write of ours.
    m_saveQueue.post(QStringLiteral("the removal of leftovers beside %1").arg(m_configURL),
                     [path = m_configURL] { fileio::removeAbandonedTemporaries({path}); });
}

ConfigManager::~ConfigManager()
{
    delete m_fileWatch;
    m_fileWatch = nullptr;
    // Results handed back and not taken in yet: a save that failed just now gets its last
    // try below.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Before any save, as at construction; bounded as a save is, and its result goes nowhere.
    if (std::exchange(m_normalisingOwed, false)) {
        m_saveQueue.post(QStringLiteral("the normalising read of %1").arg(m_configURL),
                         [path = m_configURL, stopping = m_saveQueue.stopping()] {
                             readConfigDiskState(path, LockWait{kConfigLockWait, stopping});
                         });
    }
    // An edit whose save failed gets a last try, so that it is not lost at quit.
    if (m_saveRetryTimer.isActive() && !m_isSaving && m_hasUnsavedEdit) {
        m_saveRetryTimer.stop();
        scheduleSave();
    }
    // An edit waiting for its delay is still saved, as if its owner had lived on.
    if (m_saveDelayTimer.isActive()) {
        m_saveDelayTimer.stop();
        submitPendingSave();
    }
    m_pollReads.finish();
    m_saveQueue.finish();
}

void ConfigManager::finishQueuedSaves()
{
    if (m_saveDelayTimer.isActive()) {
        m_saveDelayTimer.stop();
        submitPendingSave();
    }
    m_saveQueue.waitUntilIdle(kQuitBound);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ConfigManager::setConfig(const QuillmereAppConfig &config)
{
    if (config == m_config)
        return;
    m_hasUnsavedEdit = true;
    ++m_editCount;
    m_config = config;
    emit configChanged();
}

// What came from disk or from a save: not an edit.
void ConfigManager::publishConfig(const QuillmereAppConfig &config)
{
    if (config == m_config)
        return;
    m_config = config;
    emit configChanged();
}

void ConfigManager::editConfig(const std::function<void(QuillmereAppConfig &)> &edit)
{
    QuillmereAppConfig edited = m_config;
    edit(edited);
    setConfig(edited);
}

void ConfigManager::updateConfig()
{
    emit updateStarted();
    scheduleSave();
}

void ConfigManager::scheduleSave()
{
    // This save carries every edit a retry would have.
    m_saveRetryTimer.stop();

    auto item = std::make_shared<SaveWorkItem>();
    item->url = m_configURL;
    item->local = m_config;
    item->base = m_lastSynchronizedConfig;
    item->previous = m_lastSubmittedSaveItem;

    // A save already running goes on to its end; one still waiting is dropped.
    if (m_pendingSaveWorkItem)
        m_pendingSaveWorkItem->cancelled = true;
    m_saveDelayTimer.stop();

    m_isSaving = true;
    item->generation = ++m_saveGeneration;
    m_editsInNewestSave = m_editCount;
    m_pendingSaveWorkItem = item;
    m_saveDelayTimer.start(m_timing.saveDelay);
}

void ConfigManager::submitPendingSave()
{
    const std::shared_ptr<SaveWorkItem> item = m_pendingSaveWorkItem;
    if (!item)
        return;
    m_lastSubmittedSaveItem = item;
    // The job holds no pointer to the manager: its result is handed back while it lives.
    m_saveQueue.run(
        QStringLiteral("a save of %1").arg(item->url),
        [item, quitting = m_saveQueue.quitting(), stopping = m_saveQueue.stopping()] {
            SaveOutcome outcome;
            outcome.generation = item->generation;
            // The queue is serial, so the previous save has finished here. Without this, an
            // edit that undoes the previous save's edit would merge as "unchanged" and leave
            // the previous value in the file.
            if (const std::shared_ptr<SaveWorkItem> previous = std::exchange(item->previous, nullptr))
                item->base = previous->wrote ? previous->local : previous->base;
            if (!item->cancelled) {
                outcome.local = item->local;
                outcome.base = item->base;
                const auto written = saveUntilTheQuitBound(item->url, item->local, item->base, *quitting, stopping);
                item->wrote = bool(written);
                if (written) {
                    outcome.kind = SaveOutcome::Kind::succeeded;
                    outcome.writtenData = written.value();
                    outcome.written = decodeAppConfig(written.value());
                } else {
                    // A failed save leaves the edit in `config`, to be saved again.
                    outcome.kind = SaveOutcome::Kind::failed;
                    outcome.failure = written.error().message;
                }
            }
            return outcome;
        },
        [this](const SaveOutcome &outcome) {
            switch (outcome.kind) {
            case SaveOutcome::Kind::cancelled:
                break;
            case SaveOutcome::Kind::failed:
                finishFailedSave(outcome.generation, outcome.base, outcome.failure);
                break;
            case SaveOutcome::Kind::succeeded:
                applySaveResult(outcome.generation, outcome.written, outcome.local, outcome.writtenData);
                break;
            }
        });
}

void ConfigManager::applySaveResult(quint64 generation, const std::optional<QuillmereAppConfig> &written,
                                    const QuillmereAppConfig &local, const QByteArray &writtenData)
{
    // A newer save is pending and will finish the job.
    if (generation != m_saveGeneration)
        return;
    if (written) {
        m_lastSynchronizedConfig = *written;
        m_lastObservedData = writtenData;
        if (m_editCount == m_editsInNewestSave) {
            // Every edit is in the file, with what the runtime and the normalisation put there.
            m_hasUnsavedEdit = false;
            publishConfig(*written);
        } else if (const auto merged = mergedConfig(m_config, local, writtenData)) {
            // Keeps the edits made since the snapshot on top of the file.
            publishConfig(*merged);
        }
    }
    m_isSaving = false;
    m_pendingSaveWorkItem.reset();
    m_lastSubmittedSaveItem.reset();
    m_nextRetryDelay = m_timing.saveRetryDelay;
    if (!m_loggedSaveFailure.isEmpty()) {
        qInfo().noquote() << QStringLiteral("Saved %1 again").arg(m_configURL);
        m_loggedSaveFailure.clear();
    }
    emit saveFinished(true);
    reloadFromDisk();
}

void ConfigManager::finishFailedSave(quint64 generation, const QuillmereAppConfig &base, const QString &reason)
{
    if (generation != m_saveGeneration)
        return;
    // Unchanged unless an earlier save of this burst wrote; then its edits are on disk,
    // and a poll must not read an edit undoing them as the file's change.
    m_lastSynchronizedConfig = base;
    m_isSaving = false;
    m_pendingSaveWorkItem.reset();
    m_lastSubmittedSaveItem.reset();
    // Once per reason, not once per retry.
    if (reason != m_loggedSaveFailure) {
        qWarning().noquote() << QStringLiteral("Could not save %1 (%2); trying again").arg(m_configURL, reason);
        m_loggedSaveFailure = reason;
    }
    m_saveRetryTimer.start(m_nextRetryDelay);
    m_nextRetryDelay = std::min(m_nextRetryDelay * 2, kLongestSaveRetryDelay);
    emit saveFinished(false);
}

void ConfigManager::retryFailedSave()
{
    if (m_isSaving || !m_hasUnsavedEdit)
        return;
    scheduleSave();
}

void ConfigManager::startConfigFileWatch()
{
    // The runtime's state files are read with the configuration: one watch for them all.
    m_fileWatch = new FileChangeWatch(
        {m_configURL, paths::whisperProvenanceFileURL(), paths::runtimeReadyFileURL(), paths::writingStateFileURL()},
        m_timing.pollInterval, m_timing.watchFile, this);
    connect(m_fileWatch, &FileChangeWatch::changed, this, &ConfigManager::pollConfigFiles);
    m_fileWatch->start();
}

void ConfigManager::pollConfigFiles()
{
    // A change noticed during a read may have come after the read: read once more.
    if (m_isPollingFiles) {
        m_pollAgain = true;
        return;
    }
    m_isPollingFiles = true;
    const QString path = m_configURL;
    // One thread at a time uses the readers: the poll's worker.
    m_pollReads.run(
        QStringLiteral("a poll of %1").arg(path),
        [path, readers = m_pollReaders] { return readPollingSnapshot(path, *readers); },
        [this](const ConfigPollingSnapshot &snapshot) { applyPollingSnapshot(snapshot); });
}

void ConfigManager::applyPollingSnapshot(const ConfigPollingSnapshot &snapshot)
{
    // A file unchanged since a poll that took it in needs no comparison: an idle tick
    // costs the same for a large file as for a small one.
    const bool seen = snapshot.config.unchanged && m_pollTookInConfig;
    const bool canTakeIn = !m_isSaving && !m_isReadingDisk;
    if (snapshot.config.available && !seen)
        applyDiskConfigChange(snapshot.config.data);
    m_pollTookInConfig = snapshot.config.available && canTakeIn;
    refreshWhisperRuntimeState(snapshot.whisperRuntimeProvenance, snapshot.runtimeReady);
    setWritingCleanupStatus(readWritingCleanupStatus(snapshot.writingCleanup, m_config));
    m_isPollingFiles = false;
    if (std::exchange(m_pollAgain, false))
        pollConfigFiles();
}

void ConfigManager::reload()
{
    refreshWhisperRuntimeState(fileio::readFile(paths::whisperProvenanceFileURL(), fileio::kRuntimeStateFile),
                               fileio::readFile(paths::runtimeReadyFileURL(), fileio::kRuntimeStateFile));
    if (m_isSaving || m_isReadingDisk)
        return;
    // The bytes taken in last are what is shown (a manager made a moment ago read them):
    // only a file that changed or went is read under the lock and decoded again.
    const auto current = readConfigFile(m_configURL);
    if (current && current.value() && current.value() == m_lastObservedData)
        return;
    readDiskWithoutWaiting();
}

void ConfigManager::reloadFromDisk()
{
    if (m_isSaving)
        return;
    auto result = readConfigFile(m_configURL);
    if (!result)
        return;
    applyDiskConfigChange(result.value());
}

void ConfigManager::applyDiskConfigChange(const MaybeBytes &data)
{
    if (m_isSaving || m_isReadingDisk)
        return;
    if (data == m_lastObservedData)
        return;
    readDiskWithoutWaiting();
}

// Reads the file now when no other process holds its lock; a busy lock is read on the
// save queue instead, so this thread never waits for it.
void ConfigManager::readDiskWithoutWaiting()
{
    bool lockBusy = false;
    const ConfigDiskState disk = readConfigDiskState(m_configURL, LockWait{0ms, nullptr}, &lockBusy);
    if (lockBusy)
        startLockedDiskRead();
    else
        applyDiskState(disk);
}

void ConfigManager::normaliseFile()
{
    if (std::exchange(m_normalisingOwed, false))
        startLockedDiskRead();
}

void ConfigManager::startLockedDiskRead()
{
    m_isReadingDisk = true;
    const QString path = m_configURL;
    // On the save queue, so that it and the saves take the lock one after the other. No
    // time limit (this runs off the GUI thread), but it only serves the manager: it ends
    // when the manager goes.
    m_saveQueue.run(
        QStringLiteral("a locked read of %1").arg(path),
        [path, quitting = m_saveQueue.quitting()] {
            return readConfigDiskState(path, LockWait{std::nullopt, quitting});
        },
        [this](const ConfigDiskState &disk) { applyDiskState(disk); });
}

void ConfigManager::applyDiskState(const ConfigDiskState &disk)
{
    m_isReadingDisk = false;
    // A save started meanwhile takes the file in when it finishes.
    if (m_isSaving)
        return;
    m_lastObservedData = disk.data;
    // With no edit pending, what is shown is what the file holds, and the base of the next
    // save is the same: a value shown before is never taken for an edit of the user's.
    if (!m_hasUnsavedEdit) {
        m_lastSynchronizedConfig = disk.config;
        publishConfig(disk.config);
        return;
    }
    // A file that could not be made again (its folder went) merges as what it would have
    // been made with, not as the base: the base's values are no edit.
    const MaybeBytes remote = disk.data ? disk.data : mergeConfigIntoFileJSON(disk.config, std::nullopt);
    const auto merged = mergedConfig(m_config, m_lastSynchronizedConfig, remote);
    m_lastSynchronizedConfig = disk.config;
    if (!merged)
        m_hasUnsavedEdit = false;
    // Not written back: the file keeps the runtime's version until the next save.
    publishConfig(merged ? *merged : disk.config);
}

void ConfigManager::refreshWhisperRuntimeState(const MaybeBytes &provenance, const MaybeBytes &ready)
{
    setWhisperRuntimeState(readWhisperRuntimeState(provenance, ready));
}

void ConfigManager::setWhisperRuntimeState(const WhisperRuntimeState &state)
{
    if (state == m_whisperRuntimeState)
        return;
    m_whisperRuntimeState = state;
    emit whisperRuntimeStateChanged();
}

void ConfigManager::setWritingCleanupStatus(const std::optional<WritingCleanupStatus> &status)
{
    if (status == m_writingCleanupStatus)
        return;
    m_writingCleanupStatus = status;
    emit writingCleanupStatusChanged();
}

} // namespace quillmere
