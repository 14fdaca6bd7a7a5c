/*
 * Lays out the bundle around an executable. For a path like /Apps/Quill.app/Contents/MacOS/quill,
 * the bundle is /Apps/Quill.app, resources sit in Contents/Resources, and the info dictionary is
 * read from Contents/Info.plist. Otherwise the bundle and resources are the executable's folder
 * and the info comes from the compiled build constants. system() checks the test override first on
 * every call and otherwise returns the running process's AppInfo, built once.
 */
#include "platform/AppInfo.h"

#include "platform/BuildConfig.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace quillmere::platform {
namespace {

// The override is only a pointer: the caller keeps the AppInfo alive while it is set, and null
// restores the built-in one.
std::atomic<const AppInfo *> g_mainOverride{nullptr};

QString runningExecutablePath()
{
    // Before the application object exists, the path comes from /proc/self/exe, which is empty
    // where that link does not exist.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void insertIfSet(QVariantMap &map, const QString &key, const char *value)
{
    // An empty constant leaves its key out rather than storing an empty string.
    const QString text = QString::fromUtf8(value);
    if (!text.isEmpty())
        map.insert(key, text);
}

} // namespace

QString appBundleForExecutable(const QString &executablePath)
{
    // Pure path logic: the folders need not exist.
    const QStringList parts = QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath()).split(QLatin1Char('/'));
    const qsizetype n = parts.size();
    // The path splits into "", "Apps", "Quill.app", "Contents", "MacOS", "quill", so n is 6 and
    // parts 4, 3 and 2 match. mid(0, 3) joins back to "/Apps/Quill.app". The n < 4 check keeps the
    // indexes in range.
    if (n < 4 || parts[n - 2] != QLatin1String("MacOS") || parts[n - 3] != QLatin1String("Contents") ||
        !parts[n - 4].endsWith(QLatin1String(".app")))
        return {};
    return parts.mid(0, n - 3).join(QLatin1Char('/'));
}

QString bundleMainExecutable(const QString &bundlePath)
{
    const QString bundle = QDir::cleanPath(bundlePath);
    const auto plist = readPropertyListFile(bundle + QStringLiteral("/Contents/Info.plist"));
    QString name = plist ? plist->toMap().value(QStringLiteral("CFBundleExecutable")).toString() : QString();
    // The name comes from a file: it may not lead out of the bundle.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
        name = QFileInfo(bundle).completeBaseName();
    return bundle + QStringLiteral("/Contents/MacOS/") + name;
}

QVariantMap AppInfo::compiledInfoDictionary()
{
    QVariantMap info;
    insertIfSet(info, QStringLiteral("CFBundleShortVersionString"), build::kShortVersion);
    insertIfSet(info, QStringLiteral("CFBundleVersion"), build::kBuildNumber);
    insertIfSet(info, QStringLiteral("CFBundleIdentifier"), build::kBundleIdentifier);
    insertIfSet(info, QStringLiteral("QuillmereReleaseChannel"), build::kReleaseChannel);
    insertIfSet(info, QStringLiteral("QuillmereBillingAPIOrigin"), build::kAPIOrigin);
    insertIfSet(info, QStringLiteral("QuillmereBillingSiteOrigin"), build::kSiteOrigin);
    insertIfSet(info, QStringLiteral("QuillmereCrashReportsDSN"), build::kCrashReportsDSN);
    // The secure-release flag is always present, false included.
    info.insert(QStringLiteral("QuillmereSecureReleaseBuild"), build::kSecureReleaseBuild);
    return info;
}

AppInfo AppInfo::forExecutable(const QString &executablePath)
{
    AppInfo info;
    info.m_executablePath = QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath());
    const QString bundle = appBundleForExecutable(info.m_executablePath);
    if (!bundle.isEmpty()) {
        info.m_isAppBundle = true;
        info.m_bundlePath = bundle;
        info.m_resourcePath = bundle + QStringLiteral("/Contents/Resources");
        const auto plist = readPropertyListFile(bundle + QStringLiteral("/Contents/Info.plist"));
        // A property list that is not a dictionary leaves the info empty, with no fallback to the
        // compiled values.
        if (plist && plist->typeId() == QMetaType::QVariantMap)
            info.m_info = plist->toMap();
    } else {
        info.m_bundlePath = QFileInfo(info.m_executablePath).absolutePath();
        info.m_resourcePath = info.m_bundlePath;
        info.m_info = compiledInfoDictionary();
    }
    return info;
}

const AppInfo &AppInfo::system()
{
    if (const AppInfo *override = g_mainOverride.load())
        return *override;
    // The path is fixed by the first call, so a call made before the application object exists
    // keeps the /proc path.
    static const AppInfo running = forExecutable(runningExecutablePath());
    return running;
}

void AppInfo::setSystemForTesting(const AppInfo *info)
{
    g_mainOverride.store(info);
}

} // namespace quillmere::platform
