#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

class CalibrationRunner;

// What the runner needs of the fullscreen calibration window. The window itself is a
// view (FullscreenWindowController); the application installs its factory at start-up,
// so the models library never sees a widget.
class FullscreenPresenter : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<FullscreenPresenter>()>;

    virtual ~FullscreenPresenter() = default;

    // Makes a window of the application fullscreen on the display, hosting the
    // runner's fullscreen view. True when it is (also when it already was).
    virtual bool presentFullscreenWindow(CalibrationRunner *runner, const std::optional<QString> &displayID) = 0;
    // Moves the fullscreen window to another display; false when not fullscreen or
    // when the display names no screen.
    virtual bool moveToDisplay(const std::optional<QString> &displayID) = 0;
    // Leaves fullscreen and puts the window back as it was.
    virtual void restoreWindow() = 0;
    virtual bool isFullscreen() const = 0;

    // A presenter from the installed factory, else one that never finds a window.
    static std::unique_ptr<FullscreenPresenter> make();
    // An empty factory puts the default back. Returns the factory it replaces.
    static Factory setFactory(Factory factory);

signals:
    // A cancel key was pressed while fullscreen.
    void cancelRequested();
};

} // namespace quillmere
