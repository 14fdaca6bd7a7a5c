#include "app/AppDelegate.h"

#include "components/AfterFirstPaint.h"
#include "platform/ActivationPolicy.h"
#include "platform/AppInfo.h"
#include "platform/PropertyList.h"
#include "platform/QuitRequest.h"
#include "platform/RunningApplications.h"
#include "platform/WindowSystem.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/HostQuitIntent.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLayout>
#include <QProcess>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>

namespace quillmere {
namespace {

constexpr QSize kWindowIconSize(128, 128);

} // namespace

struct AppDelegate::IconDecode {
    std::mutex mutex;
    // Set (under the mutex) when the delegate goes.
    std::atomic<bool> stopped{false};
};

namespace {

// The first of `paths` that loads as an image; nothing once `stop` says so.
std::optional<QImage> firstImage(const QStringList &paths, const std::function<bool()> &stop = {})
{
    for (const QString &path : paths) {
        if (stop && stop())
            return std::nullopt;
        // The format named up front, and no asking around: Qt would otherwise load every
        // image plugin there is to see which one also reads it.
        QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
        reader.setDecideFormatFromContent(false);
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

} // namespace

AppDelegate::AppDelegate(LaunchValues values, RuntimeHost host, QObject *parent)
    : AppDelegate(std::move(values), std::move(host), Timing{}, parent)
{
}

AppDelegate::AppDelegate(LaunchValues values, RuntimeHost host, Timing timing, QObject *parent)
    : QObject(parent)
    , m_values(std::move(values))
    , m_host(std::move(host))
    , m_timing(std::move(timing))
{
}

AppDelegate::~AppDelegate()
{
    if (m_iconDecode) {
        const std::lock_guard lock(m_iconDecode->mutex);
        m_iconDecode->stopped = true;
    }
}

void AppDelegate::setFallbackRootViewBuilder(std::function<QWidget *()> builder)
{
    m_fallbackBuilder = std::move(builder);
}

void AppDelegate::setShellGeometryRenderer(std::function<std::optional<QImage>()> renderer)
{
    m_shellGeometryRenderer = std::move(renderer);
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (renderShellGeometryPreviewIfRequested())
        return;
    ::prctl(PR_SET_NAME, "Quillmere", 0, 0, 0);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillmere"));
    platform::setActivationPolicy(m_values.launchActivationPolicy);
    if (!m_values.isSettingsHelper)
        setWindowIconAfterFirstPaint();
    scheduleWindowPresentation();
    if (m_values.isBareSettingsHelper) {
        removeHostQuitIntent(hostQuitIntentURL());
        scheduleRuntimeRecovery(m_timing.launchRecoveryDelay);
    }
    schedulePreviewCapture();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    scheduleWindowPresentation();
    scheduleRuntimeRecovery(m_timing.reopenRecoveryDelay);
    emit sceneReopenRequested();
    return true;
}

void AppDelegate::requestTermination(int status)
{
    if (m_values.isSettingsHelper)
        persistHostQuitIntent(m_values.runtimeBundleIdentifier.value_or(QString()), ::getpid(), hostQuitIntentURL());
    emit exitRequested(status);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_values.isSettingsHelper)
        terminateOtherRuntimeInstances();
}

void AppDelegate::scheduleWindowPresentation()
{
    static constexpr bool kActivate[] = {true, false, true, true};
    static constexpr bool kSkipIfFocused[] = {false, true, true, true};
    for (int i = 0; i < m_timing.presentationDelays.size() && i < 4; ++i) {
        const bool activate = kActivate[i];
        const bool skip = kSkipIfFocused[i];
        QTimer::singleShot(m_timing.presentationDelays[i], this,
                           [this, activate, skip] { presentWindows(activate, skip); });
    }
}

QList<QWidget *> AppDelegate::applicationWindows()
{
    QList<QWidget *> windows;
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget *widget : topLevels) {
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Window || type == Qt::Dialog)
            windows.append(widget);
    }
    return windows;
}

