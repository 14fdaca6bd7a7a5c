/*
 * Lists the current user's processes from /proc. ProcProcessTable::scan walks the numeric folders,
 * keeps those whose status file names its uid as the real user, and reads each one's cmdline and
 * exe link. ProcessTable::system returns a test override when one is set, and otherwise one shared
 * table for the real uid. A live OneProcessScan on a thread caches each table's result, so
 * repeated questions read /proc only once; only the outermost scan registers itself.
 */
#include "platform/ProcessTable.h"

#include "platform/QuitRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quillmere::platform {
namespace {

// Atomic, so a table set on one thread is seen on others. The pointer is not owned here.
std::atomic<const ProcessTable *> g_systemOverride{nullptr};

// Per thread, so the cache needs no lock and a scan on another thread is not served from it.
thread_local OneProcessScan *t_oneScan = nullptr;

// Takes the "Uid:" line at the very start or after a newline; its first field is the real uid. For
// example, "Uid:\t1000\t1001\t…" gives 1000.
std::optional<uid_t> realUid(const QByteArray &status)
{
    qsizetype start = status.startsWith("Uid:") ? 0 : status.indexOf("\nUid:");
    if (start < 0)
        return std::nullopt;
    // Steps past the newline that indexOf matched.
    if (start > 0)
        ++start;
    const qsizetype end = status.indexOf('\n', start);
    // Takes the rest of the line after the four characters of "Uid:", and simplified turns the
    // tabs between fields into single spaces.
    const QList<QByteArray> fields = status.mid(start + 4, end < 0 ? -1 : end - start - 4).simplified().split(' ');
    bool ok = false;
    const qulonglong uid = fields.value(0).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<uid_t>(uid);
}

// A small file read whole with plain system calls: a scan reads two for each process.
std::optional<QByteArray> readWhole(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried. End of file or any other error ends the loop
        // and keeps what was read.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        bytes.append(buffer, count);
    }
    ::close(fd);
    return bytes;
}

QStringList splitCommandLine(const QByteArray &bytes)
{
    QStringList arguments;
    QByteArray trimmed = bytes;
    // Each argument ends in a NUL, so the last one is chopped before splitting to avoid an empty
    // final argument. For example, "app\0-x\0" gives app and -x. An empty file gives no arguments.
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
    // Built once, on first use, for the real uid.
    static const ProcProcessTable proc;
    return proc;
}

void ProcessTable::setSystemForTesting(const ProcessTable *table)
{
    // Passing nullptr brings back the /proc table.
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
    // Without a live scope every call reads /proc afresh.
    if (!t_oneScan)
        return scan();
    for (const auto &[table, processes] : std::as_const(t_oneScan->m_readings)) {
        if (table == this)
            return processes;
    }
    auto processes = scan();
    // A failed reading (nullopt) is cached too, so later questions in the scope also get nothing.
    t_oneScan->m_readings.append({this, processes});
    return processes;
}

std::optional<QList<RunningProcess>> ProcProcessTable::scan() const
{
    DIR *root = ::opendir(QFile::encodeName(m_procRoot).constData());
    if (!root)
        return std::nullopt;
    QList<RunningProcess> processes;
    while (const dirent *entry = ::readdir(root)) {
        // A busy machine has many processes: a quit is not kept waiting for all of them.
        if (ScansStopOnQuit::stopsNow()) {
            ::closedir(root);
            return std::nullopt;
        }
        // DT_UNKNOWN comes from filesystems that do not report entry types; such entries are kept
        // and sorted out by the reads below.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        bool numeric = false;
        const qint64 pid = QByteArray(entry->d_name).toLongLong(&numeric);
        // Skips non-numeric entries such as "self".
        if (!numeric || pid <= 0)
            continue;
        const QString folder = m_procRoot + QLatin1Char('/') + QString::fromLatin1(entry->d_name);
        const QByteArray encoded = QFile::encodeName(folder);
        // A process may end while it is being read; whatever is missing then skips it.
        const auto status = readWhole(encoded + "/status");
        if (!status)
            continue;
        const auto uid = realUid(*status);
        if (!uid || *uid != m_uid)
            continue;
        const auto cmdline = readWhole(encoded + "/cmdline");
        if (!cmdline)
            continue;
        RunningProcess process;
        process.pid = pid;
        process.arguments = splitCommandLine(*cmdline);
        process.executablePath = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
        // A program replaced on disk while it runs (an update) is still that program;
        // the kernel only marks its old file as gone.
        static const QLatin1String kReplaced(" (deleted)");
        // For example, "/usr/bin/app (deleted)" becomes "/usr/bin/app". The existence check keeps
        // a path whose real file name happens to end that way.
        if (process.executablePath.endsWith(kReplaced) && !QFileInfo::exists(process.executablePath))
            process.executablePath.chop(kReplaced.size());
        processes.append(process);
    }
    ::closedir(root);
    return processes;
}

OneProcessScan::OneProcessScan()
    : m_owner(t_oneScan == nullptr)
{
    if (m_owner)
        t_oneScan = this;
}

OneProcessScan::~OneProcessScan()
{
    // A nested scan ending does not clear the outer one's cache.
    if (m_owner)
        t_oneScan = nullptr;
}

} // namespace quillmere::platform
