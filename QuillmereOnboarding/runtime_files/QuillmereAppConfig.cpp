#include "runtime_files/QuillmereAppConfig.h"

#include "platform/SystemValues.h"
#include "runtime_files/JsonValues.h"

#include <algorithm>

namespace quillmere {
namespace {

using Keys = QuillmereAppConfig::CodingKeys;

constexpr std::array<const char *, QuillmereAppConfig::kCodingKeyCount> kKeyNames{
    "enabled",
    "whisper_model",
    "whisper_backend_policy",
    "preview_enabled",
    "preview_model",
    "context_injection_enabled",
    "writing_cleanup_enabled",
    "writing_cleanup_policy",
    "writing_cleanup_model",
    "gaze_mode",
    "mic_mode",
    "on_demand_behavior",
    "shortcuts",
    "primary_mode",
    "primary_toggle_hotkey",
    "activation_toggle_hotkey",
    "voice_send_enabled",
    "voice_send_phrase",
    "calibration_path",
    "dwell_seconds",
    "voter_window",
    "n_threads",
    "n_threads_policy",
    "camera_index",
    "camera_name",
    "active_zones",
    "active_display_ids",
    "display_zone_overrides",
    "microphone_name",
    "analytics_enabled",
    "whisper_idle_timeout_seconds",
    "whisper_retention_policy",
    "whisper_residency_policy_version",
};

constexpr quint64 k8GiB = 8 * kGibibyte;
constexpr quint64 k16GiB = 16 * kGibibyte;
constexpr quint64 k24GiB = 24 * kGibibyte;

} // namespace

const std::array<Keys, QuillmereAppConfig::kCodingKeyCount> &allCodingKeys()
{
    static const auto keys = [] {
        std::array<Keys, QuillmereAppConfig::kCodingKeyCount> all{};
        for (int i = 0; i < QuillmereAppConfig::kCodingKeyCount; ++i)
            all[std::size_t(i)] = Keys(i);
        return all;
    }();
    return keys;
}

QString codingKeyName(Keys key)
{
    return QString::fromLatin1(kKeyNames[std::size_t(key)]);
}

std::optional<Keys> appConfigCodingKey(const QString &name)
{
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (name == QLatin1String(kKeyNames[i]))
            return Keys(i);
    }
    return std::nullopt;
}

qint64 defaultWorkerThreadCount(std::optional<qint64> performanceCores, std::optional<qint64> physicalCores,
                                qint64 activeProcessors)
{
    qint64 count = 4;
    if (performanceCores && *performanceCores >= 1)
        count = *performanceCores;
    else if (physicalCores && *physicalCores >= 1)
        count = *physicalCores;
    else if (activeProcessors >= 1)
        count = activeProcessors;
    return std::clamp<qint64>(count, 2, 8);
}

namespace {

qint64 readDefaultWorkerThreadCount()
{
    const platform::SystemValues &machine = platform::SystemValues::system();
    const auto asCount = [](std::optional<qint32> value) -> std::optional<qint64> {
        if (!value)
            return std::nullopt;
        return qint64(*value);
    };
    return defaultWorkerThreadCount(asCount(platform::sysctlInt(machine, "hw.perflevel0.physicalcpu")),
                                    asCount(platform::sysctlInt(machine, "hw.physicalcpu")),
                                    machine.activeProcessorCount());
}

// What the defaults take from the machine.
struct MachineValues {
    quint64 physicalMemory = 0;
    qint64 workerThreadCount = 0;
};

MachineValues readMachineValues()
{
    return {platform::SystemValues::system().physicalMemory(), readDefaultWorkerThreadCount()};
}

// The machine's values do not change while the application runs, and reading them
// takes /proc and /sys reads: once per process. A test's stand-in is read each time.
MachineValues machineValues()
{
    if (platform::SystemValues::isReplacedForTesting())
        return readMachineValues();
    static const MachineValues machine = readMachineValues();
    return machine;
}

} // namespace

qint64 defaultWorkerThreadCount()
{
    return machineValues().workerThreadCount;
}

bool defaultWritingCleanupEnabled(quint64 physicalMemory)
{
    return physicalMemory > k16GiB;
}

