/*
 * Turns Qt key events into the stored macOS-style form. Three lookup tables give the virtual key
 * code, and X11 key symbols in the event tell the left and right modifier keys apart. Flag bits
 * are built from the event's own modifiers plus the sides the translator has seen pressed.
 * KeyEventTranslator::translate is the entry point: it updates m_heldSides on each modifier press
 * or release before it calls flags(), so a flagsChanged event already reflects the key that caused
 * it.
 */
#include "platform/KeyTranslation.h"

#include <QHash>
#include <QKeyEvent>

namespace quillmere::platform {
namespace {

// X11 key symbols of the right-hand modifier keys, and the Caps Lock state bit. Qt's xcb
// plugin sends both Super keys as Key_Meta; only the key symbol tells them apart.
constexpr quint32 kShiftR = 0xffe2;
constexpr quint32 kControlR = 0xffe4;
constexpr quint32 kMetaR = 0xffe8;
constexpr quint32 kAltR = 0xffea;
constexpr quint32 kSuperR = 0xffec;
// Tested against nativeModifiers(), the raw X11 state, to set keyflags::capsLock, since Qt's
// modifier set has no Caps Lock bit.
constexpr quint32 kX11LockMask = 0x2;

// Keypad keys have codes of their own, apart from the main row's.
const QHash<int, int> &keypadKeyCodes()
{
    // Consulted only when the event carries Qt::KeypadModifier; a key missing here falls through
    // to the main tables. Comma and Period share one code.
    static const QHash<int, int> table{
        {Qt::Key_Period, 65}, {Qt::Key_Comma, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69}, {Qt::Key_Slash, 75},
        {Qt::Key_Enter, 76},  {Qt::Key_Minus, 78}, {Qt::Key_Equal, 81},    {Qt::Key_0, 82},    {Qt::Key_1, 83},
        {Qt::Key_2, 84},      {Qt::Key_3, 85},     {Qt::Key_4, 86},        {Qt::Key_5, 87},    {Qt::Key_6, 88},
        {Qt::Key_7, 89},      {Qt::Key_8, 91},     {Qt::Key_9, 92},
    };
    return table;
}

// The main block's keys that type characters: letters, digits and punctuation, each
// shifted symbol on the code of its key.
const QHash<int, int> &characterKeyCodes()
{
    // A shifted symbol shares its key's code, so Key_Exclam and Key_1 both give 18, while keypad 1
    // gives 83 from the keypad table.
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
        {Qt::Key_QuoteLeft, 50},
        {Qt::Key_AsciiTilde, 50},
    };
    return table;
}

// The keys that type no character: editing, moving and function keys.
const QHash<int, int> &controlKeyCodes()
{
    // Key_Backtab shares Tab's code, so Shift+Tab, which Qt reports as Backtab, is stored as Tab
    // with the shift flag.
    static const QHash<int, int> table{
        {Qt::Key_Return, 36},
        {Qt::Key_Tab, 48},
        {Qt::Key_Backtab, 48},
        {Qt::Key_Space, 49},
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
        // Keyboards send keypad Enter even without the keypad flag.
        {Qt::Key_Enter, 76},
    };
    return table;
}

// Every key up to Key_F35 counts here, but F13 and above have no table entry, so their keyCode
// stays empty unless their text is printable.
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
        // A right-hand Super or Meta symbol counts as right; any other symbol, including 0 when
        // none is known, counts as left.
        return symbol == kSuperR || symbol == kMetaR ? keyflags::rightCommand : keyflags::leftCommand;
    case Qt::Key_Alt:
        return symbol == kAltR ? keyflags::rightOption : keyflags::leftOption;
    case Qt::Key_AltGr:
        // AltGr has no left counterpart, so it is always the right option key.
        return keyflags::rightOption;
    case Qt::Key_Shift:
        return symbol == kShiftR ? keyflags::rightShift : keyflags::leftShift;
    case Qt::Key_Control:
        return symbol == kControlR ? keyflags::rightControl : keyflags::leftControl;
    default:
        return 0;
    }
}

// Maps one side bit back to its Qt modifier; with several bits the first group tested would win,
// but sideOf yields at most one bit.
Qt::KeyboardModifiers qtModifierOfSide(quint64 side)
{
    if (side & (keyflags::leftCommand | keyflags::rightCommand))
        return Qt::MetaModifier;
    if (side & (keyflags::leftOption | keyflags::rightOption))
        return Qt::AltModifier;
    if (side & (keyflags::leftShift | keyflags::rightShift))
        return Qt::ShiftModifier;
    if (side & (keyflags::leftControl | keyflags::rightControl))
        return Qt::ControlModifier;
    return Qt::NoModifier;
}

