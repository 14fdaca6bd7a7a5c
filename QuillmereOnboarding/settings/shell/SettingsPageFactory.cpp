#include "settings/shell/SettingsPageFactory.h"

#include "settings/about/AboutPageView.h"
#include "settings/devices/DevicesPageView.h"
#include "settings/home/HomePageView.h"
#include "settings/models/ModelsPageView.h"
#include "settings/shortcuts/ShortcutsPageView.h"
#include "transcripts/TranscriptsPageView.h"
#include "vocabulary/VocabularyPageView.h"

namespace quillmere {

QWidget *makeSettingsPageView(SettingsPage page, const SettingsPageInputs &in, QWidget *parent)
{
    const AppContext &c = in.context;
    const LaunchValues &l = in.launch;
    switch (page) {
    case SettingsPage::home:
        return new HomePageView(c.appState, c.configManager, c.runner, l.pythonPath, l.cameraIndex, l.cameraName,
                                l.modelPath, parent);
    case SettingsPage::devices:
        return new DevicesPageView(c.configManager, c.runner, l.pythonPath, l.cameraIndex, l.cameraName, l.modelPath,
                                   parent);
    case SettingsPage::transcripts:
        return new TranscriptsPageView(parent);
    case SettingsPage::vocabulary:
        return new VocabularyPageView(parent);
    case SettingsPage::shortcuts:
        return new ShortcutsPageView(c.configManager, parent);
    case SettingsPage::models:
        return new ModelsPageView(c.configManager, parent);
    case SettingsPage::about:
        return new AboutPageView(c.configManager, c.updaterManager, c.launchAtLoginManager, parent);
    }
    return nullptr;
}

} // namespace quillmere
