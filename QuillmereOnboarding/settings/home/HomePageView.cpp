#include "settings/home/HomePageView.h"

#include "calibration/CalibrationRunner.h"
#include "calibration/PageCalibrationLaunch.h"
#include "components/ButtonStyles.h"
#include "components/CalibrationErrorAlert.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSection.h"
#include "components/TokenLabel.h"
#include "components/ViewAppearance.h"
#include "onboarding/DeviceNames.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/ConfigManager.h"
#include "services/AppState.h"
#include "services/DeviceDiscovery.h"
#include "settings/home/StatsManager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

constexpr int kSectionGap = 16;

// A number in a green ring.
class StepBadge : public QWidget
{
public:
    explicit StepBadge(const QString &number)
        : m_number(number)
    {
        setFixedSize(17, 17);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        painter.setBrush(tokens::withOpacity(tokens::successGreen(), 0.11));
        painter.setPen(QPen(tokens::withOpacity(tokens::successGreen(), 0.28), 0.8));
        painter.drawEllipse(circle);
        painter.setFont(tokens::monospacedFont(10, QFont::DemiBold));
        painter.setPen(tokens::successGreen());
        painter.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

// "Edit shortcuts ›" on a faint rounded label.
class EditShortcutsButton : public QPushButton
{
public:
    EditShortcutsButton()
        : QPushButton(QStringLiteral("Edit shortcuts"))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(25);
        const QFontMetrics metrics(tokens::captionStrongFont());
        setFixedWidth(9 + metrics.horizontalAdvance(text()) + 5 + 10 + 9);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = continuousRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 5);
        painter.fillPath(path, tokens::whiteWithOpacity(isDown() ? 0.12 : 0.07));
        painter.setPen(QPen(tokens::whiteWithOpacity(0.14), 0.8));
        painter.drawPath(path);
        if (focusring::isVisible(this))
            buttonstyles::focusRing(painter, QRectF(rect()), 5);
        painter.setFont(tokens::captionStrongFont());
        painter.setPen(tokens::textPrimary());
        const QRectF content = QRectF(rect()).adjusted(9, 0, -9, 0);
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
        const qreal side = platform::SystemSymbols::glyphSide(9);
        platform::SystemSymbols::paint(painter,
                                       QRectF(content.right() - side, content.center().y() - side / 2, side, side),
                                       QStringLiteral("chevron.right"), 9, QFont::DemiBold, tokens::textPrimary());
    }
};

// One of the page's texts that keeps to its lines: it shrinks to `minimumScale`, then is
// cut at the tail. It takes the width its column gives and never widens the page.
FittedLabel *fittedText(const QFont &font, const QColor &color, qreal minimumScale, int lines = 1)
{
    auto *label = new FittedLabel;
    label->setTextFont(font);
    label->setColor(color);
    label->setMinimumScale(minimumScale);
    label->setMaximumLines(lines);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(lines > 1);
    label->setSizePolicy(policy);
    return label;
}

void addSection(QVBoxLayout *page, const QString &title, QWidget *card, bool last = false)
{
    addSettingsSection(page, title, card);
    if (!last)
        page->addSpacing(kSectionGap);
}

} // namespace

SegmentedSelector::SegmentedSelector(QList<SelectorOption> options, int width, int height, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setFixedSize(width, height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SegmentedSelector::setSelectedValue(const QString &value)
{
    int selected = -1;
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == value)
            selected = i;
    }
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QRect SegmentedSelector::segmentRect(int index) const
{
    const int count = int(m_options.size());
    const int width = count > 0 ? this->width() / count : 0;
    return QRect(index * width, 0, index == count - 1 ? this->width() - index * width : width, height());
}

void SegmentedSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5);
    painter.setClipPath(outline);
    painter.fillRect(rect(), tokens::whiteWithOpacity(0.05));
    for (int i = 0; i < m_options.size(); ++i) {
        const QRectF segment = segmentRect(i);
        const bool selected = i == m_selected;
        if (selected) {
            const QPainterPath highlight = continuousRoundedRect(segment.adjusted(1.5, 1.5, -1.5, -1.5), 4);
            painter.fillPath(highlight.translated(0, 1), QColor(0, 0, 0, int(0.22 * 255)));
            painter.fillPath(highlight, tokens::whiteWithOpacity(0.17));
            painter.setPen(QPen(tokens::whiteWithOpacity(0.36), 1.15));
            painter.drawPath(highlight);
        }
        painter.setFont(tokens::captionStrongFont());
        painter.setPen(selected ? tokens::textPrimary() : tokens::textTertiary());
        const QString text = QFontMetrics(tokens::captionStrongFont())
                                 .elidedText(m_options[i].label, Qt::ElideRight, int(segment.width()) - 8);
        painter.drawText(segment, Qt::AlignCenter, text);
        if (i + 1 < m_options.size())
            painter.fillRect(QRectF(segment.right(), (height() - 13) / 2.0, 1, 13), tokens::whiteWithOpacity(0.12));
    }
    painter.setClipping(false);
    painter.setPen(QPen(tokens::whiteWithOpacity(0.14), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 5);
}

