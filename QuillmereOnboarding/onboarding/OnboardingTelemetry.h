#pragma once

namespace quillmere {

class DesktopTelemetry;

// The telemetry service the onboarding and the permissions report to: the shared one,
// unless a test installed its own.
DesktopTelemetry &onboardingTelemetry();
void setOnboardingTelemetryForTesting(DesktopTelemetry *telemetry);

} // namespace quillmere
