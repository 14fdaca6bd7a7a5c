/*
 * Maps each calibration session scope to the raw text exchanged with the runtime and parses such
 * text back. Parsing compares the text exactly against the raw value of every scope listed in
 * kScopes.
 */
#include "calibration/CalibrationSessionScope.h"

#include <array>

namespace quillmere {

namespace {
// Every scope that parseSessionScope can return; a scope added to the enum but not listed here is
// never parsed, though rawValue still names it.
constexpr std::array kScopes{
    CalibrationSessionScope::fullMultiDisplay,
    CalibrationSessionScope::targetedUpdate,
    CalibrationSessionScope::qualityRefinement,
    CalibrationSessionScope::screenRefinement,
};
} // namespace

QString rawValue(CalibrationSessionScope scope)
{
    switch (scope) {
    case CalibrationSessionScope::fullMultiDisplay:
        return QStringLiteral("full_multi_display");
    case CalibrationSessionScope::targetedUpdate:
        return QStringLiteral("targeted_update");
    case CalibrationSessionScope::qualityRefinement:
        return QStringLiteral("quality_refinement");
    case CalibrationSessionScope::screenRefinement:
        return QStringLiteral("screen_refinement");
    }
    // Each enumerator returns above, so only a value outside the enum could reach this point.
    Q_UNREACHABLE();
    return {};
}

std::optional<CalibrationSessionScope> parseSessionScope(const QString &text)
{
    for (const CalibrationSessionScope scope : kScopes) {
        if (rawValue(scope) == text)
            return scope;
    }
    return std::nullopt;
}

} // namespace quillmere
