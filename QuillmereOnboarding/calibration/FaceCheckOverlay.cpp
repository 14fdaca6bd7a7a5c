/*
 * Draws the face-check screen as an opaque background with a centred column: a ring with a pulsing
 * dot, then two lines of instructions. The dot is a private widget with no state of its own. Each
 * paint asks the shared pulse for the current UTC time, so any repaint shows the right stage. The
 * overlay ignores the mouse and only exposes the dot widget.
 */
#include "calibration/FaceCheckOverlay.h"

#include "calibration/CalibrationFrames.h"
#include "calibration/CalibrationStyle.h"
#include "calibration/TimelineWidget.h"
#include "components/DesignTokens.h"
#include "components/TokenLabel.h"
#include "components/ZoneGridView.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// The ring's outer size, not counting its stroke.
constexpr int kRingDiameter = 56;
constexpr int kRingWidth = 2;
// The ring's stroke reaches half its width beyond the 56-wide frame.
constexpr int kDotSide = kRingDiameter + kRingWidth;

// Uses the same frame function as the target dot, with fixed arguments, so it matches the target
// dot's settle look.
class BreathingDot : public TimelineWidget
{
public:
    explicit BreathingDot(QWidget *parent)
        : TimelineWidget(parent)
    {
        // 58 pixels: the 56 ring plus half of the 2-wide stroke on each side, so no edge is
        // clipped.
        setFixedSize(kDotSide, kDotSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        p.setPen(calibrationstyle::hairlinePen(calibrationRingTrack(), kRingWidth));
        p.setBrush(Qt::NoBrush);
        // A pale track ring with no fill, centred in the widget.
        p.drawEllipse(c, kRingDiameter / 2.0, kRingDiameter / 2.0);
        // The target dot's settle stage at this moment of the shared pulse.
        const TargetDotFrame frame = targetDotFrame(0, 1, 0, calibrationPulse(QDateTime::currentDateTimeUtc()));
        p.setPen(Qt::NoPen);
        p.setBrush(tokens::withOpacity(tokens::textPrimary(), frame.dotOpacity));
        // Size and opacity both come from the pulse frame, which makes the dot appear to breathe.
        p.drawEllipse(c, frame.dotDiameter / 2, frame.dotDiameter / 2);
    }
};

} // namespace

FaceCheckOverlay::FaceCheckOverlay(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events reach whatever is under the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QVBoxLayout *column = calibrationstyle::overlayColumn(this);
    m_dot = new BreathingDot(this);
    column->addWidget(m_dot, 0, Qt::AlignHCenter);
    // The dot widget reaches 1 pixel past the ring, so 23 here leaves a visible gap of 24.
    column->addSpacing(24 - kRingWidth / 2);
    column->addWidget(makeTokenLabel(QStringLiteral("Look at the middle of the dot"),
                                     tokens::systemFont(15, QFont::Normal), tokens::textSecondary(), this),
                      0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(makeTokenLabel(QStringLiteral("We'll start once we can clearly see your eyes."),
                                     calibrationstyle::monospacedFont(12), tokens::textTertiary(), this),
                      0, Qt::AlignHCenter);
    // The stretch takes up the leftover height below the texts.
    column->addStretch(1);
}

void FaceCheckOverlay::paintEvent(QPaintEvent *)
{
    // Fills the whole widget, hiding the layers below it.
    QPainter(this).fillRect(rect(), tokens::appBackground());
}

} // namespace quillmere
