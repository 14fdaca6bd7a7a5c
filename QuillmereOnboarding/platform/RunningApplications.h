#pragma once

#include <QList>
#include <QString>

namespace quillmere::platform {

struct RunningApplication {
    qint64 processID = 0;
    QString bundleIdentifier;
    // The ".app" folder the process runs from; empty when it has none.
    QString bundlePath;
};

// The applications the current user runs, looked up by bundle identifier. On Linux a
// process counts when it runs the main executable of an application bundle (the
// "CFBundleExecutable" in Contents/MacOS of a ".app" folder) whose Info.plist carries
// that identifier; other programs inside the bundle, such as its Python, do not.
class RunningApplications
{
public:
    virtual ~RunningApplications() = default;

    // In the order the system lists them (ascending process identifier here).
    virtual QList<RunningApplication> withBundleIdentifier(const QString &bundleIdentifier) const = 0;

    // The implementation every caller uses; tests may replace it.
    static const RunningApplications &system();
    static void setSystemForTesting(const RunningApplications *applications);
};

class ProcessTable;

// Looks through the current user's processes (the process table, /proc here).
class ProcRunningApplications : public RunningApplications
{
public:
    ProcRunningApplications();
    explicit ProcRunningApplications(const ProcessTable &processes);
    QList<RunningApplication> withBundleIdentifier(const QString &bundleIdentifier) const override;

private:
    const ProcessTable *m_processes = nullptr; // null: ProcessTable::system()
};

} // namespace quillmere::platform
