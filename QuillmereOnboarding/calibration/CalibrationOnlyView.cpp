#include "calibration/CalibrationOnlyView.h"

#include "calibration/CalibrationRunner.h"
#include "components/ScreenPlaceholder.h"

namespace quillmere {

CalibrationOnlyView::CalibrationOnlyView(CalibrationRunner *runner, const QString &pythonPath, int cameraIndex,
                                         const QString &cameraName, const QString &modelPath,
                                         const std::optional<QString> &bridgeRequestID, QWidget *parent)
    : QWidget(parent)
    , m_runner(runner)
    , m_pythonPath(pythonPath)
    , m_cameraIndex(cameraIndex)
    , m_cameraName(cameraName)
    , m_modelPath(modelPath)
    , m_bridgeRequestID(bridgeRequestID)
{
    fillWithPlaceholderTitle(this, tr("Calibration-only window"));
}

} // namespace quillmere