qint64 defaultIdleTimeoutSeconds(quint64 physicalMemory)
{
    if (physicalMemory <= k8GiB)
        return 60;
    if (physicalMemory < k24GiB)
        return 120;
    return 300;
}

QuillmereAppConfig defaultConfig(quint64 physicalMemory)
{
    QuillmereAppConfig config;
    config.writing_cleanup_enabled = defaultWritingCleanupEnabled(physicalMemory);
    config.n_threads = defaultWorkerThreadCount();
    config.whisper_idle_timeout_seconds = defaultIdleTimeoutSeconds(physicalMemory);
    return config;
}

QuillmereAppConfig defaultConfig()
{
    return defaultConfig(machineValues().physicalMemory);
}

QuillmereAppConfig persistableConfig(const QuillmereAppConfig &config)
{
    QuillmereAppConfig persisted = config;
    if (persisted.writing_cleanup_model != QLatin1String(kWritingCleanupModel)) {
        persisted.writing_cleanup_enabled = false;
        persisted.writing_cleanup_policy = QStringLiteral("off");
        persisted.writing_cleanup_model = QString::fromLatin1(kWritingCleanupModel);
    }
    if (persisted.whisper_retention_policy == QLatin1String("manual")) {
        qint64 &timeout = persisted.whisper_idle_timeout_seconds;
        timeout = timeout == 0 ? 300 : std::clamp<qint64>(timeout, 1, 300);
    }
    return persisted;
}

QJsonObject encodeAppConfig(const QuillmereAppConfig &c)
{
    QJsonObject zoneOverrides;
    for (auto it = c.display_zone_overrides.constBegin(); it != c.display_zone_overrides.constEnd(); ++it)
        zoneOverrides.insert(it.key(), it.value());

    QJsonObject o;
    const auto put = [&o](Keys key, const QJsonValue &value) { o.insert(codingKeyName(key), value); };
    put(Keys::enabled, c.enabled);
    put(Keys::whisper_model, c.whisper_model);
    put(Keys::whisper_backend_policy, c.whisper_backend_policy);
    put(Keys::preview_enabled, c.preview_enabled);
    put(Keys::preview_model, c.preview_model);
    put(Keys::context_injection_enabled, c.context_injection_enabled);
    put(Keys::writing_cleanup_enabled, c.writing_cleanup_enabled);
    put(Keys::writing_cleanup_policy, c.writing_cleanup_policy);
    put(Keys::writing_cleanup_model, c.writing_cleanup_model);
    put(Keys::gaze_mode, c.gaze_mode);
    put(Keys::mic_mode, c.mic_mode);
    put(Keys::on_demand_behavior, c.on_demand_behavior);
    put(Keys::shortcuts, encodeShortcutConfig(c.shortcuts));
    put(Keys::primary_mode, c.primary_mode);
    put(Keys::primary_toggle_hotkey, c.primary_toggle_hotkey);
    put(Keys::activation_toggle_hotkey, c.activation_toggle_hotkey);
    put(Keys::voice_send_enabled, c.voice_send_enabled);
    put(Keys::voice_send_phrase, c.voice_send_phrase);
    put(Keys::calibration_path, c.calibration_path);
    put(Keys::dwell_seconds, c.dwell_seconds);
    put(Keys::voter_window, c.voter_window);
    put(Keys::n_threads, c.n_threads);
    put(Keys::n_threads_policy, c.n_threads_policy);
    put(Keys::camera_index, c.camera_index);
    put(Keys::camera_name, c.camera_name);
    put(Keys::active_zones, c.active_zones);
    put(Keys::active_display_ids, json::fromStringList(c.active_display_ids));
    put(Keys::display_zone_overrides, zoneOverrides);
    put(Keys::microphone_name, c.microphone_name);
    put(Keys::analytics_enabled, c.analytics_enabled);
    put(Keys::whisper_idle_timeout_seconds, c.whisper_idle_timeout_seconds);
    put(Keys::whisper_retention_policy, c.whisper_retention_policy);
    put(Keys::whisper_residency_policy_version, c.whisper_residency_policy_version);
    return o;
}

QJsonObject encodePersistableConfig(const QuillmereAppConfig &config)
{
    return encodeAppConfig(persistableConfig(config));
}

} // namespace quillmere
