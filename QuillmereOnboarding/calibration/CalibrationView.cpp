/*
 * A card with four stacked pages (ready, calibrating, done, failed) whose page index is the Panel
 * value, so the page order below must match the enum. The stage binding picks the page through
 * applyStage, and followRunner turns the runner's state changes into stage changes. While the card
 * is on screen, each newly shown panel runs its action once: ready starts a run, calibrating
 * reopens the fullscreen run, done completes the step. m_shownPanel records whose action has run;
 * it is cleared on a panel change, on disappearance and on appearance, so the action can run
 * again.
 */
#include "calibration/CalibrationView.h"

#include "calibration/CalibrationFailureStateView.h"
#include "calibration/CalibrationHelpers.h"
#include "components/DesignTokens.h"
#include "components/StatusDot.h"
#include "components/TokenLabel.h"
#include "components/ViewAppearance.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/ConfigManager.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>

namespace quillmere {
namespace {

// A 44 by 44 circle, a faint green fill with a green outline, with a checkmark glyph centred in
// it.
class DoneBadge : public QWidget
{
public:
    DoneBadge() { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens::withOpacity(tokens::successGreen(), 0.3), 1));
        painter.setBrush(tokens::withOpacity(tokens::successGreen(), 0.1));
        // Inset by half a pixel so the 1-wide antialiased outline falls wholly inside the widget
        // instead of being cut at its edges.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The drawn side of the glyph at size 20, used to centre its square in the badge.
        const qreal glyph = platform::SystemSymbols::glyphSide(20);
        platform::SystemSymbols::paint(painter, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
                                       QStringLiteral("checkmark"), 20, QFont::Normal, tokens::successGreen());
    }
};

QLabel *centredText(const QString &text, const QFont &font, const QColor &color)
{
    // Wrapping lets long messages break into lines inside the card's width.
    QLabel *label = makeTokenLabel(text, font, color);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

CalibrationView::CalibrationView(Completion onComplete, const LaunchValues &launch, bool writesOnboardingFlag,
                                 AutoStart shouldAutoStart, CalibrationRunner *runner, CalibrationStageBinding *stage,
                                 ConfigManager *configManager, int completionDelayMs, QWidget *parent)
    : QWidget(parent)
    , m_onComplete(std::move(onComplete))
    , m_launch(launch)
    , m_writesOnboardingFlag(writesOnboardingFlag)
    , m_shouldAutoStart(std::move(shouldAutoStart))
    , m_runner(runner)
    , m_stage(stage)
    , m_configManager(configManager)
    , m_completionDelayMs(completionDelayMs)
    , m_panels(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panels);

    // Ready.
    auto *ready = new QWidget;
    auto *readyLayout = new QVBoxLayout(ready);
    readyLayout->addStretch(1);
    m_readyLabel = centredText(QStringLiteral("Preparing calibration\u2026"), tokens::systemFont(13, QFont::Normal),
                               tokens::textTertiary());
    readyLayout->addWidget(m_readyLabel);
    readyLayout->addStretch(1);
    // Page index 0; calibrating, done and failed follow as 1, 2 and 3, which currentPanel and
    // applyStage rely on.
    m_panels->addWidget(ready);

    // Calibrating.
    auto *calibrating = new QWidget;
    auto *calibratingLayout = new QVBoxLayout(calibrating);
    calibratingLayout->setContentsMargins(18, 18, 18, 18);
    calibratingLayout->setSpacing(16);
    calibratingLayout->addStretch(1);
    auto *block = new QVBoxLayout;
    block->setSpacing(12);
    auto *eyebrow = new QHBoxLayout;
    eyebrow->setSpacing(6);
    eyebrow->addStretch(1);
    eyebrow->addWidget(new StatusDot(tokens::withOpacity(tokens::textPrimary(), 0.6), QRectF(0, 0, 5, 5)), 0,
                       Qt::AlignVCenter);
    eyebrow->addWidget(makeTokenLabel(QStringLiteral("CALIBRATING"), calibrationEyebrowFont(), tokens::textTertiary()),
                       0, Qt::AlignVCenter);
    eyebrow->addStretch(1);
    block->addLayout(eyebrow);
    // Shown only once the runner reports the fullscreen run presented; the opening block below is
    // shown otherwise, as set by updateCalibratingTexts.
    m_runningText = centredText(QStringLiteral("Calibration is running in fullscreen.\nFollow the dot with your eyes."),
                                tokens::systemFont(13, QFont::Normal), tokens::textSecondary());
    block->addWidget(m_runningText);
    m_openingBlock = new QWidget;
    auto *opening = new QVBoxLayout(m_openingBlock);
    opening->setContentsMargins(0, 0, 0, 0);
    opening->setSpacing(10);
    m_openingTitle = centredText(QStringLiteral("Opening fullscreen calibration\u2026"),
                                 tokens::systemFont(14, QFont::DemiBold), tokens::textPrimary());
    opening->addWidget(m_openingTitle);
    m_openingBody = centredText(QStringLiteral("Keep your face pointed at the camera. If the dot never appears, "
                                               "we\u2019ll bring you back here so you can restart calibration."),
                                tokens::systemFont(13, QFont::Normal), tokens::textSecondary());
    opening->addWidget(m_openingBody);
    block->addWidget(m_openingBlock);
    calibratingLayout->addLayout(block);
    calibratingLayout->addStretch(1);
    m_panels->addWidget(calibrating);

    // Done.
    auto *done = new QWidget;
    auto *doneLayout = new QVBoxLayout(done);
    doneLayout->setContentsMargins(18, 18, 18, 18);
    doneLayout->setSpacing(16);
    doneLayout->addStretch(1);
    doneLayout->addWidget(new DoneBadge, 0, Qt::AlignHCenter);
    doneLayout->addWidget(centredText(QStringLiteral("Calibration complete"), tokens::systemFont(20, QFont::DemiBold),
                                      tokens::textPrimary()));
    doneLayout->addStretch(1);
    m_panels->addWidget(done);

    // Failed: rebuilt for each message.
    m_failedHolder = new QWidget;
    auto *failedLayout = new QVBoxLayout(m_failedHolder);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    m_panels->addWidget(m_failedHolder);

    // The connections are made only for what was given; both pointers are QPointers and read as
    // null once their objects are gone.
    if (m_runner)
        connect(m_runner, &CalibrationRunner::stateChanged, this, &CalibrationView::followRunner);
    if (m_stage)
        connect(m_stage, &CalibrationStageBinding::stageChanged, this, &CalibrationView::applyStage);
    updateCalibratingTexts();
    // Runs before m_appearance exists, so this first applyStage neither schedules an appearance
    // nor fades, the card not yet being visible.
    applyStage(this->stage());
    m_appearance = new ViewAppearance(this);
    connect(m_appearance, &ViewAppearance::appeared, this, &CalibrationView::cardAppeared);
    // Forgetting the shown panel makes the next appearance run that panel's action again.
    connect(m_appearance, &ViewAppearance::disappeared, this, [this] { m_shownPanel.reset(); });
}

