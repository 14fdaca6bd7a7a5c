#include "platform/KeyTranslation.h"

#include <QHash>
#include <QKeyEvent>

namespace quillmere::platform {
namespace {

// X11 key symbols of the right-hand modifier keys, and the Caps Lock state bit.
constexpr quint32 kShiftR = 0xffe2;
constexpr quint32 kControlR = 0xffe4;
constexpr quint32 kMetaR = 0xffe8;
constexpr quint32 kAltR = 0xffea;
constexpr quint32 kX11LockMask = 0x2;

const QHash<int, int> &keyCodes()
{
    static const QHash<int, int> table{
        {Qt::Key_A, 0},
        {Qt::Key_S, 1},
        {Qt::Key_D, 2},
        {Qt::Key_F, 3},
        {Qt::Key_H, 4},
        {Qt::Key_G, 5},
        {Qt::Key_Z, 6},
        {Qt::Key_X, 7},
        {Qt::Key_C, 8},
        {Qt::Key_V, 9},
        {Qt::Key_B, 11},
        {Qt::Key_Q, 12},
        {Qt::Key_W, 13},
        {Qt::Key_E, 14},
        {Qt::Key_R, 15},
        {Qt::Key_Y, 16},
        {Qt::Key_T, 17},
        {Qt::Key_1, 18},
        {Qt::Key_Exclam, 18},
        {Qt::Key_2, 19},
        {Qt::Key_At, 19},
        {Qt::Key_3, 20},
        {Qt::Key_NumberSign, 20},
        {Qt::Key_4, 21},
        {Qt::Key_Dollar, 21},
        {Qt::Key_6, 22},
        {Qt::Key_AsciiCircum, 22},
        {Qt::Key_5, 23},
        {Qt::Key_Percent, 23},
        {Qt::Key_Equal, 24},
        {Qt::Key_Plus, 24},
        {Qt::Key_9, 25},
        {Qt::Key_ParenLeft, 25},
        {Qt::Key_7, 26},
        {Qt::Key_Ampersand, 26},
        {Qt::Key_Minus, 27},
        {Qt::Key_Underscore, 27},
        {Qt::Key_8, 28},
        {Qt::Key_Asterisk, 28},
        {Qt::Key_0, 29},
        {Qt::Key_ParenRight, 29},
        {Qt::Key_BracketRight, 30},
        {Qt::Key_BraceRight, 30},
        {Qt::Key_O, 31},
        {Qt::Key_U, 32},
        {Qt::Key_BracketLeft, 33},
        {Qt::Key_BraceLeft, 33},
        {Qt::Key_I, 34},
        {Qt::Key_P, 35},
        {Qt::Key_Return, 36},
        {Qt::Key_L, 37},
        {Qt::Key_J, 38},
        {Qt::Key_Apostrophe, 39},
        {Qt::Key_QuoteDbl, 39},
        {Qt::Key_K, 40},
        {Qt::Key_Semicolon, 41},
        {Qt::Key_Colon, 41},
        {Qt::Key_Backslash, 42},
        {Qt::Key_Bar, 42},
        {Qt::Key_Comma, 43},
        {Qt::Key_Less, 43},
        {Qt::Key_Slash, 44},
        {Qt::Key_Question, 44},
        {Qt::Key_N, 45},
        {Qt::Key_M, 46},
        {Qt::Key_Period, 47},
        {Qt::Key_Greater, 47},
        {Qt::Key_Tab, 48},
        {Qt::Key_Backtab, 48},
        {Qt::Key_Space, 49},
        {Qt::Key_QuoteLeft, 50},
        {Qt::Key_AsciiTilde, 50},
        {Qt::Key_Backspace, 51},
        {Qt::Key_Escape, 53},
        {Qt::Key_Delete, 117},
        {Qt::Key_Left, 123},
        {Qt::Key_Right, 124},
        {Qt::Key_Down, 125},
        {Qt::Key_Up, 126},
        // Keys the function flag goes with.
        {Qt::Key_F1, 122},
        {Qt::Key_F2, 120},
        {Qt::Key_F3, 99},
        {Qt::Key_F4, 118},
        {Qt::Key_F5, 96},
        {Qt::Key_F6, 97},
        {Qt::Key_F7, 98},
        {Qt::Key_F8, 100},
        {Qt::Key_F9, 101},
        {Qt::Key_F10, 109},
        {Qt::Key_F11, 103},
        {Qt::Key_F12, 111},
        {Qt::Key_Home, 115},
        {Qt::Key_End, 119},
        {Qt::Key_PageUp, 116},
        {Qt::Key_PageDown, 121},
        {Qt::Key_Help, 114},
    };
    return table;
}

bool carriesFunctionFlag(int key)
{
    return (key >= Qt::Key_F1 && key <= Qt::Key_F35) || key == Qt::Key_Delete || key == Qt::Key_Left ||
           key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home ||
           key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Help;
}

// The side bit of a modifier key; 0 for any other key.
quint64 sideOf(const QKeyEvent &event)
{
    const quint32 symbol = event.nativeVirtualKey();
    switch (event.key()) {
    case Qt::Key_Super_L:
        return keyflags::leftCommand;
    case Qt::Key_Super_R:
        return keyflags::rightCommand;
    case Qt::Key_Meta:
        return symbol == kMetaR ? keyflags::rightCommand : keyflags::leftCommand;
    case Qt::Key_Alt:
        return symbol == kAltR ? keyflags::rightOption : keyflags::leftOption;
    case Qt::Key_AltGr:
        return keyflags::rightOption;
    case Qt::Key_Shift:
        return symbol == kShiftR ? keyflags::rightShift : keyflags::leftShift;
    case Qt::Key_Control:
        return symbol == kControlR ? keyflags::rightControl : keyflags::leftControl;
    default:
        return 0;
    }
}

} // namespace

std::optional<int> virtualKeyCodeForQtKey(int qtKey)
{
    const auto it = keyCodes().constFind(qtKey);
    if (it == keyCodes().constEnd())
        return std::nullopt;
    return *it;
}

quint64 KeyEventTranslator::flags(const QKeyEvent &event) const
{
    quint64 flags = m_heldSides;
    if (m_heldSides & (keyflags::leftCommand | keyflags::rightCommand))
        flags |= keyflags::command;
    if (m_heldSides & (keyflags::leftOption | keyflags::rightOption))
        flags |= keyflags::option;
    if (m_heldSides & (keyflags::leftShift | keyflags::rightShift))
        flags |= keyflags::shift;
    if (m_heldSides & (keyflags::leftControl | keyflags::rightControl))
        flags |= keyflags::control;
    if (event.nativeModifiers() & kX11LockMask)
        flags |= keyflags::capsLock;
    if (event.modifiers() & Qt::KeypadModifier)
        flags |= keyflags::numericPad;
    return flags;
}

std::optional<TranslatedKeyEvent> KeyEventTranslator::translate(const QKeyEvent &event)
{
    const bool press = event.type() == QEvent::KeyPress;
    if (!press && event.type() != QEvent::KeyRelease)
        return std::nullopt;
    if (const quint64 side = sideOf(event)) {
        if (event.isAutoRepeat())
            return std::nullopt;
        m_heldSides = press ? (m_heldSides | side) : (m_heldSides & ~side);
        return TranslatedKeyEvent{TranslatedKeyEvent::Type::flagsChanged, std::nullopt, flags(event)};
    }
    if (event.key() == Qt::Key_CapsLock)
        return TranslatedKeyEvent{TranslatedKeyEvent::Type::flagsChanged, std::nullopt, flags(event)};
    if (!press)
        return std::nullopt;
    TranslatedKeyEvent translated;
    translated.type = TranslatedKeyEvent::Type::keyDown;
    translated.keyCode = virtualKeyCodeForQtKey(event.key());
    translated.modifierFlags = flags(event);
    if (carriesFunctionFlag(event.key()))
        translated.modifierFlags |= keyflags::function;
    return translated;
}

} // namespace quillmere::platform
