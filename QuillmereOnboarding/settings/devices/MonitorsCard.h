#pragma once

#include "components/SettingsCardSurface.h"

#include <QString>

namespace quillmere {

struct DevicesPageState;

// The "Monitors & Zones" card: what it is for, the warning when an enabled monitor needs
// calibrating, one row per connected monitor, and the calibrate buttons, which read an
// ellipsis and wait while a run lasts.
class MonitorsCard : public SettingsCardSurface
{
    Q_OBJECT

public:
    MonitorsCard(const DevicesPageState &state, bool calibrating, QWidget *parent = nullptr);

signals:
    void zoneCountChosen(const QString &displayID, int zones);
    void gazeSwitched(const QString &displayID, bool on);
    // A calibrate button: "changed", "all" or "recalibrate".
    void actionChosen(const QString &id);
};

} // namespace quillmere
