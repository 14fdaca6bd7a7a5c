#include "calibration/FullscreenCalibrationView.h"

#include "calibration/CalibrationRunner.h"
#include "components/DesignTokens.h"

#include <QPainter>

namespace quillmere {

FullscreenCalibrationView::FullscreenCalibrationView(CalibrationRunner *runner, QWidget *parent)
    : QWidget(parent)
    , m_runner(runner)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FullscreenCalibrationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tokens::appBackground());
}

} // namespace quillmere
