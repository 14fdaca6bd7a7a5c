/*
 * Builds and renders an off-screen picture of the settings window from fixture data.
 * makeShellGeometryPreview prepares the fixture folder, writes a calibration manifest there when
 * the folder is usable, and fills an in-memory configuration before handing its own AppState and
 * ConfigManager to the view. The view holds either the gaze-setup step alone or the sidebar rows
 * and one settings page, drawn over a background that paintEvent paints.
 * renderShellGeometryPreview shows the view without mapping it and waits for the vocabulary read
 * when the page asked for one. It then renders the view at device pixel ratio 2.
 */
#include "app/SettingsShellGeometryPreviewView.h"

#include "app/ShellGeometryPreviewFixture.h"
#include "calibration/CalibrationRunner.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/SettingsSidebarRowView.h"
#include "onboarding/GazeSetupView.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/CalibrationConnectedDisplay.h"
#include "services/LaunchAtLoginManager.h"
#include "services/UpdaterManager.h"
#include "settings/home/StatsManager.h"
#include "settings/shell/SettingsPageFactory.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "vocabulary/VocabularyManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {
namespace {

// The sidebar panel's margin on both its left and right sides: with a sidebar width of 200, the
// panel and its rows are 200 - 2 * 4 = 192 pixels wide.
constexpr int kPanelInset = 4;
// How long a render waits for the vocabulary it shows to be read.
constexpr int kVocabularyReadWait = 10000;
// The panel starts 30 pixels below the titlebar, at 56 + 30 = 86.
constexpr int kPanelTop = SettingsShellGeometryPreviewView::kTitleBarHeight + 30;

} // namespace

// Takes ownership of the state and the configuration. It makes its own runner, updater and
// launch-at-login managers, so the pages never reach the application's.
SettingsShellGeometryPreviewView::SettingsShellGeometryPreviewView(std::unique_ptr<AppState> appState,
                                                                   std::unique_ptr<ConfigManager> configManager,
                                                                   const QString &previewModelPath,
                                                                   SettingsPage previewPage, bool showsGazeSetup,
                                                                   QWidget *parent)
    : QWidget(parent)
    , m_appState(std::move(appState))
    , m_configManager(std::move(configManager))
    , m_runner(std::make_unique<CalibrationRunner>())
    , m_updaterManager(std::make_unique<UpdaterManager>(paths::updateStateFileURL(), paths::updateRequestFileURL()))
    , m_launchAtLoginManager(std::make_unique<LaunchAtLoginManager>())
    , m_previewModelPath(previewModelPath)
    , m_showsGazeSetup(showsGazeSetup)
{
    // Every hard-coded geometry below and the render's image, which is twice this size, assume
    // this exact size.
    setFixedSize(kCanvasSize);
    // The gaze-setup step fills the whole canvas with no margins. No sidebar, page or lazy manager
    // is made, so vocabularyManager() stays null and a render never waits for a read.
    if (m_showsGazeSetup) {
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        m_content = new GazeSetupView(m_configManager.get());
        fill->addWidget(m_content);
        return;
    }

    // The sidebar rows: no selection background and no button, labels shown.
    auto *rows = new QWidget(this);
    // The rows start 6 pixels below the panel top and end 10 pixels above the canvas bottom: 520 -
    // 86 - 6 - 10 = 418 high.
    rows->setGeometry(kPanelInset, kPanelTop + 6, kSidebarWidth - 2 * kPanelInset,
                      kCanvasSize.height() - kPanelTop - 6 - 10);
    // The rows are only drawn: clicks pass through them and nothing reacts.
    rows->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *stack = new QVBoxLayout(rows);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addSpacing(18);
    bool first = true;
    for (const SettingsPageInfo &info : settingsPageTable()) {
        auto *band = new QWidget(rows);
        auto *bandLayout = new QVBoxLayout(band);
        // Each row sits in a band with 6 pixels at either side and 3 above and below. The first
        // band has no top margin, so the 18-pixel lead above it stays exact.
        bandLayout->setContentsMargins(6, first ? 0 : 3, 6, 3);
        bandLayout->addWidget(
            new SettingsSidebarRowView(info.symbolName, info.title, info.iconSize, info.page == previewPage, true));
        stack->addWidget(band);
        first = false;
    }
    // The stretch takes the leftover height, so the rows pack against the top.
    stack->addStretch(1);

    // The page gets the same kind of inputs as in the application, pointing at this view's
    // managers. The launch values are fixed, and the model path is empty when the fixture folder
    // was refused.
    SettingsPageInputs inputs;
    inputs.context.appState = m_appState.get();
    inputs.context.configManager = m_configManager.get();
    inputs.context.updaterManager = m_updaterManager.get();
    inputs.context.launchAtLoginManager = m_launchAtLoginManager.get();
    inputs.context.runner = m_runner.get();
    inputs.launch.pythonPath = QStringLiteral("/usr/bin/python3");
    inputs.launch.cameraIndex = 0;
    inputs.launch.modelPath = m_previewModelPath;
    // The one page shown reads its store once, as the application's would.
    inputs.context.vocabularyManager = [this] {
        if (!m_vocabularyManager)
            m_vocabularyManager = std::make_unique<VocabularyManager>();
        return m_vocabularyManager.get();
    };
    // Same lazy pattern: the first call creates the manager, and later calls return that same one.
    inputs.context.historyManager = [this] {
        if (!m_historyManager)
            m_historyManager = std::make_unique<TranscriptHistoryManager>();
        return m_historyManager.get();
    };
    inputs.context.statsManager = [this] {
        if (!m_statsManager)
            m_statsManager = std::make_unique<StatsManager>();
        return m_statsManager.get();
    };
    auto *detail = new QWidget(this);
    // The detail area starts at x 200 just under the titlebar and is 560 by 464.
    detail->setGeometry(kSidebarWidth, kTitleBarHeight, kCanvasSize.width() - kSidebarWidth,
                        kCanvasSize.height() - kTitleBarHeight);
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(22, 36, 22, 20);
    m_content = makeSettingsPageView(previewPage, inputs, detail);
    detailLayout->addWidget(m_content);
    // The stretch keeps the page at its natural height, pinned under the top margin.
    detailLayout->addStretch(1);
}

