#include "onboarding/GazeSetupView.h"

#include "calibration/DisplayZoneRules.h"
#include "components/CalibrationDisplayMapView.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"
#include "components/ViewAppearance.h"
#include "onboarding/CameraListPopup.h"
#include "onboarding/CenteredColumn.h"
#include "onboarding/DeviceNames.h"
#include "onboarding/GazeSetupCameraSection.h"
#include "onboarding/GazeSetupDurationLine.h"
#include "onboarding/GazeSetupFooter.h"
#include "onboarding/GazeSetupHeader.h"
#include "onboarding/GazeSetupMonitorsSection.h"
#include "onboarding/GazeSetupRules.h"
#include "onboarding/HoverHintModifier.h"
#include "platform/ScreenChanges.h"
#include "runtime_files/ConfigManager.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace quillmere {
namespace {

constexpr qreal kOuterPadding = 18;
constexpr qreal kRoomyHeight = 620;

} // namespace

GazeSetupView::GazeSetupView(ConfigManager *configManager, qreal contentMaxWidth, qreal selectionRowHeight,
                             QWidget *parent)
    : QWidget(parent)
    , m_configManager(configManager)
    , m_contentMaxWidth(contentMaxWidth)
    , m_devices(new DeviceDiscovery(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(int(kOuterPadding), 0, int(kOuterPadding), 0);
    outer->setSpacing(0);
    m_topSpacer = new QSpacerItem(0, m_outerSpacing, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_bottomSpacer = new QSpacerItem(0, m_outerSpacing, QSizePolicy::Minimum, QSizePolicy::Expanding);

    auto *column = new QWidget;
    auto *content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(15);

    content->addWidget(new GazeSetupHeader);
    auto *camera = new GazeSetupCameraSection(selectionRowHeight);
    m_cameraRow = camera->cameraRow();
    connect(m_cameraRow, &QAbstractButton::clicked, this, [this] {
        if (m_cameraRow->showsChevron())
            setCameraPickerPresented(!m_pickerPresented);
        else if (m_cameraHint)
            m_cameraHint->reveal();
    });
    content->addWidget(camera);
    m_monitors = new GazeSetupMonitorsSection;
    connect(m_monitors, &GazeSetupMonitorsSection::toggleRequested, this, &GazeSetupView::toggleDisplaySelection);
    connect(m_monitors, &GazeSetupMonitorsSection::mapReplaced, this, &GazeSetupView::placeMapCardsInTabOrder);
    content->addWidget(m_monitors);
    m_duration = new GazeSetupDurationLine;
    content->addWidget(m_duration);
    content->addWidget(new Divider(tokens::whiteWithOpacity(0.08)));
    auto *footer = new GazeSetupFooter;
    m_back = footer->backButton();
    m_start = footer->startButton();
    connect(footer, &GazeSetupFooter::backRequested, this, &GazeSetupView::backRequested);
    connect(footer, &GazeSetupFooter::startRequested, this, &GazeSetupView::startCalibrationFromSetup);
    content->addWidget(footer);

    m_holder = new CenteredColumn(column);
    outer->addItem(m_topSpacer);
    outer->addWidget(m_holder);
    outer->addItem(m_bottomSpacer);

    m_cameraList = new CameraListPopup(kCameraListWidth, this);
    connect(m_cameraList, &CameraListPopup::defaultCameraChosen, this, &GazeSetupView::selectDefaultCamera);
    connect(m_cameraList, &CameraListPopup::cameraChosen, this, &GazeSetupView::selectCamera);
    // Escape or a click outside closes the popup without a choice.
    connect(m_cameraList, &CameraListPopup::closed, this, [this] { m_pickerPresented = false; });

    if (m_configManager)
        connect(m_configManager, &ConfigManager::configChanged, this, &GazeSetupView::refreshFromState);
    connect(m_devices, &DeviceDiscovery::devicesRefreshed, this, &GazeSetupView::refreshFromState);
    connect(&platform::ScreenChanges::instance(), &platform::ScreenChanges::changed, this, [this] {
        m_devices->refreshDevices();
        refreshFromState();
    });

    refreshFromState();
    applyLayout(size());
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this, [this] {
        m_devices->refreshDevices();
        refreshFromState();
    });
}

GazeSetupView::~GazeSetupView() = default;

QList<CalibrationConnectedDisplay> GazeSetupView::connectedDisplays() const
{
    QList<CalibrationConnectedDisplay> displays = connectedCalibrationDisplays();
    sortConnectedDisplays(displays);
    return displays;
}

QSet<QString> GazeSetupView::selectedDisplayIDs() const
{
    if (!m_configManager)
        return {};
    return targetedDisplayIDs(m_configManager->config(), connectedDisplays());
}

QString GazeSetupView::selectionCountText(int count)
{
    return gazesetup::selectionCountText(count);
}

QString GazeSetupView::selectionCountText() const
{
    return selectionCountText(int(selectedDisplayIDs().size()));
}

QString GazeSetupView::currentCameraLabel() const
{
    const QString name = m_configManager ? m_configManager->config().camera_name.trimmed() : QString();
    return shownDeviceName(name.isEmpty() ? m_devices->defaultCameraName() : name);
}

QString GazeSetupView::durationText() const
{
    return gazesetup::durationText(int(selectedDisplayIDs().size()));
}

void GazeSetupView::toggleDisplaySelection(const CalibrationConnectedDisplay &display)
{
    gazesetup::toggleDisplay(m_configManager, display, connectedDisplays());
}

void GazeSetupView::startCalibrationFromSetup()
{
    if (!m_configManager)
        return;
    emit startCalibrationRequested(orderedTargetedDisplays(m_configManager->config(), connectedDisplays()));
}

void GazeSetupView::selectDefaultCamera()
{
    gazesetup::selectCamera(m_configManager, QString());
    setCameraPickerPresented(false);
}

void GazeSetupView::selectCamera(const CaptureDevice &device)
{
    gazesetup::selectCamera(m_configManager, device.localizedName);
    setCameraPickerPresented(false);
}

void GazeSetupView::setCameraPickerPresented(bool presented)
{
    if (presented && m_devices->cameras().size() < 2)
        presented = false;
    if (presented == m_pickerPresented)
        return;
    m_pickerPresented = presented;
    if (presented) {
        showCameraList();
        m_cameraList->adjustSize();
        m_cameraList->move(m_cameraRow->mapToGlobal(QPoint(0, m_cameraRow->height() + 4)));
        m_cameraList->show();
    } else {
        m_cameraList->hide();
    }
}

QFrame *GazeSetupView::cameraList() const
{
    return m_cameraList;
}

QList<CameraListEntry *> GazeSetupView::cameraListEntries() const
{
    return m_cameraList->entries();
}

CalibrationDisplayMapView *GazeSetupView::displayMap() const
{
    return m_monitors->map();
}

void GazeSetupView::showCameraList()
{
    m_cameraList->showCameras(m_devices->defaultCameraName(), m_devices->cameras(),
                              m_configManager ? m_configManager->config().camera_name : QString());
}

int GazeSetupView::columnWidth() const
{
    return m_holder->columnWidth();
}

void GazeSetupView::refreshFromState()
{
    const bool picker = m_devices->cameras().size() >= 2;
    m_cameraRow->setLabel(currentCameraLabel());
    m_cameraRow->setShowsChevron(picker);
    if (!picker) {
        if (!m_cameraHint)
            m_cameraHint = new HoverHintModifier(m_cameraRow, QStringLiteral("Only camera available"));
        setCameraPickerPresented(false);
    } else if (m_cameraHint) {
        delete m_cameraHint;
        m_cameraHint = nullptr;
    }
    if (m_pickerPresented)
        showCameraList();

    const QList<CalibrationConnectedDisplay> displays = connectedDisplays();
    const QSet<QString> selectedIDs =
        m_configManager ? targetedDisplayIDs(m_configManager->config(), displays) : QSet<QString>();
    m_monitors->showDisplays(displays, selectedIDs);
    const int selected = int(selectedIDs.size());
    m_monitors->setCountText(selectionCountText(selected));
    m_duration->setText(durationText());
    m_start->setEnabled(selected > 0);
}

void GazeSetupView::placeMapCardsInTabOrder()
{
    // Made after the footer, the cards would come after its buttons in the Tab order;
    // they go where they are shown, right after the camera row.
    CalibrationDisplayMapView *map = m_monitors->map();
    QWidgetList cards;
    for (QWidget *w = map->nextInFocusChain(); w != map; w = w->nextInFocusChain()) {
        if (map->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            cards << w;
    }
    QWidget *previous = m_cameraRow;
    for (QWidget *card : std::as_const(cards)) {
        QWidget::setTabOrder(previous, card);
        previous = card;
    }
}

void GazeSetupView::resizeEvent(QResizeEvent *event)
{
    applyLayout(event->size());
    QWidget::resizeEvent(event);
}

void GazeSetupView::applyLayout(const QSize &size)
{
    m_outerSpacing = size.height() < kRoomyHeight ? 14 : 22;
    m_topSpacer->changeSize(0, m_outerSpacing, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_bottomSpacer->changeSize(0, m_outerSpacing, QSizePolicy::Minimum, QSizePolicy::Expanding);
    const qreal width = std::min(std::max(size.width() - 2 * kOuterPadding, 0.0), m_contentMaxWidth);
    m_holder->setColumnWidth(int(std::round(width)));
    if (layout())
        layout()->invalidate();
}

} // namespace quillmere
