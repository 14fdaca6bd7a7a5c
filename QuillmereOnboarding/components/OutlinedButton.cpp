/*
 * Sizes and paints the outlined button through the shared buttonstyles helpers: the size hint and
 * the painted label both use the outlined font, the same label and icon, and the interaction
 * state, so what is measured is what gets drawn.
 */
#include "components/OutlinedButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillmere {

OutlinedButton::OutlinedButton(const QString &text, QWidget *parent)
    : StyledButton(text, parent)
{
    setFont(buttonstyles::outlinedFont());
}

OutlinedButton::OutlinedButton(const QIcon &icon, const QString &text, QWidget *parent)
    : OutlinedButton(text, parent)
{
    setIcon(icon);
}

QColor OutlinedButton::foregroundColor() const
{
    return buttonstyles::outlinedForeground();
}

QSize OutlinedButton::sizeHint() const
{
    const QFont font = buttonstyles::outlinedFont();
    // The icon is as tall as one line of the button font, rounded to whole pixels; a button with
    // no icon passes 0 and gets no icon width.
    const qreal iconSize = icon().isNull() ? 0 : std::round(QFontMetricsF(font).height());
    const qreal width =
        buttonstyles::contentWidth(font, label(), icon(), iconSize) + 2 * buttonstyles::kOutlinedPadding;
    return QSize(int(std::ceil(width)), int(buttonstyles::kOutlinedHeight));
}

QSize OutlinedButton::minimumSizeHint() const
{
    // Equal to the hint, so layouts never squeeze the button below its label's width.
    return sizeHint();
}

void OutlinedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    buttonstyles::outlinedButtonLabel(painter, rect(), label(), icon(), interaction());
}

} // namespace quillmere
