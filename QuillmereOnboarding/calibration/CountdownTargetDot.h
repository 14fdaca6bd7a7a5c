#pragma once

#include "calibration/CalibrationFrames.h"
#include "calibration/TimelineWidget.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace quillmere {

// When the current target appeared and how long its two stages last.
struct TargetTiming {
    double settleDuration = 0.0;
    double captureDuration = 0.0;
    QDateTime zoneStartTime;

    friend bool operator==(const TargetTiming &, const TargetTiming &) = default;
};

// The point the user looks at: a breathing dot, a ring that counts the target's time
// down from the top, clockwise, and an instruction under it. It takes the whole screen
// and draws only around its centre. The countdown reads `clock` (the runner's); the
// breathing follows the wall clock, so every dot on screen pulses in step.
class CountdownTargetDot : public TimelineWidget
{
    Q_OBJECT

public:
    static constexpr qreal kRingDiameter = 56;
    static constexpr qreal kRingWidth = 2;
    static constexpr qreal kLabelOffset = 48;
    static constexpr qreal kLabelPixels = 16;

    CountdownTargetDot(const QPointF &center, const TargetTiming &timing, const QString &label, Clock clock,
                       QWidget *parent = nullptr);

    // Where the dot sits in this widget; nothing when it has no point to sit on.
    virtual std::optional<QPointF> center() const { return m_center; }
    QString label() const { return m_label; }
    void setTiming(const TargetTiming &timing);
    void setLabel(const QString &label);

    // The dot at this moment of the clock.
    TargetDotFrame frameNow() const;
    // Draws the dot as it is at `now` (what paintEvent draws).
    void paintDot(QPainter &painter, const QDateTime &now, const QDateTime &wallClock) const;

protected:
    CountdownTargetDot(const TargetTiming &timing, const QString &label, Clock clock, QWidget *parent);
    // Repaints around the old and the new place of the dot while `change` moves it.
    template<typename Change>
    void moveDot(Change change)
    {
        update(frameRegion());
        change();
        update(frameRegion());
        refreshTicking();
    }

    bool wantsFrames() const override { return center().has_value(); }
    QRect frameRegion() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QPointF> m_center;
    TargetTiming m_timing;
    QString m_label;
    Clock m_clock;
};

// The dot at a point given as fractions of the screen (0 at the left and top), each
// clamped to 0 to 1.
class ActiveTargetDot : public CountdownTargetDot
{
    Q_OBJECT

public:
    ActiveTargetDot(double x, double y, const TargetTiming &timing, const QString &label, Clock clock,
                    QWidget *parent = nullptr);

    void setTarget(double x, double y);
    std::optional<QPointF> center() const override;

private:
    double m_x;
    double m_y;
};

// The dot at the centre of a zone; no dot for a count without a layout.
class ActiveZoneDot : public CountdownTargetDot
{
    Q_OBJECT

public:
    ActiveZoneDot(int zone, int nZones, const TargetTiming &timing, const QString &label, Clock clock,
                  QWidget *parent = nullptr);

    void setZone(int zone, int nZones);
    std::optional<QPointF> center() const override;

private:
    int m_zone;
    int m_nZones;
};

} // namespace quillmere
