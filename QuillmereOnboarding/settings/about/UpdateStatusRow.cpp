/*
 * Defines the update row: a filled row with an icon, a title and a detail, plus a custom-painted
 * action button at its end. The page sets the texts through the labels and the button the row
 * exposes, and switches the button's look with setActivity.
 */
#include "settings/about/UpdateStatusRow.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/SettingsSwitch.h"
#include "settings/about/AboutPageRow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmere {

namespace aboutpage {

UpdateActionButton::UpdateActionButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void UpdateActionButton::setActivity(bool activity)
{
    // Only the painting depends on this flag, so a repaint is enough.
    m_activity = activity;
    update();
}

QSize UpdateActionButton::sizeHint() const
{
    const QFontMetricsF metrics(captionSemibold());
    // 8 px of padding on each side and 2 above and below, rounded up: text 57.3 wide gives 58 + 16
    // = 74.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 16, int(std::ceil(metrics.height())) + 4);
}

void UpdateActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled dimming takes precedence over pressed; the opacity is reset to 1.0 before the focus
    // ring, so the ring is never dimmed.
    if (!isEnabled())
        painter.setOpacity(0.5);
    else if (isDown())
        painter.setOpacity(0.7);
    const QRectF frame = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
    const QPainterPath shape = continuousRoundedRect(frame, 5);
    painter.fillPath(shape, m_activity ? tokens::withOpacity(SettingsSwitch::tintColor(), 0.8)
                                       : tokens::whiteWithOpacity(0.06));
    painter.strokePath(shape, QPen(tokens::whiteWithOpacity(m_activity ? 0.22 : 0.14), 0.75));
    painter.setFont(captionSemibold());
    painter.setPen(m_activity ? QColor(Qt::white) : tokens::textPrimary());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    if (focusring::isVisible(this)) {
        painter.setOpacity(1.0);
        buttonstyles::focusRing(painter, QRectF(rect()), 5);
    }
}

} // namespace aboutpage

using namespace aboutpage;

UpdateStatusRow::UpdateStatusRow(QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *statusLine =
        fillRow(this, QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), QString(), &m_detail, QString());
    // The first QLabel child, taken before the action button is added; the button draws its own
    // text and adds no label.
    m_title = findChildren<QLabel *>().first();
    m_action = new UpdateActionButton(this);
    statusLine->addWidget(m_action, 0, Qt::AlignVCenter);
}

} // namespace quillmere
