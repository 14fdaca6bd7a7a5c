#include "components/AfterFirstPaint.h"

#include "platform/QuitRequest.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace quillmere {

AfterFirstPaint::AfterFirstPaint(QWidget *view, std::function<void()> work)
    : QObject(view)
    , m_view(view)
    , m_work(std::move(work))
{
    view->installEventFilter(this);
    if (view->isVisible())
        watchWindow();
}

bool AfterFirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Show)
        watchWindow();
    else if (watched == m_window && event->type() == QEvent::Expose && paints())
        queueWork();
    else if (watched == m_topLevel && event->type() == QEvent::UpdateRequest && paints())
        queueWork();
    return QObject::eventFilter(watched, event);
}

void AfterFirstPaint::watchWindow()
{
    if (m_queued || m_window)
        return;
    QWidget *topLevel = m_view->window();
    QWindow *window = topLevel->windowHandle();
    if (!window || (window->isExposed() && topLevel->updatesEnabled())) {
        queueWork();
        return;
    }
    m_window = window;
    m_topLevel = topLevel;
    window->installEventFilter(this);
    // A window exposed with its updates off paints once they are back on, at the update
    // the top-level widget then receives.
    topLevel->installEventFilter(this);
}

bool AfterFirstPaint::paints() const
{
    return m_window && m_window->isExposed() && m_topLevel && m_topLevel->updatesEnabled();
}

void AfterFirstPaint::queueWork()
{
    if (m_queued)
        return;
    m_queued = true;
    m_view->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_topLevel)
        m_topLevel->removeEventFilter(this);
    // The window paints while this exposure is handled: queued, the work comes after.
    // A window that is about to go (a quit was asked for meanwhile) needs none of it.
    QTimer::singleShot(0, this, [this] {
        if (m_work && !platform::quitRequested())
            std::exchange(m_work, nullptr)();
    });
}

} // namespace quillmere
