#pragma once

#include <QColor>
#include <QString>

namespace quillmere {

// The colour of a calibration state's label; textTertiary for an unknown state.
QColor stateTint(const QString &state);

} // namespace quillmere
