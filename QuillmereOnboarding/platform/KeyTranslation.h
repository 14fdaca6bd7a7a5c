#pragma once

#include <QString>

#include <optional>

class QKeyEvent;

// Stored shortcuts keep the macOS virtual key codes and modifier flags, because the
// runtime reads them. This layer turns Qt key events into that form: "command" is the
// Super (Meta) key, "option" Alt, "control" Ctrl, "shift" Shift. README "On Linux" gives
// the runtime's side of this contract.
namespace quillmere::platform {

namespace keyflags {
// Device-independent modifier flags.
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 numericPad = 0x200000;
inline constexpr quint64 help = 0x400000;
inline constexpr quint64 function = 0x800000;
// Device-dependent sides.
inline constexpr quint64 leftControl = 0x1;
inline constexpr quint64 leftShift = 0x2;
inline constexpr quint64 rightShift = 0x4;
inline constexpr quint64 leftCommand = 0x8;
inline constexpr quint64 rightCommand = 0x10;
inline constexpr quint64 leftOption = 0x20;
inline constexpr quint64 rightOption = 0x40;
inline constexpr quint64 rightControl = 0x2000;
} // namespace keyflags

// One keyboard event in the stored form: a key press, or a change of the modifiers held.
struct TranslatedKeyEvent {
    enum class Type { keyDown, flagsChanged };
    Type type = Type::keyDown;
    // None for a key that neither has a code nor types a character.
    std::optional<int> keyCode;
    quint64 modifierFlags = 0;
    // What the key types without modifiers, in lower case; empty for none.
    QString characters;
};

// Stored for a key that types a character but has no virtual key code (such as ä):
// no macOS key has it, it names no key, and stored bindings keep it.
inline constexpr int kCharacterKeyCode = 127;

// The virtual key code of the key a Qt key value names (a shifted character counts as
// its key: "!" is the 1 key); nothing for a key without one. `keypad` picks the keypad's
// own codes for the keys it has.
std::optional<int> virtualKeyCodeForQtKey(int qtKey, bool keypad = false);

// Follows the modifier keys held down from press to release, so that it can say which
// side of each is down; start it afresh for each capture.
class KeyEventTranslator
{
public:
    // Key presses and modifier presses and releases; nothing for other events
    // (releases of ordinary keys, auto-repeats of modifiers).
    std::optional<TranslatedKeyEvent> translate(const QKeyEvent &event);
    void reset() { m_heldSides = 0; }

private:
    quint64 flags(const QKeyEvent &event, quint64 releasedSide) const;

    quint64 m_heldSides = 0;
};

} // namespace quillmere::platform
