/*
 * Works out which connected displays a calibration run targets and how many zones each display
 * uses, by reading and rewriting the config's display and zone fields. Targeting always starts
 * from `targetedDisplayIDs`, which the ordering and toggling functions build on and then sort by
 * the connected displays' order. Zone counts come from a per-display override when it is valid,
 * else from the shared count, and an override is stored only where it differs from that count.
 */
#include "calibration/DisplayZoneRules.h"

namespace quillmere {

namespace {

// Only 4, 6 and 8 pass; this guards both stored overrides and counts about to be stored.
bool isZoneCount(qint64 zones)
{
    return zones == 4 || zones == 6 || zones == 8;
}

// Sorts a copy, so the caller's list keeps its own order.
QList<CalibrationConnectedDisplay> sortedCopy(const QList<CalibrationConnectedDisplay> &displays)
{
    QList<CalibrationConnectedDisplay> sorted = displays;
    sortConnectedDisplays(sorted);
    return sorted;
}

} // namespace

QSet<QString> targetedDisplayIDs(const QuillmereAppConfig &config, const QList<CalibrationConnectedDisplay> &displays)
{
    QSet<QString> connected;
    for (const CalibrationConnectedDisplay &display : displays)
        connected.insert(display.displayID);

    QSet<QString> targeted;
    for (const QString &entry : config.active_display_ids) {
        const QString id = entry.trimmed();
        if (!id.isEmpty() && connected.contains(id))
            targeted.insert(id);
    }
    // Configured ids that match nothing connected count as none: ids ["  ", "X"] with A and B
    // connected give {A, B}.
    return targeted.isEmpty() ? connected : targeted;
}

QStringList orderedTargetedDisplays(const QuillmereAppConfig &config,
                                    const QList<CalibrationConnectedDisplay> &displays)
{
    const QSet<QString> targeted = targetedDisplayIDs(config, displays);
    QStringList ordered;
    for (const CalibrationConnectedDisplay &display : sortedCopy(displays)) {
        if (targeted.contains(display.displayID))
            ordered.append(display.displayID);
    }
    // Equal sizes mean every connected display is targeted, which callers receive as an empty
    // list.
    if (ordered.size() < displays.size())
        return ordered;
    return {};
}

void toggleTargetedDisplay(bool enabled, const QString &displayID, QuillmereAppConfig &config,
                           const QList<CalibrationConnectedDisplay> &displays)
{
    const QList<CalibrationConnectedDisplay> sorted = sortedCopy(displays);
    QSet<QString> targeted = targetedDisplayIDs(config, sorted);
    // Enabling an id that is not connected adds it here, but the loop below drops it. Disabling
    // the only targeted display leaves it targeted.
    if (enabled)
        targeted.insert(displayID);
    else if (targeted.size() > 1)
        targeted.remove(displayID);

    QStringList ids;
    for (const CalibrationConnectedDisplay &display : sorted) {
        if (targeted.contains(display.displayID))
            ids.append(display.displayID);
    }
    // The explicit list is stored even when it names every connected display.
    config.active_display_ids = ids;
}

int zoneCountForDisplay(const QString &displayID, const QuillmereAppConfig &config)
{
    const auto override = config.display_zone_overrides.constFind(displayID);
    // An override other than 4, 6 or 8 is passed over, not used.
    if (override != config.display_zone_overrides.cend() && isZoneCount(*override))
        return int(*override);
    if (config.active_zones == 6 || config.active_zones == 8)
        return int(config.active_zones);
    return 4;
}

void setZoneCountForDisplay(qint64 zones, const QString &displayID, QuillmereAppConfig &config)
{
    if (!isZoneCount(zones))
        return;
    // Only counts that differ from `active_zones` are stored: with `active_zones` 6, setting 6
    // removes the override and the display then reads 6 through `active_zones`.
    if (zones == config.active_zones)
        config.display_zone_overrides.remove(displayID);
    else
        config.display_zone_overrides.insert(displayID, zones);
}

} // namespace quillmere
