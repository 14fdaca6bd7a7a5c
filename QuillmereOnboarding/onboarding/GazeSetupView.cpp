/*
 * Builds the gaze setup step from painted button classes and a column of sections: header, camera
 * row, monitors map, duration line, divider and buttons. The column is centred by a CenteredColumn
 * between two expanding spacers. Every outside change funnels into refreshFromState, which rereads
 * the configuration and discovered devices and updates the camera label, chevron, hint, open
 * popup, display map, count, duration and start button: configuration changes, device refreshes,
 * screen changes and the view appearing. User choices go through editAndSave and never refresh
 * directly; they rely on the configChanged connection. applyLayout runs on every resize to pick
 * the outer spacing and column width.
 */
#include "onboarding/GazeSetupView.h"

#include "calibration/CalibrationHelpers.h"
#include "calibration/DisplayZoneRules.h"
#include "components/AccessibleValue.h"
#include "components/ButtonStyles.h"
#include "components/CalibrationDisplayMapView.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/LogoView.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"
#include "components/SymbolLabel.h"
#include "components/TokenLabel.h"
#include "components/ViewAppearance.h"
#include "onboarding/CenteredColumn.h"
#include "onboarding/DeviceNames.h"
#include "onboarding/HoverHintModifier.h"
#include "platform/ProductTexts.h"
#include "platform/ScreenChanges.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/ConfigManager.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace quillmere {
namespace {

// Horizontal padding on each side of the column; applyLayout subtracts it twice from the view
// width.
constexpr qreal kOuterPadding = 18;
// Views shorter than this get the tighter 14-pixel outer spacing instead of 22.
constexpr qreal kRoomyHeight = 620;
// Map geometry passed unchanged to each new CalibrationDisplayMapView.
constexpr int kMapHeight = 102;
constexpr qreal kCardHeight = 76;
constexpr qreal kCardSpacing = 10;
constexpr qreal kCanvasPadding = 12;

// Medium-weight system font at the given point size, shared by the camera row, list entries and
// count label.
QFont mediumFont(qreal points)
{
    return tokens::systemFont(points, QFont::Medium);
}

} // namespace

// ---- camera row

CameraRowView::CameraRowView(qreal minimumHeight, QWidget *parent)
    : QAbstractButton(parent)
    , m_minimumHeight(minimumHeight)
{
    // Takes all the width the layout offers but keeps its hinted height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

void CameraRowView::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    update();
}

void CameraRowView::setShowsChevron(bool shows)
{
    m_chevron = shows;
    setCursor(shows ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// Text width plus 60 pixels for the padding and symbols painted around it. The height is the
// larger of the minimum and the font's line height, so with a 38-pixel minimum the font only
// matters above 38.
QSize CameraRowView::sizeHint() const
{
    const QFontMetricsF metrics(mediumFont(12.5));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 60)),
                 int(std::ceil(std::max(m_minimumHeight, metrics.height()))));
}

void CameraRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 0.75 pen width, so the stroke falls wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
    painter.setPen(QPen(tokens::whiteWithOpacity(0.08), 0.75));
    painter.setBrush(tokens::whiteWithOpacity(0.045));
    painter.drawRoundedRect(box, 6, 6);

    // Content is placed from the left: 10 pixels of padding, the camera glyph, then an 8-pixel gap
    // before the text.
    qreal x = 10;
    const qreal camera = platform::SystemSymbols::glyphSide(11.5);
    platform::SystemSymbols::paint(painter, QRectF(x, (height() - camera) / 2, camera, camera),
                                   QStringLiteral("camera.fill"), 11.5, QFont::DemiBold, tokens::textTertiary());
    x += camera + 8;
    // The text's right limit starts 10 pixels in from the edge; a chevron and an 8-pixel gap are
    // taken from it when shown.
    qreal right = width() - 10;
    if (m_chevron) {
        const qreal chevron = platform::SystemSymbols::glyphSide(9.5);
        right -= chevron;
        platform::SystemSymbols::paint(painter, QRectF(right, (height() - chevron) / 2, chevron, chevron),
                                       QStringLiteral("chevron.up.chevron.down"), 9.5, QFont::DemiBold,
                                       tokens::textTertiary());
        right -= 8;
    }
    const QFont font = mediumFont(12.5);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(tokens::textPrimary());
    // Clamped at zero, so a row narrower than its symbols gets an empty text box rather than a
    // negative width.
    const qreal room = std::max<qreal>(0, right - x);
    painter.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, room));
    // Drawn last, so the focus ring lies over the fill and text.
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 6);
}

