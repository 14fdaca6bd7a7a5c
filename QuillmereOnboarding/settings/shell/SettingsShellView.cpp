#include "settings/shell/SettingsShellView.h"

#include "calibration/CalibrationRunner.h"
#include "components/ScreenPlaceholder.h"
#include "services/AppState.h"

namespace quillmere {

SettingsShellView::SettingsShellView(AppState *appState, CalibrationRunner *runner, const QString &pythonPath,
                                     int cameraIndex, const QString &cameraName, const QString &modelPath,
                                     QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_runner(runner)
    , m_pythonPath(pythonPath)
    , m_cameraIndex(cameraIndex)
    , m_cameraName(cameraName)
    , m_modelPath(modelPath)
{
    fillWithPlaceholderTitle(this, tr("Settings"));

    m_routeTimer.setInterval(kSettingsRoutePollIntervalMs);
    connect(&m_routeTimer, &QTimer::timeout, this, &SettingsShellView::checkRoute);
}

void SettingsShellView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Keeps polling once shown, minimised too: the route file is how the runtime brings
    // this window back.
    checkRoute();
    m_routeTimer.start();
}

void SettingsShellView::checkRoute()
{
    if (m_appState)
        m_appState->checkSettingsRoute();
}

} // namespace quillmere
