#include "services/AnalyticsChoice.h"

#include "runtime_files/ConfigManager.h"
#include "services/DesktopTelemetry.h"

namespace quillmere {

void recordAnalyticsChoice(ConfigManager *configuration, DesktopTelemetry *telemetry, bool enabled,
                           QueuedEventsOnYes queued)
{
    if (configuration) {
        // Published at once, so a switch bound to it shows the answer before the save.
        configuration->editConfig([enabled](QuillmereAppConfig &config) { config.analytics_enabled = enabled; });
        configuration->updateConfig();
    }
    if (!telemetry)
        return;
    telemetry->setConsentOverride(enabled);
    if (!enabled)
        telemetry->discardPendingEvents();
    else if (queued == QueuedEventsOnYes::send)
        telemetry->flushPendingEvents();
}

} // namespace quillmere
