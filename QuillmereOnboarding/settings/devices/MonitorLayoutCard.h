#pragma once

#include "components/SettingsCardSurface.h"

namespace quillmere {

struct DevicesPageState;

// The "Monitor Layout" card: the connected monitors drawn to scale where the desktop
// places them, with their zones and the gaze dot.
class MonitorLayoutCard : public SettingsCardSurface
{
    Q_OBJECT

public:
    explicit MonitorLayoutCard(const DevicesPageState &state, QWidget *parent = nullptr);
};

} // namespace quillmere
