#pragma once

#include <QString>
#include <QWidget>

namespace quillmere {

class CalibrationRunner;
class ConfigManager;

// The "Monitors & Zones" page of the settings window; built afresh each time it is selected.
class DevicesPageView : public QWidget
{
    Q_OBJECT

public:
    DevicesPageView(ConfigManager *configManager, CalibrationRunner *runner, const QString &pythonPath, int cameraIndex,
                    const QString &cameraName, const QString &modelPath, QWidget *parent = nullptr);
};

} // namespace quillmere
