/*
 * Builds the calibration screen from the runner's state each time `stateChanged` fires. On a phase
 * change, `sync` takes a `grab()` of the current picture for the cross-fade layer, then rebuilds
 * one `LayerStack` group holding the zone grid plus either a phase overlay or the HUD and a dot.
 * Every sync then updates the group and adds or removes the Esc hint and the interstitial message.
 * The fade layer is raised last. From back to front the order is group, hint, interstitial, fade.
 * Every child fills the view on resize, and the group fills its own layers the same way.
 */
#include "calibration/FullscreenCalibrationView.h"

#include "calibration/CalibrationHelpers.h"
#include "calibration/CalibrationInterstitialOverlay.h"
#include "calibration/CalibrationIntroOverlay.h"
#include "calibration/CalibrationStyle.h"
#include "calibration/CountdownTargetDot.h"
#include "calibration/EscapeHintLayer.h"
#include "calibration/FaceCheckOverlay.h"
#include "calibration/HUDLayer.h"
#include "calibration/TimelineWidget.h"
#include "calibration/TrainingOverlay.h"
#include "calibration/ZoneGridLayer.h"
#include "components/DesignTokens.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace quillmere {

namespace {

// Passed to the intro overlay.
constexpr double kIntroSeconds = 3.0;

// A widget whose children all cover it, stacked in the order they were made.
class LayerStack : public QWidget
{
public:
    explicit LayerStack(QWidget *parent)
        : QWidget(parent)
    {
        // The stack only holds layers, so clicks go through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Each layer gets the stack's full size whenever the stack is resized.
    void resizeEvent(QResizeEvent *) override { calibrationstyle::fillWithChildren(this); }
};

// The phases in which a zone is highlighted and the HUD and dot are built.
bool isTargetPhase(CalibrationPhase phase)
{
    return phase == CalibrationPhase::collecting || phase == CalibrationPhase::validating ||
           phase == CalibrationPhase::remediating;
}

// Other phases, such as idle and complete, get an empty group.
bool showsGrid(CalibrationPhase phase)
{
    return isTargetPhase(phase) || phase == CalibrationPhase::intro || phase == CalibrationPhase::faceDetection ||
           phase == CalibrationPhase::training;
}

} // namespace

// The picture before a phase change, fading out over the new one with an ease-in-out curve.
class CrossFadeLayer : public TimelineWidget
{
public:
    explicit CrossFadeLayer(QWidget *parent)
        : TimelineWidget(parent)
    {
        hide();
    }

    // Raising the layer puts the old picture above every layer built after it.
    void start(const QPixmap &snapshot, int milliseconds)
    {
        m_snapshot = snapshot;
        m_duration = milliseconds;
        m_clock.start();
        raise();
        show();
        update();
    }

