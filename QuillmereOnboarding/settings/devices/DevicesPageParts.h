#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QVBoxLayout;
class QWidget;

namespace quillmere {

class FittedLabel;
class StatusDot;

// What the devices page's cards share: their text lines, their stacks, the status dot,
// and the names their controls are found by.
namespace devicespage {

// The name of a monitor row's zone button and of its gaze switch.
QString zoneButtonName(const QString &displayID, int zones);
QString gazeSwitchName(const QString &displayID);

// The 6 pt status dot, 4 pt down from the top of its line.
StatusDot *statusDot(const QColor &color);
// One line of text at its own size, cut at the tail when it does not fit.
FittedLabel *oneLine(const QString &text, const QFont &font, const QColor &color);
// The card's column, inset as a card row.
QVBoxLayout *cardStack(QWidget *card, int spacing);

} // namespace devicespage
} // namespace quillmere
