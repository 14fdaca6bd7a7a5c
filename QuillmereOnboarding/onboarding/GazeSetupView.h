#pragma once

#include "runtime_files/QuillmereAppConfig.h"
#include "services/CalibrationConnectedDisplay.h"
#include "services/DeviceDiscovery.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFrame;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

namespace quillmere {

class CalibrationDisplayMapView;
class CenteredColumn;
class ConfigManager;
class FittedLabel;
class HoverHintModifier;
class OutlinedButton;
class PrimaryButton;
class CameraRowView;
class CameraListEntry;

// The onboarding step where the user picks the camera for gaze tracking and the
// monitors to calibrate. Both choices are saved to the configuration as they are made;
// "Start calibration" reports the chosen displays (an empty list: all).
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
    QFrame *cameraList() const { return m_cameraList; }
    QList<CameraListEntry *> cameraListEntries() const;
    CalibrationDisplayMapView *displayMap() const { return m_map; }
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHBoxLayout *makeHeader();
    QVBoxLayout *makeCameraSection(qreal selectionRowHeight);
    QVBoxLayout *makeMonitorsSection();
    QHBoxLayout *makeDurationLine();
    QHBoxLayout *makeButtons();
    void makeCameraList();
    void applyLayout(const QSize &size);
    void refreshFromState();
    void rebuildCameraList();
    void updateDisplayMap(const QList<CalibrationConnectedDisplay> &displays, const QSet<QString> &selected);
    void editAndSave(const std::function<void(QuillmereAppConfig &)> &edit);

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
    QFrame *m_cameraList = nullptr;
    QVBoxLayout *m_cameraListLayout = nullptr;
    QVBoxLayout *m_mapSlot = nullptr;
    CalibrationDisplayMapView *m_map = nullptr;
    QWidget *m_countLabel = nullptr;
    FittedLabel *m_duration = nullptr;
    OutlinedButton *m_back = nullptr;
    PrimaryButton *m_start = nullptr;
};

// The face of the camera picker: the symbol, the camera's name and, when there is a
// list to open, a chevron.
class CameraRowView : public QAbstractButton
{
    Q_OBJECT

public:
    CameraRowView(qreal minimumHeight, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setShowsChevron(bool shows);
    bool showsChevron() const { return m_chevron; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_minimumHeight;
    bool m_chevron = false;
};

// One entry of the camera list.
class CameraListEntry : public QAbstractButton
{
    Q_OBJECT

public:
    CameraListEntry(const QString &title, bool selected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

} // namespace quillmere
