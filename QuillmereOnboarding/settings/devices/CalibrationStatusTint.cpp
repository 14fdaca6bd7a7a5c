/*
 * Maps a calibration state to its label colour: green when calibrated; amber for changed,
 * unavailable or legacy primary-only; secondary text when calibration is needed; tertiary for
 * anything else, including an empty state.
 */
#include "settings/devices/CalibrationStatusTint.h"

#include "calibration/CalibrationStatus.h"
#include "components/DesignTokens.h"

namespace quillmere {

QColor stateTint(const QString &state)
{
    using namespace calibration_state;
    if (state == QLatin1String(kCalibrated))
        return tokens::successGreen();
    if (state == QLatin1String(kChanged) || state == QLatin1String(kStatusUnavailable) ||
        state == QLatin1String(kLegacyPrimaryOnly))
        return tokens::warningAmber();
    if (state == QLatin1String(kNeedsCalibration))
        return tokens::textSecondary();
    return tokens::textTertiary();
}

} // namespace quillmere
