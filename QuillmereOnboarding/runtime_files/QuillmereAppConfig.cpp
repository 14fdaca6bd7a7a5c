/*
 * Expands the single field-list macro into the key-name table, the key lookups and the encoder,
 * and computes the defaults that depend on the machine. Memory size picks the cleanup switch and
 * the idle timeout, while core counts pick the worker-thread count. Machine values are read once
 * per process unless a test replaces the system values. persistableConfig() normalises a config
 * before encodeAppConfig() writes one JSON value per field, and encodePersistableConfig() applies
 * the two in that order.
 */
#include "runtime_files/QuillmereAppConfig.h"

#include "platform/SystemValues.h"
#include "runtime_files/JsonValues.h"

#include <algorithm>

namespace quillmere {
namespace {

using Keys = QuillmereAppConfig::CodingKeys;

// Built from the same macro, in the same order, as CodingKeys, so a key's integer value indexes
// its name here. Stringizing the field name makes each JSON key equal the member name.
constexpr std::array<const char *, QuillmereAppConfig::kCodingKeyCount> kKeyNames{
#define QUILLMERE_APP_CONFIG_NAME(type, name, value) #name,
    QUILLMERE_APP_CONFIG_FIELDS(QUILLMERE_APP_CONFIG_NAME)
#undef QUILLMERE_APP_CONFIG_NAME
};

// A field's JSON value.
QJsonValue encoded(bool value)
{
    return value;
}
QJsonValue encoded(const QString &value)
{
    return value;
}
QJsonValue encoded(qint64 value)
{
    return value;
}
QJsonValue encoded(double value)
{
    return value;
}
QJsonValue encoded(const QStringList &value)
{
    return json::fromStringList(value);
}
QJsonValue encoded(const QuillmereShortcutConfig &value)
{
    return encodeShortcutConfig(value);
}
// Each zone count becomes a JSON integer stored under its display ID.
QJsonValue encoded(const QuillmereAppConfig::DisplayZoneOverrides &value)
{
    QJsonObject object;
    for (auto it = value.constBegin(); it != value.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

constexpr quint64 k8GiB = 8 * kGibibyte;
constexpr quint64 k16GiB = 16 * kGibibyte;
constexpr quint64 k24GiB = 24 * kGibibyte;

} // namespace

// Built on the first call by enumerating 0 to kCodingKeyCount-1, which is coding order.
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
    // A linear scan in coding order; case matters, so "Enabled" finds nothing.
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (name == QLatin1String(kKeyNames[i]))
            return Keys(i);
    }
    return std::nullopt;
}

qint64 defaultWorkerThreadCount(std::optional<qint64> performanceCores, std::optional<qint64> physicalCores,
                                qint64 activeProcessors)
{
    // Examples: 12 performance cores give 8 after the clamp. With no performance count, 1 physical
    // core gives 1, which the clamp raises to 2. With no valid source at all, the count stays 4.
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
    // A missing reading stays missing, so defaultWorkerThreadCount() falls through to the next
    // source.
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
    // Strictly more than 16 GiB is needed, so a 16 GiB machine keeps cleanup off.
    return physicalMemory > k16GiB;
}

qint64 defaultIdleTimeoutSeconds(quint64 physicalMemory)
{
    // Examples: 8 GiB gives 60, 16 GiB gives 120, and exactly 24 GiB gives 300.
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
    // A config naming any other cleanup model is rewritten to the supported model, with cleanup
    // disabled and the policy set to "off", so the file never stores another model name.
    if (persisted.writing_cleanup_model != QLatin1String(kWritingCleanupModel)) {
        persisted.writing_cleanup_enabled = false;
        persisted.writing_cleanup_policy = QStringLiteral("off");
        persisted.writing_cleanup_model = QString::fromLatin1(kWritingCleanupModel);
    }
    if (persisted.whisper_retention_policy == QLatin1String("manual")) {
        qint64 &timeout = persisted.whisper_idle_timeout_seconds;
        // Applies only under the manual policy: 0 becomes 300, 500 becomes 300 and -5 becomes 1.
        // Other policies keep the value as given.
        timeout = timeout == 0 ? 300 : std::clamp<qint64>(timeout, 1, 300);
    }
    return persisted;
}

QJsonObject encodeAppConfig(const QuillmereAppConfig &c)
{
    QJsonObject o;
// Expands to one insert per field; overload resolution on encoded() picks the conversion from the
// field's type.
#define QUILLMERE_APP_CONFIG_PUT(type, name, value) o.insert(codingKeyName(Keys::name), encoded(c.name));
    QUILLMERE_APP_CONFIG_FIELDS(QUILLMERE_APP_CONFIG_PUT)
#undef QUILLMERE_APP_CONFIG_PUT
    return o;
}

QJsonObject encodePersistableConfig(const QuillmereAppConfig &config)
{
    return encodeAppConfig(persistableConfig(config));
}

} // namespace quillmere
