/*
 * Shows the camera choices in a frameless popup on an opaque raised-surface background, one
 * CameraListEntry per row. showCameras rebuilds the whole list on each call. It adds a default
 * entry first, selected when no name is stored, then one entry per camera, selected when its raw
 * name equals the stored one. Clicks become defaultCameraChosen or cameraChosen, and every hide
 * emits closed.
 */
#include "onboarding/CameraListPopup.h"

#include "components/DesignTokens.h"
#include "onboarding/CameraListEntry.h"
#include "onboarding/DeviceNames.h"

#include <QBoxLayout>

namespace quillmere {

CameraListPopup::CameraListPopup(int width, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // The background is kept opaque so the auto-filled Window colour set below shows.
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFixedWidth(width);
    setAutoFillBackground(true);
    QPalette listPalette = palette();
    listPalette.setColor(QPalette::Window, tokens::surfaceRaised());
    setPalette(listPalette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->setSpacing(4);
}

QList<CameraListEntry *> CameraListPopup::entries() const
{
    // Only direct children are returned, which matches how entries are created with this popup as
    // their parent.
    return findChildren<CameraListEntry *>(QString(), Qt::FindDirectChildrenOnly);
}

void CameraListPopup::showCameras(const QString &defaultCameraName, const QList<CaptureDevice> &cameras,
                                  const QString &storedName)
{
    // A choice refreshes the list from inside the chosen entry's own click: let it return first.
    for (CameraListEntry *entry : entries()) {
        entry->hide();
        m_layout->removeWidget(entry);
        // Dropping the parent right away removes the old entry from entries() and findChildren
        // results before it is actually deleted.
        entry->setParent(nullptr);
        entry->deleteLater();
    }
    auto *defaultEntry = new CameraListEntry(QStringLiteral("Default (") + defaultCameraName + QLatin1Char(')'),
                                             storedName.isEmpty(), this);
    connect(defaultEntry, &QAbstractButton::clicked, this, &CameraListPopup::defaultCameraChosen);
    m_layout->addWidget(defaultEntry);
    for (const CaptureDevice &device : cameras) {
        // Only the shown label goes through shownDeviceName, while the selection compares the raw
        // localizedName.
        auto *entry =
            new CameraListEntry(shownDeviceName(device.localizedName), storedName == device.localizedName, this);
        // The device is captured by value, so the click emits the device as it was when the list
        // was built.
        connect(entry, &QAbstractButton::clicked, this, [this, device] { emit cameraChosen(device); });
        m_layout->addWidget(entry);
    }
}

void CameraListPopup::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // This runs after the base class handling, and it fires on every hide, whether or not anything
    // was chosen.
    emit closed();
}

} // namespace quillmere