// The arrows choose the option on their side; Space moves to the next one.
void SegmentedSelector::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_options.size());
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        target = std::max(0, m_selected - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        target = std::min(count - 1, m_selected + 1);
        break;
    case Qt::Key_Space:
        target = count > 0 ? (m_selected + 1) % count : -1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (target >= 0 && target != m_selected)
        emit optionClicked(m_options[target].value);
}

void SegmentedSelector::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            emit optionClicked(m_options[i].value);
            return;
        }
    }
}

DeviceMenuButton::DeviceMenuButton(const QString &symbol, QWidget *parent)
    : QToolButton(parent)
    , m_symbol(symbol)
{
    setPopupMode(QToolButton::InstantPopup);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize DeviceMenuButton::sizeHint() const
{
    // The text's share is bounded: a long name is elided when painted, never laid out whole.
    const int textWidth =
        std::min(QFontMetrics(tokens::rowDetailFont()).horizontalAdvance(text().left(kHintCharacters)), kHintTextWidth);
    return QSize(minimumSizeHint().width() + textWidth, 28);
}

QSize DeviceMenuButton::minimumSizeHint() const
{
    const int chevron = int(std::ceil(platform::SystemSymbols::glyphSide(9)));
    return QSize(10 + 14 + 6 + 6 + chevron + 10, 28);
}

void DeviceMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled only for the camera in voice-only mode: dimmed as a whole.
    if (!isEnabled())
        painter.setOpacity(0.35);
    const QPainterPath path = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6);
    painter.fillPath(path, tokens::whiteWithOpacity(isDown() ? 0.09 : 0.05));
    painter.setPen(QPen(tokens::whiteWithOpacity(0.14), 1));
    painter.drawPath(path);
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 6);
    QRectF content = QRectF(rect()).adjusted(10, 5, -10, -5);
    const qreal symbolSide = platform::SystemSymbols::glyphSide(12);
    platform::SystemSymbols::paint(painter,
                                   QRectF(content.left(), content.center().y() - symbolSide / 2, 14, symbolSide),
                                   m_symbol, 12, QFont::Medium, tokens::textSecondary());
    const qreal chevronSide = platform::SystemSymbols::glyphSide(9);
    platform::SystemSymbols::paint(
        painter,
        QRectF(content.right() - chevronSide, content.center().y() - chevronSide / 2, chevronSide, chevronSide),
        QStringLiteral("chevron.up.chevron.down"), 9, QFont::Medium, tokens::textTertiary());
    content.adjust(14 + 6, 0, -(chevronSide + 6), 0);
    painter.setFont(tokens::rowDetailFont());
    painter.setPen(tokens::textPrimary());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(tokens::rowDetailFont()).elidedText(text(), Qt::ElideRight, int(content.width())));
}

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

    addSection(page, QStringLiteral("Get Started"), settingsCardSurface(makeGetStarted()));
    addSection(page, QStringLiteral("Configure"), makeConfigureCard());
    addSection(page, QStringLiteral("Input Devices"), settingsCardSurface(makeInputDevices()));
    addSection(page, QStringLiteral("Usage"), settingsCardSurface(makeUsage()), true);
    page->addStretch(1);

    m_pendingLaunch.setSingleShot(true);
    m_pendingLaunch.setInterval(kPendingLaunchDelay);
    connect(&m_pendingLaunch, &QTimer::timeout, this,
            [this] { m_launch->launchCalibration(CalibrationSessionScope::fullMultiDisplay, {}); });

    connect(m_manager, &ConfigManager::configChanged, this, &HomePageView::refresh);
    connect(m_stats, &StatsManager::statsChanged, this, &HomePageView::refreshUsage);
    connect(m_devices, &DeviceDiscovery::devicesRefreshed, this, &HomePageView::refresh);
    connect(m_appState, &AppState::shouldStartCalibrationOnHomeAppearChanged, this, [this](bool start) {
        if (start && m_appearance->isOnScreen())
            startPendingHomeCalibration();
    });
    refresh();
    refreshUsage();
    m_appearance = new ViewAppearance(this);
    connect(m_appearance, &ViewAppearance::appeared, this, [this] {
        m_launch->refreshCalibrationSnapshot();
        startPendingHomeCalibration();
    });
}

