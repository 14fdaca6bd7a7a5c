#pragma once

#include "onboarding/CameraListEntry.h"
#include "onboarding/CameraRowView.h"
#include "services/CalibrationConnectedDisplay.h"
#include "services/DeviceDiscovery.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

class QFrame;
class QSpacerItem;

namespace quillmere {

class CalibrationDisplayMapView;
class CameraListPopup;
class CenteredColumn;
class ConfigManager;
class GazeSetupDurationLine;
class GazeSetupMonitorsSection;
class HoverHintModifier;
class OutlinedButton;
class PrimaryButton;

// The onboarding step where the user picks the camera for gaze tracking and the
// monitors to calibrate. Both choices are saved to the configuration as they are made
// (GazeSetupRules); "Start calibration" reports the chosen displays (an empty list: all).
class GazeSetupView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kContentMaxWidth = 600;
    static constexpr qreal kSelectionRowHeight = 38;
    static constexpr int kCameraListWidth = 280;

    explicit GazeSetupView(ConfigManager *configManager, qreal contentMaxWidth = kContentMaxWidth,
                           qreal selectionRowHeight = kSelectionRowHeight, QWidget *parent = nullptr);
    ~GazeSetupView() override;

    DeviceDiscovery *devices() const { return m_devices; }

    // The connected displays in display order.
    QList<CalibrationConnectedDisplay> connectedDisplays() const;
    QSet<QString> selectedDisplayIDs() const;
    QString selectionCountText() const;
    static QString selectionCountText(int count);
    QString currentCameraLabel() const;
    QString durationText() const;

    void toggleDisplaySelection(const CalibrationConnectedDisplay &display);
    void startCalibrationFromSetup();
    void selectDefaultCamera();
    void selectCamera(const CaptureDevice &device);

    bool isCameraPickerPresented() const { return m_pickerPresented; }
    void setCameraPickerPresented(bool presented);

    // What the step shows, for tests and previews.
    CameraRowView *cameraRow() const { return m_cameraRow; }
    HoverHintModifier *cameraHint() const { return m_cameraHint; }
    QFrame *cameraList() const;
    QList<CameraListEntry *> cameraListEntries() const;
    CalibrationDisplayMapView *displayMap() const;
    PrimaryButton *startButton() const { return m_start; }
    OutlinedButton *backButton() const { return m_back; }
    int columnWidth() const;
    int outerSpacing() const { return m_outerSpacing; }

signals:
    void backRequested();
    // The displays to calibrate, in calibration order; empty: all.
    void startCalibrationRequested(const QStringList &displayIDs);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLayout(const QSize &size);
    void refreshFromState();
    void showCameraList();
    void placeMapCardsInTabOrder();

    QPointer<ConfigManager> m_configManager;
    qreal m_contentMaxWidth;
    DeviceDiscovery *m_devices;
    bool m_pickerPresented = false;
    int m_outerSpacing = 22;

    QSpacerItem *m_topSpacer = nullptr;
    QSpacerItem *m_bottomSpacer = nullptr;
    CenteredColumn *m_holder = nullptr;
    CameraRowView *m_cameraRow = nullptr;
    HoverHintModifier *m_cameraHint = nullptr;
    CameraListPopup *m_cameraList = nullptr;
    GazeSetupMonitorsSection *m_monitors = nullptr;
    GazeSetupDurationLine *m_duration = nullptr;
    OutlinedButton *m_back = nullptr;
    PrimaryButton *m_start = nullptr;
};

} // namespace quillmere
