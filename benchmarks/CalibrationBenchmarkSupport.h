#pragma once

#include "calibration/CalibrationBackend.h"
#include "calibration/FullscreenPresenter.h"

namespace quillmere::benchmarks {

// A calibration window that always opens; `fullscreen` says whether it reports itself
// fullscreen (then every event line also asks it to move).
class AlwaysOpenWindow final : public FullscreenPresenter
{
public:
    explicit AlwaysOpenWindow(bool fullscreen = false)
        : m_fullscreen(fullscreen)
    {
    }
    bool presentFullscreenWindow(CalibrationRunner *, const std::optional<QString> &) override { return true; }
    bool moveToDisplay(const std::optional<QString> &) override { return true; }
    void restoreWindow() override { }
    bool isFullscreen() const override { return m_fullscreen; }

private:
    bool m_fullscreen;
};

// A backend that starts and then stays silent.
class IdleBackend final : public CalibrationBackend
{
public:
    bool start(const CalibrationLaunch &, QString *) override { return true; }
    void cancel() override { }
    void terminate() override { }
    void release() override { }
};

} // namespace quillmere::benchmarks
