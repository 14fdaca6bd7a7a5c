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

// The configuration's keys, the one list of them, in coding order (the order the encoder
// writes and the decoder reads): each field's type, name (its JSON key) and default. The
// struct's fields, its coding keys, their names and the encoder follow from it.
#define QUILLMERE_APP_CONFIG_FIELDS(FIELD)                                                                             \
    FIELD(bool, enabled, true)                                                                                         \
    FIELD(QString, whisper_model, QStringLiteral("large-v3-turbo-q5_0"))                                               \
    FIELD(QString, whisper_backend_policy, QStringLiteral("performance"))                                              \
    FIELD(bool, preview_enabled, true)                                                                                 \
    FIELD(QString, preview_model, QStringLiteral("base.en-q5_1"))                                                      \
    FIELD(bool, context_injection_enabled, true)                                                                       \
    FIELD(bool, writing_cleanup_enabled, false)                                                                        \
    FIELD(QString, writing_cleanup_policy, QStringLiteral("auto"))                                                     \
    FIELD(QString, writing_cleanup_model, QString::fromLatin1(kWritingCleanupModel))                                   \
    FIELD(QString, gaze_mode, QStringLiteral("on-demand"))                                                             \
    FIELD(QString, mic_mode, QStringLiteral("on-demand"))                                                              \
    FIELD(QString, on_demand_behavior, QStringLiteral("hold_to_speak"))                                                \
    FIELD(QuillmereShortcutConfig, shortcuts, {})                                                                      \
    FIELD(QString, primary_mode, QStringLiteral("gaze_voice"))                                                         \
    FIELD(QString, primary_toggle_hotkey, QStringLiteral("<cmd>+<alt>+j"))                                             \
    FIELD(QString, activation_toggle_hotkey, QStringLiteral("<cmd>+<alt>+k"))                                          \
    FIELD(bool, voice_send_enabled, true)                                                                              \
    FIELD(QString, voice_send_phrase, QStringLiteral("quillmere send"))                                                \
    FIELD(QString, calibration_path, {})                                                                               \
    FIELD(double, dwell_seconds, 0.3)                                                                                  \
    FIELD(qint64, voter_window, 10)                                                                                    \
    FIELD(qint64, n_threads, 4)                                                                                        \
    FIELD(QString, n_threads_policy, QStringLiteral("auto"))                                                           \
    FIELD(qint64, camera_index, -1)                                                                                    \
    FIELD(QString, camera_name, {})                                                                                    \
    FIELD(qint64, active_zones, 4)                                                                                     \
    FIELD(QStringList, active_display_ids, {})                                                                         \
    FIELD(DisplayZoneOverrides, display_zone_overrides, {})                                                            \
    FIELD(QString, microphone_name, {})                                                                                \
    FIELD(bool, analytics_enabled, false)                                                                              \
    FIELD(qint64, whisper_idle_timeout_seconds, 60)                                                                    \
    FIELD(QString, whisper_retention_policy, QStringLiteral("auto"))                                                   \
    FIELD(qint64, whisper_residency_policy_version, kCurrentResidencyPolicyVersion)

struct QuillmereAppConfig {
    // Zones per display ID.
    using DisplayZoneOverrides = QMap<QString, qint64>;

    // The three machine-dependent fields (cleanup switch, thread count, idle timeout)
    // hold fixed stand-ins here; defaultConfig() gives the machine's.
#define QUILLMERE_APP_CONFIG_FIELD(type, name, value) type name = value;
    QUILLMERE_APP_CONFIG_FIELDS(QUILLMERE_APP_CONFIG_FIELD)
#undef QUILLMERE_APP_CONFIG_FIELD

    enum class CodingKeys {
#define QUILLMERE_APP_CONFIG_KEY(type, name, value) name,
        QUILLMERE_APP_CONFIG_FIELDS(QUILLMERE_APP_CONFIG_KEY)
#undef QUILLMERE_APP_CONFIG_KEY
    };
#define QUILLMERE_APP_CONFIG_COUNT(type, name, value) +1
    static constexpr int kCodingKeyCount = 0 QUILLMERE_APP_CONFIG_FIELDS(QUILLMERE_APP_CONFIG_COUNT);
#undef QUILLMERE_APP_CONFIG_COUNT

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

// All the keys, as they are; the file's writer passes persistableConfig() first.
QJsonObject encodeAppConfig(const QuillmereAppConfig &config);
// encodeAppConfig(persistableConfig(config)).
QJsonObject encodePersistableConfig(const QuillmereAppConfig &config);

} // namespace quillmere
