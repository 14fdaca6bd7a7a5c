/*
 * A base button for custom-painted surfaces: it tracks hover through hitButton and repaints on
 * hover, press, release and enable changes, so a subclass's paint code that reads isHovered,
 * isPressed or interaction() finds them current. A tooltip event on a surface without a tooltip of
 * its own is answered with the whole text of a cut child label.
 */
#include "components/ClickableSurface.h"

#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>

namespace quillmere {

ClickableSurface::ClickableSurface(QWidget *parent)
    : QAbstractButton(parent)
{
    // Strong focus lets both Tab and a click give the surface keyboard focus.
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
    // Focus only counts while the ring would show and the surface is enabled.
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

void ClickableSurface::changeEvent(QEvent *event)
{
    // Hover and press read as false while disabled, so enabling or disabling must repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

bool ClickableSurface::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const QString tip = cuttext::childTipAt(this, help->pos()); !tip.isEmpty()) {
            cuttext::showTipAt(this, *help, tip);
            return true;
        }
    }
    return QAbstractButton::event(event);
}

void ClickableSurface::setHovered(bool hovered)
{
    // Skips the repaint when a mouse move reports an unchanged state.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

} // namespace quillmere