// ---- camera list entry

CameraListEntry::CameraListEntry(const QString &title, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CameraListEntry::sizeHint() const
{
    const QFontMetricsF metrics(mediumFont(12.5));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 40)), int(std::ceil(metrics.height() + 16)));
}

void CameraListEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Selected or hovered entries get the brighter 0.06 fill; the others get 0.03.
    painter.setBrush(tokens::whiteWithOpacity(m_selected || underMouse() ? 0.06 : 0.03));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const qreal side = platform::SystemSymbols::glyphSide(11);
    // A green checkmark marks the selected entry in place of the camera symbol.
    platform::SystemSymbols::paint(painter, QRectF(10, (height() - side) / 2, side, side),
                                   m_selected ? QStringLiteral("checkmark") : QStringLiteral("camera.fill"), 11,
                                   QFont::Medium, m_selected ? tokens::successGreen() : tokens::textSecondary());
    const QFont font = mediumFont(12.5);
    painter.setFont(font);
    painter.setPen(tokens::textPrimary());
    // The text starts after 10 pixels of padding, the glyph and an 8-pixel gap, and keeps 10
    // pixels free on the right.
    const qreal x = 10 + side + 8;
    const qreal room = std::max<qreal>(0, width() - x - 10);
    painter.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, room));
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 8);
}

// ---- the step

GazeSetupView::GazeSetupView(ConfigManager *configManager, qreal contentMaxWidth, qreal selectionRowHeight,
                             QWidget *parent)
    : QWidget(parent)
    , m_configManager(configManager)
    , m_contentMaxWidth(contentMaxWidth)
    , m_devices(new DeviceDiscovery(this))
{
    auto *outer = new QVBoxLayout(this);
    // Only horizontal margins; vertical room comes from the two spacers that applyLayout resizes.
    outer->setContentsMargins(int(kOuterPadding), 0, int(kOuterPadding), 0);
    outer->setSpacing(0);
    // Both spacers start at m_outerSpacing (22) and expand, so spare height is split above and
    // below the column.
    m_topSpacer = new QSpacerItem(0, m_outerSpacing, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_bottomSpacer = new QSpacerItem(0, m_outerSpacing, QSizePolicy::Minimum, QSizePolicy::Expanding);

    // The sections live in a plain widget that CenteredColumn wraps and sizes to the width set in
    // applyLayout.
    auto *column = new QWidget;
    auto *content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(15);

    content->addLayout(makeHeader());
    content->addLayout(makeCameraSection(selectionRowHeight));
    content->addLayout(makeMonitorsSection());
    content->addLayout(makeDurationLine());
    content->addWidget(new Divider(tokens::whiteWithOpacity(0.08)));
    content->addLayout(makeButtons());

    m_holder = new CenteredColumn(column);
    outer->addItem(m_topSpacer);
    outer->addWidget(m_holder);
    outer->addItem(m_bottomSpacer);

    makeCameraList();

    // Without a manager there are no configuration notifications; device and screen changes still
    // refresh.
    if (m_configManager)
        connect(m_configManager, &ConfigManager::configChanged, this, &GazeSetupView::refreshFromState);
    connect(m_devices, &DeviceDiscovery::devicesRefreshed, this, &GazeSetupView::refreshFromState);
    // A screen change can alter both devices and displays, so devices are queried again before the
    // refresh.
    connect(&platform::ScreenChanges::instance(), &platform::ScreenChanges::changed, this, [this] {
        m_devices->refreshDevices();
        refreshFromState();
    });

    // The first refresh fills every label and the map before the first layout pass.
    refreshFromState();
    applyLayout(size());
    // Each time the view appears, the device list is refreshed, so cameras plugged in while it was
    // hidden show up.
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this, [this] {
        m_devices->refreshDevices();
        refreshFromState();
    });
}

