#pragma once

#include "calibration/CalibrationRunner.h"

#include <QPointer>
#include <QWidget>

namespace quillmere {

class CalibrationInterstitialOverlay;
class CountdownTargetDot;
class CrossFadeLayer;
class EscapeHintLayer;
class HUDLayer;
class ZoneGridLayer;

// The content of the fullscreen calibration window while a run is under way: from the
// runner's published state it stacks the background, the layers of the current phase
// (zone grid, target dot and progress, or an overlay), the Esc hint and, over
// everything, the message shown while the run moves between screens. A phase change
// cross-fades the old picture into the new one. It only reads the runner, which it does
// not own.
class FullscreenCalibrationView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCrossFadeMs = 500;

    explicit FullscreenCalibrationView(CalibrationRunner *runner, QWidget *parent = nullptr);

    CalibrationRunner *runner() const { return m_runner; }
    // 0 turns the cross-fade off.
    void setCrossFadeDuration(int milliseconds) { m_crossFadeMs = milliseconds; }

    // The layers shown now; nullptr for those the phase does not show.
    CalibrationPhase shownPhase() const { return m_phase; }
    ZoneGridLayer *gridLayer() const { return m_grid; }
    CountdownTargetDot *targetDot() const { return m_dot; }
    HUDLayer *hud() const { return m_hud; }
    // The intro, face-check or training overlay.
    QWidget *phaseOverlay() const { return m_overlay; }
    EscapeHintLayer *escapeHint() const { return m_escapeHint; }
    CalibrationInterstitialOverlay *interstitial() const { return m_interstitial; }
    bool isCrossFading() const;

    // The dot's instruction for a kind of target.
    static QString targetDotLabel(const QString &phaseKind);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class DotKind { none, target, zone };

    void sync();
    void rebuildPhaseGroup(CalibrationPhase phase);
    void syncPhaseGroup();
    void syncDot();
    void syncEscapeHint();
    void syncInterstitial();
    template<typename Layer>
    Layer *addLayer(QWidget *stack, Layer *layer);

    QPointer<CalibrationRunner> m_runner;
    CalibrationPhase m_phase = CalibrationPhase::idle;
    int m_crossFadeMs = kCrossFadeMs;
    QWidget *m_group = nullptr;
    ZoneGridLayer *m_grid = nullptr;
    CountdownTargetDot *m_dot = nullptr;
    DotKind m_dotKind = DotKind::none;
    HUDLayer *m_hud = nullptr;
    QWidget *m_overlay = nullptr;
    EscapeHintLayer *m_escapeHint = nullptr;
    CalibrationInterstitialOverlay *m_interstitial = nullptr;
    CrossFadeLayer *m_fade = nullptr;
};

} // namespace quillmere
