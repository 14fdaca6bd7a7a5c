/*
 * Supplies the machine's values through SystemValues::system(), which returns a test's object when
 * one is set and otherwise one LinuxSystemValues built on first use. The Linux values come from
 * text files under a root folder: memory from /proc/meminfo, and core counts from CPU lists under
 * /sys whose CPUs are counted by distinct topology triples. queryByName maps two sysctl-style
 * names to those counts and passes the 4-byte result to answerQuery, which keeps the by-name
 * call's size and errno contract. sysctlInt reads such a value back as a positive 32-bit integer.
 */
#include "platform/SystemValues.h"

#include <QFile>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <unistd.h>

namespace quillmere::platform {
namespace {

// Not owned. system() loads it on every call, so a replacement or a reset to nullptr applies from
// the next call on, on any thread.
std::atomic<const SystemValues *> g_currentOverride{nullptr};

constexpr quint64 kGiB = quint64(1) << 30;

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files under /proc and /sys report size 0, so read until the end.
    return file.readAll();
}

std::optional<qint64> readInteger(const QString &path)
{
    const auto bytes = readSmallFile(path);
    if (!bytes)
        return std::nullopt;
    bool ok = false;
    const qint64 value = bytes->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QByteArray int32Bytes(qint32 value)
{
    // The integer's bytes in host order, so sysctlInt copies them straight back into a qint32.
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

const SystemValues &SystemValues::system()
{
    if (const SystemValues *override = g_currentOverride.load())
        return *override;
    static const LinuxSystemValues machine;
    return machine;
}

void SystemValues::setSystemForTesting(const SystemValues *values)
{
    g_currentOverride.store(values);
}

bool SystemValues::isReplacedForTesting()
{
    return g_currentOverride.load() != nullptr;
}

std::optional<QList<int>> parseCpuList(const QByteArray &text)
{
    QList<int> cpus;
    const QByteArray trimmed = text.trimmed();
    // Empty text is a valid empty list, not a failure; coresAmong then finds no cores and returns
    // nothing.
    if (trimmed.isEmpty())
        return cpus;
    for (const QByteArray &part : trimmed.split(',')) {
        const qsizetype dash = part.indexOf('-');
        bool okFirst = false;
        bool okLast = true;
        // okLast starts true because a part without a dash has no second number. Example "0-3,8":
        // "0-3" gives first 0 and last 3, so 0,1,2,3; "8" gives first = last = 8; the result is
        // [0,1,2,3,8].
        const int first = (dash < 0 ? part : part.left(dash)).toInt(&okFirst);
        const int last = dash < 0 ? first : part.mid(dash + 1).toInt(&okLast);
        // A bound on the range keeps a corrupt file from exhausting memory.
        if (!okFirst || !okLast || first < 0 || last < first || last - first > 65535)
            return std::nullopt;
        for (int cpu = first; cpu <= last; ++cpu)
            cpus.append(cpu);
    }
    return cpus;
}

// Dropping a trailing slash keeps root + "/proc/..." free of a double slash; the default "/"
// becomes empty, so the paths are plain absolute ones.
LinuxSystemValues::LinuxSystemValues(const QString &root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root)
{
}

quint64 LinuxSystemValues::physicalMemory() const
{
    const auto meminfo = readSmallFile(m_root + QStringLiteral("/proc/meminfo"));
    if (!meminfo)
        return 0;
    for (const QByteArray &line : meminfo->split('\n')) {
        if (!line.startsWith("MemTotal:"))
            continue;
        QByteArray number = line.mid(9).trimmed();
        if (number.endsWith("kB"))
            number.chop(2);
        bool ok = false;
        const quint64 kib = number.trimmed().toULongLong(&ok);
        // An unparsable number gives 0. The bound leaves room both for the shift by 10 and for
        // adding kGiB - 1 below without wrapping.
        if (!ok || kib > (~quint64(0) >> 10) - kGiB)
            return 0;
        const quint64 bytes = kib << 10;
        // Rounds up to whole GiB. Example: MemTotal 16318480 kB is 16710123520 bytes, about 15.56
        // GiB, which rounds to 17179869184 (16 GiB).
        return (bytes + kGiB - 1) / kGiB * kGiB;
    }
    return 0;
}

qint64 LinuxSystemValues::activeProcessorCount() const
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which is reported as 0.
    return count > 0 ? qint64(count) : 0;
}

namespace {

// Physical cores among `cpus`: distinct (package, die, core) triples of the topology.
std::optional<qint64> coresAmong(const QString &cpuRoot, const QList<int> &cpus)
{
    // Hyperthread siblings share a triple, so two CPUs on package 0, core 0 count once. A CPU
    // whose package or core id cannot be read is skipped, and a missing die_id counts as die 0.
    std::set<std::tuple<qint64, qint64, qint64>> cores;
    for (int cpu : cpus) {
        const QString topology = cpuRoot + QStringLiteral("/cpu%1/topology/").arg(cpu);
        const auto package = readInteger(topology + QStringLiteral("physical_package_id"));
        const auto core = readInteger(topology + QStringLiteral("core_id"));
        if (!package || !core)
            continue;
        const auto die = readInteger(topology + QStringLiteral("die_id"));
        cores.insert({*package, die.value_or(0), *core});
    }
    if (cores.empty())
        return std::nullopt;
    return qint64(cores.size());
}

} // namespace

std::optional<qint64> LinuxSystemValues::physicalCoreCount() const
{
    const QString cpuRoot = m_root + QStringLiteral("/sys/devices/system/cpu");
    const auto online = readSmallFile(cpuRoot + QStringLiteral("/online"));
    if (!online)
        return std::nullopt;
    const auto cpus = parseCpuList(*online);
    if (!cpus)
        return std::nullopt;
    return coresAmong(cpuRoot, *cpus);
}

std::optional<qint64> LinuxSystemValues::performanceCoreCount() const
{
    // Only hybrid processors have a cpu_core PMU; it lists the performance CPUs.
    const auto performance = readSmallFile(m_root + QStringLiteral("/sys/devices/cpu_core/cpus"));
    if (!performance)
        return std::nullopt;
    const auto cpus = parseCpuList(*performance);
    if (!cpus)
        return std::nullopt;
    const QString cpuRoot = m_root + QStringLiteral("/sys/devices/system/cpu");
    QList<int> onlinePerformance = *cpus;
    // When the online list cannot be read or parsed, every listed performance CPU is counted.
    // Otherwise offline CPUs are dropped first.
    if (const auto online = readSmallFile(cpuRoot + QStringLiteral("/online"))) {
        if (const auto onlineCpus = parseCpuList(*online)) {
            const QSet<int> onlineSet(onlineCpus->begin(), onlineCpus->end());
            onlinePerformance.removeIf([&](int cpu) { return !onlineSet.contains(cpu); });
        }
    }
    return coresAmong(cpuRoot, onlinePerformance);
}

int LinuxSystemValues::queryByName(const char *name, void *value, std::size_t *size) const
{
    std::optional<qint64> count;
    if (std::strcmp(name, "hw.physicalcpu") == 0)
        count = physicalCoreCount();
    else if (std::strcmp(name, "hw.perflevel0.physicalcpu") == 0)
        count = performanceCoreCount();
    // Any other name leaves count empty and gets ENOENT, as does a count too large for the 4-byte
    // answer.
    if (!count || *count > std::numeric_limits<qint32>::max()) {
        errno = ENOENT;
        return -1;
    }
    return answerQuery(int32Bytes(qint32(*count)), value, size);
}

int answerQuery(const QByteArray &bytes, void *value, std::size_t *size)
{
    if (!size) {
        errno = EINVAL;
        return -1;
    }
    if (!value) {
        // Asking for the size only.
        *size = std::size_t(bytes.size());
        return 0;
    }
    // *size is left unchanged on ENOMEM.
    if (*size < std::size_t(bytes.size())) {
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(value, bytes.constData(), std::size_t(bytes.size()));
    *size = std::size_t(bytes.size());
    return 0;
}

std::optional<qint32> sysctlInt(const SystemValues &values, const char *name)
{
    qint32 value = 0;
    std::size_t size = sizeof value;
    // Rejects a failed query, a reply of another width, and zero or negative counts.
    if (values.queryByName(name, &value, &size) != 0 || size != sizeof value || value < 1)
        return std::nullopt;
    return value;
}

std::optional<qint32> sysctlInt(const char *name)
{
    return sysctlInt(SystemValues::system(), name);
}

} // namespace quillmere::platform
