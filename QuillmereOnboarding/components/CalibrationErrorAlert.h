#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace quillmere {

// The "Calibration failed" alert of a page that starts calibrations: up while the page's
// launch holds an error message, showing it; dismissing it by any means clears the
// message. The home and devices pages each own one.
//
// A failed run ends while its window is still fullscreen: the alert waits until the
// page is back on screen in its ordinary window, and is then window-modal on that window.
class CalibrationErrorAlert : public QObject
{
    Q_OBJECT

public:
    explicit CalibrationErrorAlert(QWidget *page);
    // Follows a launch that reports `calibrationErrorMessageChanged` and takes
    // `dismissCalibrationError`; a template so this folder stays below the calibration one.
    template<typename Launch>
    CalibrationErrorAlert(Launch &launch, QWidget *page)
        : CalibrationErrorAlert(page)
    {
        m_message = launch.calibrationErrorMessage();
        connect(&launch, &Launch::calibrationErrorMessageChanged, this,
                [this, &launch] { setMessage(launch.calibrationErrorMessage()); });
        connect(this, &CalibrationErrorAlert::dismissed, &launch, &Launch::dismissCalibrationError);
    }

    // The launch's message now: none closes the alert, a new text replaces the shown one.
    void setMessage(const std::optional<QString> &message);

    // The alert while it is up, else null.
    QMessageBox *box() const { return m_box; }

signals:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleOpen();
    void openWhenPageIsBack();

    QWidget *m_page;
    std::optional<QString> m_message;
    QPointer<QMessageBox> m_box;
    bool m_waitingToOpen = false;
    bool m_openQueued = false;
};

} // namespace quillmere
