#include "platform/ApplicationActivation.h"

#include "platform/RunningApplications.h"

#include <QGuiApplication>
#include <QWindow>

#include <atomic>

namespace quillmere::platform {
namespace {
std::atomic<ApplicationActivation *> g_override{nullptr};
} // namespace

ApplicationActivation &ApplicationActivation::system()
{
    if (ApplicationActivation *activation = g_override.load())
        return *activation;
    static GuiApplicationActivation instance;
    return instance;
}

void ApplicationActivation::setSystemForTesting(ApplicationActivation *activation)
{
    g_override.store(activation);
}

bool GuiApplicationActivation::isActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QWindow *GuiApplicationActivation::keyWindow() const
{
    return QGuiApplication::focusWindow();
}

QList<QWindow *> GuiApplicationActivation::windows() const
{
    return QGuiApplication::topLevelWindows();
}

void GuiApplicationActivation::activate()
{
    // Window systems activate windows, not applications: the focus window, else the
    // first visible one, is asked to take the focus.
    QWindow *target = QGuiApplication::focusWindow();
    if (!target) {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible()) {
                target = window;
                break;
            }
        }
    }
    if (target)
        target->requestActivate();
}

void GuiApplicationActivation::bringForward(QWindow *window)
{
    if (!window)
        return;
    if (window->windowStates().testFlag(Qt::WindowMinimized))
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    // Showing a visible window again re-sends every show event of its widgets.
    if (!window->isVisible())
        window->show();
    window->raise();
    window->requestActivate();
}

void GuiApplicationActivation::bringEveryWindowForward()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        // A window that is not shown stays closed; a minimised one is brought back.
        const bool minimized = window->windowStates().testFlag(Qt::WindowMinimized);
        if (!window->isVisible() && !minimized)
            continue;
        bringForward(window);
    }
}

void GuiApplicationActivation::sendWindowsBack()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->isVisible())
            window->lower();
    }
}

bool GuiApplicationActivation::activateApplication(const RunningApplication &)
{
    return false;
}

} // namespace quillmere::platform
