#pragma once

#include "services/CalibrationConnectedDisplay.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quillmere {

class CalibrationDisplayMapView;

// "Monitors" with the count of selected ones, the hint, then the map of the connected
// displays, whose cards select the monitors to calibrate.
class GazeSetupMonitorsSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMapHeight = 102;
    static constexpr qreal kCardHeight = 76;
    static constexpr qreal kCardSpacing = 10;
    static constexpr qreal kCanvasPadding = 12;

    explicit GazeSetupMonitorsSection(QWidget *parent = nullptr);

    CalibrationDisplayMapView *map() const { return m_map; }
    void setCountText(const QString &text);
    // The map of `displays` with `selected` ticked; a new map when the displays changed.
    void showDisplays(const QList<CalibrationConnectedDisplay> &displays, const QSet<QString> &selected);

signals:
    void toggleRequested(const CalibrationConnectedDisplay &display);
    // A new map took the old one's place; its cards come last in the focus chain.
    void mapReplaced();

private:
    QLabel *m_count;
    QVBoxLayout *m_mapSlot;
    CalibrationDisplayMapView *m_map = nullptr;
};

} // namespace quillmere
