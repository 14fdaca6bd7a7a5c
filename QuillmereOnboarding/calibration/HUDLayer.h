#pragma once

#include "calibration/CalibrationFrames.h"
#include "calibration/TimelineWidget.h"

#include <QDateTime>
#include <QString>

namespace quillmere {

// The run's progress at the top of the screen: the phase and percentage on a card, a bar,
// and the seconds left. Redrawn every frame from the runner's clock; the progress never
// falls below `progressFloor`.
class HUDLayer : public TimelineWidget
{
    Q_OBJECT

public:
    struct Fields {
        QString phaseLabel;
        double secsRemaining = 0.0;
        QDateTime secsRemainingBaseTime;
        double totalSecs = 0.0;
        double progressFloor = 0.0;
        bool isPulsing = false;
        QString displayLabel;

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    static constexpr qreal kTopInset = 16;
    static constexpr qreal kCardWidth = 420;
    static constexpr qreal kCardHeight = 64;
    static constexpr qreal kBarWidth = 300;
    static constexpr qreal kBarHeight = 5;

    HUDLayer(const Fields &fields, Clock clock, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    void setFields(const Fields &fields);

    HudFrame frameNow() const;
    // The card's subtitle: the display label without surrounding white space.
    QString subtitle() const { return m_fields.displayLabel.trimmed(); }
    double dotOpacity() const { return m_fields.isPulsing ? 0.7 : 1.0; }

    // Draws the HUD as it is at `now` across a screen `width` wide (what paintEvent draws).
    void paintHud(QPainter &painter, qreal width, const QDateTime &now) const;

protected:
    QRect frameRegion() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    Fields m_fields;
    Clock m_clock;
};

} // namespace quillmere
