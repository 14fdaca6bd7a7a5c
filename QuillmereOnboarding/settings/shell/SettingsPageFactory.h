#pragma once

#include "services/AppContext.h"
#include "services/LaunchOptions.h"
#include "services/SettingsPages.h"

class QWidget;

namespace quillmere {

class VocabularyManager;

// What the settings shell hands to its pages: the context it was handed (the routing
// state, the application's managers and the scene's calibration runner) and the launch
// values.
struct SettingsPageInputs {
    AppContext context;
    LaunchValues launch;
    // For the page that shows the vocabulary (settingsPageUsesVocabulary); the transcripts
    // page learns through the context's, made only when a report learns.
    VocabularyManager *vocabularyManager = nullptr;
};

// The vocabulary page: it shows the shell's vocabulary manager.
bool settingsPageUsesVocabulary(SettingsPage page);

// A new view of `page`, with the inputs its constructor takes. Each call builds a fresh
// page, so the page's own state starts anew whenever it is selected again.
QWidget *makeSettingsPageView(SettingsPage page, const SettingsPageInputs &inputs, QWidget *parent = nullptr);

} // namespace quillmere
