/*
 * Assembles the home page from four cards (Get Started, Configure, Input Devices and Usage) and
 * keeps them in step with the configuration, the usage statistics and the device list. User
 * actions go out through the HomePageRules writers to ConfigManager. configChanged and
 * devicesRefreshed come back into refresh, which redraws every card from the stored configuration.
 * The page also runs the pending home calibration: when AppState requests it and the page is on
 * screen, a single-shot timer launches a full multi-display calibration. The remaining accessors
 * expose the cards' widgets.
 */
#include "settings/home/HomePageView.h"

#include "calibration/CalibrationRunner.h"
#include "calibration/PageCalibrationLaunch.h"
#include "components/CalibrationErrorAlert.h"
#include "components/FittedLabel.h"
#include "components/SettingsSection.h"
#include "components/ViewAppearance.h"
#include "runtime_files/ConfigManager.h"
#include "services/AppState.h"
#include "services/DeviceDiscovery.h"
#include "settings/home/ConfigureCard.h"
#include "settings/home/GetStartedCard.h"
#include "settings/home/InputDevicesCard.h"
#include "settings/home/StatsManager.h"
#include "settings/home/UsageCard.h"

#include <QMessageBox>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr int kSectionGap = 16;

void addSection(QVBoxLayout *page, const QString &title, QWidget *card, bool last = false)
{
    addSettingsSection(page, title, card);
    // The last section gets no trailing gap; the page's stretch follows it instead.
    if (!last)
        page->addSpacing(kSectionGap);
}

} // namespace

// m_lastCalibrationPath starts at the stored path, so the first refresh does not refresh the
// calibration snapshot.
HomePageView::HomePageView(const AppContext &context, const LaunchValues &launch, QWidget *parent)
    : QWidget(parent)
    , m_appState(context.appState)
    , m_manager(context.configManager)
    , m_stats(context.statsManager())
    , m_devices(new DeviceDiscovery(this))
    , m_launch(new PageCalibrationLaunch(*context.configManager, *context.runner, launch,
                                         PageCalibrationLaunch::homePageRefreshDelays(), this))
    , m_alert(new CalibrationErrorAlert(*m_launch, this))
    , m_lastCalibrationPath(context.configManager->config().calibration_path)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_getStarted = new GetStartedCard;
    addSection(page, QStringLiteral("Get Started"), m_getStarted);
    m_configure = new ConfigureCard;
    addSection(page, QStringLiteral("Configure"), m_configure);
    m_inputDevices = new InputDevicesCard;
    addSection(page, QStringLiteral("Input Devices"), m_inputDevices);
    m_usage = new UsageCard;
    addSection(page, QStringLiteral("Usage"), m_usage, true);
    page->addStretch(1);

    connect(m_getStarted, &GetStartedCard::editShortcutsRequested, this,
            [this] { m_appState->setSelectedPage(SettingsPage::shortcuts); });
    connect(m_configure, &ConfigureCard::modeChosen, this,
            [this](const QString &value) { chooseMode(*m_manager, value); });
    connect(m_configure, &ConfigureCard::activationChosen, this,
            [this](const QString &value) { chooseActivation(*m_manager, value); });
    // Each device menu is filled just before it opens, so it lists the devices known at that
    // moment.
    connect(m_inputDevices, &InputDevicesCard::menuAboutToShow, this, &HomePageView::fillDeviceMenu);
    connect(m_inputDevices, &InputDevicesCard::deviceChosen, this,
            [this](DeviceKind kind, const QString &name) { chooseDevice(*m_manager, kind, name); });

    // Single shot: each accepted request delays the launch once by kPendingLaunchDelay.
    m_pendingLaunch.setSingleShot(true);
    m_pendingLaunch.setInterval(kPendingLaunchDelay);
    connect(&m_pendingLaunch, &QTimer::timeout, this,
            [this] { m_launch->launchCalibration(CalibrationSessionScope::fullMultiDisplay, {}); });

    connect(m_manager, &ConfigManager::configChanged, this, &HomePageView::refresh);
    connect(m_stats, &StatsManager::statsChanged, this, &HomePageView::refreshUsage);
    connect(m_devices, &DeviceDiscovery::devicesRefreshed, this, &HomePageView::refresh);
    // A request made while the page is on screen is handled at once; one made while it is hidden
    // waits for the appeared signal.
    connect(m_appState, &AppState::shouldStartCalibrationOnHomeAppearChanged, this, [this](bool start) {
        if (start && m_appearance->isOnScreen())
            startPendingHomeCalibration();
    });
    refresh();
    refreshUsage();
    m_appearance = new ViewAppearance(this);
    // On each appearance the calibration snapshot is refreshed before any pending request is
    // checked.
    connect(m_appearance, &ViewAppearance::appeared, this, [this] {
        m_launch->refreshCalibrationSnapshot();
        startPendingHomeCalibration();
    });
}

