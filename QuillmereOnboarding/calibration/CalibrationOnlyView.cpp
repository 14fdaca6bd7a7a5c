#include "calibration/CalibrationOnlyView.h"

#include "calibration/CalibrationRunner.h"
#include "components/DesignTokens.h"

#include <QLabel>
#include <QVBoxLayout>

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
    auto *label = new QLabel(tr("Calibration-only window"), this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(tokens::sectionTitleFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens::textPrimary());
    label->setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

} // namespace quillmere
