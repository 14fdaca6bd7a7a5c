#pragma once

#include "calibration/CalibrationStatus.h"
#include "runtime_files/QuillmereAppConfig.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the devices page derives from the calibration snapshot and the configuration,
// and its edits. Nothing is cached: the page derives again on every redraw.
namespace quillmere {

class ConfigManager;
class PageCalibrationLaunch;

struct DevicesPageState {
    QList<CalibrationConnectedDisplay> sortedDisplays;
    QSet<QString> enabledDisplayIDs;
    QMap<QString, int> zoneCountsByDisplay;
    QList<HomeCalibrationDisplayStatus> connectedStatuses;
    QList<HomeCalibrationDisplayStatus> enabledConnectedStatuses;
    QStringList enabledDisplayIDsNeedingCalibration;
    QList<HomeCalibrationDisplayStatus> disconnectedStatuses;
    bool hasChangedEnabledDisplay = false;
    bool hasEnabledDisplayNeedingCalibration = false;
    bool hasCalibratedEnabledDisplay = false;
    // The targeted ids in display order, empty when every display is targeted.
    QStringList orderedTargetedDisplayIDs;

    // The first connected status of a display, if any.
    std::optional<HomeCalibrationDisplayStatus> connectedStatus(const QString &displayID) const;
};

DevicesPageState devicesPageState(const HomeCalibrationStatusSnapshot &snapshot, const QuillmereAppConfig &config);

// One calibrate button: "changed", "all" or "recalibrate".
struct ConfigurationAction {
    QString id;
    QString title;

    friend bool operator==(const ConfigurationAction &, const ConfigurationAction &) = default;
};

QList<ConfigurationAction> configurationActions(const DevicesPageState &state);
std::optional<QString> devicesWarningLine(const DevicesPageState &state);
// "Calibrated <date>", or the state's label.
QString monitorStatusText(const HomeCalibrationDisplayStatus &status);
// "Calibrated <date>", or "Previously calibrated".
QString disconnectedStatusText(const HomeCalibrationDisplayStatus &status);

void setDisplayGazeEnabled(ConfigManager &manager, bool enabled, const QString &displayID,
                           const QList<CalibrationConnectedDisplay> &sortedDisplays);
void setDisplayZoneCount(ConfigManager &manager, int zoneCount, const QString &displayID);
// The run a calibrate button asks for: "changed" a targeted run of the enabled displays
// that need one; "all" and "recalibrate" a full run of the enabled displays (all of them
// when every display is enabled).
void runConfigurationAction(PageCalibrationLaunch &launch, const DevicesPageState &state, const QString &id);

} // namespace quillmere
