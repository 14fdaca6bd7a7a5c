#pragma once

#include <QString>

#include <optional>

namespace quillmere {

// What kind of run the runtime performs; the raw values are exchanged with the runtime
// and sent in telemetry.
enum class CalibrationSessionScope {
    fullMultiDisplay,
    targetedUpdate,
    qualityRefinement,
    screenRefinement,
};

QString rawValue(CalibrationSessionScope scope);

// The scope whose raw value is exactly `text`; nothing for any other text.
std::optional<CalibrationSessionScope> parseSessionScope(const QString &text);

} // namespace quillmere
