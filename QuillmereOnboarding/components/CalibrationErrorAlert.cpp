#include "components/CalibrationErrorAlert.h"

#include <QEvent>
#include <QMessageBox>
#include <QWidget>

namespace quillmere {

CalibrationErrorAlert::CalibrationErrorAlert(QWidget *page)
    : QObject(page)
    , m_page(page)
{
    m_page->installEventFilter(this);
}

void CalibrationErrorAlert::setMessage(const std::optional<QString> &message)
{
    m_message = message;
    if (!message) {
        m_waitingToOpen = false;
        if (m_box)
            m_box->close();
        return;
    }
    if (m_box) {
        m_box->setText(*message);
        return;
    }
    m_waitingToOpen = true;
    scheduleOpen();
}

bool CalibrationErrorAlert::eventFilter(QObject *watched, QEvent *event)
{
    // The page shows again when the fullscreen run gives the window back.
    if (m_waitingToOpen && watched == m_page && event->type() == QEvent::Show)
        scheduleOpen();
    return QObject::eventFilter(watched, event);
}

void CalibrationErrorAlert::scheduleOpen()
{
    if (m_openQueued)
        return;
    m_openQueued = true;
    // From the event loop: the window is put back within the turn that ended the run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_openQueued = false;
            openWhenPageIsBack();
        },
        Qt::QueuedConnection);
}

void CalibrationErrorAlert::openWhenPageIsBack()
{
    if (!m_waitingToOpen || !m_message || m_box)
        return;
    QWidget *window = m_page->window();
    if (!m_page->isVisible() || window->isFullScreen())
        return;
    m_waitingToOpen = false;
    m_box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Calibration failed"), *m_message,
                            QMessageBox::NoButton, m_page);
    m_box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    m_box->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_box, &QMessageBox::finished, this, &CalibrationErrorAlert::dismissed);
    // Window-modal on the window the page is in now.
    m_box->open();
}

} // namespace quillmere
