#pragma once

// Key events as Qt's xcb plugin delivers them: both Super keys arrive as Key_Meta told
// apart only by their key symbol, an event carries the X11 modifier state from before
// it (a modifier's own press lacks it, its release still has it), and keypad keys carry
// the keypad flag.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace quillmere::testing {

namespace x11 {
// X11 modifier state bits.
inline constexpr quint32 shiftMask = 0x1, lockMask = 0x2, controlMask = 0x4, mod1Mask = 0x8, numLockMask = 0x10,
                         mod4Mask = 0x40;

struct Key {
    int key = 0;
    quint32 symbol = 0;
    QString text = QString();
    quint32 modifierMask = 0; // the state bit the key holds while down
};

inline const Key superL{Qt::Key_Meta, 0xffeb, QString(), mod4Mask};
inline const Key superR{Qt::Key_Meta, 0xffec, QString(), mod4Mask};
inline const Key shiftL{Qt::Key_Shift, 0xffe1, QString(), shiftMask};
inline const Key shiftR{Qt::Key_Shift, 0xffe2, QString(), shiftMask};
inline const Key controlL{Qt::Key_Control, 0xffe3, QString(), controlMask};
inline const Key controlR{Qt::Key_Control, 0xffe4, QString(), controlMask};
inline const Key altL{Qt::Key_Alt, 0xffe9, QString(), mod1Mask};
inline const Key escape{Qt::Key_Escape, 0xff1b, QStringLiteral("\x1b")};

inline Key letter(char c)
{
    return Key{Qt::Key_A + (c - 'a'), quint32(c), QString(QLatin1Char(c))};
}
} // namespace x11

// Follows the modifier state from event to event, as the X server does.
class X11Keyboard
{
public:
    explicit X11Keyboard(quint32 state = 0)
        : m_state(state)
    {
    }

    quint32 state() const { return m_state; }
    void setState(quint32 state) { m_state = state; }

    static Qt::KeyboardModifiers modifiersOf(quint32 state, quint32 symbol)
    {
        Qt::KeyboardModifiers modifiers;
        if (state & x11::shiftMask)
            modifiers |= Qt::ShiftModifier;
        if (state & x11::controlMask)
            modifiers |= Qt::ControlModifier;
        if (state & x11::mod1Mask)
            modifiers |= Qt::AltModifier;
        if (state & x11::mod4Mask)
            modifiers |= Qt::MetaModifier;
        if (symbol >= 0xff80 && symbol <= 0xffb9) // KP_Space ... KP_9
            modifiers |= Qt::KeypadModifier;
        return modifiers;
    }

    void press(const x11::Key &key, QWidget *target = nullptr) { send(QEvent::KeyPress, key, target); }
    void release(const x11::Key &key, QWidget *target = nullptr) { send(QEvent::KeyRelease, key, target); }

private:
    void send(QEvent::Type type, const x11::Key &key, QWidget *target)
    {
        QKeyEvent event(type, key.key, modifiersOf(m_state, key.symbol), 0, key.symbol, m_state, key.text);
        if (!target)
            target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QApplication::sendEvent(target, &event);
        if (type == QEvent::KeyPress)
            m_state |= key.modifierMask;
        else
            m_state &= ~key.modifierMask;
    }

    quint32 m_state;
};

} // namespace quillmere::testing
