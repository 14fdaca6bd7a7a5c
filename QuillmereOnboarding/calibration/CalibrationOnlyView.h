#pragma once

#include "calibration/CalibrationRunner.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace quillmere {

// The content of the calibration-only window.
class CalibrationOnlyView : public QWidget
{
    Q_OBJECT

public:
    CalibrationOnlyView(CalibrationRunner *runner, const QString &pythonPath, int cameraIndex,
                        const QString &cameraName, const QString &modelPath,
                        const std::optional<QString> &bridgeRequestID, QWidget *parent = nullptr);

    CalibrationRunner *runner() const { return m_runner; }
    QString pythonPath() const { return m_pythonPath; }
    int cameraIndex() const { return m_cameraIndex; }
    QString cameraName() const { return m_cameraName; }
    QString modelPath() const { return m_modelPath; }
    std::optional<QString> bridgeRequestID() const { return m_bridgeRequestID; }

private:
    QPointer<CalibrationRunner> m_runner;
    QString m_pythonPath;
    int m_cameraIndex;
    QString m_cameraName;
    QString m_modelPath;
    std::optional<QString> m_bridgeRequestID;
};

} // namespace quillmere
