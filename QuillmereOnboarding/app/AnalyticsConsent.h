#pragma once

namespace quillmere {

// `analytics_enabled` of the configuration that the shared configuration manager
// publishes now: the consent that usage telemetry and crash reporting read.
bool sharedConfigurationAnalyticsEnabled();

} // namespace quillmere
