#pragma once

// CPU time of a process the benchmarks launched, read from /proc.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <map>
#include <unistd.h>

namespace quillmere::bench {

// The thread's CPU so far (the main thread's when `tid` is the process), in milliseconds,
// at the scheduler's nanosecond resolution.
inline double threadCpuMs(qint64 tid)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble() / 1e6;
}

// CPU of each live thread of the process so far, in milliseconds, by thread id.
inline std::map<qint64, double> threadCpuMsById(qint64 pid)
{
    std::map<qint64, double> times;
    for (const QString &task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const double ms = threadCpuMs(task.toLongLong());
        if (ms >= 0)
            times[task.toLongLong()] = ms;
    }
    return times;
}

// CPU the threads alive at the end spent since `before`; a thread that ended meanwhile
// takes its time with it, which the process's own tick counter (below) still holds.
inline double cpuMsSince(qint64 pid, const std::map<qint64, double> &before)
{
    double total = 0;
    for (const auto &[tid, ms] : threadCpuMsById(pid)) {
        const auto earlier = before.find(tid);
        total += ms - (earlier == before.end() ? 0.0 : earlier->second);
    }
    return total;
}

// Two CPU figures of /proc/<pid>/stat (user and system, counted from the field after the
// command), in milliseconds at clock-tick resolution.
inline double statCpuMs(qint64 pid, int userField)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(userField).toDouble() + fields.value(userField + 1).toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// The whole process, ended threads included.
inline double processTickCpuMs(qint64 pid)
{
    return statCpuMs(pid, 11);
}

// The children the process has waited for.
inline double childrenCpuMs(qint64 pid)
{
    return statCpuMs(pid, 13);
}

} // namespace quillmere::bench
