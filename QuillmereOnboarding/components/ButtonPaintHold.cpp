#include "components/ButtonPaintHold.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPointer>

#include <utility>

namespace quillmere::buttonpainthold {

namespace {

// hitButton() is protected; a rounded card's corners are outside the button.
struct HitTest : QAbstractButton {
    static bool hits(const QAbstractButton *button, const QPoint &pos) { return (button->*&HitTest::hitButton)(pos); }
};

// The quick test every event of the application passes, before any cast.
bool mayRepaint(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent *>(event)->buttons() & Qt::LeftButton;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->isAutoRepeat())
            return false;
        switch (key->key()) {
        case Qt::Key_Space:
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
        }
    }
    case QEvent::Shortcut:
    case QEvent::Timer:
        return true;
    default:
        return false;
    }
}

// Whether `button` would call repaint() (or run a click) on `event`, once mayRepaint() said
// it might.
bool repaints(const QAbstractButton *button, const QEvent *event)
{
    // A disabled button swallows the pointer's events unseen.
    if (!button->isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: // it goes up or down again only where the pointer crosses its edge
        return HitTest::hits(button, static_cast<const QMouseEvent *>(event)->position().toPoint()) != button->isDown();
    case QEvent::Timer: // the release of a click made from the keyboard or a shortcut
        return button->isDown();
    default:
        return true;
    }
}

class Hold : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A button with updates off is left out of any drawing, its parent's too: whatever
        // is drawn before the next turn (a repaint() elsewhere, a grab) gets them back first.
        if (event->type() == QEvent::Paint) {
            if (!m_held.isEmpty())
                giveBack();
            return false;
        }
        if (!mayRepaint(event) || !watched->isWidgetType())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // Updates already off: held since an earlier event of this turn, or by an ancestor.
        if (!button || !button->updatesEnabled() || !repaints(button, event))
            return false;
        button->setUpdatesEnabled(false);
        m_held.append(button);
        if (!m_giveBackQueued) {
            m_giveBackQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_giveBackQueued = false;
                    giveBack();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Enabling updates again schedules each button's paint.
    void giveBack()
    {
        const QList<QPointer<QAbstractButton>> held = std::exchange(m_held, {});
        for (const QPointer<QAbstractButton> &button : held) {
            if (button)
                button->setUpdatesEnabled(true);
        }
    }

    QList<QPointer<QAbstractButton>> m_held;
    bool m_giveBackQueued = false;
};

Hold *g_hold = nullptr;

} // namespace

void install()
{
    if (g_hold || !QCoreApplication::instance())
        return;
    g_hold = new Hold;
    g_hold->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_hold);
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_hold = nullptr; });
}

Q_COREAPP_STARTUP_FUNCTION(install)

} // namespace quillmere::buttonpainthold
