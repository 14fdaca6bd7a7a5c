#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <unistd.h>

namespace quillmere::platform {
namespace {

std::atomic<const ProcessTable *> g_systemOverride{nullptr};

std::optional<uid_t> realUid(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qulonglong uid = fields.value(0).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

QStringList splitCommandLine(const QByteArray &bytes)
{
    QStringList arguments;
    QByteArray trimmed = bytes;
    if (trimmed.endsWith('\0'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return arguments;
    for (const QByteArray &argument : trimmed.split('\0'))
        arguments.append(QString::fromUtf8(argument));
    return arguments;
}

} // namespace

const ProcessTable &ProcessTable::system()
{
    if (const ProcessTable *table = g_systemOverride.load())
        return *table;
    static const ProcProcessTable proc;
    return proc;
}

void ProcessTable::setSystemForTesting(const ProcessTable *table)
{
    g_systemOverride.store(table);
}

ProcProcessTable::ProcProcessTable()
    : ProcProcessTable(QStringLiteral("/proc"), getuid())
{
}

ProcProcessTable::ProcProcessTable(const QString &procRoot, uid_t uid)
    : m_procRoot(procRoot)
    , m_uid(uid)
{
}

std::optional<QList<RunningProcess>> ProcProcessTable::currentUserProcesses() const
{
    QDir root(m_procRoot);
    if (!root.exists())
        return std::nullopt;
    QList<RunningProcess> processes;
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        const QString folder = root.filePath(entry);
        // A process may end while it is being read; whatever is missing then skips it.
        QFile status(folder + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const auto uid = realUid(status.readAll());
        if (!uid || *uid != m_uid)
            continue;
        QFile cmdline(folder + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        RunningProcess process;
        process.pid = pid;
        process.arguments = splitCommandLine(cmdline.readAll());
        process.executablePath = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
        // A program replaced on disk while it runs (an update) is still that program;
        // the kernel only marks its old file as gone.
        static const QLatin1String kReplaced(" (deleted)");
        if (process.executablePath.endsWith(kReplaced) && !QFileInfo::exists(process.executablePath))
            process.executablePath.chop(kReplaced.size());
        processes.append(process);
    }
    return processes;
}

} // namespace quillmere::platform
