/*
 * Small builders the devices page's cards share: control names, a status dot, a fixed-size
 * one-line label and a card column.
 */
#include "settings/devices/DevicesPageParts.h"

#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/StatusDot.h"

#include <QVBoxLayout>

namespace quillmere::devicespage {

QString zoneButtonName(const QString &displayID, int zones)
{
    // A display D with 3 zones gives zone:D:3, so each display's zone choices get distinct names.
    return QStringLiteral("zone:%1:%2").arg(displayID).arg(zones);
}

QString gazeSwitchName(const QString &displayID)
{
    return QStringLiteral("gaze:") + displayID;
}

StatusDot *statusDot(const QColor &color)
{
    // Made without a parent; the layout it is added to reparents it.
    return new StatusDot(color, QRectF(0, 4, 6, 6));
}

FittedLabel *oneLine(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new FittedLabel(text);
    label->setTextFont(font);
    label->setColor(color);
    label->setMaximumLines(1);
    // Scale 1 and no tightening keep the font size fixed, so only truncation makes the text fit.
    label->setMinimumScale(1);
    label->setAllowsTightening(false);
    return label;
}

QVBoxLayout *cardStack(QWidget *card, int spacing)
{
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowVerticalInset, tokens::kCardRowInset,
                              tokens::kCardRowVerticalInset);
    stack->setSpacing(spacing);
    return stack;
}

} // namespace quillmere::devicespage
