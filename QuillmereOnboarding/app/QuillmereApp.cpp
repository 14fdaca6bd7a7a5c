#include "app/QuillmereApp.h"

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/CleanupPreviewRenderer.h"
#include "app/ReopenChannel.h"
#include "app/RootView.h"
#include "app/SettingsShellGeometryPreviewView.h"
#include "app/TerminationSignals.h"
#include "calibration/FullscreenWindowController.h"
#include "components/AfterFirstPaint.h"
#include "platform/ActivationPolicy.h"
#include "platform/AllocatorArenas.h"
#include "platform/AppInfo.h"
#include "platform/QuitRequest.h"
#include "platform/WindowSystem.h"
#include "services/AppState.h"
#include "services/ApplicationTermination.h"
#include "services/CrashReporter.h"
#include "services/DesktopTelemetry.h"
#include "services/HostDetection.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <QShortcut>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

namespace quillmere {
namespace {

// Well after the work queued behind the first paint, which takes a few tens of ms.
constexpr std::chrono::milliseconds kReleaseAfterFirstPaint{1000};

} // namespace

std::optional<int> QuillmereApp::earlyExitStatus(const QStringList &arguments)
{
    if (arguments.size() >= 2 && arguments.at(1) == QLatin1String("--render-cleanup-preview"))
        return renderCleanupPreview(arguments);
    return argumentErrorStatus(arguments);
}

std::optional<int> QuillmereApp::argumentErrorStatus(const QStringList &arguments)
{
    // The exit mode reads its own arguments.
    if (arguments.size() >= 2 && arguments.at(1) == QLatin1String("--render-cleanup-preview"))
        return std::nullopt;
    if (const auto error = launchArgumentError(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 2;
    }
    return std::nullopt;
}

QuillmereApp::QuillmereApp(const QStringList &arguments, QObject *parent)
    : QObject(parent)
    , m_services(std::make_unique<AppServices>())
    , m_arguments(arguments)
{
    // Every runner made from here on presents its runs in one of this application's windows.
    FullscreenPresenter::setFactory([] { return std::make_unique<FullscreenWindowController>(); });
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::optional<QString> previewEnvironment =
        environment.contains(QStringLiteral("QUILLMERE_ANALYTICS_PROMPT_PREVIEW"))
            ? std::optional<QString>(environment.value(QStringLiteral("QUILLMERE_ANALYTICS_PROMPT_PREVIEW")))
            : std::nullopt;
    m_flags = LaunchFlags::parse(arguments, previewEnvironment);

    const auto initialStep =
        m_flags.onboardingStepRawValue
            ? std::optional<OnboardingStep>(static_cast<OnboardingStep>(*m_flags.onboardingStepRawValue))
            : std::nullopt;
    const auto initialPage = m_flags.pageArgument ? settingsPageFromRawValue(*m_flags.pageArgument) : std::nullopt;
    m_appState =
        std::make_unique<AppState>(m_flags.forceOnboarding || m_flags.analyticsPromptPreview, m_flags.forceSettings,
                                   m_flags.calibrationOnly, initialStep, initialPage, m_flags.startCalibration);

    const platform::AppInfo &bundle = platform::AppInfo::system();
    LaunchContext context;
    context.embeddedInHostApp = host::isEmbeddedInHostApp(bundle.bundlePath());
    context.hostBundleIdentifier = host::hostBundleIdentifier(bundle.bundlePath());
    if (const auto contents = host::hostAppContentsURL(bundle.bundlePath()))
        context.hostAppURL = QFileInfo(*contents).absolutePath();
    context.argumentCount = arguments.size();

    const RoleDecision role =
        decideRole(m_flags, m_appState->mode() == AppMode::calibrationOnly, context.embeddedInHostApp);
    m_values = makeLaunchValues(m_flags, role, context);
    platform::setActivationPolicy(m_values.launchActivationPolicy);

    m_values.pythonPath = host::resolvePythonExecutable(arguments, bundle.executablePath(), environment,
                                                        bundle.bundlePath(), QDir::currentPath());

    m_delegate = new AppDelegate(m_values, AppDelegate::systemRuntimeHost(), this);
    // Unbundled runs may find no window of the scene; the delegate then makes one.
    if (!bundle.isAppBundle() && !m_flags.calibrationOnly)
        m_delegate->setFallbackRootViewBuilder([this] { return makeRootView(ScreenBuild::now); });
    // A reopen makes a new scene window only when no window is left; hidden ones are
    // brought back by the delegate's presentation.
    m_delegate->setShellGeometryRenderer(&renderShellGeometryPreview);
    connect(m_delegate, &AppDelegate::sceneReopenRequested, this, [this] {
        if (AppDelegate::applicationWindows().isEmpty())
            showScene();
    });

    m_services->crashReporter().refreshCrashReporting();
    m_services->telemetry().track(QString::fromLatin1(telemetry_events::kAppLaunched), appLaunchedProperties(m_flags),
                                  m_appState->mode() == AppMode::onboarding);
}

QuillmereApp::~QuillmereApp()
{
    termination::setTerminationHandler({});
    delete m_sceneWindow;
    // This application's quit is over: an in-process test may make another.
    platform::clearQuitRequested();
}

RootView *QuillmereApp::makeRootView(ScreenBuild build) const
{
    AppContext context = m_services->context();
    context.appState = m_appState.get();
    return new RootView(context, m_values, nullptr, build);
}

int QuillmereApp::quitStatus() const
{
    return m_appState->mode() == AppMode::calibrationOnly ? 1 : 0;
}

void QuillmereApp::showScene()
{
    if (m_sceneWindow)
        return;
    auto *window = new QWidget;
    // A closed window is gone, as a closed scene window is; a reopen makes a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // No title of its own: it takes the application's name, which X11's WM_NAME only
    // shows when it is the title itself.
    window->setWindowTitle(QGuiApplication::applicationDisplayName());
    window->setMinimumSize(kSceneWindowSize);
    window->resize(kSceneWindowSize);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    RootView *root = makeRootView(ScreenBuild::onRequest);
    // Shown with its screen: a child shown with the window would come on screen (and set
    // up what that asks for, such as the accessibility bridge) before the window maps.
    root->hide();
    layout->addWidget(root);
    // Ctrl+Q on every platform theme (some themes bind no standard Quit key).
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, m_delegate, [this] { m_delegate->requestTermination(quitStatus()); });
    window->winId();
    AppDelegate::centerWindowOnScreen(window);
    // The window maps at its size before any of the screen's text is measured. The screen
    // is built and laid out at a later turn of the event loop (a window about to go gets
    // none), and the window paints nothing until then: its first frame is the whole page.
    window->setUpdatesEnabled(false);
    window->show();
    root->whenScreenCanBeBuilt([window, root] {
        root->buildScreen();
        root->show();
        window->layout()->activate();
        window->setUpdatesEnabled(true);
    });
    m_sceneWindow = window;
}

bool QuillmereApp::eventFilter(QObject *watched, QEvent *event)
{
    // Once a quit is asked for the windows are about to go: a repaint still queued would
    // only hold the quit up.
    if (event->type() == QEvent::UpdateRequest && platform::quitRequested())
        return true;
    return QObject::eventFilter(watched, event);
}

int QuillmereApp::exec()
{
    // Marked at once, so that what is queued before the exit starts no work for a window
    // that is about to go.
    connect(m_delegate, &AppDelegate::exitRequested, this, [] { platform::setQuitRequested(); });
    connect(
        m_delegate, &AppDelegate::exitRequested, this, [](int status) { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
    connect(qApp, &QCoreApplication::aboutToQuit, m_delegate, &AppDelegate::applicationWillTerminate);

    qApp->installEventFilter(this);
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::terminationRequested, m_delegate,
            [this] { m_delegate->requestTermination(quitStatus()); });
    // A view that ends the process (the calibration-only role) quits through the same
    // orderly path, with its own status.
    termination::setTerminationHandler([delegate = QPointer<AppDelegate>(m_delegate)](int status) {
        if (delegate)
            delegate->requestTermination(status);
        else
            QCoreApplication::exit(status);
    });

    // Closing the last window quits only in the roles that say so, and then through
    // the same orderly path as the Quit command.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, m_delegate, [this] {
        if (m_values.quitsAfterLastWindowClosed)
            m_delegate->requestTermination(quitStatus());
    });

