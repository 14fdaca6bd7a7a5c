#include "settings/shell/SettingsShellView.h"

#include "components/AfterFirstPaint.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/TabOrder.h"
#include "components/ViewAppearance.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/DesktopTelemetry.h"
#include "services/LaunchAtLoginManager.h"
#include "services/UpdaterManager.h"
#include "settings/shell/SettingsPageFactory.h"
#include "settings/shell/SettingsSidebarView.h"
#include "settings/shell/TitlebarAccessories.h"
#include "settings/shell/TitlebarStrip.h"
#include "settings/shell/WindowChromeInset.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillmere {
namespace {

qreal interpolate(qreal compact, qreal expanded, qreal expansion)
{
    return compact + (expanded - compact) * expansion;
}

} // namespace

SettingsShellView::SettingsShellView(const AppContext &context, const LaunchValues &launch, QWidget *parent)
    : SettingsShellView(context, launch, Options(), parent)
{
}

SettingsShellView::SettingsShellView(const AppContext &context, const LaunchValues &launch, Options options,
                                     QWidget *parent)
    : QWidget(parent)
    , m_appState(context.appState)
    , m_runner(context.runner)
    , m_context(context)
    , m_launch(launch)
    , m_options(options)
{
    // What a window of its own would have read as it opened.
    m_context.configManager->reload();
    m_context.updaterManager->reloadUpdateState();
    // The login item (a scan of the user's processes) shows on the about page only: it is
    // read as that page is made, or on a pool thread once the window has painted.
    new AfterFirstPaint(this, [this] {
        if (!std::exchange(m_launchAtLoginRefreshed, true))
            m_context.launchAtLoginManager->refreshLaunchAtLoginInBackground();
    });
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_detailScroll = new QScrollArea(this);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: it scrolls to the focused control, and the page keys a
    // control leaves unused still reach it.
    m_detailScroll->setFocusPolicy(Qt::NoFocus);
    m_detailContent = new QWidget;
    m_detailLayout = new QVBoxLayout(m_detailContent);
    m_detailLayout->setSpacing(0);
    m_detailScroll->setWidget(m_detailContent);
    new SettingsDetailScrollStyleInstaller(m_detailContent);
    // Clear all the way down, so the shell's gradient shows behind the pages.
    m_detailScroll->viewport()->setAutoFillBackground(false);
    m_detailContent->setAutoFillBackground(false);

    const SettingsPage selected = m_appState ? m_appState->selectedPage() : SettingsPage::home;
    m_sidebar = new SettingsSidebarView(selected, m_showsSidebarLabels, kSidebarRowLeadingInset, this);
    // The compact panel reaches 2 points past its column, over the detail area.
    m_sidebar->raise();
    connect(m_sidebar, &SettingsSidebarView::pageClicked, this, &SettingsShellView::selectSettingsPage);

    m_sidebarAnimation = new QVariantAnimation(this);
    m_sidebarAnimation->setEasingCurve(tokens::easeInOut());
    connect(m_sidebarAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_sidebarExpansion = value.toReal();
        layoutShell();
    });

    m_labelRevealTimer.setSingleShot(true);
    m_labelRevealTimer.setInterval(std::chrono::milliseconds(
        std::lround(double(m_options.sidebarToggleDuration.count()) * kLabelRevealRatioOnExpand)));
    connect(&m_labelRevealTimer, &QTimer::timeout, this, [this] { setShowsSidebarLabels(true); });

    m_routeWatch = new FileChangeWatch({paths::settingsRouteFileURL()}, m_options.routePollInterval, true, this);
    connect(m_routeWatch, &FileChangeWatch::changed, this, &SettingsShellView::checkRoute);

    if (m_appState)
        connect(m_appState, &AppState::selectedPageChanged, this, &SettingsShellView::onSelectedPageChanged);
    connect(m_context.updaterManager, &UpdaterManager::statusChanged, this,
            &SettingsShellView::updateButtonInputsChanged);

    // Behind the content, taking no clicks: they act only through the titlebar strip.
    m_insetProbe = new WindowChromeInsetProbeView(this);
    if (m_options.readsWindowChromeInset)
        connect(m_insetProbe, &WindowChromeInsetProbeView::insetChanged, this,
                &SettingsShellView::setWindowChromeTopInset);
    m_toggleInstaller = std::make_unique<TitlebarSidebarToggleInstaller>(this);
    connect(m_toggleInstaller->coordinator(), &TitlebarSidebarToggleCoordinator::toggleRequested, this,
            &SettingsShellView::toggleSettingsSidebar);
    m_updateInstaller = std::make_unique<TitlebarUpdateButtonInstaller>(this);
    connect(m_updateInstaller->coordinator(), &TitlebarUpdateButtonCoordinator::updateRequested, this,
            &SettingsShellView::performUpdateAction);
    connect(this, &SettingsShellView::sidebarCompactChanged, this, &SettingsShellView::updateTitlebar);
    connect(this, &SettingsShellView::updateButtonInputsChanged, this, &SettingsShellView::updateTitlebar);

    showSelectedPage();
    layoutShell();
    taborder::follow(this, [this] { return tabStops(); });
    // Keeps watching once it has come on screen, minimised or closed too: the route file
    // is how the runtime brings this window back.
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this, [this] {
        shellOnAppear();
        if (!m_routeWatch->isActive())
            m_routeWatch->start();
    });
}

