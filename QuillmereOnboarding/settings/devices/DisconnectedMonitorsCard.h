#pragma once

#include "components/SettingsCardSurface.h"

namespace quillmere {

struct DevicesPageState;

// The "Disconnected Monitors" card: each monitor calibrated once but not connected now,
// with when it was calibrated.
class DisconnectedMonitorsCard : public SettingsCardSurface
{
    Q_OBJECT

public:
    explicit DisconnectedMonitorsCard(const DevicesPageState &state, QWidget *parent = nullptr);
};

} // namespace quillmere
