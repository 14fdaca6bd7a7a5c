/*
 * Derives the devices page's state from a calibration snapshot and the app config. From that state
 * it decides which calibration actions to offer, which warning to show and what each monitor's
 * status reads. It also writes the page's edits, gaze targeting and zone counts, back through the
 * ConfigManager, and starts calibration for an action. The state holds copies and does not follow
 * later changes to the snapshot or config.
 */
#include "settings/devices/DevicesPageRules.h"

#include "calibration/DisplayZoneRules.h"
#include "calibration/PageCalibrationLaunch.h"
#include "runtime_files/ConfigManager.h"

namespace quillmere {

namespace state = calibration_state;

std::optional<HomeCalibrationDisplayStatus> DevicesPageState::connectedStatus(const QString &displayID) const
{
    // Linear search: the first status with the ID wins, and nothing is returned when no connected
    // status has it.
    for (const HomeCalibrationDisplayStatus &status : connectedStatuses) {
        if (status.displayID == displayID)
            return status;
    }
    return std::nullopt;
}

DevicesPageState devicesPageState(const HomeCalibrationStatusSnapshot &snapshot, const QuillmereAppConfig &config)
{
    DevicesPageState result;
    result.sortedDisplays = snapshot.connectedDisplays;
    // Sorted before the targeted IDs and their order are derived from it.
    sortConnectedDisplays(result.sortedDisplays);
    result.enabledDisplayIDs = targetedDisplayIDs(config, result.sortedDisplays);
    result.orderedTargetedDisplayIDs = orderedTargetedDisplays(config, result.sortedDisplays);
    for (const CalibrationConnectedDisplay &display : std::as_const(result.sortedDisplays))
        result.zoneCountsByDisplay.insert(display.displayID, zoneCountForDisplay(display.displayID, config));
    for (const HomeCalibrationDisplayStatus &status : snapshot.statuses) {
        // Disconnected statuses are kept whatever their targeting; the flags below come only from
        // connected, targeted displays.
        if (!status.connected) {
            result.disconnectedStatuses.append(status);
            continue;
        }
        result.connectedStatuses.append(status);
        if (!result.enabledDisplayIDs.contains(status.displayID))
            continue;
        result.enabledConnectedStatuses.append(status);
        if (status.state == QLatin1String(state::kChanged))
            result.hasChangedEnabledDisplay = true;
        if (status.state == QLatin1String(state::kNeedsCalibration) ||
            status.state == QLatin1String(state::kLegacyPrimaryOnly))
            result.hasEnabledDisplayNeedingCalibration = true;
        if (status.state == QLatin1String(state::kCalibrated))
            result.hasCalibratedEnabledDisplay = true;
    }
    // Kept in the snapshot's order, filtered to targeted displays.
    for (const QString &id : snapshot.displayIDsNeedingCalibration()) {
        if (result.enabledDisplayIDs.contains(id))
            result.enabledDisplayIDsNeedingCalibration.append(id);
    }
    return result;
}

QList<ConfigurationAction> configurationActions(const DevicesPageState &s)
{
    QList<ConfigurationAction> actions;
    // For example, a changed display gives Calibrate changed, then Calibrate all; displays that
    // are only calibrated give Recalibrate; with none of the flags set there is no action.
    if (s.hasChangedEnabledDisplay)
        actions.append({QStringLiteral("changed"), QStringLiteral("Calibrate changed")});
    if (s.hasEnabledDisplayNeedingCalibration || s.hasChangedEnabledDisplay)
        actions.append({QStringLiteral("all"), QStringLiteral("Calibrate all")});
    else if (s.hasCalibratedEnabledDisplay)
        actions.append({QStringLiteral("recalibrate"), QStringLiteral("Recalibrate")});
    return actions;
}

std::optional<QString> devicesWarningLine(const DevicesPageState &s)
{
    // A changed display outranks one needing calibration, so only one line is shown.
    if (s.hasChangedEnabledDisplay)
        return QStringLiteral("One or more enabled displays changed. Calibrate them again to keep targeting accurate.");
    if (s.hasEnabledDisplayNeedingCalibration)
        return QStringLiteral("One or more enabled displays still need calibration.");
    return std::nullopt;
}

QString monitorStatusText(const HomeCalibrationDisplayStatus &status)
{
    if (status.state == QLatin1String(state::kCalibrated)) {
        const auto date = status.calibratedAtText();
        return date ? QStringLiteral("Calibrated ") + *date : QStringLiteral("Calibrated");
    }
    return status.stateLabel();
}

QString disconnectedStatusText(const HomeCalibrationDisplayStatus &status)
{
    const auto date = status.calibratedAtText();
    return date ? QStringLiteral("Calibrated ") + *date : QStringLiteral("Previously calibrated");
}

void setDisplayGazeEnabled(ConfigManager &manager, bool enabled, const QString &displayID,
                           const QList<CalibrationConnectedDisplay> &sortedDisplays)
{
    // The edit goes to a copy, which replaces the config in one setConfig call before updateConfig
    // runs.
    QuillmereAppConfig copy = manager.config();
    toggleTargetedDisplay(enabled, displayID, copy, sortedDisplays);
    manager.setConfig(copy);
    manager.updateConfig();
}

void setDisplayZoneCount(ConfigManager &manager, int zoneCount, const QString &displayID)
{
    manager.editConfig([&](QuillmereAppConfig &config) { setZoneCountForDisplay(zoneCount, displayID, config); });
    manager.updateConfig();
}

void runConfigurationAction(PageCalibrationLaunch &launch, const DevicesPageState &s, const QString &id)
{
    // Only the changed action limits the session to displays needing calibration; all, recalibrate
    // and any other id run a full multi-display session over the targeted displays in their order.
    if (id == QLatin1String("changed"))
        launch.launchCalibration(CalibrationSessionScope::targetedUpdate, s.enabledDisplayIDsNeedingCalibration);
    else
        launch.launchCalibration(CalibrationSessionScope::fullMultiDisplay, s.orderedTargetedDisplayIDs);
}

} // namespace quillmere
