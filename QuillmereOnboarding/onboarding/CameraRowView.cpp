/*
 * Draws the camera picker's face: a rounded box with a camera symbol, the name elided at its right
 * end, and optionally a chevron. textRoom and paintEvent use the same offsets, so the tooltip
 * decision in showWholeText matches the drawn text. A new label, showing or hiding the chevron,
 * and each resize all re-check whether the name is cut.
 */
#include "onboarding/CameraRowView.h"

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

CameraRowView::CameraRowView(qreal minimumHeight, QWidget *parent)
    : QAbstractButton(parent)
    , m_minimumHeight(minimumHeight)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The cursor stays an arrow until a chevron shows there is something to open.
    setCursor(Qt::ArrowCursor);
}

void CameraRowView::setLabel(const QString &label)
{
    setText(label);
    showWholeText();
    update();
}

void CameraRowView::setShowsChevron(bool shows)
{
    m_chevron = shows;
    // Showing or hiding the chevron changes the text room, so the cut check below runs again.
    setCursor(shows ? Qt::PointingHandCursor : Qt::ArrowCursor);
    showWholeText();
    update();
}

qreal CameraRowView::textRoom() const
{
    const qreal left = 10 + platform::SystemSymbols::glyphSide(11.5) + 8;
    const qreal right = width() - 10 - (m_chevron ? platform::SystemSymbols::glyphSide(9.5) + 8 : 0);
    // For example, width 240 with a 14 px camera glyph and an 11 px chevron gives left = 10 + 14 +
    // 8 = 32 and right = 240 − 10 − 19 = 211, so the name gets 179 px. A negative room is clamped
    // to 0.
    return std::max<qreal>(0, right - left);
}

QString CameraRowView::shownText() const
{
    return QFontMetricsF(tokens::systemFont(12.5, QFont::Medium)).elidedText(text(), Qt::ElideRight, textRoom());
}

void CameraRowView::showWholeText()
{
    // Until the widget has been given a size, its width is not the one it will show at, so the
    // name counts as whole.
    cuttext::showWhole(this, text(), testAttribute(Qt::WA_Resized) && shownText() != text());
}

void CameraRowView::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    showWholeText();
}

QSize CameraRowView::sizeHint() const
{
    const QFontMetricsF metrics(tokens::systemFont(12.5, QFont::Medium));
    // The height is whichever is larger, the minimum given at construction or the font's line
    // height. The width is the text plus 60 px.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 60)),
                 int(std::ceil(std::max(m_minimumHeight, metrics.height()))));
}

void CameraRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rect is inset by half the 0.75 pen width so the border is not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
    painter.setPen(QPen(tokens::whiteWithOpacity(0.08), 0.75));
    painter.setBrush(tokens::whiteWithOpacity(0.045));
    painter.drawRoundedRect(box, 6, 6);

    qreal x = 10;
    const qreal camera = platform::SystemSymbols::glyphSide(11.5);
    platform::SystemSymbols::paint(painter, QRectF(x, (height() - camera) / 2, camera, camera),
                                   QStringLiteral("camera.fill"), 11.5, QFont::DemiBold, tokens::textTertiary());
    x += camera + 8;
    qreal right = width() - 10;
    if (m_chevron) {
        const qreal chevron = platform::SystemSymbols::glyphSide(9.5);
        right -= chevron;
        platform::SystemSymbols::paint(painter, QRectF(right, (height() - chevron) / 2, chevron, chevron),
                                       QStringLiteral("chevron.up.chevron.down"), 9.5, QFont::DemiBold,
                                       tokens::textTertiary());
        // The chevron sits 10 px in from the right edge with an 8 px gap before the text, the same
        // amounts textRoom subtracts.
        right -= 8;
    }
    painter.setFont(tokens::systemFont(12.5, QFont::Medium));
    painter.setPen(tokens::textPrimary());
    painter.drawText(QRectF(x, 0, std::max<qreal>(0, right - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownText());
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 6);
}

} // namespace quillmere