// Member unique_ptrs are destroyed before QWidget's destructor deletes the children. Deleting the
// direct children here keeps the pages from outliving the managers they point at.
SettingsShellGeometryPreviewView::~SettingsShellGeometryPreviewView()
{
    // The pages hold the managers; they go first.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

// Both modes get the vertical gradient from the hover card fill down to the card fill.
void SettingsShellGeometryPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, tokens::cardFillHover());
    gradient.setColorAt(1, tokens::cardFill());
    painter.fillRect(rect(), gradient);
    if (m_showsGazeSetup)
        return;

    // Titlebar: the three window buttons, then the sidebar tile and a divider at the right.
    const qreal middle = kTitleBarHeight / 2.0;
    const QColor buttons[] = {QColor::fromRgbF(1.0f, 0.37f, 0.33f), QColor::fromRgbF(1.0f, 0.74f, 0.18f),
                              QColor::fromRgbF(0.19f, 0.82f, 0.35f)};
    painter.setPen(Qt::NoPen);
    // Three 12-pixel dots at x 22, 44 and 66, centred on the titlebar's middle at 28.
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(buttons[i]);
        painter.drawEllipse(QRectF(22 + i * 22, middle - 6, 12, 12));
    }
    // At width 760 this gives right = 742, so the 1-by-34 divider sits at x 741. The 44-pixel tile
    // lies flush to its left, starting at x 697.
    const qreal right = width() - 18;
    const QRectF divider(right - 1, middle - 17, 1, 34);
    painter.fillRect(divider, tokens::whiteWithOpacity(0.12));
    const QRectF tile(divider.left() - 44, middle - 22, 44, 44);
    painter.fillPath(continuousRoundedRect(tile, 12), tokens::whiteWithOpacity(0.06));
    platform::SystemSymbols::paint(painter, tile, QStringLiteral("sidebar.left"), 16, QFont::DemiBold,
                                   tokens::whiteWithOpacity(0.9));

    // Sidebar panel.
    const QRectF panel(kPanelInset + 0.375, kPanelTop + 0.375, kSidebarWidth - 2 * kPanelInset - 0.75,
                       height() - kPanelTop - 0.75);
    // The rect is inset by 0.375 on each side, half the 0.75 stroke, so the stroke's outer edge
    // lands exactly on the panel bounds.
    const QPainterPath shape = continuousRoundedRect(panel, 14);
    painter.fillPath(shape, tokens::subtleFill());
    painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.08), 0.75));
}

