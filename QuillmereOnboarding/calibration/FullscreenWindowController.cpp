#include "calibration/FullscreenWindowController.h"

#include "calibration/CalibrationRunner.h"
#include "calibration/FullscreenCalibrationView.h"
#include "components/ViewAppearance.h"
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
    // Queued: the system has moved the windows of the screen that went by the time this runs.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &FullscreenWindowController::coverCurrentScreen,
                Qt::QueuedConnection);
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
    // Every event line names its display: only a change of display moves the window,
    // and moving it neither shows nor activates it again.
    if (m_targetWindow->screen() != screen || m_targetWindow->geometry() != screen->geometry())
        placeOnScreen(screen);
    return true;
}

void FullscreenWindowController::coverCurrentScreen()
{
    if (!m_isFullscreen || !m_targetWindow)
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
        window->setWindowFlags(m_savedFlags);
        window->setMinimumSize(m_savedMinSize);
        window->setMaximumSize(m_savedMaxSize);
        window->setWindowState(m_savedStates);
        window->setGeometry(m_savedGeometry);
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
