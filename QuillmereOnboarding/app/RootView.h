#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillmere {

class AppState;
class CalibrationRunner;
class PermissionManager;
enum class AppMode;

// The content of every window: the app background, and in front of it the screen the
// routing state's mode asks for. It owns the permission manager and the calibration
// runner that the screens share, so both outlive a change of screen.
class RootView : public QWidget
{
    Q_OBJECT

public:
    enum class Screen { calibrationOnly, onboarding, settings };

    RootView(AppState *appState, const QString &pythonPath, int cameraIndex, const QString &cameraName,
             const QString &modelPath, const std::optional<QString> &bridgeRequestID, bool forceAnalyticsPromptPreview,
             bool launchedByQuillmere, QWidget *parent = nullptr);
    ~RootView() override;

    // Calibration only comes first, then the analytics prompt preview or onboarding.
    static Screen screenFor(AppMode mode, bool forceAnalyticsPromptPreview);

    Screen currentScreen() const { return m_screen; }
    QWidget *currentScreenWidget() const { return m_screenWidget; }
    PermissionManager *permissions() const { return m_permissions.get(); }
    CalibrationRunner *runner() const { return m_runner.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void route();
    QWidget *makeScreen(Screen screen);

    QPointer<AppState> m_appState;
    std::unique_ptr<PermissionManager> m_permissions;
    std::unique_ptr<CalibrationRunner> m_runner;
    QString m_pythonPath;
    int m_cameraIndex;
    QString m_cameraName;
    QString m_modelPath;
    std::optional<QString> m_bridgeRequestID;
    bool m_forceAnalyticsPromptPreview;
    bool m_launchedByQuillmere;

    Screen m_screen = Screen::settings;
    QPointer<QWidget> m_screenWidget;
};

} // namespace quillmere
