/*
 * Draws the Esc hint as a capsule centred horizontally near the bottom of the widget. `pillRect`
 * derives the capsule from the font metrics and the widget size, so it can be worked out without a
 * widget.
 */
#include "calibration/EscapeHintLayer.h"

#include "calibration/CalibrationStyle.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quillmere {

namespace {

constexpr qreal kPaddingX = 16;
constexpr qreal kPaddingY = 6;

QFont hintFont()
{
    return calibrationstyle::monospacedFont(11);
}

} // namespace

EscapeHintLayer::EscapeHintLayer(QWidget *parent)
    : QWidget(parent)
{
    // Clicks pass through to the layers below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString EscapeHintLayer::text()
{
    return QStringLiteral("Press Esc to cancel");
}

QRectF EscapeHintLayer::pillRect(const QSizeF &size)
{
    const QFontMetricsF metrics(hintFont());
    const qreal width = metrics.horizontalAdvance(text()) + 2 * kPaddingX;
    const qreal height = metrics.height() + 2 * kPaddingY;
    // With a text advance of 150 and a font height of 14 on a 1920×1080 screen, the pill is 182×26
    // at x 869, y 1026.
    return QRectF((size.width() - width) / 2, size.height() - kBottomInset - height, width, height);
}

void EscapeHintLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect(size());
    // A radius of half the height makes both ends semicircles.
    const QPainterPath capsule = continuousRoundedRect(pill, pill.height() / 2);
    p.fillPath(capsule, tokens::appBackground());
    p.strokePath(capsule, calibrationstyle::hairlinePen(tokens::controlBorder()));
    calibrationstyle::drawTextCenteredAt(p, pill.center(), text(), hintFont(), tokens::textTertiary());
}

} // namespace quillmere
