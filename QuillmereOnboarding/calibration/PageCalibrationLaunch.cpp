/*
 * Keeps one page's calibration state in step with the shared runner. The constructor watches the
 * runner's stateChanged and compares each field with the previous state, and it watches screen
 * changes, which reload the status snapshot. launchCalibration builds a CalibrationLaunch from the
 * page's launch values, the resolved camera name and the current snapshot, then hands it to
 * startOrQueue. Each private setter emits its signal only when the value actually changes.
 */
#include "calibration/PageCalibrationLaunch.h"

#include "platform/ScreenChanges.h"
#include "runtime_files/CalibrationModelPath.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "runtime_files/TextConventions.h"

#include <QTimer>

namespace quillmere {

namespace {

// A run that ends with exactly this message clears isCalibrating but shows no alert.
const QString kCancelledMessage = QStringLiteral("Calibration cancelled");

} // namespace

PageCalibrationLaunch::PageCalibrationLaunch(ConfigManager &manager, CalibrationRunner &runner, LaunchValues launch,
                                             Delays successRefreshDelays, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_runner(runner)
    , m_launch(std::move(launch))
    , m_successRefreshDelays(std::move(successRefreshDelays))
    , m_snapshot(emptyCalibrationSnapshot())
{
    // The error is checked before success. Success is handled only on a change from false to true,
    // so a later state change while succeeded stays true does not refresh again.
    connect(&m_runner, &CalibrationRunner::stateChanged, this, [this](const CalibrationRunState &previous) {
        if (m_runner.state().errorMessage != previous.errorMessage)
            handleCalibrationErrorMessage(m_runner.state().errorMessage);
        if (m_runner.state().succeeded != previous.succeeded && m_runner.state().succeeded)
            handleCalibrationSucceeded();
    });
    connect(&platform::ScreenChanges::instance(), &platform::ScreenChanges::changed, this,
            &PageCalibrationLaunch::refreshCalibrationSnapshot);
}

QString PageCalibrationLaunch::calibrationPath() const
{
    return paths::calibrationModelPath(m_manager.config().calibration_path);
}

void PageCalibrationLaunch::refreshCalibrationSnapshot()
{
    // Each call reloads the snapshot from calibrationPath and emits the signal even when nothing
    // changed.
    m_snapshot = loadCalibrationStatusSnapshot(calibrationPath());
    emit calibrationSnapshotChanged();
}

std::optional<QString> PageCalibrationLaunch::resolvedCalibrationCameraName() const
{
    // The page's name wins over the configured one, and a name made only of white space counts as
    // blank.
    const QString page = text::trimmed(m_launch.cameraName);
    if (!page.isEmpty())
        return page;
    const QString configured = text::trimmed(m_manager.config().camera_name);
    if (!configured.isEmpty())
        return configured;
    return std::nullopt;
}

void PageCalibrationLaunch::launchCalibration(CalibrationSessionScope scope, const QStringList &targetDisplayIDs)
{
    // Clearing the error before the launch removes an alert left over from an earlier run.
    setIsCalibrating(true);
    setErrorMessage(std::nullopt);
    CalibrationLaunch launch;
    launch.pythonPath = m_launch.pythonPath;
    launch.cameraIndex = m_launch.cameraIndex;
    launch.modelPath = m_launch.modelPath;
    launch.cameraName = resolvedCalibrationCameraName();
    // An empty target list always forces fullMultiDisplay, whatever scope was passed in.
    launch.sessionScope = targetDisplayIDs.isEmpty() ? CalibrationSessionScope::fullMultiDisplay : scope;
    launch.targetDisplayIDs = targetDisplayIDs;
    launch.connectedDisplays = m_snapshot.connectedDisplays;
    launch.legacyUpgrade = m_snapshot.hasLegacyPrimaryOnlyDisplay();
    m_runner.startOrQueue(launch);
}

void PageCalibrationLaunch::handleCalibrationSucceeded()
{
    setIsCalibrating(false);
    refreshCalibrationSnapshot();
    // Tied to this object: a refresh never reaches a page that is gone.
    for (const auto delay : std::as_const(m_successRefreshDelays))
        QTimer::singleShot(delay, this, &PageCalibrationLaunch::refreshCalibrationSnapshot);
}

void PageCalibrationLaunch::handleCalibrationErrorMessage(const std::optional<QString> &message)
{
    // A message that becomes empty, such as one the runner cleared, leaves the page as it is.
    if (!message)
        return;
    if (*message != kCancelledMessage)
        setErrorMessage(message);
    // Any message ends the calibrating state, including the cancelled message that shows no alert.
    setIsCalibrating(false);
}

void PageCalibrationLaunch::dismissCalibrationError()
{
    setErrorMessage(std::nullopt);
}

void PageCalibrationLaunch::setIsCalibrating(bool value)
{
    if (m_isCalibrating == value)
        return;
    m_isCalibrating = value;
    emit isCalibratingChanged();
}

void PageCalibrationLaunch::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit calibrationErrorMessageChanged();
}

} // namespace quillmere
