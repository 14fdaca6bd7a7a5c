#pragma once

#include <QList>
#include <QString>

namespace quillmere::platform {

struct RunningApplication
{
    qint64 processID = 0;
    QString bundleIdentifier;
    // The ".app" folder the process runs from; empty when it has none.
    QString bundlePath;
};

// The applications the current user runs, looked up by bundle identifier. On Linux a
// process counts when its executable sits in an application bundle (Contents/MacOS of
// a ".app" folder) whose Info.plist carries that identifier.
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

// Reads /proc; only the current user's processes are considered.
class ProcRunningApplications : public RunningApplications
{
public:
    explicit ProcRunningApplications(QString procRoot = QStringLiteral("/proc"));
    QList<RunningApplication> withBundleIdentifier(const QString &bundleIdentifier) const override;

private:
    QString m_procRoot;
};

} // namespace quillmere::platform
