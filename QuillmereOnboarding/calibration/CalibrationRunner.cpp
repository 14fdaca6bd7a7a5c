#include "calibration/CalibrationRunner.h"

namespace quillmere {

CalibrationRunner::CalibrationRunner(QObject *parent)
    : QObject(parent)
{
}

} // namespace quillmere
