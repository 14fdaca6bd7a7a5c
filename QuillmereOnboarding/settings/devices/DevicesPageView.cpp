#include "settings/devices/DevicesPageView.h"

#include "calibration/PageCalibrationLaunch.h"
#include "components/AccessibleValue.h"
#include "components/CalibrationErrorAlert.h"
#include "components/ClickableSurface.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/DisplayLayoutPreviewView.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/RoundedBackdrop.h"
#include "components/SectionHeaderView.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsSwitch.h"
#include "components/StatusDot.h"
#include "components/TokenLabel.h"
#include "components/ViewAppearance.h"
#include "platform/ProductTexts.h"
#include "runtime_files/ConfigManager.h"
#include "settings/devices/CalibrationStatusTint.h"
#include "settings/devices/DevicesPageRules.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

namespace {

using tokens::whiteWithOpacity;
using tokens::withOpacity;

constexpr int kHeaderGap = 3;
constexpr int kSectionGap = 12;
const QString kEllipsis = QStringLiteral("\u2026");

QString zoneName(const QString &displayID, int zones)
{
    return QStringLiteral("zone:%1:%2").arg(displayID).arg(zones);
}

QString switchName(const QString &displayID)
{
    return QStringLiteral("gaze:") + displayID;
}

// The 6 pt status dot, 4 pt down from the top of its line.
StatusDot *statusDot(const QColor &color)
{
    return new StatusDot(color, QRectF(0, 4, 6, 6));
}

// "MAIN" on a faint capsule.
class MainBadge : public QWidget
{
public:
    MainBadge()
    {
        const QFontMetricsF metrics(font());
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
        const QRectF track = QRectF(rect()).adjusted(0.45, 0.45, -0.45, -0.45);
        p.setBrush(m_on && !m_only ? withOpacity(blue, 0.24) : whiteWithOpacity(0.08));
        p.setPen(QPen(m_only ? whiteWithOpacity(0.12) : m_on ? withOpacity(blue, 0.44) : whiteWithOpacity(0.14), 0.9));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const QRectF knob(m_on ? width() - 3 - 12 : 3, 3, 12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 20)); // the knob's soft shadow, 1 pt down
        p.drawEllipse(knob.translated(0, 1).adjusted(-1.5, -1.5, 1.5, 1.5));
        p.setBrush(QColor(0, 0, 0, 51));
        p.drawEllipse(knob.translated(0, 1));
        p.setBrush(m_only ? whiteWithOpacity(0.72) : m_on ? blue : whiteWithOpacity(0.92));
        p.drawEllipse(knob);
        if (focusring::isVisible(this)) {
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

// A calibrate button of the action bar.
class ActionButton : public ClickableSurface
{
public:
    ActionButton(const QString &title, bool calibrating)
    {
        setText(calibrating ? kEllipsis : title);
        setAccessibleName(title);
        setEnabled(!calibrating);
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF metrics(font());
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(text()) + 20)), int(std::ceil(metrics.height() + 10)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7);
        p.fillPath(shape, whiteWithOpacity(0.05));
        p.strokePath(shape, focusring::isVisible(this) ? focusRingPen() : QPen(whiteWithOpacity(0.16), 1));
        p.setFont(font());
        p.setPen(isEnabled() ? tokens::textPrimary() : tokens::textTertiary());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QFont font() { return tokens::systemFont(11, QFont::DemiBold); }
};

FittedLabel *oneLine(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new FittedLabel(text);
    label->setTextFont(font);
    label->setColor(color);
    label->setMaximumLines(1);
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

} // namespace

DevicesPageView::DevicesPageView(const AppContext &context, const LaunchValues &launch, QWidget *parent)
    : QWidget(parent)
    , m_manager(context.configManager)
    , m_launch(new PageCalibrationLaunch(*context.configManager, *context.runner, launch,
                                         PageCalibrationLaunch::devicesPageRefreshDelays(), this))
    , m_alert(new CalibrationErrorAlert(*m_launch, this))
    , m_outer(new QVBoxLayout(this))
{
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    connect(m_manager, &ConfigManager::configChanged, this, &DevicesPageView::rebuild);
    connect(m_launch, &PageCalibrationLaunch::calibrationSnapshotChanged, this, &DevicesPageView::rebuild);
    connect(m_launch, &PageCalibrationLaunch::isCalibratingChanged, this, &DevicesPageView::rebuild);
    rebuild();
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this,
            [this] { m_launch->refreshCalibrationSnapshot(); });
}

QMessageBox *DevicesPageView::alert() const
{
    return m_alert->box();
}

void DevicesPageView::rebuild()
{
    const DevicesPageState state = devicesPageState(m_launch->calibrationSnapshot(), m_manager->config());
    // The control that had the keyboard focus gets it back in the new content.
    const QString focused = m_content && m_content->focusWidget() && m_content->focusWidget()->hasFocus()
                                ? m_content->focusWidget()->objectName()
                                : QString();

    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new SectionHeaderView(QStringLiteral("Monitors & Zones")));
    page->addSpacing(kHeaderGap);
    page->addWidget(monitorsCard(state));
    page->addSpacing(kSectionGap);
    page->addWidget(new SectionHeaderView(QStringLiteral("Monitor Layout")));
    page->addSpacing(kHeaderGap);
    page->addWidget(layoutCard(state));
    if (!state.disconnectedStatuses.isEmpty()) {
        page->addSpacing(kSectionGap);
        page->addWidget(new SectionHeaderView(QStringLiteral("Disconnected Monitors")));
        page->addSpacing(kHeaderGap);
        page->addWidget(disconnectedCard(state));
    }
    page->addStretch(1);

