#pragma once

#include "calibration/CalibrationRunner.h"
#include "services/AppState.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace quillmere {

// The content of the settings window. Once shown it looks at the settings route file at
// once and then every kSettingsRoutePollIntervalMs.
class SettingsShellView : public QWidget
{
    Q_OBJECT

public:
    SettingsShellView(AppState *appState, CalibrationRunner *runner, const QString &pythonPath, int cameraIndex,
                      const QString &cameraName, const QString &modelPath, QWidget *parent = nullptr);

    AppState *appState() const { return m_appState; }
    CalibrationRunner *runner() const { return m_runner; }
    QString pythonPath() const { return m_pythonPath; }
    int cameraIndex() const { return m_cameraIndex; }
    QString cameraName() const { return m_cameraName; }
    QString modelPath() const { return m_modelPath; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void checkRoute();

    QPointer<AppState> m_appState;
    QPointer<CalibrationRunner> m_runner;
    QString m_pythonPath;
    int m_cameraIndex;
    QString m_cameraName;
    QString m_modelPath;
    QTimer m_routeTimer;
};

} // namespace quillmere
