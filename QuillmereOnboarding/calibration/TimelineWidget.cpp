/*
 * Runs the per-frame repaint: a precise 16 ms timer calls onFrame, which advances the subclass,
 * repaints frameRegion and then rechecks wantsFrames. Showing the widget restarts the shown clock
 * and the timer, and hiding it stops the timer.
 */
#include "calibration/TimelineWidget.h"

namespace quillmere {

TimelineWidget::TimelineWidget(QWidget *parent)
    : QWidget(parent)
    , m_frameTimer(this)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frameTimer.setInterval(kFrameIntervalMs);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &TimelineWidget::onFrame);
}

void TimelineWidget::refreshTicking()
{
    // A timer that is already running is left alone, so frames keep their spacing.
    const bool run = isVisible() && wantsFrames();
    if (run && !m_frameTimer.isActive())
        m_frameTimer.start();
    else if (!run)
        m_frameTimer.stop();
}

void TimelineWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shown.start();
    refreshTicking();
}

void TimelineWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frameTimer.stop();
}

void TimelineWidget::onFrame()
{
    advanceFrame();
    update(frameRegion());
    refreshTicking();
}

} // namespace quillmere
