/*
 * Decides whether the runtime is already running and, when not, starts it as a detached Python
 * process with a prepared environment. launchRuntimeProcess checks isRuntimeRunning, strips
 * inherited interpreter settings with sanitizedRuntimeEnvironment, lets injectRuntimeSourceRoot
 * put a source checkout first on PYTHONPATH, and adds the build identifier. isRuntimeRunning asks
 * the running-application list by bundle identifier and only then scans the user's processes with
 * isRuntimeArgumentVector. launchRuntimeAndWait polls that check until a deadline, and
 * launchRuntimeAndWaitAsync runs the same wait on a pool thread and reports on the application's
 * thread.
 */
#include "services/RuntimeProcess.h"

#include "platform/AppInfo.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"
#include "services/HostDetection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QThreadPool>

namespace quillmere::runtime {
namespace {

const QString kPythonHome = QStringLiteral("PYTHONHOME");
const QString kPythonPath = QStringLiteral("PYTHONPATH");

QString parentPath(const QString &path)
{
    // "/a/b" gives "/a"; "/a" (slash at 0) and "a" (no slash) both give "/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString &path)
{
    // Text after the last slash: "/a/b/" gives the empty string.
    return path.section(QLatin1Char('/'), -1);
}

// True when `lowered` names a bundle's resources folder or something inside it.
bool liesInBundleResources(const QString &lowered)
{
    // Lower case because callers pass lower-cased text, so "X.App/Contents/Resources" matches too.
    static const QString marker = QStringLiteral(".app/contents/resources");
    const qsizetype at = lowered.indexOf(marker);
    if (at < 0)
        return false;
    const qsizetype end = at + marker.size();
    // The marker must end the path or be followed by a slash: "/x.app/contents/resourcesextra"
    // does not count.
    return end == lowered.size() || lowered.at(end) == QLatin1Char('/');
}

QString stringValue(const QVariantMap &info, const char *key)
{
    const QVariant value = info.value(QString::fromLatin1(key));
    // Only a real string counts; a number under the key gives an empty string, not its text.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

bool isInsideAppBundleExecutable(const QString &path)
{
    if (path.isEmpty())
        return false;
    // For "/A.app/Contents/MacOS/python" the folder is ".../MacOS", its parent ".../Contents", and
    // that parent's parent ends in ".app", so true. Symbolic links are not followed.
    const QString folder = parentPath(host::standardizedPath(path));
    const QString contents = parentPath(folder);
    return lastComponent(folder) == QLatin1String("MacOS") && lastComponent(contents) == QLatin1String("Contents") &&
           lastComponent(parentPath(contents)).endsWith(QLatin1String(".app"));
}

QProcessEnvironment sanitizedRuntimeEnvironment(const QProcessEnvironment &environment, const QString &pythonPath)
{
    // An interpreter inside an application bundle gets the environment unchanged;
    // injectRuntimeSourceRoot makes the same exception.
    if (isInsideAppBundleExecutable(pythonPath))
        return environment;
    QProcessEnvironment result = environment;
    std::optional<QString> formerHome;
    if (result.contains(kPythonHome)) {
        // Kept in cleaned form so that a PYTHONPATH entry naming the same folder with "." or ".."
        // components is dropped below too.
        formerHome = host::standardizedPath(result.value(kPythonHome));
        result.remove(kPythonHome);
    }
    if (!result.contains(kPythonPath))
        return result;

    QStringList kept;
    for (const QString &piece : result.value(kPythonPath).split(QLatin1Char(':'))) {
        // Empty entries are kept in place, so "a::b" keeps its empty middle entry.
        if (piece.isEmpty()) {
            kept.append(piece);
            continue;
        }
        const QString path = host::standardizedPath(piece);
        if (formerHome && path == *formerHome)
            continue;
        // Entries inside any bundle's resources folder are dropped, whatever their letter case.
        if (liesInBundleResources(path.toLower()))
            continue;
        // The entry's own text is kept, not its cleaned form.
        kept.append(piece);
    }
    if (kept.isEmpty())
        result.remove(kPythonPath);
    else
        result.insert(kPythonPath, kept.join(QLatin1Char(':')));
    return result;
}

QProcessEnvironment injectRuntimeSourceRoot(const QProcessEnvironment &environment, const QString &pythonPath,
                                            const std::function<bool(const QString &)> &fileExists)
{
    if (isInsideAppBundleExecutable(pythonPath))
        return environment;
    // Without a test, a candidate counts only when the path is a regular file.
    const auto exists = fileExists ? fileExists : [](const QString &path) { return QFileInfo(path).isFile(); };

    QStringList candidates;
    const QString configuredRoot = environment.value(QStringLiteral("QUILLMERE_SOURCE_ROOT")).trimmed();
    // A blank value names no folder; taken literally it would mean the current folder.
    if (!configuredRoot.isEmpty())
        candidates.append(configuredRoot);
    // Three parents up from the interpreter: "/p/.venv/bin/python" gives "/p", so "/p/src" is
    // tried after any QUILLMERE_SOURCE_ROOT.
    QString project = host::standardizedPath(pythonPath);
    for (int i = 0; i < 3; ++i)
        project = parentPath(project);
    // At the top the parent is "/", so the candidate is "/src" rather than "//src".
    candidates.append(project == QLatin1String("/") ? QStringLiteral("/src") : project + QStringLiteral("/src"));

    QString root;
    for (const QString &candidate : std::as_const(candidates)) {
        // A folder counts only when it holds the package's __init__.py; the first match wins, so
        // the configured root is preferred to the derived one.
        if (exists(host::standardizedPath(candidate) + QStringLiteral("/quillmere/__init__.py"))) {
            root = host::standardizedPath(candidate);
            break;
        }
    }
    if (root.isEmpty())
        return environment;

    // The root goes first and other spellings of it are dropped, and unlike in
    // sanitizedRuntimeEnvironment empty entries vanish: "/p/src/.:/lib" with root "/p/src" gives
    // "/p/src:/lib".
    QStringList pieces{root};
    for (const QString &piece : environment.value(kPythonPath).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (host::standardizedPath(piece) != root)
            pieces.append(piece);
    }
    QProcessEnvironment result = environment;
    result.insert(kPythonPath, pieces.join(QLatin1Char(':')));
    return result;
}

QString runtimeBuildIdentifier(const QVariantMap &info)
{
    // "2.1" and "45" give "2.1 (45)"; only one of them gives that one alone; neither gives
    // "unknown".
    const QString shortVersion = stringValue(info, "CFBundleShortVersionString");
    const QString build = stringValue(info, "CFBundleVersion");
    if (!shortVersion.isEmpty() && !build.isEmpty())
        return shortVersion + QStringLiteral(" (") + build + QLatin1Char(')');
    if (!shortVersion.isEmpty())
        return shortVersion;
    if (!build.isEmpty())
        return build;
    return QStringLiteral("unknown");
}

bool isRuntimeArgumentVector(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return false;
    // The host application's own executable, not this application's copy inside it.
    const QString program = arguments.first().toLower();
    // "/Applications/Quillmere.app/Contents/MacOS/Quillmere" counts, but
    // ".../Contents/Resources/Quillmere.app/Contents/MacOS/Quillmere" does not; the path was
    // lower-cased, so letter case does not matter.
    if (program.contains(QLatin1String("/quillmere.app/contents/macos/quillmere")) &&
        !program.contains(QLatin1String("/contents/resources/quillmere.app/")))
        return true;
    // A Python interpreter told to run the module, as whole arguments: the text merely
    // appearing in an editor's, a pager's or a search's command line is no runtime.
    if (!lastComponent(program).startsWith(QLatin1String("python")))
        return false;
    const QString module = QStringLiteral("quillmere.core.app");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A script, the end of the options or standard input: what follows is its data.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-") || argument == QLatin1String("--"))
            return false;
        if (argument.startsWith(QLatin1String("--"))) {
            // This long option takes the next element as its value, which is skipped; any other
            // long option is stepped over alone.
            if (argument == QLatin1String("--check-hash-based-pycs"))
                ++i;
            continue;
        }
        // Short options may be grouped ("-um"); "-m", "-W", "-X" take the rest of the
        // argument or the next one as their value.
        for (qsizetype j = 1; j < argument.size(); ++j) {
            const QChar option = argument.at(j);
            if (option == QLatin1Char('m')) {
                // "-m quillmere.core.app" as two elements and "-mquillmere.core.app" as one both
                // match; a missing next element gives an empty value and false.
                const QString value = j + 1 < argument.size() ? argument.mid(j + 1) : arguments.value(i + 1);
                return value == module;
            }
            // "-c" runs a command string, so no module can follow.
            if (option == QLatin1Char('c'))
                return false;
            if (option == QLatin1Char('W') || option == QLatin1Char('X')) {
                // Alone at the end of the argument, the value is the next element, which is
                // skipped; otherwise the rest of this argument was the value, and the scan moves
                // on.
                if (j + 1 == argument.size())
                    ++i;
                break;
            }
        }
    }
    // Running out of arguments without "-m" means no module was named.
    return false;
}

bool isRuntimeRunning(const QStringList &moreBundleIdentifiers)
{
    const platform::OneProcessScan oneScan;
    return isRuntimeRunning(platform::RunningApplications::system(), platform::ProcessTable::system(),
                            moreBundleIdentifiers);
}

bool isRuntimeRunning(const platform::RunningApplications &applications, const platform::ProcessTable &table,
                      const QStringList &moreBundleIdentifiers)
{
    // The host's identifier always comes first; extra ones are added once each, and empty ones are
    // skipped.
    QStringList identifiers{QString::fromLatin1(kRuntimeHostBundleIdentifier)};
    for (const QString &identifier : moreBundleIdentifiers) {
        if (!identifier.isEmpty() && !identifiers.contains(identifier))
            identifiers << identifier;
    }
    for (const QString &identifier : identifiers) {
        if (!applications.withBundleIdentifier(identifier).isEmpty())
            return true;
    }
    // The process table is read only when no application matched; a failed read (no list) counts
    // as not running.
    const auto processes = table.currentUserProcesses();
    if (!processes)
        return false;
    for (const platform::RunningProcess &process : *processes) {
        if (isRuntimeArgumentVector(process.arguments))
            return true;
    }
    return false;
}

void launchRuntimeProcess(const QString &pythonPath)
{
    // Nothing is started without an interpreter, or while a runtime is already found.
    if (pythonPath.isEmpty() || isRuntimeRunning())
        return;
    QProcessEnvironment environment = sanitizedRuntimeEnvironment(QProcessEnvironment::systemEnvironment(), pythonPath);
    // Runs after sanitizing, so an entry dropped as bundle resources comes back only if it is the
    // source root found here.
    environment = injectRuntimeSourceRoot(environment, pythonPath);
    environment.insert(QStringLiteral("QUILLMERE_RUNTIME_BUILD_ID"),
                       runtimeBuildIdentifier(platform::AppInfo::system().infoDictionary()));

    // Detached: the runtime outlives this application, and nothing waits for it.
    QProcess process;
    // A relative interpreter path is made absolute against the current folder.
    process.setProgram(QFileInfo(pythonPath).absoluteFilePath());
    process.setArguments({QStringLiteral("-m"), QStringLiteral("quillmere.core.app"), QStringLiteral("--autostart")});
    process.setProcessEnvironment(environment);
    // Whether the start worked is learned only later, through isRuntimeRunning in the wait
    // functions.
    process.startDetached();
}

bool launchRuntimeAndWait(const QString &pythonPath, double timeoutSeconds, int pollIntervalMs)
{
    launchRuntimeProcess(pythonPath);
    // The deadline starts after the launch, so the time spent launching is not counted: 2.5
    // seconds gives 2500 ms of polling.
    const QDeadlineTimer deadline(static_cast<qint64>(timeoutSeconds * 1000.0));
    while (!deadline.hasExpired()) {
        if (isRuntimeRunning())
            return true;
        // Blocks the calling thread between checks; launchRuntimeAndWaitAsync runs this on a pool
        // thread.
        QThread::msleep(static_cast<unsigned long>(pollIntervalMs));
    }
    // One last check once the deadline passes, so a runtime that appeared during the final sleep
    // still counts.
    return isRuntimeRunning();
}

void launchRuntimeAndWaitAsync(const QString &pythonPath, double timeoutSeconds, QObject *context,
                               std::function<void(bool running)> done, int pollIntervalMs)
{
    QPointer<QObject> guard(context);
    // `done` is moved into the task and is called later on the application's thread, never on the
    // caller's or the pool's.
    QThreadPool::globalInstance()->start([pythonPath, timeoutSeconds, pollIntervalMs, guard, done = std::move(done)] {
        const bool running = launchRuntimeAndWait(pythonPath, timeoutSeconds, pollIntervalMs);
        // Posted to the application object, which outlives `context`; the guard is
        // checked on the GUI thread, where `context` is deleted.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [guard, done, running] {
                    // If `context` was deleted during the wait, or no application object exists,
                    // `done` is never called.
                    if (guard)
                        done(running);
                },
                Qt::QueuedConnection);
        }
    });
}

} // namespace quillmere::runtime