GazeSetupView::~GazeSetupView() = default;

// The logo beside the title and subtitle.
QHBoxLayout *GazeSetupView::makeHeader()
{
    auto *header = new QHBoxLayout;
    header->setSpacing(11);
    auto *logo = new LogoView(LogoSize::md, 0, 0.09140625);
    hideFromAccessibility(logo);
    header->addWidget(logo, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(makeTokenLabel(QStringLiteral("Set up gaze control"), tokens::systemFont(24, QFont::DemiBold),
                                     tokens::textPrimary()));
    titles->addWidget(makeTokenLabel(QStringLiteral("Choose the camera and monitors Quillmere should calibrate."),
                                     tokens::systemFont(13, QFont::Normal), tokens::textSecondary()));
    header->addLayout(titles, 1);
    return header;
}

// "Camera" over the row that opens the camera list.
QVBoxLayout *GazeSetupView::makeCameraSection(qreal selectionRowHeight)
{
    auto *camera = new QVBoxLayout;
    camera->setSpacing(6);
    camera->addWidget(makeTokenLabel(QStringLiteral("Camera"), tokens::rowLabelFont(), tokens::textSecondary()));
    m_cameraRow = new CameraRowView(selectionRowHeight);
    connect(m_cameraRow, &QAbstractButton::clicked, this, [this] {
        // With two or more cameras the row toggles the popup; with one it only reveals the "Only
        // camera available" hint.
        if (m_cameraRow->showsChevron())
            setCameraPickerPresented(!m_pickerPresented);
        else if (m_cameraHint)
            m_cameraHint->reveal();
    });
    camera->addWidget(m_cameraRow);
    return camera;
}

// "Monitors" with the count of selected ones, the hint, then the slot for the map.
QVBoxLayout *GazeSetupView::makeMonitorsSection()
{
    auto *monitors = new QVBoxLayout;
    monitors->setSpacing(6);
    auto *monitorsHeader = new QHBoxLayout;
    monitorsHeader->setSpacing(8);
    monitorsHeader->addWidget(
        makeTokenLabel(QStringLiteral("Monitors"), tokens::rowLabelFont(), tokens::textSecondary()), 0,
        Qt::AlignBaseline);
    monitorsHeader->addStretch(1);
    m_countLabel = makeTokenLabel(QString(), mediumFont(11), tokens::textTertiary());
    monitorsHeader->addWidget(m_countLabel, 0, Qt::AlignBaseline);
    monitors->addLayout(monitorsHeader);
    monitors->addWidget(makeTokenLabel(platform::productText(platform::ProductText::monitorsMirrorSettings),
                                       tokens::rowDetailFont(), tokens::textTertiary()));
    m_mapSlot = new QVBoxLayout;
    m_mapSlot->setContentsMargins(0, 0, 0, 0);
    monitors->addLayout(m_mapSlot);
    return monitors;
}

// How long calibration takes, behind an info symbol.
QHBoxLayout *GazeSetupView::makeDurationLine()
{
    auto *duration = new QHBoxLayout;
    duration->setSpacing(7);
    duration->addWidget(new SymbolLabel(QStringLiteral("info.circle"), 11, QFont::DemiBold, tokens::textTertiary()), 0,
                        Qt::AlignVCenter);
    m_duration = new FittedLabel;
    m_duration->setTextFont(tokens::rowDetailFont());
    m_duration->setColor(tokens::textSecondary());
    m_duration->setMaximumLines(2);
    duration->addWidget(m_duration, 1);
    return duration;
}

QHBoxLayout *GazeSetupView::makeButtons()
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_back = new OutlinedButton(QStringLiteral("Back"));
    connect(m_back, &QAbstractButton::clicked, this, &GazeSetupView::backRequested);
    buttons->addWidget(m_back);
    m_start = new PrimaryButton(QStringLiteral("Start calibration"), 20);
    m_start->setAlwaysEnabledLook(true);
    connect(m_start, &QAbstractButton::clicked, this, &GazeSetupView::startCalibrationFromSetup);
    buttons->addWidget(m_start);
    return buttons;
}

