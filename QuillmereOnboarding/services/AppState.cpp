/*
 * Decides at start-up which content the windows show, then holds that routing state and emits a
 * signal only when a value really changes. Start-up reads the onboarding marker and the
 * configuration file once. After that, checkSettingsRoute polls the settings route file by its
 * modification time. It feeds the file's keys through the same setters the screens use, then
 * brings the application forward.
 */
#include "services/AppState.h"

#include "platform/ApplicationActivation.h"
#include "runtime_files/CalibrationModelPath.h"
#include "runtime_files/ConfigDecoding.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/QuillmereAppConfig.h"
#include "runtime_files/SharedPaths.h"

#include <QFileInfo>
#include <QJsonObject>

namespace quillmere {
namespace {

// The marker lies in the shared runtime folder, where the calibration flow writes it,
// whatever folder the configured model is kept in.
bool isOnboardingComplete()
{
    // Both files must exist, so a marker whose model file has since gone sends the user through
    // onboarding again.
    return QFileInfo::exists(paths::onboardingCompleteMarkerFileURL()) &&
           QFileInfo::exists(configuredCalibrationModelURL());
}

} // namespace

const QList<OnboardingStep> &allOnboardingSteps()
{
    static const QList<OnboardingStep> steps{OnboardingStep::setup, OnboardingStep::configuration,
                                             OnboardingStep::calibration};
    return steps;
}

QString configuredCalibrationModelURL()
{
    // A missing, unreadable or undecodable configuration gives an empty path here, which leaves
    // the choice of file to calibrationModelPath.
    const auto bytes = fileio::readFile(paths::configFileURL(), fileio::kConfigurationFile);
    const auto config = bytes ? decodeAppConfig(*bytes) : std::nullopt;
    return paths::calibrationModelPath(config ? config->calibration_path : QString());
}

AppState::AppState(bool forceOnboarding, bool forceSettings, bool calibrationOnly,
                   std::optional<OnboardingStep> initialStep, std::optional<SettingsPage> initialPage,
                   bool startCalibration, QObject *parent)
    : QObject(parent)
    , m_activateApplication([] { platform::ApplicationActivation::system().bringEveryWindowForward(); })
{
    // Seeding the last-seen time with the file's current time is what makes checkSettingsRoute
    // skip a route file left from before this launch.
    m_routeMtime = fileio::modificationTime(paths::settingsRouteFileURL());
    // Stored directly, not through the setter, since nothing can be connected to the signal yet.
    m_shouldStartCalibrationOnHomeAppear = startCalibration;
    if (forceSettings) {
        m_mode = AppMode::settings;
        m_selectedPage = initialPage.value_or(SettingsPage::home);
    } else if (forceOnboarding) {
        m_mode = AppMode::onboarding;
        m_step = initialStep.value_or(OnboardingStep::setup);
    } else if (calibrationOnly) {
        m_mode = AppMode::calibrationOnly;
        m_step = OnboardingStep::calibration;
    } else if (isOnboardingComplete()) {
        m_mode = AppMode::settings;
        m_selectedPage = initialPage.value_or(SettingsPage::home);
    } else {
        // Here initialStep is ignored and the step stays at its default, setup; initialPage is
        // used only in the two settings branches.
        m_mode = AppMode::onboarding;
    }
}

void AppState::setMode(AppMode mode)
{
    // Each setter returns early on an equal value, so slots that write back the value they were
    // notified with neither loop nor repeat work.
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged(mode);
}

void AppState::setStep(OnboardingStep step)
{
    if (m_step == step)
        return;
    m_step = step;
    emit stepChanged(step);
}

void AppState::setCalibrationStage(const CalibrationStage &stage)
{
    if (m_calibrationStage == stage)
        return;
    m_calibrationStage = stage;
    emit calibrationStageChanged(stage);
}

void AppState::setSelectedPage(SettingsPage page)
{
    if (m_selectedPage == page)
        return;
    m_selectedPage = page;
    emit selectedPageChanged(page);
}

void AppState::setShouldStartCalibrationOnHomeAppear(bool start)
{
    if (m_shouldStartCalibrationOnHomeAppear == start)
        return;
    m_shouldStartCalibrationOnHomeAppear = start;
    emit shouldStartCalibrationOnHomeAppearChanged(start);
}

void AppState::setApplicationActivator(std::function<void()> activator)
{
    m_activateApplication = std::move(activator);
}

bool AppState::checkSettingsRoute()
{
    const QString routeFile = paths::settingsRouteFileURL();
    const double mtime = fileio::modificationTime(routeFile);
    // A time that is not positive, or NaN, is ignored, as is one equal to the time last seen.
    if (!(mtime > 0) || mtime == m_routeMtime)
        return false;
    // Remembered before reading, so a file that fails below is not read again until it
    // changes.
    m_routeMtime = mtime;

    const auto bytes = fileio::readFile(routeFile, fileio::kRuntimeStateFile);
    if (!bytes)
        return false;
    const auto parsed = json::parseObject(*bytes);
    if (!parsed)
        return false;
    const QJsonObject &route = *parsed;

    if (const auto page = json::toString(route.value(QStringLiteral("page")))) {
        if (const auto parsed = settingsPageFromRawValue(*page))
            setSelectedPage(*parsed);
    }
    // Checked after the page, so a route that names another page and also sets start_calibration
    // still ends on home with calibration pending; an unknown page name or a non-string value is
    // skipped.
    if (json::toBool(route.value(QStringLiteral("start_calibration"))).value_or(false)) {
        setShouldStartCalibrationOnHomeAppear(true);
        setSelectedPage(SettingsPage::home);
    }
    // Activation follows any route that parsed, even one whose keys changed nothing.
    if (m_activateApplication)
        m_activateApplication();
    return true;
}

} // namespace quillmere
