/*
 * Paints a device menu button by hand: a rounded faint fill, a symbol at the left, the device
 * name, and an up-down chevron at the right, with the whole face dimmed when disabled. The size
 * hints and textArea use the same horizontal budget: 10 padding, 14 for the symbol, 6 gap, the
 * text, 6 gap, the chevron, and 10 padding. The name is elided to textArea's width. showWholeText
 * runs on resize, tooltip and paint, so the whole name is offered through cuttext whenever the
 * painted one is cut.
 */
#include "settings/home/DeviceMenuButton.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmere {

DeviceMenuButton::DeviceMenuButton(const QString &symbol, QWidget *parent)
    : QToolButton(parent)
    , m_symbol(symbol)
{
    // InstantPopup opens the attached menu on any press, with no separate arrow area.
    setPopupMode(QToolButton::InstantPopup);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize DeviceMenuButton::sizeHint() const
{
    // The text's share is bounded: a long name is elided when painted, never laid out whole.
    const int textWidth =
        std::min(QFontMetrics(tokens::rowDetailFont()).horizontalAdvance(text().left(kHintCharacters)), kHintTextWidth);
    // Example: a name 100 pixels wide gives the fixed minimum plus 100, while a 300-pixel name is
    // capped at kHintTextWidth, 220.
    return QSize(minimumSizeHint().width() + textWidth, 28);
}

QSize DeviceMenuButton::minimumSizeHint() const
{
    const int chevron = int(std::ceil(platform::SystemSymbols::glyphSide(9)));
    // Only the fixed parts, with no text: if the chevron side rounds up to 9, this is
    // 10+14+6+6+9+10 = 55.
    return QSize(10 + 14 + 6 + 6 + chevron + 10, 28);
}

QRectF DeviceMenuButton::textArea() const
{
    const qreal chevronSide = platform::SystemSymbols::glyphSide(9);
    // Same gaps as minimumSizeHint, but with the unrounded chevron side and 5 off the top and
    // bottom, matching the content rect in paintEvent.
    return QRectF(rect()).adjusted(10 + 14 + 6, 5, -(10 + chevronSide + 6), -5);
}

QString DeviceMenuButton::shownText() const
{
    return QFontMetrics(tokens::rowDetailFont()).elidedText(text(), Qt::ElideRight, int(textArea().width()));
}

bool DeviceMenuButton::isTextCut() const
{
    return shownText() != text();
}

void DeviceMenuButton::showWholeText()
{
    cuttext::showWhole(this, text(), isTextCut());
}

void DeviceMenuButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    showWholeText();
}

bool DeviceMenuButton::event(QEvent *event)
{
    // The text may have changed since the last paint.
    if (event->type() == QEvent::ToolTip)
        showWholeText();
    return QToolButton::event(event);
}

void DeviceMenuButton::paintEvent(QPaintEvent *)
{
    // A new text is painted: the whole one goes where it can be read.
    showWholeText();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled only for the camera in voice-only mode: dimmed as a whole.
    if (!isEnabled())
        painter.setOpacity(0.35);
    const QPainterPath path = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6);
    // A pressed button gets a stronger white fill, 0.09 instead of 0.05.
    painter.fillPath(path, tokens::whiteWithOpacity(isDown() ? 0.09 : 0.05));
    painter.setPen(QPen(tokens::whiteWithOpacity(0.14), 1));
    painter.drawPath(path);
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 6);
    QRectF content = QRectF(rect()).adjusted(10, 5, -10, -5);
    const qreal symbolSide = platform::SystemSymbols::glyphSide(12);
    // The symbol gets a 14-wide box at the content's left edge, centred vertically by its glyph
    // side.
    platform::SystemSymbols::paint(painter,
                                   QRectF(content.left(), content.center().y() - symbolSide / 2, 14, symbolSide),
                                   m_symbol, 12, QFont::Medium, tokens::textSecondary());
    const qreal chevronSide = platform::SystemSymbols::glyphSide(9);
    platform::SystemSymbols::paint(
        painter,
        QRectF(content.right() - chevronSide, content.center().y() - chevronSide / 2, chevronSide, chevronSide),
        QStringLiteral("chevron.up.chevron.down"), 9, QFont::Medium, tokens::textTertiary());
    painter.setFont(tokens::rowDetailFont());
    painter.setPen(tokens::textPrimary());
    painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace quillmere
