/*
 * Fills the Help & Updates page with its title through fillWithPlaceholderTitle; none of the three
 * managers passed to the constructor is read.
 */
#include "settings/shell/AboutPageView.h"

#include "components/ScreenPlaceholder.h"

namespace quillmere {

AboutPageView::AboutPageView(ConfigManager *configManager, UpdaterManager *updaterManager,
                             LaunchAtLoginManager *launchAtLoginManager, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(configManager);
    Q_UNUSED(updaterManager);
    Q_UNUSED(launchAtLoginManager);
    fillWithPlaceholderTitle(this, QStringLiteral("Help & Updates"));
}

} // namespace quillmere
