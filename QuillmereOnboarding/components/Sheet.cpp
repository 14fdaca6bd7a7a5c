#include "components/Sheet.h"

#include "components/FocusRing.h"
#include "components/TabOrder.h"
#include "platform/WindowSystem.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWindow>

#include <algorithm>

namespace quillmere::sheet {
namespace {

// One direction of frameOver(): the start of a length `size` centred on the window's span
// [windowStart, windowStart + windowSize), kept within [availableStart, availableStart + availableSize).
int placedStart(int windowStart, int windowSize, int size, int availableStart, int availableSize)
{
    const int centred = windowStart + (windowSize - size) / 2;
    return std::clamp(centred, availableStart, availableStart + std::max(0, availableSize - size));
}

// Places its sheet each time the sheet's native window is shown. The sheet's own show
// event comes before its final size (a message box measures itself there); the native
// window's comes after, just before the window system maps it.
class Placer : public QObject
{
public:
    explicit Placer(QDialog *sheet)
        : QObject(sheet)
        , m_sheet(sheet)
    {
        sheet->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (watched == m_sheet) {
            QWindow *window = m_sheet->windowHandle();
            if (window && window != m_window) {
                m_window = window;
                window->installEventFilter(this);
            }
        } else if (watched == m_window) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        QWidget *owner = m_sheet->parentWidget() ? m_sheet->parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible() || !owner->screen() || !platform::placesWindowsItself())
            return;
        // Not mapped yet, the sheet's frame is not known: it is taken to be the owner's.
        const QMargins margins = owner->windowHandle() ? owner->windowHandle()->frameMargins() : QMargins();
        const QRect frame =
            frameOver(owner->frameGeometry(), m_sheet->size().grownBy(margins), owner->screen()->availableGeometry());
        const QRect geometry = frame.marginsRemoved(margins);
        if (!geometry.isValid())
            return;
        if (geometry.size() != m_sheet->size())
            m_sheet->setMinimumSize(m_sheet->minimumSize().boundedTo(geometry.size()));
        m_sheet->setGeometry(geometry);
    }

    QDialog *m_sheet;
    QPointer<QWindow> m_window;
};

} // namespace

QRect frameOver(const QRect &windowFrame, const QSize &sheetFrame, const QRect &available)
{
    const QSize size = sheetFrame.boundedTo(available.size());
    return {placedStart(windowFrame.x(), windowFrame.width(), size.width(), available.x(), available.width()),
            placedStart(windowFrame.y(), windowFrame.height(), size.height(), available.y(), available.height()),
            size.width(), size.height()};
}

void open(QDialog *sheet)
{
    static const char *const kPlaced = "quillmereSheetPlaced";
    if (!sheet->property(kPlaced).toBool()) {
        new Placer(sheet);
        sheet->setProperty(kPlaced, true);
    }
    sheet->open();
    if (!focusring::isKeyboardAction())
        return;
    // Shown and laid out by now: its first control is known.
    const QList<QWidget *> stops = taborder::readingOrder(sheet);
    if (!stops.isEmpty())
        focusring::leadTo(stops.constFirst());
}

} // namespace quillmere::sheet
