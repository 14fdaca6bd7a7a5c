/*
 * Fills the home page with a placeholder titled "Home"; that title is all the page shows.
 */
#include "settings/home_devices/HomePageView.h"

#include "components/ScreenPlaceholder.h"

namespace quillmere {

HomePageView::HomePageView(AppState *appState, ConfigManager *configManager, CalibrationRunner *runner,
                           const QString &pythonPath, int cameraIndex, const QString &cameraName,
                           const QString &modelPath, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(appState);
    Q_UNUSED(configManager);
    Q_UNUSED(runner);
    Q_UNUSED(pythonPath);
    Q_UNUSED(cameraIndex);
    Q_UNUSED(cameraName);
    Q_UNUSED(modelPath);
    fillWithPlaceholderTitle(this, QStringLiteral("Home"));
}

} // namespace quillmere
