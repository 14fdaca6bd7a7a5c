#include "components/FocusRing.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

namespace quillmere::focusring {
namespace {

// Watches every focus change and mouse press of the application (an application event
// filter sees them before the widget repaints for them).
class Tracker : public QObject
{
public:
    QPointer<QWidget> keyboardFocused;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            if (!watched->isWidgetType())
                break;
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            const bool fromKeyboard =
                reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
            setKeyboardFocused(fromKeyboard ? static_cast<QWidget *>(watched) : nullptr);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            setKeyboardFocused(nullptr);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void setKeyboardFocused(QWidget *widget)
    {
        if (keyboardFocused == widget)
            return;
        if (QWidget *previous = keyboardFocused)
            previous->update();
        keyboardFocused = widget;
    }
};

Tracker *g_tracker = nullptr;

void installTracker()
{
    if (g_tracker || !QCoreApplication::instance())
        return;
    g_tracker = new Tracker;
    g_tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_tracker);
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_tracker = nullptr; });
}

} // namespace

// Installed as the application starts, so that the first focus change is seen too.
Q_COREAPP_STARTUP_FUNCTION(installTracker)

bool isVisible(const QWidget *widget)
{
    return widget && widget->hasFocus() && g_tracker && g_tracker->keyboardFocused == widget;
}

} // namespace quillmere::focusring
