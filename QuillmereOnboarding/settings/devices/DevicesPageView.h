#pragma once

#include "services/AppContext.h"
#include "services/LaunchOptions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QMessageBox;
class QVBoxLayout;

namespace quillmere {

class CalibrationErrorAlert;
class CalibrationRunner;
class ConfigManager;
class DisplayLayoutPreviewView;
class PageCalibrationLaunch;
struct CalibrationConnectedDisplay;
struct DevicesPageState;

// The "Monitors & Zones" page of the settings window: per connected monitor its
// calibration state, the gaze switch and the zone count, the buttons that calibrate
// again, the monitors drawn to scale, and the monitors calibrated once but gone now.
// Built afresh each time it is selected; it redraws whole from the configuration and
// the last calibration snapshot whenever either changes.
class DevicesPageView : public QWidget
{
    Q_OBJECT

public:
    // Uses the context's configuration manager and runner.
    DevicesPageView(const AppContext &context, const LaunchValues &launch, QWidget *parent = nullptr);

    PageCalibrationLaunch &calibration() const { return *m_launch; }
    QMessageBox *alert() const;

    // What the page shows now, for tests and previews.
    QAbstractButton *gazeSwitch(const QString &displayID) const;
    QAbstractButton *zoneButton(const QString &displayID, int zoneCount) const;
    QList<QAbstractButton *> actionButtons() const;
    QString warningText() const;
    // The status line of each monitor row, in row order, then of each disconnected row.
    QStringList statusTexts() const;
    QStringList disconnectedTexts() const;
    DisplayLayoutPreviewView *layoutPreview() const;

private:
    void rebuild();
    QWidget *monitorsCard(const DevicesPageState &state);
    QWidget *monitorRow(const DevicesPageState &state, qsizetype index);
    QWidget *zoneGroup(const CalibrationConnectedDisplay &display, int zones, bool enabled);
    QWidget *gazeSwitch(const DevicesPageState &state, const CalibrationConnectedDisplay &display, bool enabled,
                        bool only);
    QWidget *layoutCard(const DevicesPageState &state);
    QWidget *disconnectedCard(const DevicesPageState &state);
    void runAction(const QString &id);

    ConfigManager *m_manager;
    PageCalibrationLaunch *m_launch;
    CalibrationErrorAlert *m_alert;
    QVBoxLayout *m_outer;
    QPointer<QWidget> m_content;
};

} // namespace quillmere
