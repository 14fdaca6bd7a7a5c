#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace quillmere {

// Runs `work` once, after the window of `view` has painted for the first time: for what
// a first paint does not show, so that it does not delay it. A window paints while its
// first exposure is handled; the work is queued behind that. When the window has been
// exposed already, the work runs at the next turn of the event loop; a view that is
// never shown never runs it, nor does one whose process is quitting. Owned by `view`.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *view, std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    void queueWork();

    QWidget *m_view;
    std::function<void()> m_work;
    QPointer<QWindow> m_window;
    bool m_queued = false;
};

} // namespace quillmere
