#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QWidget;

namespace quillmere {

class PageCalibrationLaunch;

// The "Calibration failed" alert of a page that starts calibrations: up while the
// page's launch holds an error message, showing it; dismissing it by any means clears
// the message. The home and devices pages each own one.
//
// A failed run ends while its window is still fullscreen: the alert waits until the
// page is back on screen in its ordinary window, and is then window-modal on that window.
class CalibrationErrorAlert : public QObject
{
    Q_OBJECT

public:
    CalibrationErrorAlert(PageCalibrationLaunch &launch, QWidget *page);

    // The alert while it is up, else null.
    QMessageBox *box() const { return m_box; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void scheduleOpen();
    void openWhenPageIsBack();

    PageCalibrationLaunch &m_launch;
    QWidget *m_page;
    QPointer<QMessageBox> m_box;
    bool m_waitingToOpen = false;
    bool m_openQueued = false;
};

} // namespace quillmere
