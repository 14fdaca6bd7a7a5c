#include "calibration/FullscreenWindowController.h"

#include "calibration/CalibrationRunner.h"
#include "calibration/FullscreenCalibrationView.h"
#include "components/ViewAppearance.h"
#include "platform/ScreenChanges.h"
#include "platform/WindowSystem.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace quillmere {

FullscreenWindowController::FullscreenWindowController()
{
    // Queued: the system has moved the windows of the screen that went by the time this
    // runs. A screen that moves (the primary going to the origin when a monitor left of
    // it goes) is followed too.
    if (qGuiApp)
        connect(&platform::ScreenChanges::instance(), &platform::ScreenChanges::changed, this,
                &FullscreenWindowController::coverCurrentScreen, Qt::QueuedConnection);
}

FullscreenWindowController::~FullscreenWindowController()
{
    // A user must never be left with a hidden cursor or dead cancel keys by a runner
    // that went away mid-run.
    releaseInputHooks();
}

QWidget *FullscreenWindowController::chooseWindow()
{
    const auto usable = [](QWidget *window) {
        return window && window->isWindow() && window->isVisible() && !window->isMinimized() &&
               (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog);
    };
    if (QWidget *active = QApplication::activeWindow(); usable(active))
        return active;
    // The first usable window in the order the windows were made.
    QHash<QWindow *, QWidget *> widgets;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (QWindow *handle = widget->windowHandle())
            widgets.insert(handle, widget);
    }
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (QWidget *widget = widgets.value(window); usable(widget))
            return widget;
    }
    return nullptr;
}

QScreen *FullscreenWindowController::screenForDisplayID(const std::optional<QString> &displayID)
{
    if (!displayID || displayID->isEmpty())
        return nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (qsizetype position = 0; position < screens.size(); ++position) {
        if (displayIDForScreen(screens.at(position)->name(), position) == *displayID)
            return screens.at(position);
    }
    return nullptr;
}

bool FullscreenWindowController::isCancelKey(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape)
        return true;
    return event.key() == Qt::Key_Q && event.modifiers().testFlag(Qt::ControlModifier) &&
           !event.modifiers().testFlag(Qt::ShiftModifier);
}

bool FullscreenWindowController::presentFullscreenWindow(CalibrationRunner *runner,
                                                         const std::optional<QString> &displayID)
{
    if (m_isFullscreen)
        return true;
    QWidget *window = chooseWindow();
    if (!window)
        return false;
    QScreen *screen = screenForDisplayID(displayID);
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().first();
    if (!screen)
        return false;

    m_targetWindow = window;
    connect(window, &QObject::destroyed, this, &FullscreenWindowController::forgetWindow);
    m_savedGeometry = window->geometry();
    m_savedFlags = window->windowFlags();
    m_savedStates = window->windowState();
    m_savedMinSize = window->minimumSize();
    m_savedMaxSize = window->maximumSize();

    // The content (the root view, which owns the runner) leaves the layout without
    // being deleted, and the calibration view takes its place.
    QLayout *layout = window->layout();
    m_madeLayout = !layout;
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_savedContent = nullptr;
    for (int index = 0; index < layout->count(); ++index) {
        if (QWidget *widget = layout->itemAt(index)->widget()) {
            m_savedContent = widget;
            break;
        }
    }
    auto *view = new FullscreenCalibrationView(runner, window);
    m_hostedView = view;
    if (m_savedContent) {
        delete layout->replaceWidget(m_savedContent, view);
        // Parked, not gone: the screens behind the run do not disappear and come back.
        ViewAppearance::setParked(m_savedContent, true);
        m_savedContent->hide();
    } else {
        layout->addWidget(view);
    }

    // New flags make a new native window, which native Wayland cannot keep on top anyway;
    // there a full-screen window has no frame without them.
    if (platform::placesWindowsItself())
        window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    view->show();
    coverScreen(screen);

    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_cursorHidden = true;
    m_isFullscreen = true;
    qApp->installEventFilter(this);
    m_filterInstalled = true;
    return true;
}