// The three steps, then the row that leads to the shortcuts page.
QWidget *HomePageView::makeGetStarted()
{
    auto *started = new QWidget;
    auto *startedStack = new QVBoxLayout(started);
    startedStack->setContentsMargins(0, 0, 0, 0);
    startedStack->setSpacing(0);
    auto *steps = new QHBoxLayout;
    steps->setContentsMargins(14, 14, 14, 14);
    steps->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *titleLine = new QHBoxLayout;
        titleLine->setSpacing(7);
        auto *badge = new StepBadge(QString::number(i + 1));
        titleLine->addWidget(badge, 0, Qt::AlignVCenter);
        // One line: a long send phrase shrinks the title, then cuts it.
        FittedLabel *title = fittedText(tokens::systemFont(12, QFont::DemiBold), tokens::textPrimary(), 0.82);
        titleLine->addWidget(title, 1, Qt::AlignVCenter);
        column->addLayout(titleLine);
        column->addSpacing(5);
        FittedLabel *subtitle =
            fittedText(tokens::rowDetailFont(), tokens::withOpacity(tokens::textSecondary(), 0.9), 1.0, 2);
        column->addWidget(subtitle);
        column->addStretch(1);
        steps->addLayout(column, 1);
        m_steps.append(std::array<FittedLabel *, 2>{title, subtitle});
        m_badges.append(badge);
        if (i < 2) {
            auto *chevron =
                new SettingsIconView(QStringLiteral("chevron.right"), tokens::withOpacity(tokens::textTertiary(), 0.55),
                                     10, SettingsIconStyle::glyph);
            chevron->setFixedSize(10, 22);
            steps->addWidget(chevron, 0, Qt::AlignTop);
        }
    }
    startedStack->addLayout(steps);
    startedStack->addWidget(new Divider);
    auto *shortcutsRow = new QHBoxLayout;
    shortcutsRow->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowVerticalInset, tokens::kCardRowInset,
                                     tokens::kCardRowVerticalInset);
    shortcutsRow->setSpacing(0);
    shortcutsRow->addWidget(
        new SettingsIconView(QStringLiteral("keyboard"), tokens::textSecondary(), 16, SettingsIconStyle::glyph));
    shortcutsRow->addSpacing(10);
    auto *shortcutTexts = new QVBoxLayout;
    shortcutTexts->setSpacing(2);
    shortcutTexts->addWidget(
        makeTokenLabel(QStringLiteral("Shortcuts"), tokens::rowLabelFont(), tokens::textPrimary()));
    FittedLabel *shortcutsHint =
        fittedText(tokens::rowDetailFont(), tokens::withOpacity(tokens::textSecondary(), 0.9), 1.0);
    shortcutsHint->setText(QStringLiteral("Change hold-to-talk, tap-to-start, and window controls."));
    shortcutTexts->addWidget(shortcutsHint);
    shortcutsRow->addLayout(shortcutTexts, 1);
    m_editShortcuts = new EditShortcutsButton;
    connect(m_editShortcuts, &QAbstractButton::clicked, this,
            [this] { m_appState->setSelectedPage(SettingsPage::shortcuts); });
    shortcutsRow->addWidget(m_editShortcuts, 0, Qt::AlignVCenter);
    startedStack->addLayout(shortcutsRow);
    return started;
}

