#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The runtime's state files ("quillmere_runtime_ready.json",
// "whisper-runtime-provenance.json", "quillmere_writing_state.json") and the rules that
// turn them into what the configuration manager publishes. Nothing here reads a file:
// the caller passes the bytes it read.
namespace quillmere {

struct QuillmereAppConfig;

// "quillmere_runtime_ready.json".
struct QuillmereRuntimeReadyState {
    qint64 pid = 0;
    QString status;

    bool operator==(const QuillmereRuntimeReadyState &) const = default;

    // Both keys are required with their types; other keys are ignored.
    static std::optional<QuillmereRuntimeReadyState> decode(const QByteArray &bytes);
};

// "whisper-runtime-provenance.json".
struct WhisperRuntimeProvenance {
    qint64 schema_version = 0;
    qint64 runtime_pid = 0;
    QString selected_backend;
    QString requested_backend;
    QString generated_at;
    QString primary_model;
    bool preview_enabled = false;
    QString preview_model;
    std::optional<QStringList> provisioning_required_models;

    bool operator==(const WhisperRuntimeProvenance &) const = default;

    static std::optional<WhisperRuntimeProvenance> decode(const QByteArray &bytes);
};

struct WhisperRuntimeState {
    bool isRuntimeLive = false;
    std::optional<WhisperRuntimeProvenance> provenance;
    bool isSwitching = false;

    bool operator==(const WhisperRuntimeState &) const = default;

    static WhisperRuntimeState notLive() { return {}; }
};

// "quillmere_writing_state.json".
struct WritingCleanupStatus {
    qint32 pid = 0;
    QString state;
    qint64 progress = 0;
    std::optional<QString> model;

    bool operator==(const WritingCleanupStatus &) const = default;

    // `pid` must fit in 32 bits; `pid`, `state` and `progress` are required.
    static std::optional<WritingCleanupStatus> decode(const QByteArray &bytes);
};

// The writing-cleanup card compares with these numbers.
enum class WritingCleanupDisplayState : int {
    disabled = 0,
    waitingForRuntime = 1,
    checking = 2,
    downloading = 3,
    preparing = 4,
    ready = 5,
    failed = 6,
    pausedForMemory = 7,
    sleeping = 8,
};

struct CleanupDisplay {
    WritingCleanupDisplayState state = WritingCleanupDisplayState::disabled;
    int progress = 0;

    bool operator==(const CleanupDisplay &) const = default;
};

// kill(pid, 0): alive when it succeeds or fails with EPERM (someone else's process).
bool isProcessAlive(qint64 pid);

bool isValidProvenance(const WhisperRuntimeProvenance &provenance);

WhisperRuntimeState readWhisperRuntimeState(const std::optional<QByteArray> &provenanceBytes,
                                            const std::optional<QByteArray> &readyBytes);

// `configuredCleanupModel` is the configuration's `writing_cleanup_model`.
std::optional<WritingCleanupStatus> readWritingCleanupStatus(const std::optional<QByteArray> &bytes,
                                                             const QString &configuredCleanupModel);

// The same, with the configuration's `writing_cleanup_model`.
std::optional<WritingCleanupStatus> readWritingCleanupStatus(const std::optional<QByteArray> &bytes,
                                                             const QuillmereAppConfig &config);

CleanupDisplay cleanupDisplayState(bool enabled, const QString &model,
                                   const std::optional<WritingCleanupStatus> &status, bool runtimeLive);

QString cleanupStatusText(int state, int progress);
inline QString cleanupStatusText(WritingCleanupDisplayState state, int progress)
{
    return cleanupStatusText(int(state), progress);
}

} // namespace quillmere
