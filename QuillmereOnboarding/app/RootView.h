#pragma once

#include "services/AppContext.h"
#include "services/LaunchOptions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quillmere {

class CalibrationRunner;
class PermissionManager;
enum class AppMode;

// When a root view builds its screen: as it is made, or when asked to, once its window has
// been shown (so that the window maps before any of the screen's text is measured).
enum class ScreenBuild { now, onRequest };

// The content of every window: the app background, and in front of it the screen the
// routing state's mode asks for. It owns the permission manager and the calibration
// runner that the screens share, so both outlive a change of screen, and hands every
// screen the context it was given with those two added, and the launch values.
class RootView : public QWidget
{
    Q_OBJECT

public:
    enum class Screen { calibrationOnly, onboarding, settings };

    // `context` gives the routing state and the managers; its runner and permissions
    // are replaced by this view's own.
    RootView(const AppContext &context, const LaunchValues &launch, QWidget *parent = nullptr,
             ScreenBuild build = ScreenBuild::now);
    ~RootView() override;

    // Builds the screen the mode asks for, when there is none yet; it shows with this view.
    void buildScreen();
    // Calls `build` at a later turn of the event loop, once what the screen shows in its
    // first frame has been read (onboarding's permission states, read off the GUI thread
    // from the creation of a view that builds on request). Never once a quit is asked.
    void whenScreenCanBeBuilt(std::function<void()> build);

    // Calibration only comes first, then the analytics prompt preview or onboarding.
    static Screen screenFor(AppMode mode, bool forceAnalyticsPromptPreview);

    // The screen the mode asks for; its widget is null until it is built.
    Screen currentScreen() const { return m_screen; }
    QWidget *currentScreenWidget() const { return m_screenWidget; }
    PermissionManager *permissions() const { return m_permissions.get(); }
    CalibrationRunner *runner() const { return m_runner.get(); }
    const AppContext &context() const { return m_context; }
    const LaunchValues &launchValues() const { return m_launch; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppMode currentMode() const;
    void route();
    QWidget *makeScreen(Screen screen);
    void refreshPermissionsOnce();

    std::unique_ptr<PermissionManager> m_permissions;
    std::unique_ptr<CalibrationRunner> m_runner;
    AppContext m_context;
    LaunchValues m_launch;

    Screen m_screen = Screen::settings;
    QPointer<QWidget> m_screenWidget;
    bool m_permissionsRefreshed = false;
    bool m_statesPending = false;
    std::function<void()> m_buildWhenRead;
};

} // namespace quillmere
