#include "app/OnboardingContainerView.h"

#include "calibration/CalibrationStageBinding.h"
#include "calibration/CalibrationView.h"
#include "components/AfterFirstPaint.h"
#include "components/DesignTokens.h"
#include "components/PaintBands.h"
#include "components/ViewAppearance.h"
#include "onboarding/AnalyticsOptInPromptView.h"
#include "onboarding/GazeSetupView.h"
#include "onboarding/SetupView.h"
#include "runtime_files/ConfigManager.h"
#include "services/LaunchAtLoginManager.h"
#include "settings/shell/SettingsShellView.h"
#include "settings/shell/TitlebarStrip.h"
#include "settings/shell/WindowChromeInset.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillmere {
namespace {

constexpr qreal kDimSaturation = 0.78;
constexpr qreal kDimBrightness = -0.1;
constexpr qreal kDimBlurRadius = 1.3;
constexpr qreal kOverlayOpacity = 0.52;
constexpr int kPromptLift = 8;
constexpr int kPromptSidePadding = 18;

// Qt has no saturation or brightness modifier: the content is drawn into an image,
// desaturated, darkened and blurred there.
class DimmedBackdropEffect : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap pixmap =
            sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        if (pixmap.isNull())
            return;
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int shift = int(std::round(kDimBrightness * 255));
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                const qreal gray = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
                auto adjust = [&](int c) {
                    const qreal saturated = gray + kDimSaturation * (c - gray);
                    return std::clamp(int(std::round(saturated)) + shift * a / 255, 0, a);
                };
                line[x] = qRgba(adjust(qRed(p)), adjust(qGreen(p)), adjust(qBlue(p)), a);
            }
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        // A light blur: the image drawn at small offsets around its place.
        const qreal r = kDimBlurRadius * pixmap.devicePixelRatio();
        const QPointF offsets[] = {{0, 0}, {r, 0}, {-r, 0}, {0, r}, {0, -r}};
        painter->setOpacity(1.0);
        painter->drawImage(offset, image);
        for (int i = 1; i < 5; ++i) {
            painter->setOpacity(0.2);
            painter->drawImage(QPointF(offset) + offsets[i] / pixmap.devicePixelRatio(), image);
        }
        painter->restore();
    }
};

// Black at 0.52 over the window, the prompt centred on it.
class PromptOverlay : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, kOverlayOpacity));
    }

    // The prompt is modal: Tab and Backtab go round its controls, never to the
    // settings dimmed behind it.
    bool focusNextPrevChild(bool next) override
    {
        QWidget *start = QApplication::focusWidget();
        if (!start || !isAncestorOf(start))
            start = this;
        QWidget *candidate = start;
        do {
            candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
            if (isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled() &&
                (candidate->focusPolicy() & Qt::TabFocus)) {
                candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        } while (candidate != start);
        return true;
    }
};

} // namespace

OnboardingContainerView::OnboardingContainerView(const AppContext &context, const LaunchValues &launch, QWidget *parent)
    : OnboardingContainerView(context, OnboardingFlow::Options{launch, {}, OnboardingFlow::kSupervisionIntervalMs},
                              parent)
{
}

