/*
 * Turns Return and keypad Enter on a focused button into Space. One application-wide filter
 * catches both presses and releases and sends the button a Space event of the same type and
 * auto-repeat.
 */
#include "components/ReturnKey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace quillmere::returnkey {
namespace {

bool isReturn(const QKeyEvent *event)
{
    // The keypad modifier is masked out so that keypad Enter counts; any other modifier, as in
    // Shift+Return, leaves the key alone.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class SpaceForReturn : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isReturn(key))
            return false;
        // Only the focused button's own delivery, not a parent a key travels on to (a text
        // box ignores the Return it has ended its edit with).
        auto *button = qobject_cast<QAbstractButton *>(watched);
        const QWidget *focused = QApplication::focusWidget();
        if (!button || (focused && focused != button))
            return false;
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        QCoreApplication::sendEvent(button, &space);
        // Returning true only when the button took the Space ends the Return's delivery there.
        key->setAccepted(space.isAccepted());
        return space.isAccepted();
    }
};

SpaceForReturn *g_filter = nullptr;

} // namespace

void install()
{
    if (g_filter || !QCoreApplication::instance())
        return;
    g_filter = new SpaceForReturn;
    g_filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_filter);
    // The application is the filter's parent, so its destruction also clears the pointer and lets
    // a later install() make a new filter.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_filter = nullptr; });
}

} // namespace quillmere::returnkey