// The mode and activation selectors, each with its hint.
QWidget *HomePageView::makeConfigureCard()
{
    const auto configureRow = [](const QString &symbol, const QString &title, FittedLabel *hint, QWidget *selector) {
        auto *row = new QWidget;
        row->setMinimumHeight(50);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(tokens::kCardRowInset, 6, tokens::kCardRowInset, 6);
        line->setSpacing(0);
        line->addWidget(new SettingsIconView(symbol, tokens::textSecondary(), 16, SettingsIconStyle::glyph));
        line->addSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary()));
        texts->addWidget(hint);
        line->addLayout(texts, 1);
        line->addSpacing(2);
        line->addWidget(selector, 0, Qt::AlignVCenter | Qt::AlignRight);
        return row;
    };
    // The hints quote the send phrase, which may be long: one line that shrinks, then is cut.
    m_modeHint = fittedText(tokens::rowDetailFont(), tokens::textTertiary(), 0.92);
    m_activationHint = fittedText(tokens::rowDetailFont(), tokens::textTertiary(), 0.92);
    m_modeSelector = new SegmentedSelector(modeOptions(), kModeSelectorWidth, kControlHeight);
    m_activationSelector = new SegmentedSelector(activationOptions(), kModeSelectorWidth, kControlHeight);
    connect(m_modeSelector, &SegmentedSelector::optionClicked, this,
            [this](const QString &value) { chooseMode(*m_manager, value); });
    connect(m_activationSelector, &SegmentedSelector::optionClicked, this,
            [this](const QString &value) { chooseActivation(*m_manager, value); });
    return dividedCard({configureRow(QStringLiteral("sparkles"), QStringLiteral("Mode"), m_modeHint, m_modeSelector),
                        configureRow(QStringLiteral("bolt.fill"), QStringLiteral("Activation"), m_activationHint,
                                     m_activationSelector)});
}

// The camera and microphone menus side by side.
QWidget *HomePageView::makeInputDevices()
{
    auto *devices = new QWidget;
    auto *deviceLine = new QHBoxLayout(devices);
    deviceLine->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowVerticalInset, tokens::kCardRowInset,
                                   tokens::kCardRowVerticalInset);
    deviceLine->setSpacing(10);
    m_cameraMenu = new DeviceMenuButton(QStringLiteral("camera"));
    m_microphoneMenu = new DeviceMenuButton(QStringLiteral("mic"));
    m_cameraMenu->setAccessibleName(QStringLiteral("Camera"));
    m_microphoneMenu->setAccessibleName(QStringLiteral("Microphone"));
    for (auto [button, camera] : {std::pair{m_cameraMenu, true}, std::pair{m_microphoneMenu, false}}) {
        auto *menu = new QMenu(button);
        connect(menu, &QMenu::aboutToShow, this, [this, menu, camera = camera] { buildDeviceMenu(menu, camera); });
        button->setMenu(menu);
        deviceLine->addWidget(button, 1);
    }
    return devices;
}

// The four usage figures, with rules between them.
QWidget *HomePageView::makeUsage()
{
    auto *usage = new QWidget;
    auto *usageLine = new QHBoxLayout(usage);
    usageLine->setContentsMargins(0, 6, 0, 6);
    usageLine->setSpacing(0);
    const QStringList usageLabels{QStringLiteral("words"), QStringLiteral("windows"), QStringLiteral("commands"),
                                  QStringLiteral("saved")};
    for (qsizetype i = 0; i < usageLabels.size(); ++i) {
        if (i > 0) {
            auto *separator = new Divider;
            separator->setFixedSize(1, 28);
            usageLine->addWidget(separator, 0, Qt::AlignVCenter);
        }
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        // The monospaced design: figures keep their width as they change.
        QLabel *figure = makeTokenLabel(QString(), tokens::monospacedFont(13, QFont::DemiBold), tokens::textPrimary());
        figure->setAlignment(Qt::AlignCenter);
        QLabel *label = makeTokenLabel(usageLabels[i], tokens::captionFont(), tokens::textSecondary());
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(figure);
        column->addWidget(label);
        usageLine->addLayout(column, 1);
        m_usageFigures.append(figure);
    }
    return usage;
}

