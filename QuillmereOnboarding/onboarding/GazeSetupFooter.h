#pragma once

#include <QWidget>

namespace quillmere {

class OutlinedButton;
class PrimaryButton;

// The step's buttons at its foot, on the right: "Back" and "Start calibration".
class GazeSetupFooter : public QWidget
{
    Q_OBJECT

public:
    explicit GazeSetupFooter(QWidget *parent = nullptr);

    OutlinedButton *backButton() const { return m_back; }
    PrimaryButton *startButton() const { return m_start; }

signals:
    void backRequested();
    void startRequested();

private:
    OutlinedButton *m_back;
    PrimaryButton *m_start;
};

} // namespace quillmere
