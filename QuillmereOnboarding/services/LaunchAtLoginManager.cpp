#include "services/LaunchAtLoginManager.h"

#include "platform/AppInfo.h"
#include "platform/QuitRequest.h"
#include "platform/RunningApplications.h"
#include "runtime_files/FileIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace quillmere {
namespace {

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// The host application bundle when `bundle` sits in its Contents/Resources folder.
std::optional<QString> enclosingHostApplication(const QString &bundle)
{
    if (bundle.isEmpty())
        return std::nullopt;
    const QFileInfo app(QDir::cleanPath(bundle));
    if (app.suffix() != QLatin1String("app"))
        return std::nullopt;
    const QFileInfo resources(app.path());
    const QFileInfo contents(resources.path());
    const QFileInfo host(contents.path());
    if (resources.fileName() != QLatin1String("Resources") || contents.fileName() != QLatin1String("Contents") ||
        host.suffix() != QLatin1String("app") || !host.exists())
        return std::nullopt;
    return host.filePath();
}

// Any thread: it reads only its arguments, the process table and the file system.
std::optional<QString> findLaunchTarget(const QString &ownBundle, const QString &systemApplicationPath)
{
    const auto running = platform::RunningApplications::system().withBundleIdentifier(
        QString::fromLatin1(LaunchAtLoginManager::kRuntimeBundleIdentifier));
    if (!running.isEmpty() && !running.first().bundlePath.isEmpty())
        return running.first().bundlePath;

    if (const auto host = enclosingHostApplication(ownBundle))
        return host;

    if (exists(systemApplicationPath))
        return systemApplicationPath;

    const QString userCopy = QDir::homePath() + QStringLiteral("/Applications/Quillmere.app");
    if (exists(userCopy))
        return userCopy;
    return std::nullopt;
}

// Whether a login item can be made: a quit stops the scan, and then the answer is not shown.
bool launchTargetFound(const QString &ownBundle, const QString &systemApplicationPath)
{
    const platform::ScansStopOnQuit scansStop;
    return findLaunchTarget(ownBundle, systemApplicationPath).has_value();
}

} // namespace

LaunchAtLoginManager::LaunchAtLoginManager(QObject *parent)
    : LaunchAtLoginManager(Options(), parent)
{
}

LaunchAtLoginManager::LaunchAtLoginManager(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.refreshAtCreation)
        refreshLaunchAtLogin();
}

void LaunchAtLoginManager::refreshLaunchAtLogin()
{
    // Only read for a window: a quit stops the scan, whose partial answer is not shown.
    if (platform::quitRequested())
        return;
    const quint64 refresh = ++m_refreshesStarted;
    const bool available = launchTargetFound(platform::AppInfo::system().bundlePath(), m_options.systemApplicationPath);
    if (platform::quitRequested())
        return;
    show(refresh, exists(loginItemFileURL()), available);
}

void LaunchAtLoginManager::refreshLaunchAtLoginInBackground()
{
    if (platform::quitRequested())
        return;
    const quint64 refresh = ++m_refreshesStarted;
    // The pool thread touches only its copies; the answer is checked on this thread,
    // where this object is deleted.
    QThreadPool::globalInstance()->start([guard = QPointer<LaunchAtLoginManager>(this), refresh,
                                          ownBundle = platform::AppInfo::system().bundlePath(),
                                          systemPath = m_options.systemApplicationPath, item = loginItemFileURL()] {
        const bool available = launchTargetFound(ownBundle, systemPath);
        QCoreApplication *app = QCoreApplication::instance();
        if (platform::quitRequested() || !app)
            return;
        const bool enabled = exists(item);
        QMetaObject::invokeMethod(
            app,
            [guard, refresh, enabled, available] {
                if (guard && !platform::quitRequested())
                    guard->show(refresh, enabled, available);
            },
            Qt::QueuedConnection);
    });
}

void LaunchAtLoginManager::show(quint64 refresh, bool enabled, bool available)
{
    if (refresh < m_refreshShown)
        return;
    m_refreshShown = refresh;
    setEnabled(enabled);
    setAvailable(available);
}

void LaunchAtLoginManager::enableLaunchAtLogin()
{
    const auto target = resolveLaunchTargetAppURL();
    if (!target)
        return;
    const QString path = loginItemFileURL();
    if (!fileio::ensureDirectory(QFileInfo(path).path()))
        return;
    // The LaunchAgent has the system's opener open the bundle. Linux has no such
    // opener for application bundles: the autostart entry starts the bundle's program.
    const QStringList arguments = m_options.format == platform::LoginItemFormat::launchAgent
                                      ? QStringList{QString::fromLatin1(kLauncherExecutable), *target}
                                      : QStringList{platform::bundleMainExecutable(*target)};
    const auto bytes = platform::loginItemContents(m_options.format, QString::fromLatin1(kLaunchAgentLabel), arguments);
    if (!bytes)
        return;
    // Default permissions: the login service only needs to read it.
    fileio::writeFileAtomically(path, *bytes);
}

void LaunchAtLoginManager::disableLaunchAtLogin()
{
    const QString path = loginItemFileURL();
    if (exists(path))
        QFile::remove(path);
}

std::optional<QString> LaunchAtLoginManager::resolveLaunchTargetAppURL() const
{
    return findLaunchTarget(platform::AppInfo::system().bundlePath(), m_options.systemApplicationPath);
}

QString LaunchAtLoginManager::launchAgentPlistURL() const
{
    return platform::loginItemPath(platform::LoginItemFormat::launchAgent, QString::fromLatin1(kLaunchAgentLabel));
}

QString LaunchAtLoginManager::loginItemFileURL() const
{
    return platform::loginItemPath(m_options.format, QString::fromLatin1(kLaunchAgentLabel));
}

void LaunchAtLoginManager::setEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    emit isEnabledChanged(enabled);
}

void LaunchAtLoginManager::setAvailable(bool available)
{
    if (m_isAvailable == available)
        return;
    m_isAvailable = available;
    emit isAvailableChanged(available);
}

} // namespace quillmere