void FullscreenWindowController::placeOnScreen(QScreen *screen)
{
    QWidget *window = m_targetWindow;
    // Native Wayland places a window itself: moving a shown one to another screen there
    // draws on the wrong monitor or breaks the connection. It is made full screen where
    // the compositor put it.
    if (!platform::placesWindowsItself()) {
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
        return;
    }
    // A full-screen window keeps its screen: it leaves that state to be moved.
    window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    // Through the native window when there is one: the widget would also keep the screen
    // for its next native window, and a screen unplugged meanwhile would be gone by then.
    if (QWindow *handle = window->windowHandle())
        handle->setScreen(screen);
    else
        window->setScreen(screen);
    window->setGeometry(screen->geometry());
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
}

void FullscreenWindowController::coverScreen(QScreen *screen)
{
    placeOnScreen(screen);
    // Changing the flags hid the window; showing it again applies the full screen.
    bringForward(m_targetWindow);
}

void FullscreenWindowController::bringForward(QWidget *window)
{
    window->show();
    if (!platform::placesWindowsItself())
        return;
    window->raise();
    window->activateWindow();
    // New flags gave the window a new native window that the system focuses as if it
    // were the old one: no activation reaches the widgets, which would then take keys
    // without a focus event or a ring. Tell them their window is the active one.
    if (QGuiApplication::focusWindow() == window->windowHandle() && QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
}

bool FullscreenWindowController::moveToDisplay(const std::optional<QString> &displayID)
{
    if (!m_isFullscreen || !m_targetWindow)
        return false;
    QScreen *screen = screenForDisplayID(displayID);
    if (!screen)
        return false;
    if (!platform::placesWindowsItself())
        return true;
    // Every event line names its display: only a change of display moves the window,
    // and moving it neither shows nor activates it again.
    if (m_targetWindow->screen() != screen || m_targetWindow->geometry() != screen->geometry())
        placeOnScreen(screen);
    return true;
}

void FullscreenWindowController::coverCurrentScreen()
{
    if (!m_isFullscreen || !m_targetWindow || !platform::placesWindowsItself())
        return;
    QScreen *screen = m_targetWindow->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen && m_targetWindow->geometry() != screen->geometry())
        placeOnScreen(screen);
}

void FullscreenWindowController::releaseInputHooks()
{
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
}

void FullscreenWindowController::forgetWindow()
{
    releaseInputHooks();
    m_savedContent = nullptr;
    m_hostedView = nullptr;
    m_targetWindow = nullptr;
    m_madeLayout = false;
    m_isFullscreen = false;
}

void FullscreenWindowController::restoreWindow()
{
    if (!m_isFullscreen)
        return;
    releaseInputHooks();
    if (QWidget *window = m_targetWindow) {
        disconnect(window, &QObject::destroyed, this, &FullscreenWindowController::forgetWindow);
        QLayout *layout = window->layout();
        if (QWidget *view = m_hostedView) {
            if (layout && m_savedContent)
                delete layout->replaceWidget(view, m_savedContent);
            else if (layout)
                layout->removeWidget(view);
            view->hide();
            // The key that cancelled the run may still be on its way through the view.
            view->deleteLater();
        }
        if (m_savedContent) {
            m_savedContent->show();
            ViewAppearance::setParked(m_savedContent, false);
        }
        if (m_madeLayout)
            delete layout;
        const bool placed = platform::placesWindowsItself();
        if (placed)
            window->setWindowFlags(m_savedFlags);
        window->setMinimumSize(m_savedMinSize);
        window->setMaximumSize(m_savedMaxSize);
        window->setWindowState(m_savedStates);
        if (placed) {
            window->setGeometry(m_savedGeometry);
            // The old frame may lie where no screen is now (a monitor left of the
            // primary went during the run, and the primary moved to the origin).
            if (const auto position = platform::framePositionOnAScreen(window->frameGeometry()))
                window->move(*position);
        } else {
            window->resize(m_savedGeometry.size());
        }
        bringForward(window);
    }
    m_savedContent = nullptr;
    m_hostedView = nullptr;
    m_targetWindow = nullptr;
    m_madeLayout = false;
    m_isFullscreen = false;
}

bool FullscreenWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isCancelKey(*key))
        return false;
    // Taking the shortcut override keeps the window's quit shortcut from firing; the
    // key press that follows cancels the run.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        emit cancelRequested();
    return true;
}

} // namespace quillmere