// The camera list: a popup below the row, closed by a choice, Escape or a click outside.
void GazeSetupView::makeCameraList()
{
    // As a Qt::Popup, the frame is closed by the window system on Escape or an outside click; the
    // event filter notices that hide.
    m_cameraList = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    m_cameraList->setAttribute(Qt::WA_TranslucentBackground, false);
    m_cameraList->setFixedWidth(kCameraListWidth);
    m_cameraList->setAutoFillBackground(true);
    QPalette listPalette = m_cameraList->palette();
    listPalette.setColor(QPalette::Window, tokens::surfaceRaised());
    m_cameraList->setPalette(listPalette);
    m_cameraListLayout = new QVBoxLayout(m_cameraList);
    m_cameraListLayout->setContentsMargins(8, 8, 8, 8);
    m_cameraListLayout->setSpacing(4);
    m_cameraList->installEventFilter(this);
}

QList<CalibrationConnectedDisplay> GazeSetupView::connectedDisplays() const
{
    // Sorted, so the map and every selection query see the displays in one stable order.
    QList<CalibrationConnectedDisplay> displays = connectedCalibrationDisplays();
    sortConnectedDisplays(displays);
    return displays;
}

QSet<QString> GazeSetupView::selectedDisplayIDs() const
{
    // Without a manager nothing counts as selected, so the start button stays disabled.
    if (!m_configManager)
        return {};
    return targetedDisplayIDs(m_configManager->config(), connectedDisplays());
}

QString GazeSetupView::selectionCountText(int count)
{
    return count == 1 ? QStringLiteral("1 selected") : QString::number(count) + QStringLiteral(" selected");
}

QString GazeSetupView::selectionCountText() const
{
    return selectionCountText(int(selectedDisplayIDs().size()));
}

QString GazeSetupView::currentCameraLabel() const
{
    // A blank or whitespace-only stored name falls back to the default camera's name;
    // shownDeviceName then caps the length at 120 characters.
    const QString name = m_configManager ? m_configManager->config().camera_name.trimmed() : QString();
    return shownDeviceName(name.isEmpty() ? m_devices->defaultCameraName() : name);
}

QString GazeSetupView::durationText() const
{
    return QStringLiteral("Follow the dot through 8 areas on each selected monitor. Usually ") +
           estimatedCalibrationDurationText(int(selectedDisplayIDs().size())) + QLatin1Char('.');
}

void GazeSetupView::editAndSave(const std::function<void(QuillmereAppConfig &)> &edit)
{
    // A null manager makes every edit a no-op; the view is never refreshed from here.
    if (!m_configManager)
        return;
    m_configManager->editConfig(edit);
    m_configManager->updateConfig();
}

void GazeSetupView::toggleDisplaySelection(const CalibrationConnectedDisplay &display)
{
    const QList<CalibrationConnectedDisplay> displays = connectedDisplays();
    // With fewer than two connected displays there is nothing to choose, so the click does
    // nothing.
    if (displays.size() < 2)
        return;
    // Read before editing, so the lambda requests the opposite of the current state.
    const bool selected = selectedDisplayIDs().contains(display.displayID);
    editAndSave(
        [&](QuillmereAppConfig &config) { toggleTargetedDisplay(!selected, display.displayID, config, displays); });
}

