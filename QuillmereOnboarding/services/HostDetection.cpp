/*
 * Works out whether the application sits inside a host application and which Python interpreter
 * runs its runtime. Paths are handled as strings compared by their last components:
 * hostAppContentsURL() accepts only X.app/Contents/Resources/Y.app and returns the Contents
 * folder, from which the host's Info.plist identifier and MacOS/python are read.
 * resolvePythonExecutable() tries the host interpreter, a --python-path argument,
 * QUILLMERE_PYTHON, a .venv in the current folder or five levels above the executable, then
 * /usr/bin/python3. The executable test is passed in by the caller.
 */
#include "services/HostDetection.h"

#include "platform/PropertyList.h"
#include "runtime_files/ServiceOrigins.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace quillmere::host {
namespace {

const QString kAppExtension = QStringLiteral(".app");

bool hasAppExtension(const QString &name)
{
    return name.endsWith(kAppExtension);
}

QString lastComponent(const QString &path)
{
    // A path ending in "/" gives an empty last component.
    return path.section(QLatin1Char('/'), -1);
}

// The path without its last component; "/" stays "/".
QString parentPath(const QString &path)
{
    // "/a/b" gives "/a"; "/a" (slash at index 0) and "a" (no slash, -1) both give "/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString appending(const QString &folder, const QString &relative)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + relative;
    return folder + QLatin1Char('/') + relative;
}

// Uses the first occurrence of the flag; a flag that is the last argument gives nothing.
std::optional<QString> valueAfter(const QStringList &arguments, const QString &flag)
{
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

} // namespace

QString standardizedPath(const QString &path)
{
    // An empty path means the current folder; relative paths resolve against it, and cleanPath
    // removes "." and ".." parts.
    if (path.isEmpty())
        return QDir::cleanPath(QDir::currentPath());
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// "/Apps/Host.app/Contents/Resources/Quillmere.app" gives "/Apps/Host.app/Contents"; any other
// layout gives nothing.
std::optional<QString> hostAppContentsURL(const QString &bundlePath)
{
    const QString bundle = standardizedPath(bundlePath);
    if (!hasAppExtension(lastComponent(bundle)))
        return std::nullopt;
    const QString resources = parentPath(bundle);
    if (lastComponent(resources) != QLatin1String("Resources"))
        return std::nullopt;
    const QString contents = parentPath(resources);
    if (lastComponent(contents) != QLatin1String("Contents"))
        return std::nullopt;
    if (!hasAppExtension(lastComponent(parentPath(contents))))
        return std::nullopt;
    return contents;
}

bool isEmbeddedInHostApp(const QString &bundlePath)
{
    return hostAppContentsURL(bundlePath).has_value();
}

std::optional<QString> hostBundleIdentifier(const QString &bundlePath)
{
    const auto contents = hostAppContentsURL(bundlePath);
    if (!contents)
        return std::nullopt;
    const auto plist = platform::readPropertyListFile(appending(*contents, QStringLiteral("Info.plist")));
    // The plist must be a dictionary whose CFBundleIdentifier is a string that is not blank once
    // trimmed.
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant value = plist->toMap().value(QStringLiteral("CFBundleIdentifier"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString identifier = value.toString().trimmed();
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

std::optional<QString> hostPythonPath(const QString &bundlePath, const ExecutableTest &isExecutable)
{
    const auto contents = hostAppContentsURL(bundlePath);
    if (!contents)
        return std::nullopt;
    const QString python = appending(*contents, QStringLiteral("MacOS/python"));
    if (!isExecutable(python))
        return std::nullopt;
    return python;
}

QString normalizePythonExecutable(const QString &path, const ExecutableTest &isExecutable)
{
    // A runnable path already named "python" is kept; otherwise a runnable "python" beside it, so
    // "/x/bin/python3.11" becomes "/x/bin/python"; failing both, the path is returned unchanged,
    // runnable or not.
    if (isExecutable(path) && lastComponent(path) == QLatin1String("python"))
        return path;
    const QString sibling = appending(parentPath(standardizedPath(path)), QStringLiteral("python"));
    if (isExecutable(sibling))
        return sibling;
    return path;
}

QString resolvePythonExecutable(const QStringList &arguments, const QString &executablePath,
                                const QProcessEnvironment &environment, const QString &bundlePath,
                                const QString &currentDirectory, const ExecutableTest &isExecutable)
{
    // Inside the host only the host's own interpreter may run its runtime.
    if (isEmbeddedInHostApp(bundlePath)) {
        const auto python = hostPythonPath(bundlePath, isExecutable);
        // A host without its interpreter gives an empty string rather than falling through to the
        // other sources.
        return python ? normalizePythonExecutable(*python, isExecutable) : QString();
    }

    // An empty --python-path value is ignored and the next source is tried.
    if (const auto explicitPath = valueAfter(arguments, QStringLiteral("--python-path"));
        explicitPath && !explicitPath->isEmpty())
        return normalizePythonExecutable(*explicitPath, isExecutable);

    const QString fromEnvironment = environment.value(QStringLiteral("QUILLMERE_PYTHON"));
    if (!fromEnvironment.isEmpty())
        return normalizePythonExecutable(fromEnvironment, isExecutable);

    const bool launchedByRuntime = arguments.contains(QStringLiteral("--launched-by-quillmere"));
    // Skipped when the runtime launched this process or the bundle itself ends in ".app".
    if (!launchedByRuntime && !hasAppExtension(lastComponent(standardizedPath(bundlePath)))) {
        const QString venvPython = QStringLiteral(".venv/bin/python3");
        // The folder a user starts the application from must not decide what code runs,
        // so the current folder's environment counts only for a developer.
        if (origins::allowsDevOverrides()) {
            const QString inCurrentDirectory = appending(currentDirectory, venvPython);
            if (isExecutable(inCurrentDirectory))
                return inCurrentDirectory;
        }
        QString projectRoot = standardizedPath(executablePath);
        // Five parents up: "/p/build/a/b/c/app" gives "/p", so the interpreter looked for is
        // "/p/.venv/bin/python3".
        for (int i = 0; i < 5; ++i)
            projectRoot = parentPath(projectRoot);
        const QString besideExecutable = appending(projectRoot, venvPython);
        if (isExecutable(besideExecutable))
            return besideExecutable;
    }

    // The last resort, returned without checking that it is runnable.
    return QStringLiteral("/usr/bin/python3");
}

} // namespace quillmere::host
