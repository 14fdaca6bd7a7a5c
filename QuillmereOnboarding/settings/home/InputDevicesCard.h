#pragma once

#include "components/SettingsCardSurface.h"
#include "settings/home/HomePageRules.h"

#include <QList>
#include <QString>

namespace quillmere {

class DeviceMenuButton;

// The "Input Devices" card: the camera and microphone menus side by side. A menu is
// filled as it opens; the page stores the device chosen.
class InputDevicesCard : public SettingsCardSurface
{
    Q_OBJECT

public:
    explicit InputDevicesCard(QWidget *parent = nullptr);

    DeviceMenuButton *menuButton(DeviceKind kind) const;
    // The menu's rows from now on, in place of what it held; the first is the default's.
    void setMenuRows(DeviceKind kind, const QList<DeviceMenuRow> &rows);

signals:
    // The menu opens now: the page gives it its rows.
    void menuAboutToShow(DeviceKind kind);
    void deviceChosen(DeviceKind kind, const QString &name);

private:
    DeviceMenuButton *m_camera = nullptr;
    DeviceMenuButton *m_microphone = nullptr;
};

} // namespace quillmere
