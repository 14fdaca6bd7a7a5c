#pragma once

#include "components/ButtonStyles.h"

#include <QAbstractButton>
#include <QPen>

namespace quillmere {

// What every clickable surface of the application shares: it takes keyboard focus,
// clicks from the mouse, Space, Return and Enter (Return as every button takes it,
// components/ReturnKey.h), and knows whether the pointer is over it (inside hitButton(),
// so a rounded card's corners do not count) and whether it is held down. The look is
// the subclass's to paint.
class ClickableSurface : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ClickableSurface(QWidget *parent = nullptr);

    // The pointer is over an enabled surface. The pointer is tracked while disabled too,
    // so a surface enabled under it shows its hover at once.
    bool isHovered() const { return m_hovered && isEnabled(); }
    // Held down by the mouse or the space bar.
    bool isPressed() const { return isDown() && isEnabled(); }
    buttonstyles::Interaction interaction() const;

    // The keyboard-focus ring's pen.
    static QPen focusRingPen();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Without a tooltip of its own, the surface shows the whole text of a label cut on it.
    bool event(QEvent *event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
};

} // namespace quillmere
