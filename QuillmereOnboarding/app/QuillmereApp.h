#pragma once

#include "services/LaunchOptions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillmere {

class AppDelegate;
class AppServices;
class AppState;
class ReopenChannel;
class RootView;
class TerminationSignals;
enum class ScreenBuild;

// The application: creates the process-wide services, reads the command line and
// environment once, creates the routing state, picks the role, and shows the one scene window whose content is
// RootView.
class QuillmereApp : public QObject
{
    Q_OBJECT

public:
    // The exit mode ("--render-cleanup-preview" as the first argument) and argument
    // errors end the process before any window exists: their exit status, or nothing.
    static std::optional<int> earlyExitStatus(const QStringList &arguments);
    // The argument errors alone, reported on standard error: they need no application
    // object, so they are checked before one is made (with no display, making one aborts).
    static std::optional<int> argumentErrorStatus(const QStringList &arguments);

    // `arguments` holds the executable first. Needs a QApplication.
    explicit QuillmereApp(const QStringList &arguments, QObject *parent = nullptr);
    ~QuillmereApp() override;

    // Starts the delegate and runs the event loop; returns the exit status.
    int exec();

    AppState *appState() const { return m_appState.get(); }
    AppDelegate *delegate() const { return m_delegate; }
    const LaunchFlags &flags() const { return m_flags; }
    const LaunchValues &values() const { return m_values; }
    QString pythonPath() const { return m_values.pythonPath; }
    QString modelPath() const { return m_values.modelPath; }
    QWidget *sceneWindow() const { return m_sceneWindow; }

    // The scene: the one window whose content is RootView, made when there is none.
    void showScene();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RootView *makeRootView(ScreenBuild build) const;
    // The status of a quit the user or the system asks for (Quit, a signal, the last
    // window closed): in the calibration-only role the runtime reads any status but 0
    // as "not calibrated", so such a quit backs out with 1.
    int quitStatus() const;

    // First made, last destroyed: everything below may use the services.
    std::unique_ptr<AppServices> m_services;
    QStringList m_arguments;
    LaunchFlags m_flags;
    LaunchValues m_values;
    std::unique_ptr<AppState> m_appState;
    AppDelegate *m_delegate = nullptr;
    ReopenChannel *m_reopen = nullptr;
    TerminationSignals *m_signals = nullptr;
    QPointer<QWidget> m_sceneWindow;
};

} // namespace quillmere