SettingsShellView::~SettingsShellView()
{
    // The titlebar controls leave the window's strip with the shell.
    m_toggleInstaller.reset();
    m_updateInstaller.reset();
    // The pages go first, while the shell they may reach is still whole.
    delete std::exchange(m_detailScroll, nullptr);
    m_pageView = nullptr;
}

void SettingsShellView::setWindowChromeTopInset(qreal inset)
{
    if (m_windowChromeTopInset == inset)
        return;
    m_windowChromeTopInset = inset;
    layoutShell();
}

qreal SettingsShellView::detailTopInset() const
{
    return std::max<qreal>(13, m_windowChromeTopInset - 13);
}

qreal SettingsShellView::sidebarTopInset() const
{
    return std::max<qreal>(0, m_windowChromeTopInset - 22);
}

qreal SettingsShellView::sidebarRightEdge() const
{
    return m_isSidebarCompact ? kCompactSidebarRightEdge : kExpandedSidebarRightEdge;
}

qreal SettingsShellView::sidebarColumnWidth() const
{
    return interpolate(kCompactColumnWidth, kExpandedColumnWidth, m_sidebarExpansion);
}

void SettingsShellView::selectSettingsPage(SettingsPage page)
{
    if (m_appState)
        m_appState->setSelectedPage(page);
}

void SettingsShellView::toggleSettingsSidebar()
{
    m_labelRevealTimer.stop();
    if (m_isSidebarCompact) {
        setSidebarCompact(false);
        animateSidebarTo(1);
        m_labelRevealTimer.start();
        return;
    }
    setShowsSidebarLabels(false);
    // The labels are gone before the column starts to narrow.
    QTimer::singleShot(0, this, [this] {
        setSidebarCompact(true);
        animateSidebarTo(0);
    });
}

void SettingsShellView::performUpdateAction()
{
    m_context.updaterManager->performUpdateAction();
}

TitlebarUpdateButtonInputs SettingsShellView::updateButtonInputs() const
{
    return titlebarUpdateButtonInputs(m_context.updaterManager->status());
}

QList<QWidget *> SettingsShellView::tabStops() const
{
    // The sidebar's toggle heads its column; the rest of the titlebar heads the detail
    // column, above the page.
    QList<QWidget *> stops;
    TitlebarActionHostingView *toggle = m_toggleInstaller ? m_toggleInstaller->coordinator()->hostingView() : nullptr;
    if (toggle)
        stops += taborder::readingOrder(toggle);
    stops += taborder::readingOrder(m_sidebar);
    if (TitlebarStrip *strip = TitlebarStrip::findInWindow(window())) {
        for (QWidget *stop : taborder::readingOrder(strip)) {
            if (!toggle || !toggle->isAncestorOf(stop))
                stops.append(stop);
        }
    }
    if (m_detailScroll)
        stops += taborder::readingOrder(m_detailScroll);
    return stops;
}

void SettingsShellView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window opens with the focus on the shell itself, where no ring can show: the
    // first Tab goes to the first control, and none holds an unseen focus meanwhile.
    if (!window()->focusWidget())
        setFocus(Qt::OtherFocusReason);
    updateTitlebar();
    // Once more after the children's own show events, which may just have installed the
    // controls with their neutral content.
    QTimer::singleShot(0, this, &SettingsShellView::updateTitlebar);
}

void SettingsShellView::shellOnAppear()
{
    checkRoute();
    if (m_appState)
        trackSettingsOpened(m_appState->selectedPage(), QStringLiteral("settings_shell"));
}

void SettingsShellView::trackSettingsOpened(SettingsPage page, const QString &source)
{
    if (!m_context.telemetry)
        return;
    m_context.telemetry->track(
        QString::fromLatin1(telemetry_events::kSettingsOpened),
        {{QStringLiteral("page"), settingsPageRawValue(page)}, {QStringLiteral("source"), source}}, false);
}

void SettingsShellView::checkRoute()
{
    if (m_appState)
        m_appState->checkSettingsRoute();
}

