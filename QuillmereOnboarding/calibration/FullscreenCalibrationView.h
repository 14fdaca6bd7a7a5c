#pragma once

#include <QPointer>
#include <QWidget>

namespace quillmere {

class CalibrationRunner;

// The content of the fullscreen calibration window while a run is under way. It only
// reads the runner, which it does not own.
class FullscreenCalibrationView : public QWidget
{
    Q_OBJECT

public:
    explicit FullscreenCalibrationView(CalibrationRunner *runner, QWidget *parent = nullptr);

    CalibrationRunner *runner() const { return m_runner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CalibrationRunner> m_runner;
};

} // namespace quillmere
