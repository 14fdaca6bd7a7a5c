#pragma once

#include <QString>
#include <QWidget>

namespace quillmere {

class ConfigManager;
class LaunchAtLoginManager;
class UpdaterManager;

// The "Help & Updates" page of the settings window; built afresh each time it is selected.
class AboutPageView : public QWidget
{
    Q_OBJECT

public:
    AboutPageView(ConfigManager *configManager, UpdaterManager *updaterManager,
                  LaunchAtLoginManager *launchAtLoginManager, QWidget *parent = nullptr);
};

} // namespace quillmere
