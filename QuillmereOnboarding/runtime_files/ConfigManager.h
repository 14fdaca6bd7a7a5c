#pragma once

#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/QuillmereAppConfig.h"
#include "runtime_files/SharedInstance.h"
#include "runtime_files/WhisperRuntimeState.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QThreadPool>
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
};

struct ConfigPollingSnapshot {
    ConfigFileSnapshot config;
    MaybeBytes whisperRuntimeProvenance;
    MaybeBytes runtimeReady;
    MaybeBytes writingCleanup;
};

// Announces, for every manager, the start of each updateConfig(), before its save is
// scheduled. Crash reporting refreshes itself on it.
class ConfigUpdateAnnouncer : public QObject
{
    Q_OBJECT

signals:
    void updateStarted();
};

// Reads the four files one poll looks at; safe on any thread.
ConfigPollingSnapshot readPollingSnapshot(const QString &configPath);

// The application's owner of "quillmere_config.json". It publishes the configuration and
// the runtime's state files, takes in the runtime's changes (file watch plus a poll), and
// saves the user's edits through a debounced, locked three-way merge so that an edit made
// here and one made by the runtime at the same moment both survive.
//
// Views edit `config` and then call updateConfig():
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
    static constexpr std::chrono::milliseconds kPollInterval{500};
    static constexpr std::chrono::milliseconds kSaveDelay{120};

    struct Timing {
        std::chrono::milliseconds pollInterval = kPollInterval;
        std::chrono::milliseconds saveDelay = kSaveDelay;
        // Off only to measure what the poll alone achieves.
        bool watchFile = true;
    };

    explicit ConfigManager(QObject *parent = nullptr);
    // Tests shorten the intervals here rather than sleeping for real seconds.
    explicit ConfigManager(Timing timing, QObject *parent = nullptr);
    // A save still waiting for its delay is started at once; the destructor waits for a
    // running save to finish. Its result then changes nothing.
    ~ConfigManager() override;

    // The process-wide instance the composition root put in force.
    static ConfigManager &shared() { return SharedInstance<ConfigManager>::get(); }
    static ConfigUpdateAnnouncer &updates();

    const QuillmereAppConfig &config() const { return m_config; }
    // Notifies only on a real change. Saving is updateConfig()'s job.
    void setConfig(const QuillmereAppConfig &config);
    // Edits `config` in place and notifies when the edit changed something.
    void editConfig(const std::function<void(QuillmereAppConfig &)> &edit);
    // Saves the current `config`: 0.12 s later, coalescing calls made in between.
    Q_INVOKABLE void updateConfig();

    const WhisperRuntimeState &whisperRuntimeState() const { return m_whisperRuntimeState; }
    const std::optional<WritingCleanupStatus> &writingCleanupStatus() const { return m_writingCleanupStatus; }

    const QString &configURL() const { return m_configURL; }
    // A save is scheduled or running; changes on disk wait until it has finished.
    bool isSaving() const { return m_isSaving; }
    quint64 saveGeneration() const { return m_saveGeneration; }

    // One poll tick, as the timer runs it: the file reads happen on a worker thread and
    // their result is applied later on this object's thread. A tick while the previous
    // one is still reading is dropped.
    void pollConfigFiles();
    bool isPollingFiles() const { return m_isPollingFiles; }

signals:
    void configChanged();
    void whisperRuntimeStateChanged();
    void writingCleanupStatusChanged();
    // A save of the newest edit has finished, written or failed.
    void saveFinished(bool succeeded);

private:
    struct SaveWorkItem;
    struct SaveOutcome;

    void startConfigFileWatcher();
    void startConfigPollTimer();
    void applyPollingSnapshot(const ConfigPollingSnapshot &snapshot);
    void reloadFromDisk();
    void applyDiskConfigChange(const MaybeBytes &data);
    void refreshWhisperRuntimeState(const MaybeBytes &provenance, const MaybeBytes &ready);
    void setWhisperRuntimeState(const WhisperRuntimeState &state);
    void setWritingCleanupStatus(const std::optional<WritingCleanupStatus> &status);
    void submitPendingSave();
    void applySaveResult(quint64 generation, const std::optional<QuillmereAppConfig> &written,
                         const QuillmereAppConfig &local, const QByteArray &writtenData);
    void finishFailedSave(quint64 generation, const QuillmereAppConfig &base);
    void onConfigFileEvent();

    Timing m_timing;
    QuillmereAppConfig m_config;
    WhisperRuntimeState m_whisperRuntimeState;
    std::optional<WritingCleanupStatus> m_writingCleanupStatus;
    QString m_configURL;
    QFileSystemWatcher *m_fileWatcher = nullptr;
    QTimer *m_pollTimer = nullptr;
    bool m_isPollingFiles = false;
    MaybeBytes m_lastObservedData;
    bool m_isSaving = false;
    QThreadPool m_saveQueue;
    // The poll's file reads, off the GUI thread.
    QThreadPool m_pollReads;
    QTimer m_saveDelayTimer;
    std::shared_ptr<SaveWorkItem> m_pendingSaveWorkItem;
    // The newest save handed to the save queue since the last finished one.
    std::shared_ptr<SaveWorkItem> m_lastSubmittedSaveItem;
    quint64 m_saveGeneration = 0;
    QuillmereAppConfig m_lastSynchronizedConfig;
};

} // namespace quillmere
