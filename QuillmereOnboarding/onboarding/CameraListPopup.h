#pragma once

#include "services/DeviceDiscovery.h"

#include <QFrame>
#include <QList>
#include <QString>

class QVBoxLayout;

namespace quillmere {

class CameraListEntry;

// The camera list: a popup below the camera row with the default camera's entry, then
// one per camera, the stored choice ticked. Closed by a choice, Escape or a click outside.
class CameraListPopup : public QFrame
{
    Q_OBJECT

public:
    CameraListPopup(int width, QWidget *parent);

    // Makes the entries afresh; an empty `storedName` is the default camera.
    void showCameras(const QString &defaultCameraName, const QList<CaptureDevice> &cameras, const QString &storedName);
    QList<CameraListEntry *> entries() const;

signals:
    void defaultCameraChosen();
    void cameraChosen(const CaptureDevice &device);
    // Hidden, with or without a choice.
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

} // namespace quillmere
