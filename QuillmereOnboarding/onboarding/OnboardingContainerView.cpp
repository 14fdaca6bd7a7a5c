#include "onboarding/OnboardingContainerView.h"

#include "app/AppState.h"
#include "calibration/CalibrationRunner.h"
#include "components/DesignTokens.h"
#include "onboarding/PermissionManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

OnboardingContainerView::OnboardingContainerView(AppState *appState, PermissionManager *permissions,
                                                 CalibrationRunner *runner, const QString &pythonPath,
                                                 int cameraIndex, const QString &cameraName, const QString &modelPath,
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
    auto *label = new QLabel(tr("Onboarding"), this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(tokens::sectionTitleFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens::textPrimary());
    label->setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

} // namespace quillmere
