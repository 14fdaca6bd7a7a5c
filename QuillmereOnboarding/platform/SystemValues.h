#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstddef>
#include <optional>

namespace quillmere::platform {

// What the machine tells about itself: named system values read like sysctlbyname,
// the physical memory and the active processor count.
class SystemValues
{
public:
    virtual ~SystemValues() = default;

    // Reads the named value into `value`, whose capacity `*size` gives, with the
    // by-name query's contract: 0 on success with `*size` set to the bytes written,
    // -1 when the name is unknown or the buffer is too small.
    virtual int queryByName(const char *name, void *value, std::size_t *size) const = 0;
    // Physical memory in bytes.
    virtual quint64 physicalMemory() const = 0;
    // Processors currently available to run code.
    virtual qint64 activeProcessorCount() const = 0;

    // The running machine's values. Tests may replace them (nullptr restores).
    static const SystemValues &system();
    static void setSystemForTesting(const SystemValues *values);
    // Whether a test put its own values in place of the machine's.
    static bool isReplacedForTesting();
};

// Linux: memory from /proc/meminfo ("MemTotal" rounded up to a whole GiB, the installed
// size), core counts from the /sys CPU topology, the active count from sysconf.
// "hw.physicalcpu" is the number of physical cores among the online CPUs;
// "hw.perflevel0.physicalcpu" the number among the cpu_core PMU's CPUs, which only
// hybrid processors have. `root` lets tests lay out their own /proc and /sys.
class LinuxSystemValues : public SystemValues
{
public:
    explicit LinuxSystemValues(const QString &root = QStringLiteral("/"));

    int queryByName(const char *name, void *value, std::size_t *size) const override;
    quint64 physicalMemory() const override;
    qint64 activeProcessorCount() const override;

    std::optional<qint64> physicalCoreCount() const;
    std::optional<qint64> performanceCoreCount() const;

private:
    QString m_root;
};

// Answers a by-name query with `bytes` as the system call does: the size alone when
// `value` is null, otherwise the bytes when they fit in `*size` (ENOMEM when not).
int answerQuery(const QByteArray &bytes, void *value, std::size_t *size);

// Reads a named system value as a 32-bit integer: present only when the query succeeds
// with exactly 4 bytes and the value is at least 1.
std::optional<qint32> sysctlInt(const char *name);
std::optional<qint32> sysctlInt(const SystemValues &values, const char *name);

// Parses a CPU list such as "0-3,8,10-11"; nothing when malformed.
std::optional<QList<int>> parseCpuList(const QByteArray &text);

} // namespace quillmere::platform