HomePageView::~HomePageView()
{
    if (m_pendingLaunch.isActive()) {
        m_pendingLaunch.stop();
        m_launch->launchCalibration(CalibrationSessionScope::fullMultiDisplay, {});
    }
}

void HomePageView::startPendingHomeCalibration()
{
    if (m_launch->isCalibrating() || m_pendingLaunch.isActive())
        return;
    if (!m_appState->shouldStartCalibrationOnHomeAppear())
        return;
    m_appState->setShouldStartCalibrationOnHomeAppear(false);
    m_pendingLaunch.start();
}

void HomePageView::refresh()
{
    const QuillmereAppConfig &config = m_manager->config();
    const QList<GettingStartedStep> steps = gettingStartedSteps(config);
    for (qsizetype i = 0; i < steps.size() && i < m_steps.size(); ++i) {
        m_steps[i][0]->setText(steps[i].title);
        m_steps[i][1]->setText(steps[i].subtitle);
    }
    m_modeHint->setText(modeHint(config));
    m_activationHint->setText(activationHint(config));
    m_modeSelector->setSelectedValue(config.primary_mode);
    m_activationSelector->setSelectedValue(config.mic_mode);

    m_cameraMenu->setText(shownDeviceName(config.camera_name.isEmpty()
                                              ? QStringLiteral("Default (%1)").arg(m_devices->defaultCameraName())
                                              : config.camera_name));
    m_microphoneMenu->setText(shownDeviceName(config.microphone_name.isEmpty()
                                                  ? QStringLiteral("Default (%1)").arg(m_devices->defaultMicName())
                                                  : config.microphone_name));
    const bool voiceOnly = config.primary_mode == QLatin1String("voice_only");
    m_cameraMenu->setEnabled(!voiceOnly);

    if (config.calibration_path != m_lastCalibrationPath) {
        m_lastCalibrationPath = config.calibration_path;
        m_launch->refreshCalibrationSnapshot();
    }
}

QStringList HomePageView::stepTexts() const
{
    QStringList texts;
    for (const auto &step : m_steps)
        texts << step[0]->text() + QStringLiteral(" / ") + step[1]->text();
    return texts;
}

QString HomePageView::activationHintText() const
{
    return m_activationHint->text();
}

QStringList HomePageView::usageTexts() const
{
    QStringList texts;
    for (QLabel *figure : m_usageFigures)
        texts << figure->text();
    return texts;
}

void HomePageView::refreshUsage()
{
    const QuillmereStats &stats = m_stats->stats();
    m_usageFigures[0]->setText(usageCountText(stats.words_transcribed));
    m_usageFigures[1]->setText(usageCountText(stats.windows_activated));
    m_usageFigures[2]->setText(usageCountText(stats.commands_sent));
    m_usageFigures[3]->setText(timeSavedText(m_stats->estimatedMinutesSaved()));
}

void HomePageView::buildDeviceMenu(QMenu *menu, bool camera)
{
    menu->clear();
    const QuillmereAppConfig &config = m_manager->config();
    const QString current = camera ? config.camera_name : config.microphone_name;
    const QString defaultName = camera ? m_devices->defaultCameraName() : m_devices->defaultMicName();
    const QIcon check = platform::SystemSymbols::icon(QStringLiteral("checkmark"), tokens::textPrimary());
    const auto choose = [this, camera](const QString &name) {
        m_manager->editConfig([&](QuillmereAppConfig &c) { (camera ? c.camera_name : c.microphone_name) = name; });
        m_manager->updateConfig();
    };
    QAction *defaultRow = menu->addAction(shownDeviceName(QStringLiteral("Default (%1)").arg(defaultName)));
    if (current.isEmpty())
        defaultRow->setIcon(check);
    connect(defaultRow, &QAction::triggered, this, [choose] { choose(QString()); });
    for (const CaptureDevice &device : camera ? m_devices->cameras() : m_devices->microphones()) {
        QAction *row = menu->addAction(shownDeviceName(device.localizedName));
        row->setData(device.uniqueID);
        if (current == device.localizedName)
            row->setIcon(check);
        const QString name = device.localizedName;
        connect(row, &QAction::triggered, this, [choose, name] { choose(name); });
    }
}

QMessageBox *HomePageView::alert() const
{
    return m_alert->box();
}

} // namespace quillmere
