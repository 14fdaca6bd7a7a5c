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
class CalibrationErrorAlert : public QObject
{
    Q_OBJECT

public:
    CalibrationErrorAlert(PageCalibrationLaunch &launch, QWidget *page);

    // The alert while it is up, else null.
    QMessageBox *box() const { return m_box; }

private:
    void follow();

    PageCalibrationLaunch &m_launch;
    QWidget *m_page;
    QPointer<QMessageBox> m_box;
};

} // namespace quillmere
