#include "components/FocusRing.h"

#include "components/ButtonStyles.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quillmere::focusring {
namespace {

// Watches every key press, focus change and mouse press of the application (an
// application event filter sees them before the widget repaints for them). Qt's focus
// reason alone does not tell the keyboard: a widget that hides or dies hands its focus
// on with the Tab reason too, so Tab counts only while a Tab press is being delivered.
// A ringed control that hands its focus on hands its ring on with it (disabled, hidden,
// or the program moving the focus after a key did something), so the keyboard user sees
// where the focus went; a menu or another window taking the focus for a while does not.
class Tracker : public QObject
{
public:
    QPointer<QWidget> keyboardFocused;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            keyDown(key == Qt::Key_Tab || key == Qt::Key_Backtab ? KeyInFlight::tab : KeyInFlight::other);
            keyHandled();
            break;
        }
        case QEvent::KeyRelease:
            m_keyInFlight = KeyInFlight::none;
            // A button clicks as its key comes up.
            keyHandled();
            break;
        case QEvent::FocusIn: {
            if (!watched->isWidgetType())
                break;
            auto *widget = static_cast<QWidget *>(watched);
            // A dialog takes the focus from a ringed control: the control takes the ring
            // back with the focus when the dialog closes, unless the mouse was used. Each
            // window keeps its own, so a control ringed in the dialog does not take the
            // place of the one waiting in the window beneath.
            if (keyboardFocused && keyboardFocused != widget && keyboardFocused->window() != widget->window())
                leaveRingBehind(keyboardFocused);
            if (m_ledTo) {
                if (widget == m_ledTo) {
                    m_ledTo.clear();
                    setKeyboardFocused(widget);
                    m_ringLeaving = false;
                    break;
                }
                // Another control of that window took the focus first.
                if (widget->window() == m_ledTo->window())
                    m_ledTo.clear();
            }
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
                setKeyboardFocused(m_keyInFlight == KeyInFlight::tab || ringHandedOnTo(widget) ? widget : nullptr);
                break;
            case Qt::OtherFocusReason:
                setKeyboardFocused(ringHandedOnTo(widget) ? widget : nullptr);
                break;
            case Qt::ShortcutFocusReason:
                setKeyboardFocused(m_keyInFlight != KeyInFlight::none ? widget : nullptr);
                break;
            case Qt::PopupFocusReason:
            case Qt::ActiveWindowFocusReason:
                // A menu or another window that takes the focus for a while (a menu's own
                // window is activated on X11) keeps the ring where it was; back in the
                // window, the ring returns only there, or where it was before a dialog
                // took the focus.
                if (widget == keyboardFocused) {
                    takeRingLeftIn(widget->window());
                } else if (takeRingLeftIn(widget->window()) == widget) {
                    setKeyboardFocused(widget);
                } else if (!keyboardFocused || keyboardFocused->window() == widget->window()) {
                    setKeyboardFocused(nullptr);
                }
                break;
            default:
                setKeyboardFocused(nullptr);
                break;
            }
            m_ringLeaving = false;
            break;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (watched == keyboardFocused && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                m_ringLeaving = true;
            break;
        }
        case QEvent::Hide:
            if (watched->isWidgetType())
                returnFromDialog(static_cast<QWidget *>(watched));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_keyInFlight = KeyInFlight::none;
            m_keyHandled = false;
            m_ledTo.clear();
            m_ringLeaving = false;
            setKeyboardFocused(nullptr);
            m_ringsLeftBehind.clear();
            break;
        default:
            break;
        }
        return false;
    }

    bool isKeyHandled() const { return m_keyHandled; }

    void lead(QWidget *control)
    {
        m_ledTo = control;
        control->setFocus(Qt::OtherFocusReason);
        // In an active window the control has the focus now (or had it already); in one
        // not active yet, the ring waits for the focus to come in as the window activates.
        if (control->hasFocus()) {
            m_ledTo.clear();
            setKeyboardFocused(control);
            control->update();
        }
    }

