#pragma once

#include "calibration/CalibrationRunner.h"
#include "services/AppContext.h"
#include "services/LaunchOptions.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace quillmere {

class CalibrationStageBinding;
class CalibrationView;

// The whole content of the calibration-only role: the calibration card for one run.
// It starts the run once per process (or, when the runtime already started one over
// the bridge, follows that run instead), brings the application forward, and ends the
// process: status 0 after a completed run, 1 when the user backs out of a failure.
class CalibrationOnlyView : public QWidget
{
    Q_OBJECT

public:
    // The context's runner and configuration manager are used, never owned.
    CalibrationOnlyView(const AppContext &context, const LaunchValues &launch, QWidget *parent = nullptr);
    ~CalibrationOnlyView() override;

    CalibrationRunner *runner() const { return m_runner; }
    QString pythonPath() const { return m_launch.pythonPath; }
    int cameraIndex() const { return m_launch.cameraIndex; }
    QString cameraName() const { return m_launch.cameraName; }
    QString modelPath() const { return m_launch.modelPath; }
    std::optional<QString> bridgeRequestID() const { return m_launch.bridgeRequestID; }
    bool didStartBridgeAttachment() const { return m_didStartBridgeAttachment; }
    CalibrationView *card() const { return m_card; }
    CalibrationStageBinding *stage() const { return m_stage; }

    // True on its first call in the process, false ever after.
    static bool shouldAutoStartOnce();
    static void resetAutoStartForTesting();

    void attachToBridgeRequest();
    // Regular, or accessory when the runtime launched the application (the exact
    // argument "--launched-by-quillmere"); then every window to the front.
    static void activateAppWindows(const QStringList &arguments);
    static void terminateAfterCompletion();
    static void terminateAndExit();

private:
    bool hasBridgeRequest() const;

    QPointer<CalibrationRunner> m_runner;
    CalibrationStageBinding *m_stage;
    LaunchValues m_launch;
    bool m_didStartBridgeAttachment = false;
    CalibrationView *m_card = nullptr;
};

} // namespace quillmere
