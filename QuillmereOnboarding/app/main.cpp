#include "app/QuillmereApp.h"
#include "app/ReopenChannel.h"
#include "app/TerminationSignals.h"
#include "components/ApplicationFilters.h"
#include "components/ApplicationLook.h"
#include "platform/StartupWarmUp.h"
#include "platform/SymbolImages.h"
#include "platform/WindowSystem.h"
#include "runtime_files/FileWorker.h"
#include "runtime_files/SharedPaths.h"
#include "services/LaunchAtLoginManager.h"

#include <QApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Whether the platform chosen by the environment or the command line draws on a display:
// not when the application draws only into memory.
bool connectsToADisplay(const QStringList &arguments)
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-platform") || arguments.at(i) == QLatin1String("--platform"))
            platform = arguments.at(++i);
    }
    const QString first = platform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    return first != QLatin1String("offscreen") && first != QLatin1String("minimal");
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything else: a quit asked for during start-up is then an orderly one.
    quillmere::TerminationSignals::install();

    // The argument list as given, before Qt takes its own options out of argv.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // The previews render off screen and exit: they need no display. An "--active" cleanup
    // preview needs one and keeps the windowing system when there is a display to use;
    // with none it reports that it could not activate, rather than letting Qt abort.
    const bool hasDisplay =
        !qEnvironmentVariable("DISPLAY").isEmpty() || !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
    const bool cleanupPreview = arguments.size() >= 2 && arguments.at(1) == QLatin1String("--render-cleanup-preview");
    const bool offscreen = cleanupPreview
                               ? !(hasDisplay && arguments.contains(QLatin1String("--active")))
                               : arguments.contains(QLatin1String("--render-shell-geometry-preview")) && !hasDisplay;
    if (offscreen && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (const auto status = quillmere::QuillmereApp::argumentErrorStatus(arguments))
        return *status;
    // The shell-geometry render draws from fixtures: its stores, and the application's, work
    // in a private folder of the run's, so no file of the user's is made, read or rewritten.
    std::optional<QTemporaryDir> renderFolder;
    if (arguments.contains(QLatin1String("--render-shell-geometry-preview"))) {
        renderFolder.emplace(QDir(QDir::tempPath()).filePath(QStringLiteral("quillmere-render-XXXXXX")));
        if (!renderFolder->isValid() || !quillmere::paths::useFolderForThisRun(renderFolder->path())) {
            std::fprintf(stderr, "Failed to render direct shell preview: no private folder for its files\n");
            return 1;
        }
    }
    // Until Qt has its connection, a quit signal may find no event loop ever to come: a
    // display that takes the connection and never answers holds the start for good.
    std::optional<quillmere::DisplayWait> displayWait;
    if (hasDisplay && connectsToADisplay(arguments))
        displayWait.emplace();
    // Fontconfig's first start and the symbols' cache file, read while Qt connects to the
    // display; outlives the application object.
    const quillmere::platform::StartupWarmUp warmUp(
        {&quillmere::platform::startFontConfiguration, &quillmere::platform::SymbolImages::preload});

    // Every window says Quillmere from its first map on, and belongs to the desktop entry
    // named like the autostart entry of the application.
    const quillmere::platform::WindowSystemNames names{
        QStringLiteral("Quillmere"), QString::fromLatin1(quillmere::LaunchAtLoginManager::kRuntimeBundleIdentifier)};
    quillmere::platform::setWindowSystemNames(names);
    // Qt reads (and takes out) its options before the user's arguments, which stay as given.
    const QStringList platformOptions = quillmere::platform::qtPlatformArguments(
        QProcessEnvironment::systemEnvironment(), arguments, names.desktopFileName);
    std::vector<QByteArray> optionBytes;
    for (const QString &option : platformOptions)
        optionBytes.push_back(option.toLocal8Bit());
    std::vector<char *> qtArgv(argv, argv + argc);
    if (argc > 0) {
        for (auto option = optionBytes.rbegin(); option != optionBytes.rend(); ++option)
            qtArgv.insert(qtArgv.begin() + 1, option->data());
    }
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());
    quillmere::platform::closeXDisplayProbe();
    displayWait.reset();
    quillmere::applyApplicationLook();
    // Every event filter that watches the whole application, before any window is made.
    quillmere::applicationfilters::install();
    if (const auto status = quillmere::QuillmereApp::earlyExitStatus(arguments))
        return *status;
    // A bare launch while the application runs is a reopen of the running one, when that
    // one answers that it took it (one that is quitting does not). The lock is held until
    // this process listens (once its event loop runs), so that of launches made at the
    // same moment one listens and the others hand off to it.
    quillmere::LaunchLock launchLock;
    if (arguments.size() < 2 && quillmere::ReopenChannel().handToRunningInstance())
        return 0;

    int status = 0;
    {
        quillmere::QuillmereApp quillmere(arguments);
        QTimer::singleShot(0, &app, [&launchLock] { launchLock.release(); });
        status = quillmere.exec();
    }
    // A store's job that outlived its quit bound (named in the log) may still use statics
    // that exit() would destroy under it: the process ends here instead, with the same
    // status. Its files are written whole or not at all, so nothing is left half-written.
    if (quillmere::FileWorker::jobsOutlivingQuit() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