void AppDelegate::presentWindows(bool activate, bool skipIfFocused)
{
    // The windows are about to go: none is brought up, nor made.
    if (platform::quitRequested())
        return;
    QList<QWidget *> windows = applicationWindows();
    const bool anyVisible = std::any_of(windows.cbegin(), windows.cend(), [](QWidget *w) { return w->isVisible(); });
    if (!anyVisible && !m_fallbackWindow && m_fallbackBuilder) {
        auto window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // No title of its own: it takes the application's name, which X11's WM_NAME only
        // shows when it is the title itself.
        window->setWindowTitle(QGuiApplication::applicationDisplayName());
        window->resize(kSceneWindowSize);
        // Laid out rather than placed, so the content (and its background) follows a
        // resize of the window.
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_fallbackBuilder());
        window->setMinimumSize(kSceneWindowSize);
        m_fallbackWindow = std::move(window);
        windows = applicationWindows();
    }
    if (windows.isEmpty())
        return;
    if (skipIfFocused) {
        QWidget *active = QApplication::activeWindow();
        for (QWidget *w : std::as_const(windows)) {
            if (w->isVisible() && w == active)
                return;
        }
    }
    const bool bringForward = platform::placesWindowsItself();
    if (activate && bringForward)
        windows.first()->activateWindow();
    for (QWidget *w : std::as_const(windows)) {
        if (!w->isVisible()) {
            w->winId();
            centerWindowOnScreen(w);
        }
        // Back in the state it had before it was minimised: a maximised window stays so.
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        // Left off every screen by a monitor unplugged meanwhile: back onto the primary one.
        if (const auto position = platform::framePositionOnAScreen(w->frameGeometry()))
            w->move(*position);
        if (bringForward) {
            w->raise();
            w->activateWindow();
        }
    }
}

void AppDelegate::scheduleRuntimeRecovery(int delayMs)
{
    const QString identifier = m_values.runtimeBundleIdentifier.value_or(QString());
    if (!m_values.isSettingsHelper || identifier.isEmpty() || !m_values.hostAppURL)
        return;
    const QString url = *m_values.hostAppURL;
    QTimer::singleShot(delayMs, this, [this, identifier, url] { recoverRuntimeIfNeeded(identifier, url); });
}

void AppDelegate::recoverRuntimeIfNeeded(const QString &bundleIdentifier, const QString &hostAppURL)
{
    // The runtime is not brought back by a helper that is quitting.
    if (!m_values.isSettingsHelper || platform::quitRequested())
        return;
    if (m_host.isRunning && m_host.isRunning(bundleIdentifier))
        return;
    if (!m_host.open)
        return;
    if (const auto error = m_host.open(hostAppURL))
        qWarning().noquote() << QStringLiteral("Failed to recover Quillmere runtime from Dock reopen: %1").arg(*error);
}

void AppDelegate::terminateOtherRuntimeInstances()
{
    const QString identifier = m_values.runtimeBundleIdentifier.value_or(QString());
    if (identifier.isEmpty() || !m_host.terminateOthers)
        return;
    m_host.terminateOthers(identifier);
}

QStringList AppDelegate::dockIconCandidates()
{
    QStringList candidates;
    const auto bundles = paths::resourceBundles();
    for (const QString &bundle : bundles) {
        if (const auto icon = paths::resourceInBundle(bundle, QStringLiteral("Quillmere"), QStringLiteral("icns")))
            candidates.append(*icon);
        if (const auto badge =
                paths::resourceInBundle(bundle, QStringLiteral("quillmere-ligature-badge"), QStringLiteral("png")))
            candidates.append(*badge);
    }
    return candidates;
}

std::optional<QImage> AppDelegate::dockIconImage()
{
    return firstImage(dockIconCandidates());
}

void AppDelegate::setWindowIconAfterFirstPaint()
{
    // The icon is not in the window's first frame: it is not decoded while that paints.
    const QList<QWidget *> windows = applicationWindows();
    const auto shown = std::find_if(windows.cbegin(), windows.cend(), [](QWidget *w) { return w->isVisible(); });
    QWidget *first = shown != windows.cend() ? *shown : windows.value(0);
    if (!first) {
        setWindowIconInBackground();
        return;
    }
    new AfterFirstPaint(first, [delegate = QPointer<AppDelegate>(this)] {
        if (delegate)
            delegate->setWindowIconInBackground();
    });
}

void AppDelegate::setWindowIconInBackground()
{
    // Reading image files makes Qt look through its image plugins, and the badge is
    // large: neither holds up the window's first paint.
    // A quit, or this object going, leaves the rest undone: the icon would serve no window.
    m_iconDecode = std::make_shared<IconDecode>();
    QThreadPool::globalInstance()->start([decode = m_iconDecode, candidates = dockIconCandidates(), this] {
        const auto stop = [&decode] { return decode->stopped.load() || platform::quitRequested(); };
        const auto icon = firstImage(candidates, stop);
        if (!icon || stop())
            return;
        // Every size an icon holds goes to the window system: a small one is enough.
        QImage small = icon->scaled(kWindowIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Held while posting, so that this object cannot go meanwhile.
        const std::lock_guard lock(decode->mutex);
        if (decode->stopped)
            return;
        QMetaObject::invokeMethod(
            this,
            [small = std::move(small)] {
                if (!platform::quitRequested())
                    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(small)));
            },
            Qt::QueuedConnection);
    });
}

