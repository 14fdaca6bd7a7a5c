/*
 * Draws a calibration target: a ring track, a clockwise countdown arc, a pulsing dot and a label
 * under it, around a centre each class gives. The look of each moment comes from targetDotFrame,
 * fed the seconds since the zone started on the injected clock and a pulse from the wall clock.
 * Repaints are limited to frameRegion, the box around dot and label, and every change of place or
 * label repaints both the old and the new box.
 */
#include "calibration/CountdownTargetDot.h"

#include "calibration/CalibrationStyle.h"
#include "calibration/ZoneLayout.h"
#include "components/DesignTokens.h"
#include "components/ZoneGridView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace quillmere {

namespace {

QFont labelFont()
{
    return calibrationstyle::textFont(CountdownTargetDot::kLabelPixels);
}

// A fraction of the screen kept on it; not-a-number counts as 0.
double onScreen(double fraction)
{
    return fraction > 0 ? std::min(fraction, 1.0) : 0.0;
}

} // namespace

CountdownTargetDot::CountdownTargetDot(const QPointF &center, const TargetTiming &timing, const QString &label,
                                       Clock clock, QWidget *parent)
    : CountdownTargetDot(timing, label, std::move(clock), parent)
{
    // The protected constructor leaves the centre empty, so the base center() has no point, and
    // wantsFrames is false, unless a subclass overrides it.
    m_center = center;
}

CountdownTargetDot::CountdownTargetDot(const TargetTiming &timing, const QString &label, Clock clock, QWidget *parent)
    : TimelineWidget(parent)
    , m_timing(timing)
    , m_label(label)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

void CountdownTargetDot::setTiming(const TargetTiming &timing)
{
    if (timing == m_timing)
        return;
    m_timing = timing;
    // Timing does not move the dot, so the one box is enough.
    update(frameRegion());
}

void CountdownTargetDot::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    // The box depends on the label's width, so the old text's box is repainted before the label
    // changes and the new one after.
    update(frameRegion());
    m_label = label;
    update(frameRegion());
}

TargetDotFrame CountdownTargetDot::frameNow() const
{
    return targetDotFrame(secondsBetween(m_timing.zoneStartTime, m_clock()), m_timing.settleDuration,
                          m_timing.captureDuration, calibrationPulse(QDateTime::currentDateTimeUtc()));
}

QRect CountdownTargetDot::frameRegion() const
{
    const auto c = center();
    if (!c)
        return {};
    // Half the ring plus its width: 56 / 2 + 2 = 30, so the dot's box is 60 by 60 around the
    // centre.
    const qreal ring = kRingDiameter / 2 + kRingWidth;
    const QRectF label = calibrationstyle::textBoxCenteredAt(*c + QPointF(0, kLabelOffset), m_label, labelFont());
    const QRectF dot(*c - QPointF(ring, ring), QSizeF(2 * ring, 2 * ring));
    // The label's box, 48 below, is joined in, grown 4 pixels on each side and rounded outwards to
    // whole pixels.
    return dot.united(label).adjusted(-4, -4, 4, 4).toAlignedRect();
}

void CountdownTargetDot::paintDot(QPainter &p, const QDateTime &now, const QDateTime &wallClock) const
{
    const auto point = center();
    if (!point)
        return;
    // Times come in as parameters, so any moment of the countdown can be drawn, not only the
    // present one.
    const TargetDotFrame frame = targetDotFrame(secondsBetween(m_timing.zoneStartTime, now), m_timing.settleDuration,
                                                m_timing.captureDuration, calibrationPulse(wallClock));
    const QPointF c = *point;
    const QRectF ring(c.x() - kRingDiameter / 2, c.y() - kRingDiameter / 2, kRingDiameter, kRingDiameter);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(calibrationstyle::hairlinePen(calibrationRingTrack(), kRingWidth));
    p.drawEllipse(ring);
    if (frame.showsCountdownRing) {
        // Qt's angles run counter-clockwise from three o'clock, in sixteenths of a degree.
        p.setPen(calibrationstyle::hairlinePen(tokens::textPrimary(), kRingWidth));
        // The arc starts at twelve o'clock and a negative span runs clockwise; a remaining 0.25
        // gives -1440, a quarter turn.
        p.drawArc(ring, 90 * 16, -int(std::lround(frame.remaining * 360 * 16)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(tokens::withOpacity(tokens::textPrimary(), frame.dotOpacity));
    const qreal radius = frame.dotDiameter / 2;
    p.drawEllipse(c, radius, radius);
    // Placed at the same offset as the label box in frameRegion, so the repaint covers it.
    calibrationstyle::drawTextCenteredAt(p, c + QPointF(0, kLabelOffset), m_label, labelFont(),
                                         tokens::textSecondary());
    p.restore();
}

void CountdownTargetDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintDot(painter, m_clock(), QDateTime::currentDateTimeUtc());
}

ActiveTargetDot::ActiveTargetDot(double x, double y, const TargetTiming &timing, const QString &label, Clock clock,
                                 QWidget *parent)
    : CountdownTargetDot(timing, label, std::move(clock), parent)
    , m_x(x)
    , m_y(y)
{
}

void ActiveTargetDot::setTarget(double x, double y)
{
    if (x == m_x && y == m_y)
        return;
    moveDot([&] {
        m_x = x;
        m_y = y;
    });
}

std::optional<QPointF> ActiveTargetDot::center() const
{
    // For example a 1920 by 1080 widget with x 0.5 and y 0.25 puts the dot at (960, 270); there is
    // always a point, so this dot always wants frames.
    return QPointF(width() * onScreen(m_x), height() * onScreen(m_y));
}

ActiveZoneDot::ActiveZoneDot(int zone, int nZones, const TargetTiming &timing, const QString &label, Clock clock,
                             QWidget *parent)
    : CountdownTargetDot(timing, label, std::move(clock), parent)
    , m_zone(zone)
    , m_nZones(nZones)
{
}

void ActiveZoneDot::setZone(int zone, int nZones)
{
    if (zone == m_zone && nZones == m_nZones)
        return;
    moveDot([&] {
        m_zone = zone;
        m_nZones = nZones;
    });
}

std::optional<QPointF> ActiveZoneDot::center() const
{
    // When zoneCenter gives no point, nothing is drawn and the dot wants no frames.
    return zoneCenter(m_nZones, m_zone, size());
}

} // namespace quillmere
