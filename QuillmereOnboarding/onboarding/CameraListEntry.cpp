/*
 * Paints one choosable entry of the camera list as a rounded tile: a leading symbol (a green
 * checkmark when selected, a camera otherwise) and the name elided at its right end. Each resize
 * compares the elided name with the whole one and passes the result to cuttext, so the full name
 * is offered only when it is actually cut.
 */
#include "onboarding/CameraListEntry.h"

#include "components/ButtonStyles.h"
#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmere {

CameraListEntry::CameraListEntry(const QString &title, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
{
    setText(title);
    // No width exists yet, so the name starts out counted as whole, and resizeEvent sets the real
    // value.
    cuttext::showWhole(this, title, false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CameraListEntry::sizeHint() const
{
    const QFontMetricsF metrics(tokens::systemFont(12.5, QFont::Medium));
    // The width is the text plus 40 px of insets, symbol and gap, and the height is the line
    // height plus 8 px above and below. For example, a 15.2 px line gives ceil(31.2) = 32.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 40)), int(std::ceil(metrics.height() + 16)));
}

QString CameraListEntry::shownText() const
{
    // The room is the width minus the 10 px left inset, the glyph, the 8 px gap and the 10 px
    // right inset, clamped at 0. For example, width 200 with a 13 px glyph leaves 200 − 31 − 10 =
    // 159.
    const qreal room = std::max<qreal>(0, width() - (10 + platform::SystemSymbols::glyphSide(11) + 8) - 10);
    return QFontMetricsF(tokens::systemFont(12.5, QFont::Medium)).elidedText(text(), Qt::ElideRight, room);
}

void CameraListEntry::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    cuttext::showWhole(this, text(), shownText() != text());
}

void CameraListEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A selected or hovered entry gets the brighter 0.06 fill, and the rest get 0.03.
    painter.setBrush(tokens::whiteWithOpacity(m_selected || underMouse() ? 0.06 : 0.03));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const qreal side = platform::SystemSymbols::glyphSide(11);
    platform::SystemSymbols::paint(painter, QRectF(10, (height() - side) / 2, side, side),
                                   m_selected ? QStringLiteral("checkmark") : QStringLiteral("camera.fill"), 11,
                                   QFont::Medium, m_selected ? tokens::successGreen() : tokens::textSecondary());
    painter.setFont(tokens::systemFont(12.5, QFont::Medium));
    painter.setPen(tokens::textPrimary());
    const qreal x = 10 + side + 8;
    // The text box uses the same offsets as shownText, so the drawn text matches the tooltip
    // decision.
    painter.drawText(QRectF(x, 0, std::max<qreal>(0, width() - x - 10), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownText());
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 8);
}

} // namespace quillmere
