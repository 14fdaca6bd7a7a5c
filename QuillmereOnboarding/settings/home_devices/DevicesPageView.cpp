/*
 * Fills the devices page with a placeholder titled "Monitors & Zones"; that title is all the page
 * shows.
 */
#include "settings/home_devices/DevicesPageView.h"

#include "components/ScreenPlaceholder.h"

namespace quillmere {

DevicesPageView::DevicesPageView(ConfigManager *configManager, CalibrationRunner *runner, const QString &pythonPath,
                                 int cameraIndex, const QString &cameraName, const QString &modelPath, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(configManager);
    Q_UNUSED(runner);
    Q_UNUSED(pythonPath);
    Q_UNUSED(cameraIndex);
    Q_UNUSED(cameraName);
    Q_UNUSED(modelPath);
    fillWithPlaceholderTitle(this, QStringLiteral("Monitors & Zones"));
}

} // namespace quillmere
