/*
 * Builds the devices settings page as one replaceable content widget inside a fixed outer layout.
 * Each configuration change, snapshot change or change in whether a run is going calls rebuild,
 * which derives a fresh DevicesPageState and assembles the monitors card, the layout card and,
 * when there are any, the disconnected monitors from it. Card signals become configuration edits
 * through the page rules on the ConfigManager, or calibration runs through the
 * PageCalibrationLaunch the page owns. The read-only accessors at the end find the shown controls
 * again by the object names the cards give them, so they only ever see the latest content.
 */
#include "settings/devices/DevicesPageView.h"

#include "calibration/PageCalibrationLaunch.h"
#include "components/CalibrationErrorAlert.h"
#include "components/DisplayLayoutPreviewView.h"
#include "components/SectionHeaderView.h"
#include "components/ViewAppearance.h"
#include "runtime_files/ConfigManager.h"
#include "settings/devices/DevicesPageParts.h"
#include "settings/devices/DevicesPageRules.h"
#include "settings/devices/DisconnectedMonitorsCard.h"
#include "settings/devices/MonitorLayoutCard.h"
#include "settings/devices/MonitorsCard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr int kHeaderGap = 3;
constexpr int kSectionGap = 12;

} // namespace

// m_launch must exist before m_alert, which takes it by reference; the initialisers run in the
// header's member order, where m_launch comes first.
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
    // The first build runs here, after the connections, so the page has content before any of
    // those signals fire.
    rebuild();
    // Each time the page becomes visible it asks the launch for a fresh calibration snapshot.
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this,
            [this] { m_launch->refreshCalibrationSnapshot(); });
}

QMessageBox *DevicesPageView::alert() const
{
    return m_alert->box();
}

void DevicesPageView::rebuild()
{
    // Nothing from the previous build is reused except the focused control's object name, read
    // before the old content goes.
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
    auto *monitors = new MonitorsCard(state, m_launch->isCalibrating());
    connect(monitors, &MonitorsCard::zoneCountChosen, this,
            [this](const QString &displayID, int zones) { setDisplayZoneCount(*m_manager, zones, displayID); });
    connect(monitors, &MonitorsCard::gazeSwitched, this,
            [this, sorted = state.sortedDisplays](const QString &displayID, bool on) {
                // The copy taken before the edit is compared with the configuration afterwards to
                // tell whether setDisplayGazeEnabled changed anything.
                const QuillmereAppConfig before = m_manager->config();
                setDisplayGazeEnabled(*m_manager, on, displayID, sorted);
                // The last enabled display stays on although the switch was flipped: redraw it
                // back. A change redraws through the configuration's own signal.
                if (m_manager->config() == before)
                    rebuild();
            });
    // The action id is handed on as is; runAction derives its own state.
    connect(monitors, &MonitorsCard::actionChosen, this, &DevicesPageView::runAction);
    page->addWidget(monitors);
    page->addSpacing(kSectionGap);
    page->addWidget(new SectionHeaderView(QStringLiteral("Monitor Layout")));
    page->addSpacing(kHeaderGap);
    page->addWidget(new MonitorLayoutCard(state));
    // The whole disconnected section, header and gaps included, appears only when at least one
    // disconnected status exists.
    if (!state.disconnectedStatuses.isEmpty()) {
        page->addSpacing(kSectionGap);
        page->addWidget(new SectionHeaderView(QStringLiteral("Disconnected Monitors")));
        page->addSpacing(kHeaderGap);
        page->addWidget(new DisconnectedMonitorsCard(state));
    }
    // The stretch takes the leftover height so the cards stay packed at the top.
    page->addStretch(1);

    // The old content may be inside one of its own click handlers: it goes once
    // control is back in the event loop.
    if (m_content) {
        // The old tree lives until the event loop deletes it; hiding it first keeps it from
        // showing alongside the new content meanwhile.
        m_content->hide();
        m_outer->removeWidget(m_content);
        m_content->deleteLater();
    }
    // m_content is a QPointer, so it reads null if the content widget is ever deleted by other
    // means.
    m_content = content;
    m_outer->addWidget(content);
    content->show();
    // Focus comes back only to a control the cards name; if the named control is absent from the
    // new tree, say its display disconnected, findChild returns null and no widget gets the focus.
    if (!focused.isEmpty()) {
        if (auto *widget = content->findChild<QWidget *>(focused))
            widget->setFocus(Qt::OtherFocusReason);
    }
}

void DevicesPageView::runAction(const QString &id)
{
    // The state now: the snapshot may have changed since the buttons were made.
    runConfigurationAction(*m_launch, devicesPageState(m_launch->calibrationSnapshot(), m_manager->config()), id);
}

QAbstractButton *DevicesPageView::gazeSwitch(const QString &displayID) const
{
    // Null when there is no content yet or no row of that display, such as a sorted display
    // without a connected status.
    return m_content ? m_content->findChild<QAbstractButton *>(devicespage::gazeSwitchName(displayID)) : nullptr;
}

QAbstractButton *DevicesPageView::zoneButton(const QString &displayID, int zoneCount) const
{
    return m_content ? m_content->findChild<QAbstractButton *>(devicespage::zoneButtonName(displayID, zoneCount))
                     : nullptr;
}

QList<QAbstractButton *> DevicesPageView::actionButtons() const
{
    QList<QAbstractButton *> buttons;
    if (!m_content)
        return buttons;
    // The "action:" prefix is the one MonitorsCard gives its calibrate buttons.
    for (QAbstractButton *button : m_content->findChildren<QAbstractButton *>()) {
        if (button->objectName().startsWith(QLatin1String("action:")))
            buttons << button;
    }
    return buttons;
}

QString DevicesPageView::warningText() const
{
    // The "warning" label exists only when devicesWarningLine returned a line, so an empty string
    // means no warning is shown.
    const auto *line = m_content ? m_content->findChild<QLabel *>(QStringLiteral("warning")) : nullptr;
    return line ? line->text() : QString();
}

QStringList DevicesPageView::statusTexts() const
{
    QStringList texts;
    if (m_content) {
        // "status" is the name MonitorRow gives each row's status line.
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
    // Returns the first preview found in the content tree, which is the one in the layout card.
    return m_content ? m_content->findChild<DisplayLayoutPreviewView *>() : nullptr;
}

} // namespace quillmere
