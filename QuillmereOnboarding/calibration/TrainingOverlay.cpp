/*
 * Builds the training overlay: a translucent veil over the whole widget, with a column holding the
 * spinner and a caption. The spinner is a TimelineWidget whose angle is computed from the time
 * since it was last shown, so it stores no angle state and starts at 0 each time it appears.
 * rotation() simply forwards to it.
 */
#include "calibration/TrainingOverlay.h"

#include "calibration/CalibrationStyle.h"
#include "calibration/TimelineWidget.h"
#include "components/DesignTokens.h"
#include "components/TokenLabel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

constexpr int kSpinnerDiameter = 20;
constexpr int kSpinnerWidth = 2;
constexpr double kArcFraction = 0.7;

class Spinner : public TimelineWidget
{
public:
    explicit Spinner(QWidget *parent)
        : TimelineWidget(parent)
    {
        // The widget is 22 px square, the diameter plus the stroke width, so the 2 px pen drawn on
        // the inset circle is not clipped at the edges.
        setFixedSize(kSpinnerDiameter + kSpinnerWidth, kSpinnerDiameter + kSpinnerWidth);
    }

    double rotation() const
    {
        // Example: 1.0 s after showing, fmod gives 0.2 of the 0.8 s turn, which is 90 degrees.
        return 360.0 * std::fmod(secondsSinceShown(), TrainingOverlay::kTurnSeconds) / TrainingOverlay::kTurnSeconds;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(calibrationstyle::hairlinePen(tokens::textPrimary(), kSpinnerWidth));
        const qreal inset = kSpinnerWidth / 2.0;
        // The arc starts at three o'clock and runs clockwise, turned clockwise by the
        // rotation; Qt's angles run counter-clockwise in sixteenths of a degree.
        p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -int(std::lround(rotation() * 16)),
                  -int(std::lround(kArcFraction * 360 * 16)));
    }
};

} // namespace

TrainingOverlay::TrainingOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QVBoxLayout *column = calibrationstyle::overlayColumn(this);
    m_spinner = new Spinner(this);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // The spacing is 15 px. The integer half of the stroke width is subtracted because the
    // spinner's own size already adds that much below the circle.
    column->addSpacing(16 - kSpinnerWidth / 2);
    column->addWidget(makeTokenLabel(QStringLiteral("Refining your gaze model\u2026"),
                                     tokens::systemFont(16, QFont::Normal), tokens::textSecondary(), this),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
}

double TrainingOverlay::rotation() const
{
    // The cast holds because m_spinner is only ever the Spinner created in the constructor.
    return static_cast<const Spinner *>(m_spinner)->rotation();
}

void TrainingOverlay::paintEvent(QPaintEvent *)
{
    // The veil is the app background at 75% opacity, painted over the whole overlay.
    QPainter(this).fillRect(rect(), tokens::withOpacity(tokens::appBackground(), 0.75));
}

} // namespace quillmere
