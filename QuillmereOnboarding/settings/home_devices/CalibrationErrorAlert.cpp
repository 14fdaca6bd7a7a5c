/*
 * Opens a warning box whenever the launch's error message is set, and closes it when the message
 * is cleared.
 */
#include "settings/home_devices/CalibrationErrorAlert.h"

#include "settings/home_devices/PageCalibrationLaunch.h"

#include <QMessageBox>

namespace quillmere {

CalibrationErrorAlert::CalibrationErrorAlert(PageCalibrationLaunch &launch, QWidget *page)
    : QObject(page)
    , m_launch(launch)
    , m_page(page)
{
    connect(&m_launch, &PageCalibrationLaunch::calibrationErrorMessageChanged, this, &CalibrationErrorAlert::follow);
}

void CalibrationErrorAlert::follow()
{
    const auto &message = m_launch.calibrationErrorMessage();
    // With no message, the only work is closing a box that is open.
    if (!message) {
        if (m_box)
            m_box->close();
        return;
    }
    // The box deletes itself on close, and the QPointer then reads null, so a later error builds a
    // new one.
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Calibration failed"), QString(),
                                QMessageBox::NoButton, m_page);
        m_box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        // However the box ends, the launch is told to dismiss the error.
        connect(m_box, &QMessageBox::finished, this, [this] { m_launch.dismissCalibrationError(); });
    }
    m_box->setText(*message);
    m_box->open();
}

} // namespace quillmere
