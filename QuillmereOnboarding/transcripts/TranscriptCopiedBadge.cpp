/*
 * Draws a small "Copied" label that ignores the mouse, sized to its text with padding. One
 * animation drives its opacity, and each animation step sets visibility and asks for a repaint.
 * fade() restarts that animation from the current opacity.
 */
#include "transcripts/TranscriptCopiedBadge.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmere {

TranscriptCopiedBadge::TranscriptCopiedBadge(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF metrics(font());
    // Text advance plus 14 by font height plus 8, rounded up; an advance of 37.2 gives a width of
    // 52.
    resize(int(std::ceil(metrics.horizontalAdvance(text()) + 14)), int(std::ceil(metrics.height() + 8)));
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    QObject::connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        // Hidden once opacity reaches 0, so a finished fade-out takes it off screen.
        setVisible(m_opacity > 0);
        update();
    });
    hide();
}

QFont TranscriptCopiedBadge::font()
{
    return tokens::systemFont(10, QFont::DemiBold);
}

void TranscriptCopiedBadge::fade(bool in)
{
    m_fade.stop();
    m_fade.setDuration(in ? 80 : 120);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    // Starting from the current opacity lets a fade reversed midway continue without a jump.
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(in ? 1.0 : 0.0);
    if (in) {
        show();
        raise();
    }
    m_fade.start();
}

void TranscriptCopiedBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // Inset by half the 0.7 pen width so the stroke stays inside the widget.
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 5);
    painter.fillPath(shape, tokens::strongFill());
    painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.1), 0.7));
    painter.setFont(font());
    painter.setPen(tokens::textPrimary());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace quillmere