private:
    enum class KeyInFlight { none, tab, other };

    void keyHandled()
    {
        if (!m_keyHandled)
            QTimer::singleShot(0, this, [this] { m_keyHandled = false; });
        m_keyHandled = true;
    }

    // A press is delivered within one pass of the event loop; whatever focus changes
    // after that pass did not come from it.
    void keyDown(KeyInFlight key)
    {
        if (m_keyInFlight == KeyInFlight::none)
            QTimer::singleShot(0, this, [this] { m_keyInFlight = KeyInFlight::none; });
        m_keyInFlight = key;
    }

    // The ringed control lost its focus to this one: Qt moved it on as the control was
    // disabled or hidden (a removed control is hidden first; one destroyed while focused
    // hands its ring to whatever takes the focus next), or the program moved it, as a
    // control does when the key that pressed it hides or replaces it.
    bool ringHandedOnTo(const QWidget *widget) const { return m_ringLeaving && widget != keyboardFocused; }

    // A dialog that closes while active gives the activation back to the window it
    // belongs to, whose focused control then takes back the ring it had. A window manager
    // does that too; without one nothing would, and the keyboard would reach no window.
    static void returnFromDialog(QWidget *widget)
    {
        if (!widget->isWindow() || !(widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Sheet) ||
            !widget->parentWidget())
            return;
        // Qt forgets the active widget window at once; the window system's focus is
        // still here. A dialog closing while the user is in another application stays out
        // of the way.
        if (!widget->windowHandle() || QGuiApplication::focusWindow() != widget->windowHandle())
            return;
        QWidget *owner = widget->parentWidget()->window();
        if (owner->isVisible())
            owner->activateWindow();
    }

    void leaveRingBehind(QWidget *control)
    {
        takeRingLeftIn(control->window());
        m_ringsLeftBehind.append(control);
    }

    QWidget *takeRingLeftIn(const QWidget *window)
    {
        QWidget *found = nullptr;
        m_ringsLeftBehind.removeIf([&found, window](const QPointer<QWidget> &control) {
            if (control && control->window() != window)
                return false;
            if (control)
                found = control;
            return true;
        });
        return found;
    }

    void setKeyboardFocused(QWidget *widget)
    {
        if (keyboardFocused == widget)
            return;
        if (QWidget *previous = keyboardFocused)
            previous->update();
        keyboardFocused = widget;
    }

    KeyInFlight m_keyInFlight = KeyInFlight::none;
    // A key press or release is being handled, in this pass of the event loop.
    bool m_keyHandled = false;
    // The control a keyboard action led to, until its focus comes in.
    QPointer<QWidget> m_ledTo;
    // The ringed control gave up its focus, and no other control has taken it yet.
    bool m_ringLeaving = false;
    // The ringed control of each window the focus left for another window.
    QList<QPointer<QWidget>> m_ringsLeftBehind;
};

Tracker *g_tracker = nullptr;

// Paints the ring over a control that paints itself (a Qt text field) once it has.
class RingOverControl : public QObject
{
public:
    RingOverControl(QWidget *control, qreal radius)
        : QObject(control)
        , m_radius(radius)
    {
        control->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painting)
            return false;
        auto *control = static_cast<QWidget *>(watched);
        m_painting = true;
        static_cast<QObject *>(control)->event(event);
        m_painting = false;
        if (isVisible(control)) {
            QPainter painter(control);
            buttonstyles::focusRing(painter, QRectF(control->rect()), m_radius);
        }
        return true;
    }

private:
    qreal m_radius;
    bool m_painting = false;
};

} // namespace

void install()
{
    if (g_tracker || !QCoreApplication::instance())
        return;
    g_tracker = new Tracker;
    g_tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_tracker);
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_tracker = nullptr; });
}

bool isVisible(const QWidget *widget)
{
    return widget && widget->hasFocus() && g_tracker && g_tracker->keyboardFocused == widget;
}

void drawOver(QWidget *control, qreal radius)
{
    new RingOverControl(control, radius);
}

bool isKeyboardAction()
{
    return g_tracker && g_tracker->isKeyHandled();
}

bool leadTo(QWidget *control)
{
    if (!control || !isKeyboardAction())
        return false;
    g_tracker->lead(control);
    return true;
}

} // namespace quillmere::focusring
