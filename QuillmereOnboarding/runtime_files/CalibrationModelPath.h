#pragma once

#include <QString>

namespace quillmere::paths {

// The model file a configured "calibration_path" names: trimmed, with "~" and "~/..."
// expanded, a relative path taken in the shared runtime folder; a blank one names the
// default model. Routing and the pages' calibration status read the model through it.
QString calibrationModelPath(const QString &configured);

} // namespace quillmere::paths
