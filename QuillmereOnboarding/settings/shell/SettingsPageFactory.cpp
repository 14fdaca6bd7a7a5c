/*
 * Maps each SettingsPage value to a newly allocated view. Each view gets the shared context or the
 * particular managers its constructor takes, and only the home and devices pages also get the
 * launch values. Every call makes a fresh widget owned by parent.
 */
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
    // Every listed case returns at once, so only a value outside the enum's named cases falls
    // through to nullptr below.
    switch (page) {
    case SettingsPage::home:
        return new HomePageView(in.context, in.launch, parent);
    case SettingsPage::devices:
        return new DevicesPageView(in.context, in.launch, parent);
    case SettingsPage::transcripts:
        return new TranscriptsPageView(in.context.historyManager(), in.context.vocabularyManager, parent);
    case SettingsPage::vocabulary:
        return new VocabularyPageView(in.context.vocabularyManager(), parent);
    case SettingsPage::shortcuts:
        return new ShortcutsPageView(in.context, parent);
    case SettingsPage::models:
        return new ModelsPageView(in.context, parent);
    case SettingsPage::about:
        return new AboutPageView(in.context, parent);
    }
    // Callers get null here and must not add it to a layout unchecked.
    return nullptr;
}

} // namespace quillmere
