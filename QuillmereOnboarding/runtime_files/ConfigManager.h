#pragma once

#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileChangeWatch.h"
#include "runtime_files/FileWorker.h"
#include "runtime_files/QuillmereAppConfig.h"
#include "runtime_files/WhisperRuntimeState.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

// What one poll saw of the configuration file: its bytes (absent: no file), or
// unavailable when the read failed for another reason.
struct ConfigFileSnapshot {
    bool available = true;
    MaybeBytes data;
    // The file has the stamp it had at the previous poll of the same readers.
    bool unchanged = false;
};

struct ConfigPollingSnapshot {
    ConfigFileSnapshot config;
    MaybeBytes whisperRuntimeProvenance;
    MaybeBytes runtimeReady;
    MaybeBytes writingCleanup;
};

// The readers one manager's poll keeps from tick to tick, so that an idle tick reads
// no bytes of an unchanged file, however large.
struct ConfigPollingReaders {
    fileio::ChangeAwareReader config{fileio::kConfigurationFile};
    fileio::ChangeAwareReader provenance{fileio::kRuntimeStateFile};
    fileio::ChangeAwareReader ready{fileio::kRuntimeStateFile};
    fileio::ChangeAwareReader writingState{fileio::kRuntimeStateFile};
};

// Reads the four files one poll looks at; safe on any thread (one thread at a time per
// set of readers).
ConfigPollingSnapshot readPollingSnapshot(const QString &configPath, ConfigPollingReaders &readers);
ConfigPollingSnapshot readPollingSnapshot(const QString &configPath);

// The application's owner of "quillmere_config.json". It publishes the configuration and
// the runtime's state files, takes in the runtime's changes (file watch plus a poll), and
// saves the user's edits through a debounced, locked three-way merge so that an edit made
// here and one made by the runtime at the same moment both survive.
//
// Models edit `config` and then call updateConfig() (a page's `*PageRules` or
// `*PageModel`, the onboarding's rules and flow, `recordAnalyticsChoice`); a view calls
// them and never edits the configuration itself:
//     manager->editConfig([](QuillmereAppConfig &c) { c.mic_mode = "continuous"; });
//     manager->updateConfig();
// Everything but the save and the poll's reads runs on the thread that made the manager
// (the GUI thread).
class ConfigManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quillmere::QuillmereAppConfig config READ config WRITE setConfig NOTIFY configChanged)
    Q_PROPERTY(
        quillmere::WhisperRuntimeState whisperRuntimeState READ whisperRuntimeState NOTIFY whisperRuntimeStateChanged)
    Q_PROPERTY(std::optional<quillmere::WritingCleanupStatus> writingCleanupStatus READ writingCleanupStatus NOTIFY
                   writingCleanupStatusChanged)

public:
    // The files are watched; the poll is only the fallback.
    static constexpr std::chrono::milliseconds kPollInterval = FileChangeWatch::kFallbackInterval;
    static constexpr std::chrono::milliseconds kSaveDelay{120};
    // A failed save is tried again after this, then after twice as long each time, up
    // to the longest delay, until one lands.
    static constexpr std::chrono::milliseconds kSaveRetryDelay{500};
    static constexpr std::chrono::milliseconds kLongestSaveRetryDelay{8000};

    struct Timing {
        std::chrono::milliseconds pollInterval = kPollInterval;
        std::chrono::milliseconds saveDelay = kSaveDelay;
        // Off only to measure what the poll alone achieves.
        bool watchFile = true;
        std::chrono::milliseconds saveRetryDelay = kSaveRetryDelay;
    };

    // When the file's normalising rewrite (which also makes a missing file) happens.
    enum class Normalising {
        // At construction, under the lock.
        atConstruction,
        // At normaliseFile(), so that a start can paint its window first: construction
        // then reads the file without the lock and writes nothing. A manager that ends
        // before the call still normalises the file as it ends: the runtime reads it.
        later,
    };

    explicit ConfigManager(QObject *parent = nullptr);
    // Tests shorten the intervals here rather than sleeping for real seconds.
    explicit ConfigManager(Timing timing, QObject *parent = nullptr);
    ConfigManager(Timing timing, Normalising normalising, QObject *parent = nullptr);
    // A save still waiting for its delay is started at once; the destructor lets the saves
    // finish as FileWorker's quit rule says (a locked read ends at once). Their results then
    // change nothing.
    ~ConfigManager() override;

    const QuillmereAppConfig &config() const { return m_config; }
    // A local edit: notifies only on a real change, and the change stays an unsaved edit
    // until a save carrying it has landed. Saving is updateConfig()'s job.
    void setConfig(const QuillmereAppConfig &config);
    // Edits `config` in place and notifies when the edit changed something.
    void editConfig(const std::function<void(QuillmereAppConfig &)> &edit);
    // `config` holds a local edit that no save has written yet. Only then does a change
    // on disk merge with what is shown; otherwise what is shown is the file's content.
    bool hasUnsavedEdit() const { return m_hasUnsavedEdit; }
    // Saves the current `config`: 0.12 s later, coalescing calls made in between.
    Q_INVOKABLE void updateConfig();

    const WhisperRuntimeState &whisperRuntimeState() const { return m_whisperRuntimeState; }
    const std::optional<WritingCleanupStatus> &writingCleanupStatus() const { return m_writingCleanupStatus; }

    const QString &configURL() const { return m_configURL; }
    // A save is scheduled or running; changes on disk wait until it has finished.
    bool isSaving() const { return m_isSaving; }
    // At quit, for an owner that must know how its last save ended: the save waiting for
    // its delay is submitted, every queued save ends, and their results are taken in now
    // (saveFinished is emitted before this returns).
    void finishQueuedSaves();
    // A locked read of the file (which may normalise it) runs on the save queue; its
    // result is published when it comes. The first one starts at construction, which
    // publishes meanwhile what it could read without the lock, or the defaults.
    bool isReadingFromDisk() const { return m_isReadingDisk; }
    // The normalising rewrite left for later: a locked read on the save queue, as above.
    // Only the first call does anything.
    void normaliseFile();
    quint64 saveGeneration() const { return m_saveGeneration; }

    // A fresh read of the file and the runtime's state, as a new manager makes, for a
    // screen that opens: without waiting for another process's lock (a busy lock is
    // waited for on the save queue, and the result published when it comes). While a
    // save is under way nothing is read: the save takes the file in when it ends.
    void reload();

    // One look at the files, as a watch event or the fallback poll runs it: the reads
    // happen on a worker thread and their result is applied later on this object's
    // thread. A call while the previous one is still reading makes one more read after it.
    void pollConfigFiles();
    bool isPollingFiles() const { return m_isPollingFiles; }