bool isPrintable(const QString &text)
{
    // Empty text and any whitespace, including Space, Tab and Return, count as not printable, so
    // those keys yield no characters.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isPrint() || c.isSpace())
            return false;
    }
    return true;
}

// What the key types without modifiers: Qt names a character key by its upper-case code
// point, whatever Ctrl or Shift made of its text.
QString charactersOf(const QKeyEvent &event)
{
    const int key = event.key();
    // Key_Enter lies outside the character range below, so it is named "enter" explicitly.
    if (key == Qt::Key_Enter)
        return QStringLiteral("enter");
    // Qt key values between Key_Space and Key_Escape are code points, so Key_A (0x41) becomes "a"
    // even when Ctrl turned the event's text into a control character.
    if (key > Qt::Key_Space && key < Qt::Key_Escape) {
        const char32_t codePoint = char32_t(key);
        const QString character = QString::fromUcs4(&codePoint, 1).toLower();
        if (isPrintable(character))
            return character;
    }
    // This fallback covers key values outside that range, or ones whose lowered character is not
    // printable; non-printable event text gives an empty string.
    return isPrintable(event.text()) ? event.text().toLower() : QString();
}

} // namespace

// The keypad table is tried first only on request. Key_Plus with keypad gives 69; without it, the
// character table gives 24, the code of the = key. Key_Enter gives 76 either way, and a key in no
// table gives nullopt.
std::optional<int> virtualKeyCodeForQtKey(int qtKey, bool keypad)
{
    if (keypad) {
        const auto it = keypadKeyCodes().constFind(qtKey);
        if (it != keypadKeyCodes().constEnd())
            return *it;
    }
    for (const QHash<int, int> *table : {&characterKeyCodes(), &controlKeyCodes()}) {
        const auto it = table->constFind(qtKey);
        if (it != table->constEnd())
            return *it;
    }
    return std::nullopt;
}

// Releasing right Shift while left Shift stays down: releasedSide strips ShiftModifier from the
// X11 state, but m_heldSides still holds leftShift, so the shift bit is set again here.
quint64 KeyEventTranslator::flags(const QKeyEvent &event, quint64 releasedSide) const
{
    // Modifiers held before the capture began are seen only in the event's own state. On
    // X11 that state is the one before the event, so it still holds a key being released.
    Qt::KeyboardModifiers held = event.modifiers() & ~qtModifierOfSide(releasedSide);
    if (m_heldSides & (keyflags::leftCommand | keyflags::rightCommand))
        held |= Qt::MetaModifier;
    if (m_heldSides & (keyflags::leftOption | keyflags::rightOption))
        held |= Qt::AltModifier;
    if (m_heldSides & (keyflags::leftShift | keyflags::rightShift))
        held |= Qt::ShiftModifier;
    if (m_heldSides & (keyflags::leftControl | keyflags::rightControl))
        held |= Qt::ControlModifier;
    // The side bits held are copied into the result as they are, beside the device-independent
    // bits added below.
    quint64 flags = m_heldSides;
    if (held & Qt::MetaModifier)
        flags |= keyflags::command;
    if (held & Qt::AltModifier)
        flags |= keyflags::option;
    if (held & Qt::ShiftModifier)
        flags |= keyflags::shift;
    if (held & Qt::ControlModifier)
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
        // Auto-repeats of a held modifier are dropped, so one physical press gives one
        // flagsChanged event.
        if (event.isAutoRepeat())
            return std::nullopt;
        // This must come before flags(), so the result includes a side just pressed and leaves out
        // one just released.
        m_heldSides = press ? (m_heldSides | side) : (m_heldSides & ~side);
        return TranslatedKeyEvent{
            TranslatedKeyEvent::Type::flagsChanged, std::nullopt, flags(event, press ? 0 : side), {}};
    }
    // Caps Lock gives a flagsChanged event on both press and release but sets no side bit.
    if (event.key() == Qt::Key_CapsLock)
        return TranslatedKeyEvent{TranslatedKeyEvent::Type::flagsChanged, std::nullopt, flags(event, 0), {}};
    if (!press)
        return std::nullopt;
    TranslatedKeyEvent translated;
    translated.type = TranslatedKeyEvent::Type::keyDown;
    translated.characters = charactersOf(event);
    translated.keyCode = virtualKeyCodeForQtKey(event.key(), event.modifiers() & Qt::KeypadModifier);
    // A key with no table code that still types a character, such as ä, gets kCharacterKeyCode; a
    // key with neither keeps an empty keyCode.
    if (!translated.keyCode && !translated.characters.isEmpty())
        translated.keyCode = kCharacterKeyCode;
    translated.modifierFlags = flags(event, 0);
    // Added after flags(), so a function key's event never carries it in m_heldSides-derived bits.
    if (carriesFunctionFlag(event.key()))
        translated.modifierFlags |= keyflags::function;
    return translated;
}

} // namespace quillmere::platform
