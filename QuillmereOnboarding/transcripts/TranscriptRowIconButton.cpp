/*
 * A fixed square button that draws a rounded frame and a symbol; setSymbol sets the symbol and an
 * active flag and repaints only on a change. The action look draws a border and brightens its fill
 * and symbol when active. The more look has no border, a larger glyph, and never looks active.
 */
#include "transcripts/TranscriptRowIconButton.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmere {

namespace {

constexpr qreal kButtonRadius = 5;

} // namespace

TranscriptRowIconButton::TranscriptRowIconButton(Look look, QWidget *parent)
    : ClickableSurface(parent)
    , m_look(look)
{
    setFixedSize(kSide, kSide);
}

void TranscriptRowIconButton::setSymbol(const QString &symbol, bool active)
{
    if (symbol == m_symbol && active == m_active)
        return;
    m_symbol = symbol;
    m_active = active;
    update();
}

void TranscriptRowIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isPressed())
        painter.setOpacity(0.7);
    // Inset by half the 0.7 pen width, so the stroke stays inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    const QPainterPath shape = continuousRoundedRect(frame, kButtonRadius);
    const bool active = m_look == Look::action && m_active;
    painter.fillPath(shape, tokens::whiteWithOpacity(active ? 0.09 : 0.035));
    if (m_look == Look::action)
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(active ? 0.12 : 0.06), 0.7));
    const qreal points = m_look == Look::more ? 13 : 11;
    QColor color = active ? tokens::textPrimary() : tokens::textSecondary();
    // Hover lightens only an inactive symbol.
    if (isHovered() && !active)
        color = color.lighter(115);
    platform::SystemSymbols::paint(painter, rect(), m_symbol, points, QFont::DemiBold, color);
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, frame, kButtonRadius);
}

} // namespace quillmere
