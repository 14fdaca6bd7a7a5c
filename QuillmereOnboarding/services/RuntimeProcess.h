#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QObject;

namespace quillmere::platform {
class ProcessTable;
class RunningApplications;
} // namespace quillmere::platform

// Finding, starting and waiting for the runtime, and the environment of every Python
// process this application starts.
namespace quillmere::runtime {

// The runtime host's bundle identifier (fixed; not the launch value).
inline constexpr const char *kRuntimeHostBundleIdentifier = "com.quillmere.app";
// Pause between two looks at the process table while waiting for the runtime.
inline constexpr int kRuntimePollIntervalMs = 120;
// How long the end of onboarding waits for the runtime to come up.
inline constexpr double kRuntimeStartTimeoutSeconds = 4.0;

// True for ".../X.app/Contents/MacOS/file".
bool isInsideAppBundleExecutable(const QString &path);

// Keeps application bundles' interpreter settings out of a child run by an interpreter
// outside any bundle: drops PYTHONHOME, and PYTHONPATH entries equal to it or inside a
// bundle's "Contents/Resources".
QProcessEnvironment sanitizedRuntimeEnvironment(const QProcessEnvironment &environment, const QString &pythonPath);

// Puts the runtime's source root first on PYTHONPATH: QUILLMERE_SOURCE_ROOT, else the
// "src" folder of the project whose ".venv/bin" holds the interpreter, whichever first
// holds "quillmere/__init__.py".
QProcessEnvironment injectRuntimeSourceRoot(const QProcessEnvironment &environment, const QString &pythonPath,
                                            const std::function<bool(const QString &path)> &fileExists = {});

// "short (build)", "short", "build" or "unknown", from an information property list.
QString runtimeBuildIdentifier(const QVariantMap &info);

// Whether a process's arguments are the runtime's: the host application's executable
// (not this application's copy inside the host), or a Python interpreter run with "-m"
// and "quillmere.core.app" as whole arguments.
bool isRuntimeArgumentVector(const QStringList &arguments);

// The one rule for "the runtime runs", for everything that asks: this user runs it in
// either form, the packaged one (an application with the host's fixed identifier, or
// one of `moreBundleIdentifiers`) or the development one (a Python interpreter running
// its module; not the calibration module, and not this application's copy inside the
// host).
bool isRuntimeRunning(const QStringList &moreBundleIdentifiers = {});
bool isRuntimeRunning(const platform::RunningApplications &applications, const platform::ProcessTable &table,
                      const QStringList &moreBundleIdentifiers = {});

// Starts "python -m quillmere.core.app --autostart" detached, unless the path is empty or
// the runtime already runs. Never reports an error.
void launchRuntimeProcess(const QString &pythonPath);

// Launches, then looks for the runtime until it shows up or `timeoutSeconds` pass.
// Blocks the calling thread: never call it on the GUI thread.
bool launchRuntimeAndWait(const QString &pythonPath, double timeoutSeconds,
                          int pollIntervalMs = kRuntimePollIntervalMs);

// Runs launchRuntimeAndWait on a worker thread and hands the result to `done` on the
// GUI thread, unless `context` is gone by then.
void launchRuntimeAndWaitAsync(const QString &pythonPath, double timeoutSeconds, QObject *context,
                               std::function<void(bool running)> done, int pollIntervalMs = kRuntimePollIntervalMs);

} // namespace quillmere::runtime
