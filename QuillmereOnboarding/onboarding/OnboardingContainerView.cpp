/*
 * The constructor stores the onboarding's services and launch values exactly as given and fills
 * the view with a placeholder titled "Onboarding". The view does nothing else with these values;
 * the header's getters hand them back to callers.
 */
#include "onboarding/OnboardingContainerView.h"

#include "calibration/CalibrationRunner.h"
#include "components/ScreenPlaceholder.h"
#include "onboarding/PermissionManager.h"
#include "services/AppState.h"

namespace quillmere {

OnboardingContainerView::OnboardingContainerView(AppState *appState, PermissionManager *permissions,
                                                 CalibrationRunner *runner, const QString &pythonPath, int cameraIndex,
                                                 const QString &cameraName, const QString &modelPath,
                                                 bool forceAnalyticsPromptPreview, bool launchedByQuillmere,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_permissions(permissions)
    , m_runner(runner)
    , m_pythonPath(pythonPath)
    , m_cameraIndex(cameraIndex)
    , m_cameraName(cameraName)
    , m_modelPath(modelPath)
    , m_forceAnalyticsPromptPreview(forceAnalyticsPromptPreview)
    , m_launchedByQuillmere(launchedByQuillmere)
{
    fillWithPlaceholderTitle(this, tr("Onboarding"));
}

} // namespace quillmere
