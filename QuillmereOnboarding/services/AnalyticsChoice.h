#pragma once

namespace quillmere {

class ConfigManager;
class DesktopTelemetry;

// What a yes does with the events kept while no answer had been given: the onboarding's
// question sends them, the settings switch leaves them where they are.
enum class QueuedEventsOnYes { send, keep };

// Records the user's explicit analytics answer: `analytics_enabled` set and saved
// through `configuration` (crash reporting follows it there), then the answer made the
// telemetry's consent for the rest of the process; a no deletes the events kept for an
// answer. Either pointer may be null.
void recordAnalyticsChoice(ConfigManager *configuration, DesktopTelemetry *telemetry, bool enabled,
                           QueuedEventsOnYes queued);

} // namespace quillmere
