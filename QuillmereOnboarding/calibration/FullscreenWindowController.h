#pragma once

#include "calibration/FullscreenPresenter.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QScreen;
class QKeyEvent;

namespace quillmere {

// Turns one of the application's windows into a frameless, stay-on-top window that
// covers a whole screen and hosts the fullscreen calibration view, hides the cursor
// and lets Escape and Ctrl+Q cancel the run; restoreWindow puts everything back.
class FullscreenWindowController final : public FullscreenPresenter
{
    Q_OBJECT

public:
    FullscreenWindowController();
    // Takes back the key filter and the hidden cursor; the window is not restored.
    ~FullscreenWindowController() override;

    bool presentFullscreenWindow(CalibrationRunner *runner, const std::optional<QString> &displayID) override;
    bool moveToDisplay(const std::optional<QString> &displayID) override;
    void restoreWindow() override;
    bool isFullscreen() const override { return m_isFullscreen; }

    // The screen whose display identity is `displayID`; none for an empty id.
    static QScreen *screenForDisplayID(const std::optional<QString> &displayID);
    // Escape with any modifiers, Ctrl+Q without Shift.
    static bool isCancelKey(const QKeyEvent &event);

    QWidget *targetWindow() const { return m_targetWindow; }
    // The view hosted while fullscreen.
    QWidget *hostedView() const { return m_hostedView; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QWidget *chooseWindow();
    void placeOnScreen(QScreen *screen);
    // A monitor unplugged during the run takes the window neither with it nor off every
    // screen: it covers the screen it was moved to.
    void coverCurrentScreen();
    void coverScreen(QScreen *screen);
    // Shows, raises and activates the window after its flags changed.
    void bringForward(QWidget *window);
    void releaseInputHooks();
    // The window is being torn down with the view in it: nothing is put back.
    void forgetWindow();

    QRect m_savedGeometry;
    Qt::WindowFlags m_savedFlags;
    Qt::WindowStates m_savedStates;
    QSize m_savedMinSize;
    QSize m_savedMaxSize;
    QPointer<QWidget> m_savedContent;
    int m_savedContentIndex = -1;
    bool m_madeLayout = false;
    QPointer<QWidget> m_targetWindow;
    QPointer<QWidget> m_hostedView;
    bool m_filterInstalled = false;
    bool m_cursorHidden = false;
    bool m_isFullscreen = false;
};

} // namespace quillmere
