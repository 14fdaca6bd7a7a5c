/*
 * Fills the Shortcuts page with its title through fillWithPlaceholderTitle and reads nothing from
 * the config manager given.
 */
#include "settings/models_shortcuts/ShortcutsPageView.h"

#include "components/ScreenPlaceholder.h"

namespace quillmere {

ShortcutsPageView::ShortcutsPageView(ConfigManager *configManager, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(configManager);
    fillWithPlaceholderTitle(this, QStringLiteral("Shortcuts"));
}

} // namespace quillmere