signals:
    void configChanged();
    // Each updateConfig() starts with this, before its save is scheduled.
    void updateStarted();
    void whisperRuntimeStateChanged();
    void writingCleanupStatusChanged();
    // A save of the newest edit has finished, written or failed. After a failure the
    // edit stays in `config` and is saved again later without another updateConfig().
    void saveFinished(bool succeeded);

private:
    struct SaveWorkItem;
    struct SaveOutcome;

    void startConfigFileWatch();
    void applyPollingSnapshot(const ConfigPollingSnapshot &snapshot);
    void reloadFromDisk();
    void applyDiskConfigChange(const MaybeBytes &data);
    void readDiskWithoutWaiting();
    void startLockedDiskRead();
    void applyDiskState(const ConfigDiskState &disk);
    void refreshWhisperRuntimeState(const MaybeBytes &provenance, const MaybeBytes &ready);
    void publishConfig(const QuillmereAppConfig &config);
    void setWhisperRuntimeState(const WhisperRuntimeState &state);
    void setWritingCleanupStatus(const std::optional<WritingCleanupStatus> &status);
    void submitPendingSave();
    void applySaveResult(quint64 generation, const std::optional<QuillmereAppConfig> &written,
                         const QuillmereAppConfig &local, const QByteArray &writtenData);
    void finishFailedSave(quint64 generation, const QuillmereAppConfig &base, const QString &reason);
    void retryFailedSave();
    void scheduleSave();

    Timing m_timing;
    QuillmereAppConfig m_config;
    WhisperRuntimeState m_whisperRuntimeState;
    std::optional<WritingCleanupStatus> m_writingCleanupStatus;
    QString m_configURL;
    FileChangeWatch *m_fileWatch = nullptr;
    bool m_isPollingFiles = false;
    bool m_pollAgain = false;
    MaybeBytes m_lastObservedData;
    bool m_isSaving = false;
    bool m_isReadingDisk = false;
    // Normalising::later, until normaliseFile() or the end.
    bool m_normalisingOwed = false;
    // Saves and locked reads, one after the other; a quit gives them this long.
    static constexpr std::chrono::milliseconds kQuitBound{10000};
    FileWorker m_saveQueue{this, QStringLiteral("The configuration's saves"), kQuitBound};
    // The poll's file reads, apart so that a save waiting for the lock never holds up a poll.
    FileWorker m_pollReads{this, QStringLiteral("The configuration's polls"), kQuitBound};
    std::shared_ptr<ConfigPollingReaders> m_pollReaders = std::make_shared<ConfigPollingReaders>();
    // The last poll took its configuration bytes in (no save was under way).
    bool m_pollTookInConfig = false;
    QTimer m_saveDelayTimer;
    std::shared_ptr<SaveWorkItem> m_pendingSaveWorkItem;
    // The newest save handed to the save queue since the last finished one.
    std::shared_ptr<SaveWorkItem> m_lastSubmittedSaveItem;
    quint64 m_saveGeneration = 0;
    // The retry of a failed save, its next delay, and the last reason logged.
    QTimer m_saveRetryTimer;
    std::chrono::milliseconds m_nextRetryDelay{0};
    QString m_loggedSaveFailure;
    QuillmereAppConfig m_lastSynchronizedConfig;
    // Set by a local edit, cleared when the save that carries the newest edit lands.
    bool m_hasUnsavedEdit = false;
    quint64 m_editCount = 0;
    // m_editCount when the newest save was requested.
    quint64 m_editsInNewestSave = 0;
};

} // namespace quillmere
