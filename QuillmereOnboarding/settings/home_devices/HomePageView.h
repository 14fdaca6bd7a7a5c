#pragma once

#include <QString>
#include <QWidget>

namespace quillmere {

class AppState;
class CalibrationRunner;
class ConfigManager;

// The "Home" page of the settings window; built afresh each time it is selected.
class HomePageView : public QWidget
{
    Q_OBJECT

public:
    HomePageView(AppState *appState, ConfigManager *configManager, CalibrationRunner *runner, const QString &pythonPath,
                 int cameraIndex, const QString &cameraName, const QString &modelPath, QWidget *parent = nullptr);
};

} // namespace quillmere
