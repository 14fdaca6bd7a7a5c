/*
 * Fills the Models page with its title through fillWithPlaceholderTitle and reads nothing from the
 * config manager.
 */
#include "settings/models_shortcuts/ModelsPageView.h"

#include "components/ScreenPlaceholder.h"

namespace quillmere {

ModelsPageView::ModelsPageView(ConfigManager *configManager, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(configManager);
    fillWithPlaceholderTitle(this, QStringLiteral("Models"));
}

} // namespace quillmere
