#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>
#include <utility>

namespace quillmere::platform {

// One process of the current user, as the operating system reports it.
struct RunningProcess {
    qint64 pid = 0;
    // The file the process runs, with links resolved; empty when it cannot be read.
    QString executablePath;
    QStringList arguments;

    // The arguments joined by single spaces, as a process listing shows them.
    QString commandLine() const { return arguments.join(QLatin1Char(' ')); }
};

// The processes this user may look at and signal, with their command lines (what a
// process listing shows). Another user's processes are never listed: they are not ours
// to wait for or stop. Applications by bundle identifier: RunningApplications.
class ProcessTable
{
public:
    virtual ~ProcessTable() = default;
    // Nothing when the table cannot be read at all, or a quit stopped the scan
    // (ScansStopOnQuit).
    virtual std::optional<QList<RunningProcess>> currentUserProcesses() const = 0;

    // The table the application uses; tests may replace it.
    static const ProcessTable &system();
    static void setSystemForTesting(const ProcessTable *table);
};

// Reads a /proc tree: every numeric folder whose "status" names `uid` as the real user,
// with "cmdline" split at its NUL bytes and "exe" read as a link.
class ProcProcessTable : public ProcessTable
{
public:
    ProcProcessTable();
    ProcProcessTable(const QString &procRoot, uid_t uid);
    std::optional<QList<RunningProcess>> currentUserProcesses() const override;

private:
    std::optional<QList<RunningProcess>> scan() const;

    QString m_procRoot;
    uid_t m_uid;
};

// While one lives, each /proc table is read once on its thread: a later scan answers
// with the list the first one read. For one decision that asks the table several
// questions (a bundle identifier each, then the command lines); a scan costs tens of
// microseconds per process. A nested one shares the outer one's reading.
class OneProcessScan
{
public:
    OneProcessScan();
    ~OneProcessScan();
    OneProcessScan(const OneProcessScan &) = delete;
    OneProcessScan &operator=(const OneProcessScan &) = delete;

private:
    friend class ProcProcessTable;
    bool m_owner;
    QList<std::pair<const ProcProcessTable *, std::optional<QList<RunningProcess>>>> m_readings;
};

} // namespace quillmere::platform
