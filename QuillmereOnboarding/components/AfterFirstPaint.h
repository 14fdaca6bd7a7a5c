#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace quillmere {

// Runs `work` once, after the window of `view` has painted for the first time: for what
// a first paint does not show, so that it does not delay it. A window paints while its
// first exposure is handled, or, when its updates were off then, while the update that
// follows turning them on is; the work is queued behind that. When the window has painted
// already, the work runs at the next turn of the event loop; a view that is never shown
// never runs it, nor does one whose process is quitting. Owned by `view`.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *view, std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    // Whether the watched window paints now: exposed, with its updates on.
    bool paints() const;
    void queueWork();

    QWidget *m_view;
    std::function<void()> m_work;
    QPointer<QWindow> m_window;
    QPointer<QWidget> m_topLevel;
    bool m_queued = false;
};

} // namespace quillmere
