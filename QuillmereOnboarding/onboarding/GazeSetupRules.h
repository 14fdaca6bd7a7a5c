#pragma once

#include "services/CalibrationConnectedDisplay.h"

#include <QList>
#include <QString>

namespace quillmere {

class ConfigManager;

// What the gaze setup step says and the edits it makes through the configuration;
// each edit is saved at once. A null manager changes nothing.
namespace gazesetup {

// "1 selected", "2 selected".
QString selectionCountText(int count);
// How long calibrating `selected` monitors takes.
QString durationText(int selected);

// The camera to calibrate with; an empty name is the system's default camera.
void selectCamera(ConfigManager *configuration, const QString &name);
// Selects `display` when it is not selected and deselects it when it is; with fewer
// than two `displays` connected there is nothing to choose.
void toggleDisplay(ConfigManager *configuration, const CalibrationConnectedDisplay &display,
                   const QList<CalibrationConnectedDisplay> &displays);

} // namespace gazesetup
} // namespace quillmere
