/*
 * Finds the current user's processes running an application bundle's main executable. A
 * ProcessTable supplies the processes, which are sorted by pid. appBundleForExecutable maps each
 * executable to its bundle folder, and the bundle's Info.plist supplies the identifier and
 * executable name to compare. system() returns the test override when one is set, otherwise one
 * process-wide instance backed by the system process table.
 */
#include "platform/RunningApplications.h"

#include "platform/AppInfo.h"
#include "platform/ProcessTable.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace quillmere::platform {
namespace {

// Atomic so that a test can swap the implementation while other threads call system().
std::atomic<const RunningApplications *> g_systemOverride{nullptr};

// The bundle's identifier and main executable, from its Info.plist.
struct BundleFacts {
    QString identifier;
    QString executable;
};

BundleFacts bundleFactsOf(const QString &bundlePath)
{
    const auto plist = readPropertyListFile(bundlePath + QStringLiteral("/Contents/Info.plist"));
    // A missing, unreadable or non-dictionary Info.plist yields empty facts.
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = plist->toMap();
    const auto text = [&map](const char *key) {
        const QVariant value = map.value(QLatin1String(key));
        // A key of any other type reads as an empty string, the same as a missing key.
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    return {text("CFBundleIdentifier"), text("CFBundleExecutable")};
}

} // namespace

const RunningApplications &RunningApplications::system()
{
    if (const RunningApplications *override = g_systemOverride.load())
        return *override;
    // Built on first use and kept until exit.
    static const ProcRunningApplications proc;
    return proc;
}

void RunningApplications::setSystemForTesting(const RunningApplications *applications)
{
    g_systemOverride.store(applications);
}

ProcRunningApplications::ProcRunningApplications() = default;

ProcRunningApplications::ProcRunningApplications(const ProcessTable &processes)
    : m_processes(&processes)
{
}

QList<RunningApplication> ProcRunningApplications::withBundleIdentifier(const QString &bundleIdentifier) const
{
    const ProcessTable &table = m_processes ? *m_processes : ProcessTable::system();
    // A table that cannot be read, including one stopped by a quit, counts as no processes, so the
    // result is empty.
    QList<RunningProcess> processes = table.currentUserProcesses().value_or(QList<RunningProcess>{});
    // Sorting here gives callers ascending process identifiers whatever order the table returned.
    std::sort(processes.begin(), processes.end(),
              [](const RunningProcess &a, const RunningProcess &b) { return a.pid < b.pid; });

    QList<RunningApplication> found;
    for (const RunningProcess &process : std::as_const(processes)) {
        if (process.executablePath.isEmpty())
            continue;
        const QString bundle = appBundleForExecutable(process.executablePath);
        if (bundle.isEmpty())
            continue;
        const BundleFacts facts = bundleFactsOf(bundle);
        if (facts.identifier != bundleIdentifier)
            continue;
        // With no executable named, any program in the bundle counts. Otherwise the file name must
        // match: with CFBundleExecutable "Foo", a process running Contents/MacOS/python is
        // skipped.
        if (!facts.executable.isEmpty() && QFileInfo(process.executablePath).fileName() != facts.executable)
            continue;
        found.append({process.pid, bundleIdentifier, bundle});
    }
    return found;
}

} // namespace quillmere::platform
