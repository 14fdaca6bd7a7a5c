#pragma once

#include "services/AppContext.h"
#include "services/LaunchOptions.h"
#include "services/SettingsPages.h"

class QWidget;

namespace quillmere {

// What the settings shell hands to its pages: the context it was handed (the routing
// state, the application's managers and stores, the scene's calibration runner) and the
// launch values.
struct SettingsPageInputs {
    AppContext context;
    LaunchValues launch;
};

// A new view of `page`, with the inputs its constructor takes. Each call builds a fresh
// page, so the page's own state starts anew whenever it is selected again.
QWidget *makeSettingsPageView(SettingsPage page, const SettingsPageInputs &inputs, QWidget *parent = nullptr);

} // namespace quillmere
