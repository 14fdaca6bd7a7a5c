/*
 * Paints a fixed-width pill button that opens its menu on press: a faint rounded fill and outline,
 * an optional chevron on the right, and the text elided to fit the space left over. textArea is
 * the single measure of that space. It is used both to paint the text and, through shownText, to
 * decide whether the text was cut. showWholeText passes that answer to cuttext::showWhole on every
 * resize, tooltip request and paint, so a changed or newly cut text is handled before anyone sees
 * it.
 */
#include "settings/models/MenuPillButton.h"

#include "components/AccessibleValue.h"
#include "components/ContinuousRoundedRect.h"
#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"

#include <QEvent>
#include <QPainter>

namespace quillmere {

MenuPillButton::MenuPillButton(const QString &text, bool showsChevron, int width, QWidget *parent)
    : QToolButton(parent)
    , m_showsChevron(showsChevron)
    , m_width(width)
{
    // Before setText, which makes the accessible interface that is then kept.
    setAccessibleValue(this, QString());
    setText(text);
    // InstantPopup opens the menu as soon as the button is pressed, with no separate arrow area.
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MenuPillButton::sizeHint() const
{
    const QFontMetrics metrics(tokens::captionStrongFont());
    // The height is the caption font's height plus 12, matching the 6-pixel top and bottom insets
    // that textArea uses.
    return {m_width, metrics.height() + 12};
}

QRectF MenuPillButton::textArea() const
{
    QRectF content = QRectF(rect()).adjusted(8, 6, -8, -6);
    if (m_showsChevron)
        content.setRight(content.right() - platform::SystemSymbols::glyphSide(9) - 4);
    return content;
}

QString MenuPillButton::shownText() const
{
    // A text wider than the area ends in an ellipsis and then differs from text(); showWholeText
    // relies on that difference to know the text was cut.
    return QFontMetrics(tokens::captionStrongFont()).elidedText(text(), Qt::ElideRight, int(textArea().width()));
}

void MenuPillButton::showWholeText()
{
    cuttext::showWhole(this, text(), shownText() != text());
}

void MenuPillButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    showWholeText();
}

bool MenuPillButton::event(QEvent *event)
{
    // The text may have changed since the last paint.
    if (event->type() == QEvent::ToolTip)
        showWholeText();
    return QToolButton::event(event);
}

void MenuPillButton::paintEvent(QPaintEvent *)
{
    // A new text is painted: the whole one goes where it can be read.
    showWholeText();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.72);
    // The half-pixel inset puts the 1-pixel antialiased outline on pixel centres, so it is not
    // smeared across two pixels.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = continuousRoundedRect(pill, 7);
    // While the button is pressed, the fill rises from 5% to 9% white.
    painter.fillPath(path, tokens::whiteWithOpacity(isDown() ? 0.09 : 0.05));
    painter.setPen(QPen(tokens::whiteWithOpacity(0.14), 1));
    painter.drawPath(path);
    // This is textArea's rectangle before the chevron's space is removed, so the chevron sits at
    // its right end, centred vertically.
    const QRectF content = QRectF(rect()).adjusted(8, 6, -8, -6);
    if (m_showsChevron) {
        const qreal side = platform::SystemSymbols::glyphSide(9);
        const QRectF chevron(content.right() - side, content.center().y() - side / 2, side, side);
        platform::SystemSymbols::paint(painter, chevron, QStringLiteral("chevron.up.chevron.down"), 9, QFont::Medium,
                                       tokens::textTertiary());
    }
    painter.setFont(tokens::captionStrongFont());
    painter.setPen(tokens::textSecondary());
    painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    if (focusring::isVisible(this)) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The 2-pixel focus ring is inset by 1 so it stays inside the widget's rectangle.
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
    }
}

} // namespace quillmere