std::unique_ptr<SettingsShellGeometryPreviewView> makeShellGeometryPreview()
{
    const preview::FixtureFolder fixture = preview::preparePreviewFixtureFolder();
    // An unset or unrecognised page name gives the home page.
    const SettingsPage page =
        settingsPageFromRawValue(qEnvironmentVariable("QUILLMERE_PREVIEW_PAGE")).value_or(SettingsPage::home);
    // Any value other than exactly "1", including unset, shows the settings page.
    const bool gazeSetup = qEnvironmentVariable("QUILLMERE_PREVIEW_GAZE_SETUP") == QLatin1String("1");
    auto appState = std::make_unique<AppState>(false, false, false, std::nullopt, page, false);
    auto configManager = std::make_unique<ConfigManager>();

    // A refused folder may hold anyone's files: the pages are pointed at no calibration.
    const QString modelPath = fixture.usable ? fixture.path : QString();
    // The displays are read even when the folder is refused, because the configuration still lists
    // their ids.
    const QList<CalibrationConnectedDisplay> displays = connectedCalibrationDisplays();
    if (fixture.usable)
        preview::writePreviewCalibrationManifest(fixture.path, displays, preview::previewTimestamp());
    QStringList ids;
    for (const CalibrationConnectedDisplay &display : displays)
        ids << display.displayID;
    // In memory only: no save is ever asked for.
    configManager->editConfig([&](QuillmereAppConfig &config) {
        config.primary_mode = QStringLiteral("gaze_voice");
        config.mic_mode = QStringLiteral("on-demand");
        config.gaze_mode = QStringLiteral("on-demand");
        config.active_zones = 4;
        config.active_display_ids = ids;
        // Empty with fewer than two displays; otherwise the first display gets 4 zones and each
        // other display 6.
        config.display_zone_overrides = preview::previewDisplayZoneOverrides(displays);
        config.voice_send_enabled = true;
        config.voice_send_phrase = QStringLiteral("quillmere send");
        config.whisper_idle_timeout_seconds = 300;
        // Empty when the fixture folder was refused, so no calibration is pointed at.
        config.calibration_path = modelPath;
    });
    return std::make_unique<SettingsShellGeometryPreviewView>(std::move(appState), std::move(configManager), modelPath,
                                                              page, gazeSetup);
}

std::optional<QImage> renderShellGeometryPreview()
{
    const auto view = makeShellGeometryPreview();
    // show() then polishes and lays out the widgets without mapping a window.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    // The vocabulary is read on its manager's worker; the page is drawn with it.
    if (VocabularyManager *vocabulary = view->vocabularyManager(); vocabulary && !vocabulary->isLoaded()) {
        QEventLoop read;
        QObject::connect(vocabulary, &VocabularyManager::entriesChanged, &read, &QEventLoop::quit);
        QTimer::singleShot(kVocabularyReadWait, &read, &QEventLoop::quit);
        read.exec();
    }
    // Delivers queued events, such as layout requests posted by the read, so the render sees the
    // final layout.
    QCoreApplication::sendPostedEvents();
    // 1520 by 1040 physical pixels at ratio 2 render the 760-by-520 logical view. The transparent
    // fill keeps unpainted pixels clear.
    QImage image(SettingsShellGeometryPreviewView::kCanvasSize * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view->render(&image);
    view->hide();
    // An image that could not be allocated is null, and the caller gets nullopt.
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace quillmere