    const bool preview =
        m_flags.analyticsPromptPreview || m_flags.renderShellGeometryPreview || m_flags.renderPreviewPath;
    if (!preview) {
        m_reopen = new ReopenChannel(ReopenChannel::defaultName(), this);
        m_reopen->listen();
        connect(m_reopen, &ReopenChannel::reopenRequested, m_delegate, &AppDelegate::applicationShouldHandleReopen);
        // Once the quit has begun no launch is handed to this instance: its windows are about
        // to go, and its stores may still wait out their bounds for seconds.
        connect(m_delegate, &AppDelegate::exitRequested, m_reopen, &ReopenChannel::stopListening);
    }

    // Without a window manager nothing brings back a window that a monitor unplugged
    // left off every screen.
    platform::keepWindowsOnScreens();
    // The shell-geometry render replaces the window; nothing is shown for it.
    if (!(m_values.renderShellGeometryPreview && !m_values.renderPreviewPath.value_or(QString()).isEmpty()))
        showScene();
    // The configuration file's normalising rewrite waits for the first paint.
    if (m_sceneWindow) {
        ConfigManager *config = &m_services->configManager();
        new AfterFirstPaint(m_sceneWindow, [config] { config->normaliseFile(); });
        // Once the work queued behind the first paint is done (the icon, the configuration,
        // the scans), what start-up freed goes back to the system, off the GUI thread.
        new AfterFirstPaint(m_sceneWindow, [this] {
            QTimer::singleShot(kReleaseAfterFirstPaint, this, [] {
                if (!platform::quitRequested())
                    QThreadPool::globalInstance()->start([] { platform::releaseFreeMemory(); });
            });
        });
    }
    m_delegate->applicationDidFinishLaunching();
    const int status = QCoreApplication::exec();
    // However the loop ended, before the stores' quit.
    if (m_reopen)
        m_reopen->stopListening();
    return status;
}

} // namespace quillmere
