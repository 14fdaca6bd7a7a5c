/*
 * Sizes and paints a primary button through the buttonstyles helpers. The width is the content
 * width plus the padding on both sides, and the height is fixed. Colours follow looksEnabled(),
 * which also counts the always-enabled look as enabled.
 */
#include "components/PrimaryButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillmere {

PrimaryButton::PrimaryButton(const QString &text, qreal horizontalPadding, QWidget *parent)
    : StyledButton(text, parent)
    , m_padding(horizontalPadding)
{
    setFont(buttonstyles::primaryFont());
}

void PrimaryButton::setHorizontalPadding(qreal padding)
{
    if (qFuzzyCompare(m_padding, padding))
        return;
    m_padding = padding;
    updateGeometry();
    update();
}

void PrimaryButton::setAlwaysEnabledLook(bool always)
{
    m_alwaysEnabledLook = always;
    update();
}

QColor PrimaryButton::foregroundColor() const
{
    return buttonstyles::primaryForeground(looksEnabled());
}

QColor PrimaryButton::backgroundColor() const
{
    return buttonstyles::primaryBackground(looksEnabled());
}

QSize PrimaryButton::sizeHint() const
{
    const QFont font = buttonstyles::primaryFont();
    // The icon is as tall as the font's line height, rounded; with no icon no room is kept. If
    // contentWidth gives 80.4 and the padding is 16, the width is ceil(112.4) = 113.
    const qreal iconSize = icon().isNull() ? 0 : std::round(QFontMetricsF(font).height());
    const qreal width = buttonstyles::contentWidth(font, label(), icon(), iconSize) + 2 * m_padding;
    return QSize(int(std::ceil(width)), int(buttonstyles::kPrimaryHeight));
}

QSize PrimaryButton::minimumSizeHint() const
{
    // The minimum equals the preferred size, so a layout never squeezes the label.
    return sizeHint();
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    buttonstyles::primaryButtonLabel(painter, rect(), label(), icon(), looksEnabled(), interaction());
}

} // namespace quillmere