QScreen *AppDelegate::preferredScreen(QWidget *window)
{
    if (QScreen *underMouse = QGuiApplication::screenAt(QCursor::pos()))
        return underMouse;
    if (window && window->screen())
        return window->screen();
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

void AppDelegate::centerWindowOnScreen(QWidget *window)
{
    QScreen *screen = preferredScreen(window);
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    window->move(int(visible.x() + (visible.width() - frame.width()) * 0.5),
                 int(visible.y() + (visible.height() - frame.height()) * 0.5));
}

void AppDelegate::fail(const QString &line)
{
    qWarning().noquote() << line;
    emit exitRequested(1);
}

bool AppDelegate::renderShellGeometryPreviewIfRequested()
{
    const QString path = m_values.renderPreviewPath.value_or(QString());
    if (!m_values.renderShellGeometryPreview || path.isEmpty())
        return false;
    // A failed render ends the process with an error; the window is never captured in
    // its place, since the caller asked for the shell geometry.
    const std::optional<QImage> image = m_shellGeometryRenderer ? m_shellGeometryRenderer() : std::nullopt;
    if (!image || image->isNull()) {
        fail(QStringLiteral("Failed to render direct shell preview: %1")
                 .arg(m_shellGeometryRenderer ? QStringLiteral("the render produced no image")
                                              : QStringLiteral("this build has no shell-geometry preview")));
        return true;
    }
    QString error;
    if (!fileio::writePNG(path, *image, &error)) {
        fail(QStringLiteral("Failed to write direct shell preview: %1").arg(error));
        return true;
    }
    QTimer::singleShot(0, this, [this] { requestTermination(); });
    return true;
}

void AppDelegate::schedulePreviewCapture()
{
    if (m_values.renderPreviewPath.value_or(QString()).isEmpty())
        return;
    // A pipe or a device at the path never becomes a PNG: no point in waiting.
    if (const auto refused = fileio::unwritableOutputPath(*m_values.renderPreviewPath)) {
        m_didCapturePreview = true;
        fail(QStringLiteral("Failed to write preview image: %1").arg(*refused));
        return;
    }
    for (int i = 0; i < m_timing.captureDelays.size(); ++i) {
        const bool last = i == m_timing.captureDelays.size() - 1;
        QTimer::singleShot(m_timing.captureDelays[i], this, [this, last] { capturePreviewIfRequested(last); });
    }
}

void AppDelegate::capturePreviewIfRequested(bool lastAttempt)
{
    if (m_didCapturePreview || !m_values.renderPreviewPath)
        return;
    const QString path = *m_values.renderPreviewPath;
    QString failure;
    const QList<QWidget *> windows = applicationWindows();
    if (windows.isEmpty()) {
        failure = QStringLiteral("no window to capture");
    } else {
        QWidget *window = windows.first();
        if (!window->isVisible())
            centerWindowOnScreen(window);
        window->show();
        window->raise();
        window->activateWindow();
        if (window->layout())
            window->layout()->activate();
        const QImage image = window->grab().toImage();
        if (image.isNull()) {
            failure = QStringLiteral("the window could not be rendered");
        } else if (fileio::writePNG(path, image, &failure)) {
            m_didCapturePreview = true;
            QTimer::singleShot(m_timing.terminateAfterCaptureDelay, this, [this] { requestTermination(); });
            return;
        }
    }
    // Each failed attempt is logged; after the last one the process ends with an error
    // rather than staying open as if the preview had been written.
    if (lastAttempt)
        fail(QStringLiteral("Failed to write preview image: %1").arg(failure));
    else
        qWarning().noquote() << QStringLiteral("Failed to write preview image: %1").arg(failure);
}

AppDelegate::RuntimeHost AppDelegate::systemRuntimeHost()
{
    RuntimeHost host;
    host.isRunning = [](const QString &bundleIdentifier) {
        return !platform::RunningApplications::system().withBundleIdentifier(bundleIdentifier).isEmpty();
    };
    host.open = [](const QString &appURL) -> std::optional<QString> {
        const QString program = platform::bundleMainExecutable(appURL);
        if (!QFileInfo(program).isExecutable())
            return QStringLiteral("%1 is not an executable").arg(program);
        if (!QProcess::startDetached(program, {}, QFileInfo(appURL).absolutePath()))
            return QStringLiteral("%1 could not be started").arg(program);
        return std::nullopt;
    };
    host.terminateOthers = [](const QString &bundleIdentifier) {
        const auto apps = platform::RunningApplications::system().withBundleIdentifier(bundleIdentifier);
        for (const auto &app : apps) {
            if (app.processID != ::getpid())
                ::kill(pid_t(app.processID), SIGTERM);
        }
    };
    return host;
}

} // namespace quillmere