OnboardingContainerView::OnboardingContainerView(const AppContext &context, OnboardingFlow::Options options,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_appState(context.appState)
    , m_permissions(context.permissions)
    , m_runner(context.runner)
    , m_context(context)
{
    // What a window of its own would have read as it opened.
    m_context.configManager->reload();
    // No step shows the login item; the flow reads it afresh before the prompt that does.
    new AfterFirstPaint(this, [manager = QPointer(m_context.launchAtLoginManager)] {
        if (manager)
            manager->refreshLaunchAtLoginInBackground();
    });
    m_flow = new OnboardingFlow(m_appState, m_runner, m_context.configManager, m_context.launchAtLoginManager,
                                m_context.telemetry, std::move(options), this);
    m_contentHolder = new QWidget(this);
    auto *layout = new QVBoxLayout(m_contentHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    m_overlay = new PromptOverlay(this);
    m_overlay->hide();

    if (m_appState)
        connect(m_appState, &AppState::stepChanged, this, &OnboardingContainerView::rebuildContent);
    connect(m_flow, &OnboardingFlow::analyticsPromptVisibleChanged, this, [this] {
        rebuildContent();
        updatePrompt();
    });
    connect(m_flow, &OnboardingFlow::backdropChanged, this, &OnboardingContainerView::rebuildContent);
    rebuildContent();
    // The fullscreen calibration parks this view rather than taking it off screen, so
    // the supervision keeps its tick through the run.
    auto *appearance = new ViewAppearance(this);
    connect(appearance, &ViewAppearance::appeared, this, [this] {
        // Placing the view in its window cleared the focus given as the step was made.
        if (!window()->focusWidget())
            restFocusOnStep();
        m_flow->setSupervisionRunning(true);
        m_flow->handleOnboardingAppear();
    });
    connect(appearance, &ViewAppearance::disappeared, this, [this] { m_flow->setSupervisionRunning(false); });
}

OnboardingContainerView::~OnboardingContainerView()
{
    // The views below use the flow; they go first.
    delete m_overlay;
    delete m_contentHolder;
    delete m_flow;
}

QWidget *OnboardingContainerView::makeStepContent()
{
    const OnboardingStep step = m_appState ? m_appState->step() : OnboardingStep::setup;
    const OnboardingFlow::Options &o = m_flow->options();
    switch (step) {
    case OnboardingStep::setup: {
        auto *setup = new SetupView(m_permissions, SetupView::kDefaultContentMaxWidth, SetupView::defaultIconColor());
        connect(setup, &SetupView::startCalibrationRequested, this,
                [this] { m_flow->setOnboardingStep(OnboardingStep::configuration); });
        return setup;
    }
    case OnboardingStep::configuration: {
        auto *gazeSetup = new GazeSetupView(m_context.configManager, GazeSetupView::kContentMaxWidth,
                                            GazeSetupView::kSelectionRowHeight);
        connect(gazeSetup, &GazeSetupView::backRequested, this,
                [this] { m_flow->setOnboardingStep(OnboardingStep::setup); });
        connect(gazeSetup, &GazeSetupView::startCalibrationRequested, m_flow,
                &OnboardingFlow::beginOnboardingCalibration);
        return gazeSetup;
    }
    case OnboardingStep::calibration:
        break;
    }
    QPointer<OnboardingFlow> flow(m_flow);
    auto *binding = CalibrationStageBinding::boundTo(m_appState);
    auto *card = new CalibrationView(
        [flow] {
            if (flow)
                flow->handleCalibrationSuccess();
        },
        o.launch, false, nullptr, m_runner, binding, m_context.configManager);
    connect(card, &CalibrationView::cancelRequested, m_flow, &OnboardingFlow::handleCalibrationCancel);
    connect(card, &CalibrationView::retryStarting, m_flow, &OnboardingFlow::beginCalibrationTracking);
    binding->setParent(card);
    return card;
}

void OnboardingContainerView::rebuildContent()
{
    const bool backdrop = (m_flow->showAnalyticsOptIn() || m_flow->keepSettingsBackdropVisible()) &&
                          !m_flow->options().launch.forceAnalyticsPromptPreview;
    // The backdrop stays as it is across step changes; a step is rebuilt on each.
    if (m_content && backdrop && m_contentIsBackdrop)
        return;
    delete m_content;
    delete m_stepScroll;
    if (backdrop) {
        m_content = new SettingsShellView(m_context, m_flow->options().launch);
        m_contentHolder->layout()->addWidget(m_content);
    } else {
        m_content = makeStepContent();
        // A step taller than the window scrolls, rather than being cut at its edges.
        m_stepScroll = new QScrollArea;
        m_stepScroll->setFrameShape(QFrame::NoFrame);
        m_stepScroll->setWidgetResizable(true);
        m_stepScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The thin bar of the settings' detail area floats over the step instead of
        // taking its width; wheel and keys scroll either way.
        m_stepScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // No Tab stop of its own: it scrolls to the focused control, and the keys a
        // control leaves unused still reach it.
        m_stepScroll->setFocusPolicy(Qt::NoFocus);
        m_stepScroll->setWidget(m_content);
        new SettingsDetailScrollStyleInstaller(m_content);
        // The container's background shows through.
        m_stepScroll->viewport()->setAutoFillBackground(false);
        m_content->setAutoFillBackground(false);
        m_contentHolder->layout()->addWidget(m_stepScroll);
        if (auto *setup = qobject_cast<SetupView *>(m_content))
            openAtFooter(setup);
    }
    m_contentIsBackdrop = backdrop;
    m_content->show();
    restFocusOnStep();
}

void OnboardingContainerView::openAtFooter(SetupView *setup)
{
    // Taller than the window (as at the default 760 by 520, by the few points the compact
    // spacings cannot give up), the first step opens scrolled just far enough for Next's
    // card and the space kept below it to show whole: a card cut by the window's edge
    // looks broken, one scrolled under its top does not, and the bar says more is above.
    // Held through the layout passes before the first paint; from then on the user scrolls.
    QPointer<QScrollArea> scroll = m_stepScroll;
    const auto reveal = [scroll, setup] {
        if (scroll)
            scroll->ensureWidgetVisible(setup->footerCard(), 0, int(setup->currentLayout().bottomSpacing));
    };
    const QMetaObject::Connection held = connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, setup, reveal);
    new AfterFirstPaint(setup, [held] { QObject::disconnect(held); });
}

void OnboardingContainerView::restFocusOnStep()
{
    if (m_content && !m_contentIsBackdrop)
        m_content->setFocus(Qt::OtherFocusReason);
}

bool OnboardingContainerView::isContentDimmed() const
{
    return m_contentHolder->graphicsEffect() != nullptr;
}

void OnboardingContainerView::updatePrompt()
{
    const bool shown = m_flow->showAnalyticsOptIn();
    // "A transaction without animation": the change is immediate.
    if (shown) {
        m_contentHolder->setGraphicsEffect(new DimmedBackdropEffect);
        m_contentHolder->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (!m_prompt) {
            m_prompt = new AnalyticsOptInPromptView(BoolBinding{[this] { return m_flow->analyticsEnabled(); },
                                                                [this](bool on) { m_flow->setAnalyticsEnabled(on); }},
                                                    BoolBinding{[this] { return m_flow->openAtLoginEnabled(); },
                                                                [this](bool on) { m_flow->setOpenAtLoginEnabled(on); }},
                                                    m_context.launchAtLoginManager->isAvailable(), m_overlay);
            connect(m_prompt, &AnalyticsOptInPromptView::continueRequested, m_flow,
                    &OnboardingFlow::completeAnalyticsPrompt);
        }
        m_overlay->show();
        m_overlay->raise();
        placeOverlay();
        m_prompt->show();
        m_prompt->setFocus();
    } else {
        m_contentHolder->setGraphicsEffect(nullptr);
        m_contentHolder->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        m_overlay->hide();
        if (m_prompt) {
            m_prompt->deleteLater();
            m_prompt = nullptr;
        }
    }
    // The settings behind a modal prompt take no clicks: neither do their titlebar controls.
    if (TitlebarStrip *strip = TitlebarStrip::findInWindow(window()))
        strip->updateMask();
}

void OnboardingContainerView::placeOverlay()
{
    m_contentHolder->setGeometry(rect());
    m_overlay->setGeometry(rect());
    if (!m_prompt)
        return;
    const int width =
        std::min(AnalyticsOptInPromptView::kMaximumWidth, std::max(0, this->width() - 2 * kPromptSidePadding));
    const int height = m_prompt->hasHeightForWidth() ? m_prompt->heightForWidth(width) : m_prompt->sizeHint().height();
    m_prompt->setGeometry((this->width() - width) / 2, (this->height() - height) / 2 - kPromptLift, width, height);
}

void OnboardingContainerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, tokens::cardFillHover());
    gradient.setColorAt(1, tokens::cardFill());
    // One span a row: in bands the raster engine keeps the fill on this thread, so that
    // the intro preview's steps behind it wake no painting threads.
    paintInBands(
        painter, event->region(), [&] { painter.fillRect(rect(), gradient); }, 4 * kPaintBandHeight);
}

void OnboardingContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

} // namespace quillmere
