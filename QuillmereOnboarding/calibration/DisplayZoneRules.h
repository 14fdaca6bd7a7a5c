#pragma once

#include "runtime_files/QuillmereAppConfig.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// How the monitor choice (`active_display_ids`) and the zone counts (`active_zones`,
// `display_zone_overrides`) are read from the configuration and written back. Pure
// functions: callers edit the manager's published config and then call updateConfig.
namespace quillmere {

// The configured ids (trimmed, non-empty) that name a connected display; all connected
// ids when that leaves none. Empty only when no display is connected.
QSet<QString> targetedDisplayIDs(const QuillmereAppConfig &config, const QList<CalibrationConnectedDisplay> &displays);

// The targeted ids in display order, or an empty list when every connected display is
// targeted (or none is connected): to a calibration start, empty means all displays.
QStringList orderedTargetedDisplays(const QuillmereAppConfig &config,
                                    const QList<CalibrationConnectedDisplay> &displays);

// Switches one display on or off and rewrites `active_display_ids` as the targeted,
// connected ids in display order. The last targeted display cannot be switched off.
void toggleTargetedDisplay(bool enabled, const QString &displayID, QuillmereAppConfig &config,
                           const QList<CalibrationConnectedDisplay> &displays);

// 4, 6 or 8: the display's override when valid, else `active_zones` when 6 or 8, else 4.
int zoneCountForDisplay(const QString &displayID, const QuillmereAppConfig &config);

// Stores a zone count of 4, 6 or 8 for a display; one equal to `active_zones` removes
// the override instead. Any other count is ignored.
void setZoneCountForDisplay(qint64 zones, const QString &displayID, QuillmereAppConfig &config);

} // namespace quillmere