    // The old content may be inside one of its own click handlers: it goes once
    // control is back in the event loop.
    if (m_content) {
        m_content->hide();
        m_outer->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    m_outer->addWidget(content);
    content->show();
    if (!focused.isEmpty()) {
        if (auto *widget = content->findChild<QWidget *>(focused))
            widget->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *DevicesPageView::monitorsCard(const DevicesPageState &state)
{
    auto *card = new SettingsCardSurface;
    auto *stack = cardStack(card, 5);
    stack->addWidget(oneLine(QStringLiteral("Enable gaze activation per monitor and choose 4, 6, or 8 target zones."),
                             tokens::captionFont(), tokens::textSecondary()));
    if (const auto warning = devicesWarningLine(state)) {
        QLabel *line = makeTokenLabel(*warning, tokens::captionFont(), tokens::warningAmber());
        line->setObjectName(QStringLiteral("warning"));
        line->setWordWrap(true);
        stack->addWidget(line);
    }
    auto *rows = new QVBoxLayout;
    rows->setSpacing(4);
    for (qsizetype i = 0; i < state.sortedDisplays.size(); ++i) {
        if (QWidget *row = monitorRow(state, i))
            rows->addWidget(row);
    }
    stack->addLayout(rows);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addStretch(1);
    for (const ConfigurationAction &action : configurationActions(state)) {
        auto *button = new ActionButton(action.title, m_launch->isCalibrating());
        button->setObjectName(QStringLiteral("action:") + action.id);
        connect(button, &QAbstractButton::clicked, this, [this, id = action.id] { runAction(id); });
        bar->addWidget(button);
    }
    stack->addLayout(bar);
    return card;
}

QWidget *DevicesPageView::monitorRow(const DevicesPageState &state, qsizetype index)
{
    const CalibrationConnectedDisplay &display = state.sortedDisplays.at(index);
    const auto status = state.connectedStatus(display.displayID);
    if (!status)
        return nullptr;
    const bool enabled = state.enabledDisplayIDs.contains(display.displayID);
    const bool only = state.sortedDisplays.size() == 1;
    const int zones = state.zoneCountsByDisplay.value(display.displayID, 4);
    const bool calibrated = status->state == QLatin1String(calibration_state::kCalibrated);

    auto *row =
        new RoundedBackdrop(12, whiteWithOpacity(enabled ? 0.04 : 0.025), whiteWithOpacity(enabled ? 0.08 : 0.05), 0.8);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);

    auto *left = new QHBoxLayout;
    left->setSpacing(8);
    left->addWidget(statusDot(stateTint(status->state)), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(oneLine(display.displayName, tokens::rowLabelFont(), tokens::textPrimary()));
    if (display.isPrimary)
        title->addWidget(new MainBadge, 0, Qt::AlignVCenter);
    title->addStretch(1);
    texts->addLayout(title);
    QLabel *statusLine = makeTokenLabel(monitorStatusText(*status), tokens::rowDetailFont(),
                                        calibrated ? tokens::textTertiary() : stateTint(status->state));
    statusLine->setObjectName(QStringLiteral("status"));
    texts->addWidget(statusLine);
    left->addLayout(texts, 1);
    line->addLayout(left, 1);
    line->addSpacing(8); // the flexible space's minimum

    auto *right = new QHBoxLayout;
    right->setSpacing(14);
    right->addWidget(zoneGroup(display, zones, enabled), 0, Qt::AlignVCenter);

    right->addWidget(gazeSwitch(state, display, enabled, only), 0, Qt::AlignVCenter);
    line->addLayout(right);
    return row;
}

// "Zones" with the 4, 6 and 8 buttons of one display.
QWidget *DevicesPageView::zoneGroup(const CalibrationConnectedDisplay &display, int zones, bool enabled)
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
    for (int n : {4, 6, 8}) {
        auto *button = new ZoneButton(n, n == zones, enabled);
        button->setObjectName(zoneName(display.displayID, n));
        button->setToolTip(QStringLiteral("Use %1 gaze zones on %2").arg(n).arg(display.displayName));
        button->setAccessibleName(QStringLiteral("%1 gaze zones on %2").arg(n).arg(display.displayName));
        connect(button, &QAbstractButton::clicked, this,
                [this, n, id = display.displayID] { setDisplayZoneCount(*m_manager, n, id); });
        buttons->addWidget(button);
    }
    groupLine->addLayout(buttons);
    return group;
}

// The display's gaze switch in a frame of its own; the only display's stays on.
QWidget *DevicesPageView::gazeSwitch(const DevicesPageState &state, const CalibrationConnectedDisplay &display,
                                     bool enabled, bool only)
{
    const bool isOn = enabled;
    const QString help = only ? QStringLiteral("The only connected monitor stays enabled")
                              : (isOn ? QStringLiteral("Disable") : QStringLiteral("Enable")) +
                                    QStringLiteral(" gaze activation on ") + display.displayName;
    const QString label = QStringLiteral("Gaze activation on ") + display.displayName;
    const QList<CalibrationConnectedDisplay> sorted = state.sortedDisplays;
    const auto setEnabled = [this, id = display.displayID, sorted](bool on) {
        setDisplayGazeEnabled(*m_manager, on, id, sorted);
        // The last enabled display stays on although the switch was flipped: redraw
        // whether or not the configuration changed.
        rebuild();
    };
    QAbstractButton *gaze = nullptr;
    if (qEnvironmentVariableIsSet("QUILLMERE_PREVIEW_PAGE")) {
        gaze = new PreviewSwitch(isOn, only);
        gaze->setAccessibleName(label);
        connect(gaze, &QAbstractButton::clicked, this, [setEnabled, isOn, only] {
            if (!only)
                setEnabled(!isOn);
        });
    } else {
        auto *toggle = new SettingsSwitch(label, isOn);
        if (only) {
            toggle->setTint(tokens::textTertiary());
            toggle->setDisabledOpacity(0.6);
            toggle->setEnabled(false);
        }
        connect(toggle, &QAbstractButton::toggled, this, setEnabled);
        gaze = toggle;
    }
    gaze->setObjectName(switchName(display.displayID));
    gaze->setToolTip(help);
    auto *switchFrame = new QWidget;
    switchFrame->setFixedWidth(34);
    auto *switchLine = new QHBoxLayout(switchFrame);
    switchLine->setContentsMargins(0, 0, 0, 0);
    switchLine->addWidget(gaze, 0, Qt::AlignCenter);
    return switchFrame;
}

QWidget *DevicesPageView::layoutCard(const DevicesPageState &state)
{
    auto *card = new SettingsCardSurface;
    auto *stack = cardStack(card, 5);
    stack->addWidget(oneLine(platform::productText(platform::ProductText::displaysMatchSettings), tokens::captionFont(),
                             tokens::textSecondary()));
    QHash<QString, int> zones;
    for (auto it = state.zoneCountsByDisplay.cbegin(); it != state.zoneCountsByDisplay.cend(); ++it)
        zones.insert(it.key(), it.value());
    auto *preview = new DisplayLayoutPreviewView(state.sortedDisplays, state.enabledDisplayIDs, zones, true,
                                                 DisplayLayoutPreviewStyle::compact,
                                                 state.sortedDisplays.size() < 2 ? 164.0 : 220.0);
    stack->addWidget(preview);
    return card;
}

QWidget *DevicesPageView::disconnectedCard(const DevicesPageState &state)
{
    auto *card = new SettingsCardSurface;
    auto *stack = cardStack(card, 8);
    for (const HomeCalibrationDisplayStatus &status : state.disconnectedStatuses) {
        auto *row = new RoundedBackdrop(10, whiteWithOpacity(0.03), Qt::transparent, 0);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(8);
        line->addWidget(statusDot(stateTint(status.state)), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTokenLabel(status.displayName, tokens::rowLabelFont(), tokens::textPrimary()));
        QLabel *detail =
            makeTokenLabel(disconnectedStatusText(status), tokens::rowDetailFont(), tokens::textTertiary());
        detail->setObjectName(QStringLiteral("disconnected"));
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        stack->addWidget(row);
    }
    return card;
}

void DevicesPageView::runAction(const QString &id)
{
    const DevicesPageState state = devicesPageState(m_launch->calibrationSnapshot(), m_manager->config());
    if (id == QLatin1String("changed"))
        calibrateChangedDisplays(*m_launch, state);
    else
        calibrateAllDisplays(*m_launch, state);
}

QAbstractButton *DevicesPageView::gazeSwitch(const QString &displayID) const
{
    return m_content ? m_content->findChild<QAbstractButton *>(switchName(displayID)) : nullptr;
}

QAbstractButton *DevicesPageView::zoneButton(const QString &displayID, int zoneCount) const
{
    return m_content ? m_content->findChild<QAbstractButton *>(zoneName(displayID, zoneCount)) : nullptr;
}

QList<QAbstractButton *> DevicesPageView::actionButtons() const
{
    QList<QAbstractButton *> buttons;
    if (!m_content)
        return buttons;
    for (QAbstractButton *button : m_content->findChildren<QAbstractButton *>()) {
        if (button->objectName().startsWith(QLatin1String("action:")))
            buttons << button;
    }
    return buttons;
}

QString DevicesPageView::warningText() const
{
    const auto *line = m_content ? m_content->findChild<QLabel *>(QStringLiteral("warning")) : nullptr;
    return line ? line->text() : QString();
}

QStringList DevicesPageView::statusTexts() const
{
    QStringList texts;
    if (m_content) {
        for (const QLabel *label : m_content->findChildren<QLabel *>(QStringLiteral("status")))
            texts << label->text();
    }
    return texts;
}

QStringList DevicesPageView::disconnectedTexts() const
{
    QStringList texts;
    if (m_content) {
        for (const QLabel *label : m_content->findChildren<QLabel *>(QStringLiteral("disconnected")))
            texts << label->text();
    }
    return texts;
}

DisplayLayoutPreviewView *DevicesPageView::layoutPreview() const
{
    return m_content ? m_content->findChild<DisplayLayoutPreviewView *>() : nullptr;
}

} // namespace quillmere
