#pragma once

#include <QWidget>

namespace quillmere {

class CameraRowView;

// "Camera" over the row that shows the chosen camera and opens the camera list.
class GazeSetupCameraSection : public QWidget
{
    Q_OBJECT

public:
    explicit GazeSetupCameraSection(qreal rowHeight, QWidget *parent = nullptr);

    CameraRowView *cameraRow() const { return m_row; }

private:
    CameraRowView *m_row;
};

} // namespace quillmere
