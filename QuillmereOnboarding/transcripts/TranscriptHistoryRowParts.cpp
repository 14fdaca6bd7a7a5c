/*
 * Draws three small widgets for a transcript row: a square icon button with two looks, a "Show
 * more"/"Show less" toggle with a chevron, and a "Copied" badge that fades in and out. Both
 * buttons dim to 0.7 opacity while pressed and draw a focus ring when it should show. The badge's
 * opacity comes from one QVariantAnimation, whose value both repaints the badge and hides it at
 * zero, so a finished fade-out leaves it hidden.
 */
#include "transcripts/TranscriptHistoryRowParts.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

constexpr qreal kButtonRadius = 5;

} // namespace

TranscriptRowIconButton::TranscriptRowIconButton(Look look, QWidget *parent)
    : ClickableSurface(parent)
    , m_look(look)
{
    // Square of kSide, 24 by 24, fixed so layouts never stretch it.
    setFixedSize(kSide, kSide);
}

void TranscriptRowIconButton::setSymbol(const QString &symbol, bool active)
{
    // Same symbol and state: no repaint.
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
    // Inset by half the 0.7 stroke width, so the outline falls wholly inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    const QPainterPath shape = continuousRoundedRect(frame, kButtonRadius);
    // Only the action look shows the active state; the more look ignores m_active.
    const bool active = m_look == Look::action && m_active;
    painter.fillPath(shape, tokens::whiteWithOpacity(active ? 0.09 : 0.035));
    if (m_look == Look::action)
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(active ? 0.12 : 0.06), 0.7));
    // The more glyph is drawn at 13 points, the action glyphs at 11.
    const qreal points = m_look == Look::more ? 13 : 11;
    QColor color = active ? tokens::textPrimary() : tokens::textSecondary();
    // Hover lightens only an inactive glyph; an active one is already primary.
    if (isHovered() && !active)
        color = color.lighter(115);
    platform::SystemSymbols::paint(painter, rect(), m_symbol, points, QFont::DemiBold, color);
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, frame, kButtonRadius);
}

TranscriptRowExpandButton::TranscriptRowExpandButton(QWidget *parent)
    : ClickableSurface(parent)
{
}

QString TranscriptRowExpandButton::label() const
{
    return m_expanded ? QStringLiteral("Show less") : QStringLiteral("Show more");
}

void TranscriptRowExpandButton::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // The two labels differ in width, so the size hint changes and the layout is told.
    setAccessibleName(label());
    updateGeometry();
    update();
}

QSize TranscriptRowExpandButton::sizeHint() const
{
    const QFontMetricsF metrics(tokens::captionStrongFont());
    const qreal chevron = platform::SystemSymbols::glyphSide(8.5);
    // Width is the label's advance, a 4 gap and the chevron's side; height the taller of line and
    // chevron, rounded up. With an advance of 50.2 and a side of 9 the width is ceil(63.2), 64.
    return QSize(int(std::ceil(metrics.horizontalAdvance(label()) + 4 + chevron)),
                 int(std::ceil(std::max(metrics.height(), chevron))));
}

void TranscriptRowExpandButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isPressed())
        painter.setOpacity(0.7);
    painter.setFont(tokens::captionStrongFont());
    painter.setPen(tokens::textSecondary());
    const QFontMetricsF metrics(tokens::captionStrongFont());
    const qreal textWidth = metrics.horizontalAdvance(label());
    painter.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label());
    const qreal chevron = platform::SystemSymbols::glyphSide(8.5);
    // The chevron sits 4 after the text, as the size hint counts it, centred in the height.
    platform::SystemSymbols::paint(painter, QRectF(textWidth + 4, (height() - chevron) / 2, chevron, chevron),
                                   m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 8.5,
                                   QFont::DemiBold, tokens::textSecondary());
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 3);
}

TranscriptCopiedBadge::TranscriptCopiedBadge(QWidget *parent)
    : QWidget(parent)
{
    // Clicks pass through to the copy button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF metrics(font());
    // Sized once from its fixed text: 14 wider and 8 taller than the text.
    resize(int(std::ceil(metrics.horizontalAdvance(text()) + 14)), int(std::ceil(metrics.height() + 8)));
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    QObject::connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        // Any opacity above zero shows the badge; reaching zero hides it.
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
    // A fade begun mid-way starts from the present opacity, so reversing one does not jump.
    m_fade.stop();
    // In takes 80 ms, out 120 ms.
    m_fade.setDuration(in ? 80 : 120);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(in ? 1.0 : 0.0);
    if (in) {
        show();
        // Raised so it draws above its siblings, the row among them.
        raise();
    }
    m_fade.start();
}

void TranscriptCopiedBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 5);
    painter.fillPath(shape, tokens::strongFill());
    painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.1), 0.7));
    painter.setFont(font());
    painter.setPen(tokens::textPrimary());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace quillmere
