#include "components/ViewAppearance.h"

#include <QEvent>
#include <QWidget>

namespace quillmere {
namespace {

constexpr char kParkedProperty[] = "quillmereAppearanceParked";

} // namespace

ViewAppearance::ViewAppearance(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    view->installEventFilter(this);
    scheduleCheck();
}

void ViewAppearance::setParked(QWidget *widget, bool parked)
{
    if (!widget || isParked(widget) == parked)
        return;
    widget->setProperty(kParkedProperty, parked ? QVariant(true) : QVariant());
    // Leaving the parking while still hidden is a disappearance for the views inside.
    for (ViewAppearance *appearance : widget->findChildren<ViewAppearance *>())
        appearance->scheduleCheck();
}

bool ViewAppearance::isParked(const QWidget *widget)
{
    return widget && widget->property(kParkedProperty).toBool();
}

bool ViewAppearance::isInShownHierarchy(const QWidget *view)
{
    if (!view)
        return false;
    const QWidget *widget = view;
    // isHidden() is the widget's own state: what its parent's visibility would give it.
    for (; !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget->isHidden() && !isParked(widget))
            return false;
    }
    // The window's own flag: a minimised window keeps it, a closed one loses it.
    return widget->isVisible();
}

bool ViewAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        scheduleCheck();
    return QObject::eventFilter(watched, event);
}

void ViewAppearance::scheduleCheck()
{
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    // Queued, so a hide and show within one turn (a window's flags changing) cancel out
    // and the actions never run inside Qt's show or hide.
    QMetaObject::invokeMethod(this, &ViewAppearance::check, Qt::QueuedConnection);
}

void ViewAppearance::check()
{
    m_checkQueued = false;
    const bool shown = isInShownHierarchy(m_view);
    if (shown == m_onScreen)
        return;
    m_onScreen = shown;
    if (shown)
        emit appeared();
    else
        emit disappeared();
}

} // namespace quillmere
