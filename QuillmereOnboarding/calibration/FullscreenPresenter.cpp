#include "calibration/FullscreenPresenter.h"

#include <utility>

namespace quillmere {

namespace {

// Without a window system there is no window to make fullscreen: every run then ends
// with the fullscreen message instead of running invisibly.
class WindowlessPresenter final : public FullscreenPresenter
{
public:
    bool presentFullscreenWindow(CalibrationRunner *, const std::optional<QString> &) override { return false; }
    bool moveToDisplay(const std::optional<QString> &) override { return false; }
    void restoreWindow() override { }
    bool isFullscreen() const override { return false; }
};

FullscreenPresenter::Factory &installedFactory()
{
    static FullscreenPresenter::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<FullscreenPresenter> FullscreenPresenter::make()
{
    if (const Factory &factory = installedFactory()) {
        if (auto presenter = factory())
            return presenter;
    }
    return std::make_unique<WindowlessPresenter>();
}

FullscreenPresenter::Factory FullscreenPresenter::setFactory(Factory factory)
{
    return std::exchange(installedFactory(), std::move(factory));
}

} // namespace quillmere
