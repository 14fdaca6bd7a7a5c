#pragma once

#include <QObject>

class QWidget;

namespace quillmere {

// When a view comes on screen and when it leaves it. A view appears when it enters the
// shown hierarchy of a shown window, and disappears when it leaves that hierarchy or its
// window closes. Re-showing, raising or activating a window that is already visible is no
// new appearance, nor is minimising and restoring it, nor a window hidden and shown again
// within one turn of the event loop (as changing its flags does).
//
// Views use this instead of overriding showEvent/hideEvent for what they do "when they
// appear": Qt sends show events far more often than a view appears. Both signals come from
// the event loop, never inside a show or hide, and alternate strictly. Neither comes when
// the view is destroyed; the view's destructor does its own cleanup.
class ViewAppearance : public QObject
{
    Q_OBJECT

public:
    // Owned by `view`. A view already on screen appears at the next turn of the event loop,
    // so connecting right after construction misses nothing.
    explicit ViewAppearance(QWidget *view);

    // Between an appearance and the disappearance that follows it.
    bool isOnScreen() const { return m_onScreen; }

    // A parked widget is hidden while another view covers its window for a while (the
    // fullscreen calibration takes the window's place): the views inside it stay on
    // screen and do not appear again when it comes back.
    static void setParked(QWidget *widget, bool parked);
    static bool isParked(const QWidget *widget);

    // Whether `view` counts as on screen right now, parked ancestors included.
    static bool isInShownHierarchy(const QWidget *view);

signals:
    void appeared();
    void disappeared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleCheck();
    void check();

    QWidget *m_view;
    bool m_onScreen = false;
    bool m_checkQueued = false;
};

} // namespace quillmere