CalibrationStage CalibrationView::stage() const
{
    // Without a stage binding the card always shows the ready panel.
    return m_stage ? m_stage->stage() : CalibrationStage::ready();
}

CalibrationView::Panel CalibrationView::panelFor(const CalibrationStage &stage)
{
    switch (stage.kind()) {
    case CalibrationStage::Kind::ready:
        return Panel::ready;
    case CalibrationStage::Kind::calibrating:
        return Panel::calibrating;
    case CalibrationStage::Kind::done:
        return Panel::done;
    case CalibrationStage::Kind::failed:
        break;
    }
    // Reached for the failed kind and for any value outside the switch.
    return Panel::failed;
}

CalibrationView::Panel CalibrationView::currentPanel() const
{
    return Panel(m_panels->currentIndex());
}

QString CalibrationView::readyText() const
{
    return m_readyLabel->text();
}

QStringList CalibrationView::calibratingTexts() const
{
    // isVisibleTo asks about visibility inside this card, so the answer holds before the window
    // itself is shown.
    if (m_runningText->isVisibleTo(this) || !m_openingBlock->isVisibleTo(this))
        return {m_runningText->text()};
    return {m_openingTitle->text(), m_openingBody->text()};
}

// Only transitions count: each field is compared with `previous`. When success and an error arrive
// in one step, the error is set last and the stage ends as failed; an error that is cleared
// changes nothing.
void CalibrationView::followRunner(const CalibrationRunState &previous)
{
    // Read afresh after each step: a stage change may start another run.
    if (m_runner->state().succeeded != previous.succeeded && m_runner->state().succeeded && m_stage)
        m_stage->setStage(CalibrationStage::done());
    if (m_runner->state().calibrationPhase != previous.calibrationPhase &&
        m_runner->state().calibrationPhase == CalibrationPhase::complete && m_stage)
        m_stage->setStage(CalibrationStage::done());
    if (m_runner->state().errorMessage != previous.errorMessage) {
        if (const auto message = m_runner->state().errorMessage; message && m_stage)
            m_stage->setStage(CalibrationStage::failed(*message));
    }
    if (m_runner->state().isFullscreenPresented != previous.isFullscreenPresented)
        updateCalibratingTexts();
}

void CalibrationView::updateCalibratingTexts()
{
    // With no runner the opening texts are shown.
    const bool presented = m_runner && m_runner->state().isFullscreenPresented;
    m_runningText->setVisible(presented);
    m_openingBlock->setVisible(!presented);
}

