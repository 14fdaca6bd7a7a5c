#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quillmere {

// A picture redrawn from the clock on every display frame while it is shown: one
// ~60 Hz timer that runs only between show and hide (and only while wantsFrames()),
// so nothing ticks while the screen is idle. It never takes mouse input.
class TimelineWidget : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kFrameIntervalMs = 16;

    explicit TimelineWidget(QWidget *parent = nullptr);

    bool isTicking() const { return m_frameTimer.isActive(); }
    bool hasBeenShown() const { return m_shown.isValid(); }
    // Seconds since the widget was last shown; 0 before it ever was.
    double secondsSinceShown() const { return m_shown.isValid() ? m_shown.elapsed() / 1000.0 : 0.0; }

protected:
    // Whether later frames may differ from this one; checked at every frame.
    virtual bool wantsFrames() const { return true; }
    // What one frame repaints; the whole widget unless a subclass knows better.
    virtual QRect frameRegion() const { return rect(); }
    // Called at each frame before the repaint.
    virtual void advanceFrame() { }
    // Starts or stops the timer after wantsFrames() may have changed.
    void refreshTicking();

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onFrame();

    QTimer m_frameTimer;
    QElapsedTimer m_shown;
};

} // namespace quillmere