void GazeSetupView::startCalibrationFromSetup()
{
    if (!m_configManager)
        return;
    // The ordered IDs come straight from the configuration; without a manager no signal is emitted
    // at all.
    emit startCalibrationRequested(orderedTargetedDisplays(m_configManager->config(), connectedDisplays()));
}

void GazeSetupView::selectDefaultCamera()
{
    // An empty camera_name stands for the system's default camera.
    editAndSave([](QuillmereAppConfig &config) { config.camera_name = QString(); });
    setCameraPickerPresented(false);
}

void GazeSetupView::selectCamera(const CaptureDevice &device)
{
    editAndSave([&](QuillmereAppConfig &config) { config.camera_name = device.localizedName; });
    setCameraPickerPresented(false);
}

void GazeSetupView::setCameraPickerPresented(bool presented)
{
    // Opening is refused with fewer than two cameras; for example, with one camera the popup stays
    // closed and the flag stays false.
    if (presented && m_devices->cameras().size() < 2)
        presented = false;
    // Repeated calls with the same state neither rebuild nor move the popup.
    if (presented == m_pickerPresented)
        return;
    m_pickerPresented = presented;
    if (presented) {
        // Rebuilt before adjustSize, so the frame fits the current entries. It is moved to 4
        // pixels below the row in global coordinates, because the popup is a top-level window.
        rebuildCameraList();
        m_cameraList->adjustSize();
        m_cameraList->move(m_cameraRow->mapToGlobal(QPoint(0, m_cameraRow->height() + 4)));
        m_cameraList->show();
    } else {
        m_cameraList->hide();
    }
}

QList<CameraListEntry *> GazeSetupView::cameraListEntries() const
{
    // Only direct children, so widgets nested inside an entry are not counted.
    return m_cameraList->findChildren<CameraListEntry *>(QString(), Qt::FindDirectChildrenOnly);
}

void GazeSetupView::rebuildCameraList()
{
    // Deleting an entry also takes it out of the popup's layout, so each rebuild starts from an
    // empty list.
    for (CameraListEntry *entry : cameraListEntries())
        delete entry;
    // The default entry is ticked only when the stored name is empty; a device entry is ticked
    // when its full name equals the stored one.
    const QString stored = m_configManager ? m_configManager->config().camera_name : QString();
    auto *defaultEntry =
        new CameraListEntry(QStringLiteral("Default (") + m_devices->defaultCameraName() + QLatin1Char(')'),
                            stored.isEmpty(), m_cameraList);
    connect(defaultEntry, &QAbstractButton::clicked, this, &GazeSetupView::selectDefaultCamera);
    m_cameraListLayout->addWidget(defaultEntry);
    for (const CaptureDevice &device : m_devices->cameras()) {
        auto *entry =
            new CameraListEntry(shownDeviceName(device.localizedName), stored == device.localizedName, m_cameraList);
        // The device is captured by value, so each entry keeps its own copy after the loop ends.
        connect(entry, &QAbstractButton::clicked, this, [this, device] { selectCamera(device); });
        m_cameraListLayout->addWidget(entry);
    }
}

int GazeSetupView::columnWidth() const
{
    return m_holder->columnWidth();
}

