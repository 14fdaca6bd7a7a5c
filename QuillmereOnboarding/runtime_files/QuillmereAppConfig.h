#pragma once

#include "runtime_files/QuillmereShortcutConfig.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The configuration document, "quillmere_config.json": the user's settings, shared with
// the runtime. Field names are the JSON keys. Reading it back tolerantly is
// ConfigDecoding.h; locking, merging and writing belong to the configuration manager.
namespace quillmere {

inline constexpr quint64 kGibibyte = quint64(1) << 30;
// The revision of the model-residency rules that stored values follow.
inline constexpr qint64 kCurrentResidencyPolicyVersion = 3;
inline constexpr const char *kWritingCleanupModel = "q7-mini";

struct QuillmereAppConfig {
    // The three machine-dependent fields (cleanup switch, thread count, idle timeout)
    // hold fixed stand-ins here; defaultConfig() gives the machine's.
    bool enabled = true;
    QString whisper_model = QStringLiteral("large-v3-turbo-q5_0");
    QString whisper_backend_policy = QStringLiteral("performance");
    bool preview_enabled = true;
    QString preview_model = QStringLiteral("base.en-q5_1");
    bool context_injection_enabled = true;
    bool writing_cleanup_enabled = false;
    QString writing_cleanup_policy = QStringLiteral("auto");
    QString writing_cleanup_model = QString::fromLatin1(kWritingCleanupModel);
    QString gaze_mode = QStringLiteral("on-demand");
    QString mic_mode = QStringLiteral("on-demand");
    QString on_demand_behavior = QStringLiteral("hold_to_speak");
    QuillmereShortcutConfig shortcuts;
    QString primary_mode = QStringLiteral("gaze_voice");
    QString primary_toggle_hotkey = QStringLiteral("<cmd>+<alt>+j");
    QString activation_toggle_hotkey = QStringLiteral("<cmd>+<alt>+k");
    bool voice_send_enabled = true;
    QString voice_send_phrase = QStringLiteral("quillmere send");
    QString calibration_path;
    double dwell_seconds = 0.3;
    qint64 voter_window = 10;
    qint64 n_threads = 4;
    QString n_threads_policy = QStringLiteral("auto");
    qint64 camera_index = -1;
    QString camera_name;
    qint64 active_zones = 4;
    QStringList active_display_ids;
    QMap<QString, qint64> display_zone_overrides;
    QString microphone_name;
    bool analytics_enabled = false;
    qint64 whisper_idle_timeout_seconds = 60;
    QString whisper_retention_policy = QStringLiteral("auto");
    qint64 whisper_residency_policy_version = kCurrentResidencyPolicyVersion;

    // The 33 keys in coding order: the order the encoder writes and the decoder reads.
    enum class CodingKeys {
        enabled,
        whisper_model,
        whisper_backend_policy,
        preview_enabled,
        preview_model,
        context_injection_enabled,
        writing_cleanup_enabled,
        writing_cleanup_policy,
        writing_cleanup_model,
        gaze_mode,
        mic_mode,
        on_demand_behavior,
        shortcuts,
        primary_mode,
        primary_toggle_hotkey,
        activation_toggle_hotkey,
        voice_send_enabled,
        voice_send_phrase,
        calibration_path,
        dwell_seconds,
        voter_window,
        n_threads,
        n_threads_policy,
        camera_index,
        camera_name,
        active_zones,
        active_display_ids,
        display_zone_overrides,
        microphone_name,
        analytics_enabled,
        whisper_idle_timeout_seconds,
        whisper_retention_policy,
        whisper_residency_policy_version,
    };
    static constexpr int kCodingKeyCount = 33;

    friend bool operator==(const QuillmereAppConfig &, const QuillmereAppConfig &) = default;
};

// Every key in coding order.
const std::array<QuillmereAppConfig::CodingKeys, QuillmereAppConfig::kCodingKeyCount> &allCodingKeys();
// The JSON key of a coding key.
QString codingKeyName(QuillmereAppConfig::CodingKeys key);
// Exact, case-sensitive lookup; nothing for any other text.
std::optional<QuillmereAppConfig::CodingKeys> appConfigCodingKey(const QString &name);

// 2...8: the first of performance cores, physical cores and active processors that is
// present and at least 1, else 4.
qint64 defaultWorkerThreadCount(std::optional<qint64> performanceCores, std::optional<qint64> physicalCores,
                                qint64 activeProcessors);
// The same, asked of the machine (platform::SystemValues::system()).
qint64 defaultWorkerThreadCount();

// The defaults for a machine with `physicalMemory` bytes; the worker-thread count is
// asked of the machine on every call.
QuillmereAppConfig defaultConfig(quint64 physicalMemory);
// The defaults for the running machine's memory.
QuillmereAppConfig defaultConfig();

bool defaultWritingCleanupEnabled(quint64 physicalMemory);
qint64 defaultIdleTimeoutSeconds(quint64 physicalMemory);

// What is encoded for the file: a cleanup model other than "q7-mini" switches cleanup
// off, and a manual idle timeout is kept within 1...300 (0 meaning 300).
QuillmereAppConfig persistableConfig(const QuillmereAppConfig &config);

// All 33 keys, as they are; the file's writer passes persistableConfig() first.
QJsonObject encodeAppConfig(const QuillmereAppConfig &config);
// encodeAppConfig(persistableConfig(config)).
QJsonObject encodePersistableConfig(const QuillmereAppConfig &config);

} // namespace quillmere
