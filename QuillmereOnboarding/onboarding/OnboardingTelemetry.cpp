/*
 * Picks the telemetry service for onboarding code: a test-installed one when set, otherwise the
 * shared service; passing null restores the shared one.
 */
#include "onboarding/OnboardingTelemetry.h"

#include "services/DesktopTelemetry.h"

namespace quillmere {
namespace {
DesktopTelemetry *g_override = nullptr;
} // namespace

DesktopTelemetry &onboardingTelemetry()
{
    return g_override ? *g_override : DesktopTelemetry::shared();
}

void setOnboardingTelemetryForTesting(DesktopTelemetry *telemetry)
{
    g_override = telemetry;
}

} // namespace quillmere
