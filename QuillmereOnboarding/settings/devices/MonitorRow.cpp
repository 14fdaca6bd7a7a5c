/*
 * Builds one monitor's row: a tinted status dot, the name with a MAIN badge when the display is
 * primary, and its status line on the left, then a "Zones" group of 4, 6 and 8 buttons and a gaze
 * switch on the right. The row emits zoneCountChosen and gazeSwitched without any display id; the
 * card adds it. The zone buttons, the badge and the preview switch are painted here, while outside
 * preview mode the switch is a SettingsSwitch. Every interactive control gets an object name from
 * the devices page parts so the page can find it again after a rebuild.
 */
#include "settings/devices/MonitorRow.h"

#include "calibration/CalibrationStatus.h"
#include "components/AccessibleValue.h"
#include "components/ClickableSurface.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/SettingsSwitch.h"
#include "components/StatusDot.h"
#include "components/TokenLabel.h"
#include "settings/devices/CalibrationStatusTint.h"
#include "settings/devices/DevicesPageParts.h"
#include "settings/devices/DevicesPageRules.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

using tokens::whiteWithOpacity;
using tokens::withOpacity;

// "MAIN" on a faint capsule.
class MainBadge : public QWidget
{
public:
    MainBadge()
    {
        const QFontMetricsF metrics(font());
        // Sized from the font metrics of "MAIN" plus 10 of width and 4 of height, rounded up so
        // the text is not cut.
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(text()) + 10)), int(std::ceil(metrics.height() + 4)));
        setAccessibleName(text());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(whiteWithOpacity(0.06));
        // A corner radius of half the height turns both short ends into full half circles.
        p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p.setFont(font());
        p.setPen(tokens::textTertiary());
        p.drawText(capsule, Qt::AlignCenter, text());
    }

private:
    static QString text() { return QStringLiteral("MAIN"); }
    static QFont font() { return tokens::monospacedFont(9, QFont::DemiBold); }
};

// One of the 4, 6 and 8 zone buttons of a monitor row.
class ZoneButton : public ClickableSurface
{
public:
    // A disabled button also draws its unselected digit dimmed, at 0.48 instead of 0.88 opacity; a
    // selected one always keeps the full text colour.
    ZoneButton(int zones, bool selected, bool enabled)
        : m_selected(selected)
        , m_dim(!enabled)
    {
        setAccessibleValue(this, selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
        setText(QString::number(zones));
        setFixedSize(32, 22);
        setEnabled(enabled);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by 0.4, half the 0.8 pen, so the stroke stays inside the widget's rect.
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 6);
        p.fillPath(shape, whiteWithOpacity(m_selected ? 0.16 : 0.055));
        p.strokePath(shape, QPen(whiteWithOpacity(m_selected ? 0.28 : 0.14), 0.8));
        if (focusring::isVisible(this))
            p.strokePath(shape, focusRingPen());
        p.setFont(tokens::monospacedFont(10, QFont::DemiBold));
        p.setPen(m_selected ? tokens::textPrimary() : withOpacity(tokens::textPrimary(), m_dim ? 0.48 : 0.88));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected;
    bool m_dim;
};

// The self-drawn gaze switch of page previews, where the desktop's own switch would
// not render the same everywhere.
class PreviewSwitch : public ClickableSurface
{
public:
    // only marks the single connected display: the switch is drawn at 0.7 opacity, with a grey
    // knob and never the blue tint.
    PreviewSwitch(bool on, bool only)
        : m_on(on)
        , m_only(only)
    {
        setAccessibleValue(this, on ? QStringLiteral("On") : QStringLiteral("Off"));
        setFixedSize(34, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_only ? 0.7 : 1.0);
        const QColor blue = SettingsSwitch::tintColor();
        // Inset by 0.45, half the 0.9 pen, so the track's border is not clipped.
        const QRectF track = QRectF(rect()).adjusted(0.45, 0.45, -0.45, -0.45);
        p.setBrush(m_on && !m_only ? withOpacity(blue, 0.24) : whiteWithOpacity(0.08));
        p.setPen(QPen(m_only ? whiteWithOpacity(0.12) : m_on ? withOpacity(blue, 0.44) : whiteWithOpacity(0.14), 0.9));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // A 12-wide knob with a 3 margin: at the fixed width of 34 it sits at x = 19 when on and
        // at x = 3 when off.
        const QRectF knob(m_on ? width() - 3 - 12 : 3, 3, 12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 20)); // the knob's soft shadow, 1 pt down
        // The shadow is two ellipses 1 below the knob: a wider, fainter one and a tighter, darker
        // one.
        p.drawEllipse(knob.translated(0, 1).adjusted(-1.5, -1.5, 1.5, 1.5));
        p.setBrush(QColor(0, 0, 0, 51));
        p.drawEllipse(knob.translated(0, 1));
        p.setBrush(m_only ? whiteWithOpacity(0.72) : m_on ? blue : whiteWithOpacity(0.92));
        p.drawEllipse(knob);
        if (focusring::isVisible(this)) {
            // The focus ring is drawn at full opacity even when the only display's switch is
            // faded.
            p.setOpacity(1);
            p.setBrush(Qt::NoBrush);
            p.setPen(focusRingPen());
            p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        }
    }

private:
    bool m_on;
    bool m_only;
};

} // namespace

using namespace devicespage;

