#include "platform/RunningApplications.h"

#include "platform/AppInfo.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::platform {
namespace {

std::atomic<const RunningApplications *> g_systemOverride{nullptr};

QString bundleIdentifierOf(const QString &bundlePath)
{
    const auto plist = readPropertyListFile(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant id = plist->toMap().value(QStringLiteral("CFBundleIdentifier"));
    return id.typeId() == QMetaType::QString ? id.toString() : QString();
}

} // namespace

const RunningApplications &RunningApplications::system()
{
    if (const RunningApplications *override = g_systemOverride.load())
        return *override;
    static const ProcRunningApplications proc;
    return proc;
}

void RunningApplications::setSystemForTesting(const RunningApplications *applications)
{
    g_systemOverride.store(applications);
}

ProcRunningApplications::ProcRunningApplications(QString procRoot)
    : m_procRoot(std::move(procRoot))
{
}

QList<RunningApplication> ProcRunningApplications::withBundleIdentifier(const QString &bundleIdentifier) const
{
    QList<qint64> pids;
    const QStringList entries = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());

    const uid_t me = ::getuid();
    QList<RunningApplication> found;
    for (const qint64 pid : pids) {
        const QString dir = m_procRoot + QLatin1Char('/') + QString::number(pid);
        struct stat st {};
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != me)
            continue;
        // Processes vanish while we look; an unreadable link simply does not match.
        const QString executable = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
        if (executable.isEmpty())
            continue;
        const QString bundle = appBundleForExecutable(executable);
        if (bundle.isEmpty() || bundleIdentifierOf(bundle) != bundleIdentifier)
            continue;
        found.append({pid, bundleIdentifier, bundle});
    }
    return found;
}

} // namespace quillmere::platform
