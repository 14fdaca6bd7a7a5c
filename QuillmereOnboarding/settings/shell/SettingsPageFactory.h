#pragma once

#include "services/SettingsPages.h"

#include <QString>

class QWidget;

namespace quillmere {

class AppState;
class CalibrationRunner;
class ConfigManager;
class LaunchAtLoginManager;
class UpdaterManager;

// What the settings shell hands to its pages: its owned managers, the scene's routing
// state and calibration runner, and the four launch values it was built with.
struct SettingsPageInputs {
    AppState *appState = nullptr;
    ConfigManager *configManager = nullptr;
    UpdaterManager *updaterManager = nullptr;
    LaunchAtLoginManager *launchAtLoginManager = nullptr;
    CalibrationRunner *runner = nullptr;
    QString pythonPath;
    int cameraIndex = 0;
    QString cameraName;
    QString modelPath;
};

// A new view of `page`, with the inputs its constructor takes. Each call builds a fresh
// page, so the page's own state starts anew whenever it is selected again.
QWidget *makeSettingsPageView(SettingsPage page, const SettingsPageInputs &inputs, QWidget *parent = nullptr);

} // namespace quillmere