MonitorRow::MonitorRow(const CalibrationConnectedDisplay &display, const HomeCalibrationDisplayStatus &status,
                       bool enabled, bool only, int zones, QWidget *parent)
    : RoundedBackdrop(12, whiteWithOpacity(enabled ? 0.04 : 0.025), whiteWithOpacity(enabled ? 0.08 : 0.05), 0.8,
                      parent)
{
    // Only the calibrated state shows its status line in the tertiary colour; any other state uses
    // its own tint.
    const bool calibrated = status.state == QLatin1String(calibration_state::kCalibrated);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);

    auto *left = new QHBoxLayout;
    left->setSpacing(8);
    left->addWidget(statusDot(stateTint(status.state)), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(oneLine(display.displayName, tokens::rowLabelFont(), tokens::textPrimary()));
    if (display.isPrimary)
        title->addWidget(new MainBadge, 0, Qt::AlignVCenter);
    title->addStretch(1);
    texts->addLayout(title);
    QLabel *statusLine = makeTokenLabel(monitorStatusText(status), tokens::rowDetailFont(),
                                        calibrated ? tokens::textTertiary() : stateTint(status.state));
    statusLine->setObjectName(QStringLiteral("status"));
    texts->addWidget(statusLine);
    left->addLayout(texts, 1);
    line->addLayout(left, 1);
    line->addSpacing(8); // the flexible space's minimum

    auto *right = new QHBoxLayout;
    right->setSpacing(14);
    // The zone group and the switch sit to the right of the flexible space, at their own fixed
    // widths.
    right->addWidget(zoneGroup(display, zones, enabled), 0, Qt::AlignVCenter);

    right->addWidget(gazeSwitch(display, enabled, only), 0, Qt::AlignVCenter);
    line->addLayout(right);
}

// "Zones" with the 4, 6 and 8 buttons of one display.
QWidget *MonitorRow::zoneGroup(const CalibrationConnectedDisplay &display, int zones, bool enabled)
{
    auto *group =
        new RoundedBackdrop(9, whiteWithOpacity(enabled ? 0.055 : 0.03), whiteWithOpacity(enabled ? 0.12 : 0.07), 0.9);
    group->setFixedSize(164, 30);
    auto *groupLine = new QHBoxLayout(group);
    groupLine->setContentsMargins(10, 0, 10, 0);
    groupLine->setSpacing(10);
    QFont zonesFont = tokens::captionFont();
    zonesFont.setWeight(QFont::Medium);
    QLabel *zonesLabel =
        makeTokenLabel(QStringLiteral("Zones"), zonesFont, enabled ? tokens::textSecondary() : tokens::textTertiary());
    zonesLabel->setFixedWidth(34);
    groupLine->addWidget(zonesLabel);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // A button is selected only when n equals zones, so a count other than 4, 6 or 8 leaves none
    // of them selected.
    for (int n : {4, 6, 8}) {
        auto *button = new ZoneButton(n, n == zones, enabled);
        button->setObjectName(zoneButtonName(display.displayID, n));
        button->setToolTip(QStringLiteral("Use %1 gaze zones on %2").arg(n).arg(display.displayName));
        button->setAccessibleName(QStringLiteral("%1 gaze zones on %2").arg(n).arg(display.displayName));
        // n is captured per button, so each emits the count on its own label.
        connect(button, &QAbstractButton::clicked, this, [this, n] { emit zoneCountChosen(n); });
        buttons->addWidget(button);
    }
    groupLine->addLayout(buttons);
    return group;
}

// The display's gaze switch in a frame of its own; the only display's stays on.
QWidget *MonitorRow::gazeSwitch(const CalibrationConnectedDisplay &display, bool enabled, bool only)
{
    // The row is rebuilt after every flip, so the on state captured at build time matches what the
    // switch shows.
    const bool isOn = enabled;
    const QString help = only ? QStringLiteral("The only connected monitor stays enabled")
                              : (isOn ? QStringLiteral("Disable") : QStringLiteral("Enable")) +
                                    QStringLiteral(" gaze activation on ") + display.displayName;
    const QString label = QStringLiteral("Gaze activation on ") + display.displayName;
    QAbstractButton *gaze = nullptr;
    // With this variable set, the painted PreviewSwitch is used; a click on it emits the opposite
    // of the captured state, and nothing at all for the only display.
    if (qEnvironmentVariableIsSet("QUILLMERE_PREVIEW_PAGE")) {
        gaze = new PreviewSwitch(isOn, only);
        gaze->setAccessibleName(label);
        connect(gaze, &QAbstractButton::clicked, this, [this, isOn, only] {
            if (!only)
                emit gazeSwitched(!isOn);
        });
    } else {
        auto *toggle = new SettingsSwitch(label, isOn);
        // The only display's real switch is disabled, so it cannot be toggled off from here.
        if (only) {
            toggle->setTint(tokens::textTertiary());
            toggle->setDisabledOpacity(0.6);
            toggle->setEnabled(false);
        }
        // toggled's checked value is forwarded as the requested on state.
        connect(toggle, &QAbstractButton::toggled, this, &MonitorRow::gazeSwitched);
        gaze = toggle;
    }
    // The name goes on the switch itself, not on its frame, so DevicesPageView::gazeSwitch returns
    // a button.
    gaze->setObjectName(gazeSwitchName(display.displayID));
    gaze->setToolTip(help);
    auto *switchFrame = new QWidget;
    // The frame keeps the column 34 wide, the preview switch's width, whichever switch is used.
    switchFrame->setFixedWidth(34);
    auto *switchLine = new QHBoxLayout(switchFrame);
    switchLine->setContentsMargins(0, 0, 0, 0);
    switchLine->addWidget(gaze, 0, Qt::AlignCenter);
    return switchFrame;
}

} // namespace quillmere
