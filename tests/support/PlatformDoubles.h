#pragma once

#include "platform/ProcessTable.h"
#include "platform/Screens.h"
#include "platform/SystemValues.h"

#include <QByteArray>
#include <QHash>

// Stand-ins for the platform layer, for tests and benchmarks only.
namespace quillmere::platform {

// A fixed list of screens.
class FixedScreenSource final : public ScreenSource
{
public:
    explicit FixedScreenSource(QList<ScreenDescription> screens = {})
        : m_screens(std::move(screens))
    {
    }
    void setScreens(QList<ScreenDescription> screens) { m_screens = std::move(screens); }
    QList<ScreenDescription> screens() const override { return m_screens; }

private:
    QList<ScreenDescription> m_screens;
};

// Answers exactly what a test gave it.
class FixedSystemValues : public SystemValues
{
public:
    int queryByName(const char *name, void *value, std::size_t *size) const override;
    quint64 physicalMemory() const override { return m_physicalMemory; }
    qint64 activeProcessorCount() const override { return m_activeProcessorCount; }

    void setPhysicalMemory(quint64 bytes) { m_physicalMemory = bytes; }
    void setActiveProcessorCount(qint64 count) { m_activeProcessorCount = count; }
    // A 32-bit value under `name`.
    void setInt32(const QByteArray &name, qint32 value);
    // Raw bytes under `name`, for answers of the wrong size.
    void setRaw(const QByteArray &name, const QByteArray &bytes) { m_values.insert(name, bytes); }
    void remove(const QByteArray &name) { m_values.remove(name); }

private:
    QHash<QByteArray, QByteArray> m_values;
    quint64 m_physicalMemory = 8ull << 30;
    qint64 m_activeProcessorCount = 4;
};

// A fixed list, for tests of the callers.
class StaticProcessTable : public ProcessTable
{
public:
    StaticProcessTable() = default;
    explicit StaticProcessTable(std::optional<QList<RunningProcess>> processes)
        : m_processes(std::move(processes))
    {
    }
    void setProcesses(std::optional<QList<RunningProcess>> processes) { m_processes = std::move(processes); }
    std::optional<QList<RunningProcess>> currentUserProcesses() const override { return m_processes; }

private:
    std::optional<QList<RunningProcess>> m_processes = QList<RunningProcess>{};
};

} // namespace quillmere::platform
