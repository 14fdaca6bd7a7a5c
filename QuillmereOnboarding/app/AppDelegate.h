#pragma once

#include "services/LaunchOptions.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QScreen;
#include <QWidget>

namespace quillmere {

// The scene window's size, also its smallest.
inline constexpr QSize kSceneWindowSize{760, 520};

// Does what has to happen around the application's life, outside the views: previews,
// window presentation, and in the settings-helper role the runtime host's recovery, the
// quit intent and stopping the host's other instances.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // How the delegate reaches the runtime host application; replaced in tests.
    struct RuntimeHost {
        std::function<bool(const QString &bundleIdentifier)> isRunning;
        // Opens the application without activating it; returns an error text or nothing.
        std::function<std::optional<QString>(const QString &appURL)> open;
        // Asks every other running instance to terminate (not forcibly).
        std::function<void(const QString &bundleIdentifier)> terminateOthers;
    };

    // Presentation delays and the preview capture schedule, in milliseconds.
    struct Timing {
        QList<int> presentationDelays{0, 140, 450, 1000};
        QList<int> captureDelays{1200, 2000, 3000};
        int terminateAfterCaptureDelay = 100;
        int launchRecoveryDelay = 800;
        int reopenRecoveryDelay = 3000;
    };

    explicit AppDelegate(LaunchValues values, RuntimeHost host, QObject *parent = nullptr);
    AppDelegate(LaunchValues values, RuntimeHost host, Timing timing, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Builds a window's root content when an unbundled run finds no visible window.
    void setFallbackRootViewBuilder(std::function<QWidget *()> builder);
    // Renders the settings-shell geometry preview; no renderer, or no image, is a failure.
    void setShellGeometryRenderer(std::function<std::optional<QImage>()> renderer);

    void applicationDidFinishLaunching();
    bool applicationShouldHandleReopen();
    // The orderly quit: writes the quit intent in the helper role, then quits with
    // `status` (the calibration-only role tells completion, 0, from backing out, 1).
    void requestTermination(int status = 0);
    void applicationWillTerminate();

    void scheduleWindowPresentation();
    void presentWindows(bool activate, bool skipIfFocused);
    void scheduleRuntimeRecovery(int delayMs);
    void recoverRuntimeIfNeeded(const QString &bundleIdentifier, const QString &hostAppURL);
    void terminateOtherRuntimeInstances();
    bool renderShellGeometryPreviewIfRequested();
    void schedulePreviewCapture();
    void capturePreviewIfRequested(bool lastAttempt);

    static std::optional<QImage> dockIconImage();
    // The files dockIconImage tries, in order: in each bundle the icon file, else the badge.
    static QStringList dockIconCandidates();
    static QScreen *preferredScreen(QWidget *window);
    static void centerWindowOnScreen(QWidget *window);
    // The application's top-level windows (the order is Qt's, not creation order).
    static QList<QWidget *> applicationWindows();

    bool didCapturePreview() const { return m_didCapturePreview; }
    QWidget *fallbackWindow() const { return m_fallbackWindow.get(); }

    static RuntimeHost systemRuntimeHost();

signals:
    // A reopen, after the delegate's own handling: the scene may make its window again.
    void sceneReopenRequested();
    // Every quit goes through here with its exit status.
    void exitRequested(int status);

private:
    void fail(const QString &line);
    void setWindowIconAfterFirstPaint();
    void setWindowIconInBackground();

    LaunchValues m_values;
    RuntimeHost m_host;
    Timing m_timing;
    std::function<QWidget *()> m_fallbackBuilder;
    std::function<std::optional<QImage>()> m_shellGeometryRenderer;
    std::unique_ptr<QWidget> m_fallbackWindow;
    bool m_didCapturePreview = false;
    // Shared with a decode that may outlive this object: it is not waited for here (the
    // application's thread pool is, at the very end).
    struct IconDecode;
    std::shared_ptr<IconDecode> m_iconDecode;
};

} // namespace quillmere
