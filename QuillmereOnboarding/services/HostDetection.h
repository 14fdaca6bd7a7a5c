#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Whether this application sits inside the runtime's host application, and which Python
// interpreter runs the runtime. Pure path logic: the folders are looked at, never changed.
namespace quillmere::host {

// The one question the interpreter search asks the file system.
using ExecutableTest = std::function<bool(const QString &path)>;

// A regular file (or a link to one) that this user may execute.
bool isExecutableFile(const QString &path);

// The host's "Contents" folder when `bundlePath` is an application bundle in the
// "Resources" folder of another application bundle's "Contents" folder.
std::optional<QString> hostAppContentsURL(const QString &bundlePath);
bool isEmbeddedInHostApp(const QString &bundlePath);
// The host's trimmed "CFBundleIdentifier", when it has a non-empty one.
std::optional<QString> hostBundleIdentifier(const QString &bundlePath);

// "python" in the host's "Contents/MacOS", when it is executable.
std::optional<QString> hostPythonPath(const QString &bundlePath, const ExecutableTest &isExecutable = isExecutableFile);
// Prefers an executable "python" beside the given interpreter.
QString normalizePythonExecutable(const QString &path, const ExecutableTest &isExecutable = isExecutableFile);

// The interpreter for the runtime; an empty string means none. `arguments` is the
// process's argument list, `executablePath` the file this process runs (never argv[0],
// which a launch by bare name makes relative to the current folder), `bundlePath` the
// main bundle.
QString resolvePythonExecutable(const QStringList &arguments, const QString &executablePath,
                                const QProcessEnvironment &environment, const QString &bundlePath,
                                const QString &currentDirectory, const ExecutableTest &isExecutable = isExecutableFile);

// Absolute and cleaned of "." and ".." components; relative paths are taken against
// the current folder. Symbolic links are not resolved.
QString standardizedPath(const QString &path);

} // namespace quillmere::host
