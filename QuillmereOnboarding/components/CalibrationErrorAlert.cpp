#include "components/CalibrationErrorAlert.h"

#include "components/DesignTokens.h"
#include "components/Sheet.h"

#include <QEvent>
#include <QLabel>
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
        m_box->setInformativeText(*message);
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
    // The title leads the body, above the message: a window manager may draw no title bar.
    const QString title = QStringLiteral("Calibration failed");
    m_box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, m_page);
    m_box->setTextFormat(Qt::PlainText);
    m_box->setInformativeText(*m_message);
    m_box->setFont(tokens::rowDetailFont());
    if (auto *heading = m_box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        heading->setFont(tokens::rowLabelFont());
    // The message is the runtime's text, never markup.
    if (auto *message = m_box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        message->setTextFormat(Qt::PlainText);
    m_box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    m_box->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_box, &QMessageBox::finished, this, &CalibrationErrorAlert::dismissed);
    // Window-modal on the window the page is in now.
    sheet::open(m_box);
}

} // namespace quillmere
