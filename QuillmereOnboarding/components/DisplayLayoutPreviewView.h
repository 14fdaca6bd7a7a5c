#pragma once

#include "services/CalibrationConnectedDisplay.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPainter;

namespace quillmere {

enum class DisplayLayoutPreviewStyle { full, compact };

// The displays placed to scale in a canvas, in display order; rectangles are in the
// canvas's own coordinates (y down).
struct DisplayLayoutLayout {
    struct Item {
        CalibrationConnectedDisplay display;
        QRectF rect;
    };
    QList<Item> items;
};

// The constants of a style.
struct DisplayLayoutStyleMetrics {
    qreal defaultHeight;
    qreal paddingX;
    qreal paddingY;
    QSizeF minimumCard;
    qreal canvasRadius;
    qreal canvasFillOpacity;
    qreal canvasStrokeOpacity;
    qreal cardRadius;
    qreal gridLineWidth;
    qreal dashOn;
    qreal dashOff;
    qreal contentPadding;
    qreal dotPeriod;
    qreal redrawInterval;
    qreal haloDiameter;
    qreal coreDiameter;

    static DisplayLayoutStyleMetrics of(DisplayLayoutPreviewStyle style, qsizetype displayCount);
};

DisplayLayoutLayout placeDisplayRects(const QList<CalibrationConnectedDisplay> &displays, qreal width, qreal height,
                                      qreal paddingX, qreal paddingY, qreal minimumWidth, qreal minimumHeight);
// The gaze dot's stops over the active displays' zone centres, in visiting order.
QList<QPointF> gazeDotPoints(const QSet<QString> &activeDisplayIDs, const QHash<QString, int> &zoneCountsByDisplay,
                             const QList<DisplayLayoutLayout::Item> &items);
// A fixed, spread-out visiting order of `points`.
QList<QPointF> gazeDotTour(const QList<QPointF> &points);
// The stop shown at `seconds` since 2001-01-01 00:00:00 UTC; nullopt with no stops.
std::optional<QPointF> gazeDotPosition(const QList<QPointF> &points, DisplayLayoutPreviewStyle style, double seconds);
QString zoneCountText(int zones, bool isActive);
// Seconds since 2001-01-01 00:00:00 UTC by the wall clock.
double secondsSinceReferenceDate();

// The connected displays drawn to scale where the desktop arranges them, each a card
// with its name and zone grid, and optionally a gaze dot that hops between the zone
// centres of the active displays. The dot's clock ticks only while the view is shown.
class DisplayLayoutPreviewView : public QWidget
{
    Q_OBJECT

public:
    DisplayLayoutPreviewView(QList<CalibrationConnectedDisplay> displays, QSet<QString> activeDisplayIDs,
                             QHash<QString, int> zoneCountsByDisplay, bool showsAnimatedDot,
                             DisplayLayoutPreviewStyle style, std::optional<qreal> preferredHeight = std::nullopt,
                             QWidget *parent = nullptr);

    DisplayLayoutLayout layout() const;
    QList<QPointF> dotStops() const;
    bool isDotTimerActive() const { return m_dotTimer.isActive(); }
    DisplayLayoutPreviewStyle style() const { return m_style; }

    // Paints the whole preview for a canvas of `size`, the dot at wall-clock `seconds`.
    void paintPreview(QPainter &painter, const QSizeF &size, double seconds) const;
    // The canvas and the cards, without the dot.
    void paintBackdrop(QPainter &painter, const QSizeF &size) const;
    // The dot at wall-clock `seconds`, when there is one.
    void paintDot(QPainter &painter, const QSizeF &size, double seconds) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A card whose name is cut shows it whole in the tooltip over it.
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    DisplayLayoutLayout layoutFor(const QSizeF &size) const;
    // The display's name as its card shows it: whole, or cut at its end.
    QString shownName(const DisplayLayoutLayout::Item &item) const;
    void paintCard(QPainter &painter, const DisplayLayoutLayout::Item &item) const;
    void paintZoneWindows(QPainter &painter, const QRectF &card, int zones, int columns, bool active) const;

    QList<CalibrationConnectedDisplay> m_displays;
    QSet<QString> m_activeDisplayIDs;
    QHash<QString, int> m_zoneCountsByDisplay;
    bool m_showsAnimatedDot;
    DisplayLayoutPreviewStyle m_style;
    std::optional<qreal> m_preferredHeight;
    DisplayLayoutStyleMetrics m_metrics;
    QTimer m_dotTimer;
    // The backdrop as last painted: a tick of the dot only blits it and draws the dot.
    QPixmap m_backdrop;
};

} // namespace quillmere