void GazeSetupView::refreshFromState()
{
    // The chevron, the popup and the click-to-toggle behaviour exist only with two or more
    // cameras.
    const bool picker = m_devices->cameras().size() >= 2;
    m_cameraRow->setLabel(currentCameraLabel());
    m_cameraRow->setShowsChevron(picker);
    if (!picker) {
        // The hint is created once when the picker goes away and deleted when a second camera
        // appears.
        if (!m_cameraHint)
            m_cameraHint = new HoverHintModifier(m_cameraRow, QStringLiteral("Only camera available"));
        // Closes an open popup when the cameras drop below two.
        setCameraPickerPresented(false);
    } else if (m_cameraHint) {
        delete m_cameraHint;
        m_cameraHint = nullptr;
    }
    // An open popup is rebuilt so its entries and tick follow the new devices and configuration.
    if (m_pickerPresented)
        rebuildCameraList();

    const QList<CalibrationConnectedDisplay> displays = connectedDisplays();
    const QSet<QString> selectedIDs =
        m_configManager ? targetedDisplayIDs(m_configManager->config(), displays) : QSet<QString>();
    updateDisplayMap(displays, selectedIDs);
    const int selected = int(selectedIDs.size());
    static_cast<QLabel *>(m_countLabel)->setText(selectionCountText(selected));
    m_duration->setText(durationText());
    // The start button keeps its enabled look, but a disabled button emits no click, so nothing
    // starts with zero displays selected.
    m_start->setEnabled(selected > 0);
}

void GazeSetupView::updateDisplayMap(const QList<CalibrationConnectedDisplay> &displays, const QSet<QString> &selected)
{
    // Same display list: only the ticks change, and the existing map and its Tab order stay.
    if (m_map && m_map->displays() == displays) {
        m_map->setActiveDisplayIDs(selected);
        return;
    }
    // The map is made for one set of displays. The old one may be inside its own click
    // handler, so it goes once control returns to the event loop.
    if (m_map) {
        m_map->hide();
        m_mapSlot->removeWidget(m_map);
        m_map->deleteLater();
    }
    m_map = new CalibrationDisplayMapView(displays, selected, kMapHeight, kCardHeight, kCardSpacing, kCanvasPadding);
    connect(m_map, &CalibrationDisplayMapView::toggleRequested, this, &GazeSetupView::toggleDisplaySelection);
    m_mapSlot->addWidget(m_map);
    m_map->show(); // at once, not on the layout's next pass

    // Made after the footer, the cards would come after its buttons in the Tab order;
    // they go where they are shown, right after the camera row.
    QWidgetList cards;
    // Walks the whole focus chain from the map back round to itself and keeps the map's
    // descendants that accept Tab focus.
    for (QWidget *w = m_map->nextInFocusChain(); w != m_map; w = w->nextInFocusChain()) {
        if (m_map->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            cards << w;
    }
    // Chains the cards one after another, starting right after the camera row.
    QWidget *previous = m_cameraRow;
    for (QWidget *card : std::as_const(cards)) {
        QWidget::setTabOrder(previous, card);
        previous = card;
    }
}

bool GazeSetupView::eventFilter(QObject *watched, QEvent *event)
{
    // Escape or a click outside closes the popup without a choice.
    if (watched == m_cameraList && event->type() == QEvent::Hide)
        m_pickerPresented = false;
    return QWidget::eventFilter(watched, event);
}

void GazeSetupView::resizeEvent(QResizeEvent *event)
{
    applyLayout(event->size());
    QWidget::resizeEvent(event);
}

void GazeSetupView::applyLayout(const QSize &size)
{
    // Below 620 pixels of height the spacers shrink to 14; otherwise they are 22.
    m_outerSpacing = size.height() < kRoomyHeight ? 14 : 22;
    m_topSpacer->changeSize(0, m_outerSpacing, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_bottomSpacer->changeSize(0, m_outerSpacing, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // For example, 500 wide gives 464, and 1000 wide gives 964, capped at 600. At 20 wide the
    // result is -16, which is clamped to 0.
    const qreal width = std::min(std::max(size.width() - 2 * kOuterPadding, 0.0), m_contentMaxWidth);
    m_holder->setColumnWidth(int(std::round(width)));
    // The layout is invalidated so the resized spacers take effect on the next pass.
    if (layout())
        layout()->invalidate();
}

} // namespace quillmere
