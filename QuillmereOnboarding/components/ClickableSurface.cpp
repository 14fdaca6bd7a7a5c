#include "components/ClickableSurface.h"

#include "components/DesignTokens.h"
#include "components/FocusRing.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace quillmere {

ClickableSurface::ClickableSurface(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The down state repaints through QAbstractButton; hover and focus through update().
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

buttonstyles::Interaction ClickableSurface::interaction() const
{
    buttonstyles::Interaction state;
    state.hovered = isHovered();
    state.pressed = isPressed();
    state.focused = focusring::isVisible(this) && isEnabled();
    return state;
}

QPen ClickableSurface::focusRingPen()
{
    return QPen(tokens::withOpacity(tokens::accentBlue(), 0.9), 2);
}

void ClickableSurface::enterEvent(QEnterEvent *event)
{
    setHovered(hitButton(event->position().toPoint()));
    QAbstractButton::enterEvent(event);
}

void ClickableSurface::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void ClickableSurface::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(hitButton(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void ClickableSurface::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ClickableSurface::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

// QAbstractButton paints the whole window at once (QWidget::repaint) as it goes down or
// comes up, before it emits: a click that switches a page would draw the window twice,
// once for the button and once for the page. With updates held over the handler, the
// button's new state is drawn by the next ordinary paint, together with what the click
// changed (enabling updates again schedules the surface's paint).
bool ClickableSurface::event(QEvent *event)
{
    if (!pressesOrReleases(event) || !updatesEnabled())
        return QAbstractButton::event(event);
    QPointer<ClickableSurface> guard(this);
    setUpdatesEnabled(false);
    const bool handled = QAbstractButton::event(event);
    if (guard)
        setUpdatesEnabled(true);
    return handled;
}

bool ClickableSurface::pressesOrReleases(const QEvent *event) const
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent *>(event)->buttons() & Qt::LeftButton;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        switch (static_cast<const QKeyEvent *>(event)->key()) {
        case Qt::Key_Space:
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
        }
    case QEvent::Timer: // the release of a click made from the keyboard
        return isDown();
    default:
        return false;
    }
}

void ClickableSurface::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

} // namespace quillmere
