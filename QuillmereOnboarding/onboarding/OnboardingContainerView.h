/*
 * Holds the onboarding window's inputs: three service objects, the runtime and camera launch
 * values, and two launch flags. Each is fixed at construction and exposed read-only.
 */
#pragma once

#include "calibration/CalibrationRunner.h"
#include "onboarding/PermissionManager.h"
#include "services/AppState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace quillmere {

// The content of the onboarding window.
class OnboardingContainerView : public QWidget
{
    Q_OBJECT

public:
    OnboardingContainerView(AppState *appState, PermissionManager *permissions, CalibrationRunner *runner,
                            const QString &pythonPath, int cameraIndex, const QString &cameraName,
                            const QString &modelPath, bool forceAnalyticsPromptPreview, bool launchedByQuillmere,
                            QWidget *parent = nullptr);

    AppState *appState() const { return m_appState; }
    PermissionManager *permissions() const { return m_permissions; }
    CalibrationRunner *runner() const { return m_runner; }
    QString pythonPath() const { return m_pythonPath; }
    int cameraIndex() const { return m_cameraIndex; }
    QString cameraName() const { return m_cameraName; }
    QString modelPath() const { return m_modelPath; }
    bool forceAnalyticsPromptPreview() const { return m_forceAnalyticsPromptPreview; }
    bool launchedByQuillmere() const { return m_launchedByQuillmere; }

private:
    // Each QPointer becomes null once its object is destroyed, so these getters then return
    // nullptr rather than a dangling pointer.
    QPointer<AppState> m_appState;
    QPointer<PermissionManager> m_permissions;
    QPointer<CalibrationRunner> m_runner;
    QString m_pythonPath;
    // Stored as given, with no range check.
    int m_cameraIndex;
    QString m_cameraName;
    QString m_modelPath;
    bool m_forceAnalyticsPromptPreview;
    bool m_launchedByQuillmere;
};

} // namespace quillmere
