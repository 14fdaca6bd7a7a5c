#pragma once

#include "components/RoundedBackdrop.h"

namespace quillmere {

struct CalibrationConnectedDisplay;
struct HomeCalibrationDisplayStatus;

// One connected monitor on the devices page: its calibration state, then its 4, 6 and
// 8 zone buttons and its gaze switch. The only connected monitor's switch stays on.
class MonitorRow : public RoundedBackdrop
{
    Q_OBJECT

public:
    MonitorRow(const CalibrationConnectedDisplay &display, const HomeCalibrationDisplayStatus &status, bool enabled,
               bool only, int zones, QWidget *parent = nullptr);

signals:
    void zoneCountChosen(int zones);
    // The switch was flipped; the page redraws whether or not the configuration changes.
    void gazeSwitched(bool on);

private:
    QWidget *zoneGroup(const CalibrationConnectedDisplay &display, int zones, bool enabled);
    QWidget *gazeSwitch(const CalibrationConnectedDisplay &display, bool enabled, bool only);
};

} // namespace quillmere