HomePageView::~HomePageView()
{
    // A launch still waiting when the page is destroyed is started at once instead of being
    // dropped.
    if (m_pendingLaunch.isActive()) {
        m_pendingLaunch.stop();
        m_launch->launchCalibration(CalibrationSessionScope::fullMultiDisplay, {});
    }
}

void HomePageView::startPendingHomeCalibration()
{
    // Does nothing while a calibration runs or a launch already waits.
    if (m_launch->isCalibrating() || m_pendingLaunch.isActive())
        return;
    if (!m_appState->shouldStartCalibrationOnHomeAppear())
        return;
    // The request is cleared before the timer starts, so one request leads to at most one launch.
    m_appState->setShouldStartCalibrationOnHomeAppear(false);
    m_pendingLaunch.start();
}

void HomePageView::refresh()
{
    const QuillmereAppConfig &config = m_manager->config();
    m_getStarted->setSteps(gettingStartedSteps(config));
    m_configure->setMode(config.primary_mode, modeHint(config));
    m_configure->setActivation(config.mic_mode, activationHint(config));
    for (DeviceKind kind : {DeviceKind::camera, DeviceKind::microphone})
        m_inputDevices->menuButton(kind)->setText(
            deviceButtonText(configuredDevice(config, kind), defaultDeviceName(kind)));
    // Disabled in Voice Only, which DeviceMenuButton paints dimmed.
    cameraMenu()->setEnabled(usesCamera(config));

    // The snapshot is refreshed only when the calibration path has changed, not on every
    // configuration change.
    if (config.calibration_path != m_lastCalibrationPath) {
        m_lastCalibrationPath = config.calibration_path;
        m_launch->refreshCalibrationSnapshot();
    }
}

void HomePageView::refreshUsage()
{
    const QuillmereStats &stats = m_stats->stats();
    // In order: words transcribed, windows activated, commands sent, then estimated time saved.
    m_usage->setFigures({usageCountText(stats.words_transcribed), usageCountText(stats.windows_activated),
                         usageCountText(stats.commands_sent), timeSavedText(m_stats->estimatedMinutesSaved())});
}

void HomePageView::fillDeviceMenu(DeviceKind kind)
{
    m_inputDevices->setMenuRows(
        kind, deviceMenuRows(configuredDevice(m_manager->config(), kind), defaultDeviceName(kind),
                             kind == DeviceKind::camera ? m_devices->cameras() : m_devices->microphones()));
}

QString HomePageView::defaultDeviceName(DeviceKind kind) const
{
    return kind == DeviceKind::camera ? m_devices->defaultCameraName() : m_devices->defaultMicName();
}

SegmentedSelector *HomePageView::modeSelector() const
{
    return m_configure->modeSelector();
}

SegmentedSelector *HomePageView::activationSelector() const
{
    return m_configure->activationSelector();
}

DeviceMenuButton *HomePageView::cameraMenu() const
{
    return m_inputDevices->menuButton(DeviceKind::camera);
}

DeviceMenuButton *HomePageView::microphoneMenu() const
{
    return m_inputDevices->menuButton(DeviceKind::microphone);
}

QAbstractButton *HomePageView::editShortcutsButton() const
{
    return m_getStarted->editShortcutsButton();
}

QStringList HomePageView::stepTexts() const
{
    QStringList texts;
    for (const auto &step : m_getStarted->stepLabels())
        texts << step[0]->text() + QStringLiteral(" / ") + step[1]->text();
    return texts;
}

QList<std::array<FittedLabel *, 2>> HomePageView::stepLabels() const
{
    return m_getStarted->stepLabels();
}

QList<QWidget *> HomePageView::stepBadges() const
{
    return m_getStarted->stepBadges();
}

FittedLabel *HomePageView::modeHintLabel() const
{
    return m_configure->modeHintLabel();
}

FittedLabel *HomePageView::activationHintLabel() const
{
    return m_configure->activationHintLabel();
}

QString HomePageView::activationHintText() const
{
    return m_configure->activationHintLabel()->text();
}

QStringList HomePageView::usageTexts() const
{
    return m_usage->figures();
}

QMessageBox *HomePageView::alert() const
{
    return m_alert->box();
}

} // namespace quillmere
