/*
 * Builds a margin-free column with a "Camera" caption over a CameraRowView of the given height,
 * and keeps that row so the owner can reach it through cameraRow().
 */
#include "onboarding/GazeSetupCameraSection.h"

#include "components/DesignTokens.h"
#include "components/TokenLabel.h"
#include "onboarding/CameraRowView.h"

#include <QBoxLayout>
#include <QLabel>

namespace quillmere {

GazeSetupCameraSection::GazeSetupCameraSection(qreal rowHeight, QWidget *parent)
    : QWidget(parent)
{
    auto *camera = new QVBoxLayout(this);
    camera->setContentsMargins(0, 0, 0, 0);
    camera->setSpacing(6);
    camera->addWidget(makeTokenLabel(QStringLiteral("Camera"), tokens::rowLabelFont(), tokens::textSecondary()));
    m_row = new CameraRowView(rowHeight);
    camera->addWidget(m_row);
}

} // namespace quillmere
