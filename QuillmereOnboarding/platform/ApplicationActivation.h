#pragma once

#include <QList>

class QWindow;

namespace quillmere::platform {

struct RunningApplication;

// Bringing this application, its windows or another application to the front.
class ApplicationActivation
{
public:
    virtual ~ApplicationActivation() = default;

    // Whether one of this application's windows has the focus.
    virtual bool isActive() const = 0;
    // The window with the keyboard focus, or none.
    virtual QWindow *keyWindow() const = 0;
    // Top-level windows in the application's order.
    virtual QList<QWindow *> windows() const = 0;

    // Makes this application the active one, ignoring other applications.
    virtual void activate() = 0;
    // Shows (when hidden), raises and focuses one window; a visible window is never
    // shown again.
    virtual void bringForward(QWindow *window) = 0;
    // Restores, raises and activates every shown or minimised window; hidden ones stay closed.
    virtual void bringEveryWindowForward() = 0;
    // Lowers every visible window behind other applications' windows.
    virtual void sendWindowsBack() = 0;
    // Activates another running application; false when that cannot be done here.
    virtual bool activateApplication(const RunningApplication &application) = 0;

    static ApplicationActivation &system();
    static void setSystemForTesting(ApplicationActivation *activation);
};

// QGuiApplication's windows. Another application cannot be activated from here, so
// activateApplication reports false.
class GuiApplicationActivation : public ApplicationActivation
{
public:
    bool isActive() const override;
    QWindow *keyWindow() const override;
    QList<QWindow *> windows() const override;
    void activate() override;
    void bringForward(QWindow *window) override;
    void bringEveryWindowForward() override;
    void sendWindowsBack() override;
    bool activateApplication(const RunningApplication &application) override;
};

} // namespace quillmere::platform
