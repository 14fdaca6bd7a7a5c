#include "components/StyledButton.h"

#include <QEnterEvent>
#include <QKeyEvent>

namespace quillmere {

StyledButton::StyledButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setLabel(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

buttonstyles::Interaction StyledButton::interaction() const
{
    buttonstyles::Interaction state;
    // The pointer is tracked while disabled too, so a button enabled under it shows
    // its hover at once.
    state.hovered = isHovered();
    state.pressed = isDown() && isEnabled();
    state.focused = hasFocus() && isEnabled();
    return state;
}

void StyledButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void StyledButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void StyledButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void StyledButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

} // namespace quillmere
