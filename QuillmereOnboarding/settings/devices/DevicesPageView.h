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
class ConfigManager;
class DisplayLayoutPreviewView;
class PageCalibrationLaunch;

// The "Monitors & Zones" page of the settings window: per connected monitor its
// calibration state, the gaze switch and the zone count, the buttons that calibrate
// again, the monitors drawn to scale, and the monitors calibrated once but gone now.
// Each section is a card of its own. Built afresh each time it is selected; it redraws
// whole from the configuration and the last calibration snapshot whenever either
// changes, and writes through the page rules.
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
    void runAction(const QString &id);

    ConfigManager *m_manager;
    PageCalibrationLaunch *m_launch;
    CalibrationErrorAlert *m_alert;
    QVBoxLayout *m_outer;
    QPointer<QWidget> m_content;
};

} // namespace quillmere