void CalibrationView::applyStage(const CalibrationStage &stage)
{
    const Panel panel = panelFor(stage);
    if (panel == Panel::failed) {
        // A new message gets a new panel; the same one keeps what is shown.
        if (!m_failure || m_failure->message() != stage.message()) {
            delete m_failure;
            m_failure = new CalibrationFailureStateView(stage.message());
            connect(m_failure, &CalibrationFailureStateView::retryRequested, this,
                    &CalibrationView::startCalibrationFromView);
            // Signal to signal: "Back" is re-emitted as this card's cancelRequested.
            connect(m_failure, &CalibrationFailureStateView::backRequested, this, &CalibrationView::cancelRequested);
            m_failedHolder->layout()->addWidget(m_failure);
        }
    }
    // Compared before the index is set, so only a real page change fades and resets.
    const bool changed = m_panels->currentIndex() != int(panel);
    m_panels->setCurrentIndex(int(panel));
    if (changed && isVisible()) {
        auto *effect = new QGraphicsOpacityEffect(m_panels->currentWidget());
        m_panels->currentWidget()->setGraphicsEffect(effect);
        // Parented to the effect, so the animation goes away with it.
        auto *fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(kFadeMs);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        QWidget *page = m_panels->currentWidget();
        // Removing the effect after the fade lets Qt delete it, and the page then draws without
        // it.
        connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
        fade->start();
    }
    if (changed)
        m_shownPanel.reset();
    // Scheduled even when the panel is unchanged; the queued step finds m_shownPanel equal and
    // does nothing.
    if (m_appearance && m_appearance->isOnScreen())
        scheduleAppearance();
}

void CalibrationView::cardAppeared()
{
    m_shownPanel.reset();
    // May change the stage, and so the panel, and queue an appearance; the direct call below then
    // sets m_shownPanel, so that queued step does nothing.
    syncStageWithRunner();
    if (m_shownPanel != currentPanel())
        panelAppeared();
}

void CalibrationView::scheduleAppearance()
{
    // A panel's actions start runs, and a run takes the window fullscreen: never from
    // inside the window's own show or a stage change, only once control is back in
    // the event loop.
    if (m_appearanceQueued)
        return;
    m_appearanceQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_appearanceQueued = false;
            if (m_appearance->isOnScreen() && m_shownPanel != currentPanel())
                panelAppeared();
        },
        Qt::QueuedConnection);
}

void CalibrationView::panelAppeared()
{
    const Panel panel = currentPanel();
    // Set before the action runs: an action that changes the stage resets it again through
    // applyStage, so the new panel gets its own turn.
    m_shownPanel = panel;
    switch (panel) {
    case Panel::ready:
        if (!m_shouldAutoStart || m_shouldAutoStart())
            startCalibrationFromView();
        break;
    case Panel::calibrating:
        if (m_runner)
            m_runner->reopenFullscreenIfRunning();
        break;
    case Panel::done:
        completeCalibrationView();
        break;
    case Panel::failed:
        // The failed panel waits for retry or back from its view.
        break;
    }
}

// Catches the stage up with what the runner already holds, with success or completion taking
// precedence over an error; without either the stage is left as it is.
void CalibrationView::syncStageWithRunner()
{
    if (!m_runner || !m_stage)
        return;
    const CalibrationRunState &state = m_runner->state();
    if (state.succeeded || state.calibrationPhase == CalibrationPhase::complete)
        m_stage->setStage(CalibrationStage::done());
    else if (const auto message = state.errorMessage)
        m_stage->setStage(CalibrationStage::failed(*message));
}

std::optional<QString> CalibrationView::resolvedCameraName() const
{
    return resolvedLaunchCameraName(m_launch.cameraName,
                                    m_configManager ? m_configManager->config().camera_name : QString());
}

void CalibrationView::startCalibrationFromView()
{
    emit retryStarting();
    if (m_stage)
        m_stage->setStage(CalibrationStage::calibrating());
    if (!m_runner)
        return;
    CalibrationLaunch launch;
    launch.pythonPath = m_launch.pythonPath;
    launch.cameraIndex = m_launch.cameraIndex;
    launch.modelPath = m_launch.modelPath;
    launch.cameraName = resolvedCameraName();
    // Runs from this card always cover every connected display, read at the moment of the start,
    // and are never legacy upgrades.
    launch.sessionScope = CalibrationSessionScope::fullMultiDisplay;
    launch.connectedDisplays = connectedCalibrationDisplays();
    launch.legacyUpgrade = false;
    m_runner->startOrQueue(launch);
}

void CalibrationView::completeCalibrationView()
{
    // Written at once; only the callback waits for the delay.
    if (m_writesOnboardingFlag)
        markOnboardingComplete();
    // Never cancelled, not even when the card goes: the action holds its objects weakly.
    if (QObject *context = QCoreApplication::instance())
        QTimer::singleShot(m_completionDelayMs, context, [onComplete = m_onComplete] {
            if (onComplete)
                onComplete();
        });
}

} // namespace quillmere