void SettingsShellView::onSelectedPageChanged(SettingsPage page)
{
    // A control of the page, pressed from the keyboard, led to another page (a sidebar
    // row keeps its focus).
    const QWidget *focus = QApplication::focusWidget();
    const bool fromPage = focusring::isKeyboardAction() && m_pageView && focus && m_pageView->isAncestorOf(focus);
    m_sidebar->setSelectedPage(page);
    showSelectedPage();
    if (fromPage)
        leadIntoPage();
    if (isVisible())
        trackSettingsOpened(page, QStringLiteral("sidebar"));
}

void SettingsShellView::showSelectedPage()
{
    if (m_pageView) {
        m_detailLayout->removeWidget(m_pageView);
        m_pageView->hide();
        // The page may be the one whose handler changed the selection.
        m_pageView->deleteLater();
        m_pageView = nullptr;
    }
    while (QLayoutItem *item = m_detailLayout->takeAt(0))
        delete item;

    SettingsPageInputs inputs;
    inputs.context = m_context;
    inputs.launch = m_launch;
    const SettingsPage page = m_appState ? m_appState->selectedPage() : SettingsPage::home;
    if (page == SettingsPage::about)
        refreshLaunchAtLoginOnce();
    m_pageView = makeSettingsPageView(page, inputs, m_detailContent);
    m_detailLayout->addWidget(m_pageView);
    m_detailLayout->addStretch(1);
    m_detailScroll->verticalScrollBar()->setValue(0);
}

void SettingsShellView::leadIntoPage()
{
    // The page's first control takes the focus and the ring, so the user goes on where
    // the press led. The page is shown and laid out now, rather than on the next pass, to
    // know which control comes first.
    if (!window()->isVisible())
        return;
    m_pageView->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QWidget *> stops = taborder::readingOrder(m_pageView);
    if (!stops.isEmpty())
        focusring::leadTo(stops.constFirst());
}

void SettingsShellView::refreshLaunchAtLoginOnce()
{
    if (std::exchange(m_launchAtLoginRefreshed, true))
        return;
    m_context.launchAtLoginManager->refreshLaunchAtLogin();
}

void SettingsShellView::setShowsSidebarLabels(bool shows)
{
    if (m_showsSidebarLabels == shows)
        return;
    m_showsSidebarLabels = shows;
    m_sidebar->setShowsLabels(shows);
}

void SettingsShellView::setSidebarCompact(bool compact)
{
    if (m_isSidebarCompact == compact)
        return;
    m_isSidebarCompact = compact;
    emit sidebarCompactChanged(compact);
}

void SettingsShellView::animateSidebarTo(qreal expansion)
{
    m_sidebarAnimation->stop();
    m_sidebarAnimation->setDuration(int(m_options.sidebarToggleDuration.count()));
    m_sidebarAnimation->setStartValue(m_sidebarExpansion);
    m_sidebarAnimation->setEndValue(expansion);
    m_sidebarAnimation->start();
}

void SettingsShellView::layoutShell()
{
    const qreal column = sidebarColumnWidth();
    const qreal panelWidth = interpolate(kCompactPanelWidth, kExpandedPanelWidth, m_sidebarExpansion);
    const qreal top = sidebarTopInset();
    const qreal panelHeight = std::max<qreal>(0, height() - top - (top + 2));
    m_sidebar->setGeometry(QRectF(kPanelLeadingSpace, top, panelWidth, panelHeight).toRect());

    const int detailX = int(std::lround(column));
    // The detail area lies below the titlebar band, as a detail column keeps below a
    // titlebar: no page puts its first line under the band's controls.
    const int detailY = std::clamp(int(std::lround(m_windowChromeTopInset)), 0, height());
    m_detailScroll->setGeometry(detailX, detailY, std::max(0, width() - detailX), height() - detailY);
    m_detailLayout->setContentsMargins(kDetailHorizontalInset, int(std::lround(detailTopInset())),
                                       kDetailHorizontalInset, kDetailBottomInset);
}

void SettingsShellView::updateTitlebar()
{
    m_toggleInstaller->update(m_isSidebarCompact, tokens::hairlineFaint(), sidebarRightEdge());
    const TitlebarUpdateButtonInputs inputs = updateButtonInputs();
    m_updateInstaller->update(inputs.isVisible, inputs.label, inputs.isEnabled);
    m_insetProbe->measureWindowChromeInset();
}

void SettingsShellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutShell();
}

void SettingsShellView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, tokens::cardFillHover());
    gradient.setColorAt(1, tokens::cardFill());
    painter.fillRect(rect(), gradient);
}

} // namespace quillmere
