/*
 * Sets up a fixed-size button with a pointing-hand cursor and keeps its label and accessible name
 * in step.
 */
#include "components/StyledButton.h"

namespace quillmere {

StyledButton::StyledButton(const QString &text, QWidget *parent)
    : ClickableSurface(parent)
{
    setLabel(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StyledButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    // The size hint may follow the label, so layouts are told to ask for it again.
    updateGeometry();
    update();
}

} // namespace quillmere