    bool isFading() const { return isVisible() && !m_snapshot.isNull(); }

protected:
    double fraction() const
    {
        // 250 ms into a 500 ms fade gives 0.5; a duration of 0 or less ends the fade at once.
        return m_duration > 0 ? std::clamp(double(m_clock.elapsed()) / m_duration, 0.0, 1.0) : 1.0;
    }
    // Frames are wanted only while a snapshot is held.
    bool wantsFrames() const override { return !m_snapshot.isNull(); }
    // At full progress the snapshot is dropped and the layer hidden, so `wantsFrames` turns false.
    void advanceFrame() override
    {
        if (fraction() < 1.0)
            return;
        m_snapshot = QPixmap();
        hide();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (m_snapshot.isNull())
            return;
        QPainter p(this);
        // Opacity falls from 1 to 0 along the eased progress.
        p.setOpacity(1.0 - m_curve.valueForProgress(fraction()));
        p.drawPixmap(QPointF(0, 0), m_snapshot);
    }

private:
    QEasingCurve m_curve = tokens::easeInOut();
    QPixmap m_snapshot;
    QElapsedTimer m_clock;
    int m_duration = 0;
};

FullscreenCalibrationView::FullscreenCalibrationView(CalibrationRunner *runner, QWidget *parent)
    : QWidget(parent)
    , m_runner(runner)
{
    // `paintEvent` fills every dirty rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_fade = new CrossFadeLayer(this);
    if (m_runner) {
        // Taking the phase now means the `sync` below sees no change and starts no fade.
        m_phase = m_runner->state().calibrationPhase;
        connect(m_runner, &CalibrationRunner::stateChanged, this, &FullscreenCalibrationView::sync);
    }
    rebuildPhaseGroup(m_phase);
    sync();
}

// The layer must already be a child of `stack`. `show()` is needed because children made after
// their parent is shown stay hidden.
template<typename Layer>
Layer *FullscreenCalibrationView::addLayer(QWidget *stack, Layer *layer)
{
    layer->setGeometry(stack->rect());
    layer->show();
    return layer;
}

QString FullscreenCalibrationView::targetDotLabel(const QString &phaseKind)
{
    // Any other kind, including an empty one, gets the default instruction.
    if (phaseKind == QLatin1String("bridge"))
        return QStringLiteral("Look here");
    if (phaseKind == QLatin1String("reset"))
        return QStringLiteral("Return to center");
    if (phaseKind == QLatin1String("anchor"))
        return QStringLiteral("Look here briefly");
    return QStringLiteral("Look and turn here");
}

bool FullscreenCalibrationView::isCrossFading() const
{
    return m_fade->isFading();
}

void FullscreenCalibrationView::sync()
{
    if (!m_runner)
        return;
    const CalibrationPhase phase = m_runner->state().calibrationPhase;
    if (phase != m_phase) {
        // `grab()` runs before the rebuild so it captures the old phase. A hidden or empty view,
        // or a duration of 0, skips the fade.
        if (m_crossFadeMs > 0 && isVisible() && !size().isEmpty())
            m_fade->start(grab(), m_crossFadeMs);
        m_phase = phase;
        rebuildPhaseGroup(phase);
    }
    syncPhaseGroup();
    syncEscapeHint();
    syncInterstitial();
    // Runs after the hint and interstitial raise themselves, so the fading snapshot covers them
    // too.
    m_fade->raise();
}

void FullscreenCalibrationView::rebuildPhaseGroup(CalibrationPhase phase)
{
    // Deleting the group deletes every layer in it, including the dot, so all cached pointers are
    // reset.
    delete m_group;
    m_grid = nullptr;
    m_dot = nullptr;
    m_dotKind = DotKind::none;
    m_hud = nullptr;
    m_overlay = nullptr;
    m_group = addLayer(this, new LayerStack(this));
    // Keeps the group beneath the hint, interstitial and fade layers that are children of the
    // view.
    m_group->lower();
    if (!m_runner || !showsGrid(phase))
        return;

    m_grid = addLayer(m_group, new ZoneGridLayer(m_runner->state().nZones, -1, m_group));
    // `m_runner` is a `QPointer`, so the clock falls back to system UTC once the runner is gone.
    const auto clock = [runner = m_runner] { return runner ? runner->now() : QDateTime::currentDateTimeUtc(); };
    switch (phase) {
    case CalibrationPhase::intro: {
        // A count of 0 or less is shown as one display.
        const int displays = std::max(m_runner->state().displayCountTargeted, 1);
        m_overlay = addLayer(m_group, new CalibrationIntroOverlay(displays, estimatedCalibrationDurationText(displays),
                                                                  kIntroSeconds, m_group));
        break;
    }
    case CalibrationPhase::faceDetection:
        m_overlay = addLayer(m_group, new FaceCheckOverlay(m_group));
        break;
    case CalibrationPhase::training:
        m_overlay = addLayer(m_group, new TrainingOverlay(m_group));
        break;
    default:
        m_hud = addLayer(m_group, new HUDLayer({}, clock, m_group));
        break;
    }
}

void FullscreenCalibrationView::syncPhaseGroup()
{
    if (!m_grid)
        return;
    const CalibrationRunState &state = m_runner->state();
    // -1 highlights no zone outside the target phases, for example during the intro.
    m_grid->setZones(state.nZones, isTargetPhase(m_phase) ? state.activeZone : -1);
    // The cast gives null for the face-check and training overlays.
    if (auto *intro = qobject_cast<CalibrationIntroOverlay *>(m_overlay)) {
        const int displays = std::max(state.displayCountTargeted, 1);
        intro->setDisplays(displays, estimatedCalibrationDurationText(displays));
    }
    if (!m_hud)
        return;
    syncDot();
    m_hud->setFields({state.phaseLabel, state.secsRemaining, state.secsRemainingBaseTime, state.totalSecs,
                      state.progressFloor, state.zonePhase == ZonePhase::settle, refinementProgressLabel(state)});
}

void FullscreenCalibrationView::syncDot()
{
    const CalibrationRunState &state = m_runner->state();
    const auto x = state.targetX;
    const auto y = state.targetY;
    // Both coordinates are needed for a target dot. With only x set and zone 2 active, a zone dot
    // is chosen instead.
    const DotKind kind = x && y ? DotKind::target : state.activeZone >= 0 ? DotKind::zone : DotKind::none;
    const TargetTiming timing{state.settleDuration, state.captureDuration, state.zoneStartTime};
    const QString label =
        kind == DotKind::target ? targetDotLabel(state.currentPhaseKind) : QStringLiteral("Look and turn here");
    // The dot is rebuilt only when its kind changes; otherwise the same widget is updated in
    // place.
    if (kind != m_dotKind) {
        delete m_dot;
        m_dot = nullptr;
        m_dotKind = kind;
        const auto clock = [runner = m_runner] { return runner ? runner->now() : QDateTime::currentDateTimeUtc(); };
        if (kind == DotKind::target)
            m_dot = new ActiveTargetDot(*x, *y, timing, label, clock, m_group);
        else if (kind == DotKind::zone)
            m_dot = new ActiveZoneDot(state.activeZone, state.nZones, timing, label, clock, m_group);
        if (m_dot) {
            addLayer(m_group, m_dot);
            // Keeps the HUD's text above the dot.
            m_dot->stackUnder(m_hud);
        }
        // A new dot already got its timing and label through its constructor.
        return;
    }
    if (auto *target = qobject_cast<ActiveTargetDot *>(m_dot))
        target->setTarget(*x, *y);
    else if (auto *zone = qobject_cast<ActiveZoneDot *>(m_dot))
        zone->setZone(state.activeZone, state.nZones);
    if (m_dot) {
        m_dot->setTiming(timing);
        m_dot->setLabel(label);
    }
}

void FullscreenCalibrationView::syncEscapeHint()
{
    // Hidden while idle, during the intro and on completion.
    const bool shown = m_phase != CalibrationPhase::idle && m_phase != CalibrationPhase::intro &&
                       m_phase != CalibrationPhase::complete;
    if (shown && !m_escapeHint) {
        m_escapeHint = addLayer(this, new EscapeHintLayer(this));
        m_escapeHint->stackUnder(m_fade);
    } else if (!shown && m_escapeHint) {
        delete m_escapeHint;
        m_escapeHint = nullptr;
    }
    // The raise puts it above the group, and the raises that follow in `sync` put the interstitial
    // and the fade over it.
    if (m_escapeHint)
        m_escapeHint->raise();
}

void FullscreenCalibrationView::syncInterstitial()
{
    const auto message = m_runner->state().transitionMessage;
    // A missing or empty message removes the overlay.
    if (!message || message->isEmpty()) {
        delete m_interstitial;
        m_interstitial = nullptr;
        return;
    }
    const QString displayLabel = currentDisplayLabel(m_runner->state());
    // An existing overlay only gets new texts.
    if (m_interstitial)
        m_interstitial->setTexts(*message, displayLabel);
    else
        m_interstitial = addLayer(this, new CalibrationInterstitialOverlay(*message, displayLabel, this));
    m_interstitial->raise();
}

void FullscreenCalibrationView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Only the dirty rectangle is filled with the background.
    painter.fillRect(event->rect(), tokens::appBackground());
}

void FullscreenCalibrationView::resizeEvent(QResizeEvent *)
{
    // Resizes the group, hint, interstitial and fade alike; the group's own resize then fills its
    // layers.
    calibrationstyle::fillWithChildren(this);
}

} // namespace quillmere
