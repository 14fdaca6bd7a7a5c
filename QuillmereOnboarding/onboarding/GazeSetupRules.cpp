/*
 * Free functions for the gaze setup step: the wording of the count and duration lines, and two
 * configuration edits, each applied through editConfig and then written with updateConfig.
 */
#include "onboarding/GazeSetupRules.h"

#include "calibration/CalibrationHelpers.h"
#include "calibration/DisplayZoneRules.h"
#include "runtime_files/ConfigManager.h"

namespace quillmere::gazesetup {

QString selectionCountText(int count)
{
    // Only exactly one gets the singular literal; 0 gives "0 selected" and 3 gives "3 selected".
    return count == 1 ? QStringLiteral("1 selected") : QString::number(count) + QStringLiteral(" selected");
}

QString durationText(int selected)
{
    return QStringLiteral("Follow the dot through 8 areas on each selected monitor. Usually ") +
           estimatedCalibrationDurationText(selected) + QLatin1Char('.');
}

void selectCamera(ConfigManager *configuration, const QString &name)
{
    if (!configuration)
        return;
    configuration->editConfig([&](QuillmereAppConfig &config) { config.camera_name = name; });
    configuration->updateConfig();
}

void toggleDisplay(ConfigManager *configuration, const CalibrationConnectedDisplay &display,
                   const QList<CalibrationConnectedDisplay> &displays)
{
    if (!configuration || displays.size() < 2)
        return;
    // Selection is read before the edit, so the lambda asks toggleTargetedDisplay for the opposite
    // state.
    const bool selected = targetedDisplayIDs(configuration->config(), displays).contains(display.displayID);
    configuration->editConfig(
        [&](QuillmereAppConfig &config) { toggleTargetedDisplay(!selected, display.displayID, config, displays); });
    configuration->updateConfig();
}

} // namespace quillmere::gazesetup
