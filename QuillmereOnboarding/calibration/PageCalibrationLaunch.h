#pragma once

#include "calibration/CalibrationRunner.h"
#include "calibration/CalibrationStatus.h"
#include "services/LaunchOptions.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace quillmere {

class ConfigManager;

// What the home and devices pages share to start calibrations: the calibration status
// of the connected displays, the one start-or-queue launch on the window's runner, and
// the page's reactions to the end of every run (whoever started it). Each page owns one.
class PageCalibrationLaunch : public QObject
{
    Q_OBJECT

public:
    using Delays = QList<std::chrono::milliseconds>;
    // After a success the snapshot is loaded at once and again after each delay.
    static Delays devicesPageRefreshDelays() { return {std::chrono::milliseconds(700)}; }
    static Delays homePageRefreshDelays() { return {std::chrono::milliseconds(600), std::chrono::milliseconds(1200)}; }

    // `launch` gives the Python executable, camera and model path of every run.
    PageCalibrationLaunch(ConfigManager &manager, CalibrationRunner &runner, LaunchValues launch,
                          Delays successRefreshDelays, QObject *parent = nullptr);

    const HomeCalibrationStatusSnapshot &calibrationSnapshot() const { return m_snapshot; }
    bool isCalibrating() const { return m_isCalibrating; }
    const std::optional<QString> &calibrationErrorMessage() const { return m_errorMessage; }
    const LaunchValues &launchValues() const { return m_launch; }

    // `calibration_path` as stored, or the default model location when it is empty.
    QString calibrationPath() const;
    void refreshCalibrationSnapshot();
    // The page's camera name, else the configured one, trimmed; none when both are blank.
    std::optional<QString> resolvedCalibrationCameraName() const;

    // Starts the run, or queues it and ends the current run as cancelled without a
    // message. An empty target list is a full run of every display.
    void launchCalibration(CalibrationSessionScope scope, const QStringList &targetDisplayIDs);
    void handleCalibrationSucceeded();
    void handleCalibrationErrorMessage(const std::optional<QString> &message);
    // The alert was dismissed.
    void dismissCalibrationError();

signals:
    void calibrationSnapshotChanged();
    void isCalibratingChanged();
    void calibrationErrorMessageChanged();

private:
    void setIsCalibrating(bool value);
    void setErrorMessage(const std::optional<QString> &message);

    ConfigManager &m_manager;
    CalibrationRunner &m_runner;
    LaunchValues m_launch;
    Delays m_successRefreshDelays;
    HomeCalibrationStatusSnapshot m_snapshot;
    bool m_isCalibrating = false;
    std::optional<QString> m_errorMessage;
};

} // namespace quillmere
