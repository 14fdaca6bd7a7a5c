/*
 * A text button whose label and chevron flip with the expanded flag. sizeHint and paintEvent share
 * one measure, the label's advance plus a 4 px gap plus the chevron's side, so the drawing fits
 * the hinted size. setExpanded updates the accessible name and asks for new geometry, since the
 * two labels differ in width.
 */
#include "transcripts/TranscriptRowExpandButton.h"

#include "components/ButtonStyles.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmere {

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
    setAccessibleName(label());
    updateGeometry();
    update();
}

QSize TranscriptRowExpandButton::sizeHint() const
{
    const QFontMetricsF metrics(tokens::captionStrongFont());
    const qreal chevron = platform::SystemSymbols::glyphSide(8.5);
    return QSize(int(std::ceil(metrics.horizontalAdvance(label()) + 4 + chevron)),
                 int(std::ceil(std::max(metrics.height(), chevron))));
}

void TranscriptRowExpandButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims everything drawn after this line, the focus ring included.
    if (isPressed())
        painter.setOpacity(0.7);
    painter.setFont(tokens::captionStrongFont());
    painter.setPen(tokens::textSecondary());
    const QFontMetricsF metrics(tokens::captionStrongFont());
    const qreal textWidth = metrics.horizontalAdvance(label());
    painter.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label());
    const qreal chevron = platform::SystemSymbols::glyphSide(8.5);
    // Vertically centred, at the offset sizeHint reserves after the text.
    platform::SystemSymbols::paint(painter, QRectF(textWidth + 4, (height() - chevron) / 2, chevron, chevron),
                                   m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 8.5,
                                   QFont::DemiBold, tokens::textSecondary());
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 3);
}

} // namespace quillmere
