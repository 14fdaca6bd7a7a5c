#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The "shortcuts" object of the configuration file: the three shortcut types, their
// defaults, canonical forms, display texts and JSON form. Stored shortcuts keep the
// macOS virtual key codes and modifier names, because the runtime reads them.
namespace quillmere {

// Modifier keys alone, active while held.
struct QuillmereHoldShortcut {
    // Canonical names, in canonical order, without repeats; never empty once made by
    // makeHoldShortcut.
    QStringList modifiers;
    // At most "command" -> "left" or "right".
    QMap<QString, QString> sides;

    friend bool operator==(const QuillmereHoldShortcut &, const QuillmereHoldShortcut &) = default;
};

// A key pressed with modifiers. Key "", code 0 and no modifiers is the empty toggle.
struct QuillmereToggleShortcut {
    QString key;
    qint64 key_code = 0;
    QStringList modifiers;

    bool isEmpty() const { return key.isEmpty() && key_code == 0 && modifiers.isEmpty(); }
    friend bool operator==(const QuillmereToggleShortcut &, const QuillmereToggleShortcut &) = default;
};

// The decoded "window_arrangement" map: action id -> toggle. A cleared binding is an
// empty toggle under its id.
struct WindowArrangementShortcutDictionary {
    QMap<QString, QuillmereToggleShortcut> values;

    friend bool operator==(const WindowArrangementShortcutDictionary &,
                           const WindowArrangementShortcutDictionary &) = default;
};

QuillmereHoldShortcut defaultOnDemandHold();
QuillmereToggleShortcut defaultOnDemandToggle();
QuillmereHoldShortcut defaultLockWindowHold();

// Default-constructed, it is the default shortcut set.
struct QuillmereShortcutConfig {
    QuillmereHoldShortcut on_demand_hold = defaultOnDemandHold();
    QuillmereToggleShortcut on_demand_toggle = defaultOnDemandToggle();
    bool lock_window_enabled = false;
    QuillmereHoldShortcut lock_window = defaultLockWindowHold();
    QuillmereToggleShortcut activation_toggle;
    QuillmereToggleShortcut mode_toggle;
    QuillmereToggleShortcut zones_four;
    QuillmereToggleShortcut zones_six;
    QuillmereToggleShortcut zones_eight;
    WindowArrangementShortcutDictionary window_arrangement;

    // JSON keys in coding order; the four legacy keys are read but never written.
    enum class CodingKeys {
        on_demand_hold,
        on_demand_toggle,
        lock_window_enabled,
        lock_window,
        activation_toggle,
        mode_toggle,
        zones_four,
        zones_six,
        zones_eight,
        window_arrangement,
        activation_always_on,
        activation_on_demand,
        mode_quill_and_mere,
        mode_voice_only,
    };

    friend bool operator==(const QuillmereShortcutConfig &, const QuillmereShortcutConfig &) = default;
};

QString codingKeyName(QuillmereShortcutConfig::CodingKeys key);
std::optional<QuillmereShortcutConfig::CodingKeys> shortcutCodingKey(const QString &name);

// Spelling (trimmed, lower-cased) -> canonical modifier name.
const QMap<QString, QString> &modifierAliases();
// "command", "option", "shift", "control".
const QStringList &canonicalModifierOrder();
// "command" -> "right".
const QMap<QString, QString> &defaultHoldSides();

// The name of a macOS virtual key code (US ANSI layout), or nothing.
std::optional<QString> keyNameForKeyCode(qint64 keyCode);

std::optional<QString> canonicalModifierName(const QString &spelling);
QStringList normalizedModifiers(const std::optional<QStringList> &modifiers, const QStringList &fallback);
QMap<QString, QString> normalizedModifierSides(const std::optional<QMap<QString, QString>> &sides);
QuillmereHoldShortcut makeHoldShortcut(const QStringList &modifiers, const QMap<QString, QString> &sides);
void normalizedToggleShortcut(QuillmereToggleShortcut &shortcut);

QString keyDisplayName(const QString &key);
QString holdShortcutDisplayText(const QuillmereHoldShortcut &shortcut);
QString toggleShortcutDisplayText(const QuillmereToggleShortcut &shortcut);
// `text` (written for the Mac) with each run of the Mac's modifier symbols, and the key
// that follows it, named as a shortcut chip names the same keys: "\u2318K" reads as the
// chip of Command-K, "\u2325\u21E7\u2318V" as that of Option-Shift-Command-V, a run with
// no key (a letter or digit word, an arrow or a key symbol) as its modifiers alone. A
// comma, full stop, colon or semicolon followed by a space or the end is the sentence's.
QString withKeySymbolsNamed(const QString &text);

// Decoders give nothing when the value is not a JSON object; callers fall back.
std::optional<QuillmereHoldShortcut> decodeHoldShortcut(const QJsonValue &value);
std::optional<QuillmereToggleShortcut> decodeToggleShortcut(const QJsonValue &value);
std::optional<WindowArrangementShortcutDictionary> decodeWindowArrangementShortcuts(const QJsonValue &value);
std::optional<QuillmereShortcutConfig> decodeShortcutConfig(const QJsonValue &value);

QJsonObject encodeHoldShortcut(const QuillmereHoldShortcut &shortcut);
QJsonObject encodeToggleShortcut(const QuillmereToggleShortcut &shortcut);
QJsonObject encodeWindowArrangementShortcuts(const WindowArrangementShortcutDictionary &shortcuts);
QJsonObject encodeShortcutConfig(const QuillmereShortcutConfig &config);

} // namespace quillmere
