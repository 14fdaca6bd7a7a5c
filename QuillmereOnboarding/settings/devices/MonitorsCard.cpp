/*
 * Builds the monitors card: a caption, a warning line when devicesWarningLine gives one, one
 * MonitorRow per sorted display that has a connected status, and a right-aligned bar of calibrate
 * buttons from configurationActions. Row signals are re-emitted with the display id captured at
 * build time; a button click emits its action id. While a run is going each button is disabled and
 * shows only an ellipsis.
 */
#include "settings/devices/MonitorsCard.h"

#include "components/ClickableSurface.h"
#include "components/ContinuousRoundedRect.h"
#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/TokenLabel.h"
#include "settings/devices/DevicesPageParts.h"
#include "settings/devices/DevicesPageRules.h"
#include "settings/devices/MonitorRow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

using tokens::whiteWithOpacity;

const QString kEllipsis = QStringLiteral("\u2026");

// A calibrate button of the action bar; while a run lasts it reads only an ellipsis, and
// its title is whole where a cut text's is.
class ActionButton : public ClickableSurface
{
public:
    ActionButton(const QString &title, bool calibrating)
    {
        setText(calibrating ? kEllipsis : title);
        cuttext::showWhole(this, title, calibrating);
        setEnabled(!calibrating);
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF metrics(font());
        // The size follows the text actually shown, so during a run the button shrinks to fit the
        // ellipsis plus 20 of width and 10 of height.
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(text()) + 20)), int(std::ceil(metrics.height() + 10)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7);
        p.fillPath(shape, whiteWithOpacity(0.05));
        // When the focus ring is visible it replaces the normal border rather than adding to it.
        p.strokePath(shape, focusring::isVisible(this) ? focusRingPen() : QPen(whiteWithOpacity(0.16), 1));
        p.setFont(font());
        p.setPen(isEnabled() ? tokens::textPrimary() : tokens::textTertiary());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QFont font() { return tokens::systemFont(11, QFont::DemiBold); }
};

} // namespace

using namespace devicespage;

MonitorsCard::MonitorsCard(const DevicesPageState &state, bool calibrating, QWidget *parent)
    : SettingsCardSurface(parent)
{
    auto *stack = cardStack(this, 5);
    stack->addWidget(oneLine(QStringLiteral("Enable gaze activation per monitor and choose 4, 6, or 8 target zones."),
                             tokens::captionFont(), tokens::textSecondary()));
    // The label's object name "warning" is what DevicesPageView::warningText looks up.
    if (const auto warning = devicesWarningLine(state)) {
        QLabel *line = makeTokenLabel(*warning, tokens::captionFont(), tokens::warningAmber());
        line->setObjectName(QStringLiteral("warning"));
        line->setWordWrap(true);
        stack->addWidget(line);
    }
    auto *rows = new QVBoxLayout;
    rows->setSpacing(4);
    // only is true for exactly one sorted display, counted over the sorted displays, not over the
    // rows actually drawn.
    const bool only = state.sortedDisplays.size() == 1;
    for (const CalibrationConnectedDisplay &display : state.sortedDisplays) {
        const auto status = state.connectedStatus(display.displayID);
        // A display with no connected status gets no row, and so no switch or zone buttons.
        if (!status)
            continue;
        auto *row = new MonitorRow(display, *status, state.enabledDisplayIDs.contains(display.displayID), only,
                                   state.zoneCountsByDisplay.value(display.displayID, 4));
        connect(row, &MonitorRow::zoneCountChosen, this,
                [this, id = display.displayID](int zones) { emit zoneCountChosen(id, zones); });
        connect(row, &MonitorRow::gazeSwitched, this,
                [this, id = display.displayID](bool on) { emit gazeSwitched(id, on); });
        rows->addWidget(row);
    }
    stack->addLayout(rows);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    // The leading stretch pushes the buttons to the right edge.
    bar->addStretch(1);
    for (const ConfigurationAction &action : configurationActions(state)) {
        auto *button = new ActionButton(action.title, calibrating);
        // The "action:" prefix is how DevicesPageView::actionButtons tells these buttons apart
        // from the other buttons on the page.
        button->setObjectName(QStringLiteral("action:") + action.id);
        connect(button, &QAbstractButton::clicked, this, [this, id = action.id] { emit actionChosen(id); });
        bar->addWidget(button);
    }
    stack->addLayout(bar);
}

} // namespace quillmere
