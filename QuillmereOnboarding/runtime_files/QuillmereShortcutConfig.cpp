/*
 * Converts keyboard shortcuts between JSON and three in-memory forms, and turns them into display
 * text. Reading runs from decodeShortcutConfig through the per-member decoders into
 * makeHoldShortcut or makeToggle. Those pass modifier spellings through canonicalModifierName and
 * collapse them into a four-bit set over canonicalModifierOrder, so lists built this way come out
 * free of repeats and in canonical order. Key codes are looked up in a fixed name table, and a
 * named code overrides the key text. The encoders write only the current coding keys. Display text
 * combines product texts for modifiers with keyDisplayName, and withKeySymbolsNamed reuses the
 * same functions for symbols inside prose.
 */
#include "runtime_files/QuillmereShortcutConfig.h"

#include "platform/ProductTexts.h"
#include "runtime_files/JsonValues.h"

#include <QJsonArray>

#include <array>

namespace quillmere {
namespace {

using Keys = QuillmereShortcutConfig::CodingKeys;

struct CodingKeyEntry {
    Keys key;
    const char *name;
};

// keyName indexes this table by std::size_t(key), so row n must hold enumerator n. A new
// enumerator needs a row in the same position and a raised count, or keyName reads the wrong name
// or runs past the end. shortcutCodingKey scans the same rows, so legacy names resolve too.
constexpr std::array<CodingKeyEntry, 14> kCodingKeys{{
    {Keys::on_demand_hold, "on_demand_hold"},
    {Keys::on_demand_toggle, "on_demand_toggle"},
    {Keys::lock_window_enabled, "lock_window_enabled"},
    {Keys::lock_window, "lock_window"},
    {Keys::activation_toggle, "activation_toggle"},
    {Keys::mode_toggle, "mode_toggle"},
    {Keys::zones_four, "zones_four"},
    {Keys::zones_six, "zones_six"},
    {Keys::zones_eight, "zones_eight"},
    {Keys::window_arrangement, "window_arrangement"},
    {Keys::activation_always_on, "activation_always_on"},
    {Keys::activation_on_demand, "activation_on_demand"},
    {Keys::mode_quill_and_mere, "mode_quill_and_mere"},
    {Keys::mode_voice_only, "mode_voice_only"},
}};

QString keyName(Keys key)
{
    return QString::fromLatin1(kCodingKeys[std::size_t(key)].name);
}

// Laid out like the macOS virtual key codes of the US ANSI keyboard; gaps have no name.
constexpr std::array<const char *, 127> kKeyNames = [] {
    // Value-initialised, so every code not listed below stays a null pointer, which means "no
    // name" to keyNameForKeyCode and keyNameStrings. Listed codes must be below 127, the array's
    // size.
    std::array<const char *, 127> names{};
    const std::pair<int, const char *> named[] = {
        {0, "a"},
        {1, "s"},
        {2, "d"},
        {3, "f"},
        {4, "h"},
        {5, "g"},
        {6, "z"},
        {7, "x"},
        {8, "c"},
        {9, "v"},
        {11, "b"},
        {12, "q"},
        {13, "w"},
        {14, "e"},
        {15, "r"},
        {16, "y"},
        {17, "t"},
        {18, "1"},
        {19, "2"},
        {20, "3"},
        {21, "4"},
        {22, "6"},
        {23, "5"},
        {24, "="},
        {25, "9"},
        {26, "7"},
        {27, "-"},
        {28, "8"},
        {29, "0"},
        {30, "]"},
        {31, "o"},
        {32, "u"},
        {33, "["},
        {34, "i"},
        {35, "p"},
        {36, "return"},
        {37, "l"},
        {38, "j"},
        {39, "'"},
        {40, "k"},
        {41, ";"},
        {42, "\\"},
        {43, ","},
        {44, "/"},
        {45, "n"},
        {46, "m"},
        {47, "."},
        {48, "tab"},
        {49, "space"},
        {50, "`"},
        {51, "delete"},
        {53, "escape"},
        {117, "forward_delete"},
        {123, "left"},
        {124, "right"},
        {125, "down"},
        {126, "up"},
    };
    for (const auto &[code, name] : named)
        names[std::size_t(code)] = name;
    return names;
}();

// The names as shared strings, so a decoded key costs no allocation.
const std::array<QString, 127> &keyNameStrings()
{
    // Built once on first call; C++ serialises the initialisation of a function-local static
    // across threads. Unnamed codes hold a null QString that is never handed out, because
    // keyNameForKeyCode checks kKeyNames first.
    static const std::array<QString, 127> strings = [] {
        std::array<QString, 127> out;
        for (std::size_t code = 0; code < kKeyNames.size(); ++code) {
            if (kKeyNames[code])
                out[code] = QString::fromLatin1(kKeyNames[code]);
        }
        return out;
    }();
    return strings;
}

// Bit i stands for canonicalModifierOrder()[i]; -1 for any other text.
int canonicalModifierBit(const QString &name)
{
    // Exact, case-sensitive match: "shift" gives 2, while "Shift" or "cmd" gives -1. Callers that
    // accept aliases go through canonicalModifierName first.
    const QStringList &order = canonicalModifierOrder();
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (name == order[i])
            return int(i);
    }
    return -1;
}

// Every set of canonical modifiers in canonical order, indexed by its bits: a
// normalised list is shared rather than built for each shortcut read.
const QStringList &modifierListForBits(unsigned bits)
{
    // Sixteen lists, one per subset of the four canonical modifiers. Set 5 (bits 0 and 2) becomes
    // ["command", "shift"], and set 0 the empty list.
    static const std::array<QStringList, 16> lists = [] {
        std::array<QStringList, 16> out;
        const QStringList &order = canonicalModifierOrder();
        for (unsigned set = 0; set < out.size(); ++set) {
            for (qsizetype i = 0; i < order.size(); ++i) {
                if (set & (1u << i))
                    out[set].append(order[i]);
            }
        }
        return out;
    }();
    // The mask keeps any higher bits from indexing past the table.
    return lists[bits & 15u];
}

// Title-cases each space-separated word, so "FORWARD delete" becomes "Forward Delete". Runs of
// spaces split into empty words, which are left alone, so the join restores the spacing.
QString capitalized(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

// The four canonical names map to the platform's product texts; any other name is shown
// title-cased.
QString modifierSymbol(const QString &modifier)
{
    using platform::ProductText;
    if (modifier == QLatin1String("command"))
        return platform::productText(ProductText::commandKey);
    if (modifier == QLatin1String("option"))
        return platform::productText(ProductText::optionKey);
    if (modifier == QLatin1String("shift"))
        return platform::productText(ProductText::shiftKey);
    if (modifier == QLatin1String("control"))
        return platform::productText(ProductText::controlKey);
    return capitalized(modifier);
}

// Shared fallback used when a modifier list names nothing recognised, and the default for
// unreadable JSON members.
const QStringList &commandOnly()
{
    static const QStringList list{QStringLiteral("command")};
    return list;
}

// Any named key code replaces the key text, and the modifiers come out canonical.
QuillmereToggleShortcut makeToggle(const QString &key, qint64 keyCode, const QStringList &modifiers)
{
    QuillmereToggleShortcut toggle{key, keyCode, modifiers};
    normalizedToggleShortcut(toggle);
    return toggle;
}

} // namespace

QString codingKeyName(QuillmereShortcutConfig::CodingKeys key)
{
    return keyName(key);
}

// Linear, case-sensitive search over all fourteen names, legacy ones included; an unknown or
// differently cased name gives nothing.
std::optional<QuillmereShortcutConfig::CodingKeys> shortcutCodingKey(const QString &name)
{
    for (const auto &entry : kCodingKeys) {
        if (name == QLatin1String(entry.name))
            return entry.key;
    }
    return std::nullopt;
}

// canonicalModifierName trims and lower-cases a spelling before looking it up, so a key added here
// with an upper-case letter or surrounding space could never match.
const QMap<QString, QString> &modifierAliases()
{
    static const QMap<QString, QString> aliases{
        {QStringLiteral("cmd"), QStringLiteral("command")},    {QStringLiteral("command"), QStringLiteral("command")},
        {QStringLiteral("<cmd>"), QStringLiteral("command")},  {QStringLiteral("alt"), QStringLiteral("option")},
        {QStringLiteral("option"), QStringLiteral("option")},  {QStringLiteral("<alt>"), QStringLiteral("option")},
        {QStringLiteral("shift"), QStringLiteral("shift")},    {QStringLiteral("<shift>"), QStringLiteral("shift")},
        {QStringLiteral("ctrl"), QStringLiteral("control")},   {QStringLiteral("control"), QStringLiteral("control")},
        {QStringLiteral("<ctrl>"), QStringLiteral("control")},
    };
    return aliases;
}

// A name's position is its bit in the four-bit sets. Reordering this list changes the stored
// order, the display order and modifierListForBits together.
const QStringList &canonicalModifierOrder()
{
    static const QStringList order{QStringLiteral("command"), QStringLiteral("option"), QStringLiteral("shift"),
                                   QStringLiteral("control")};
    return order;
}

const QMap<QString, QString> &defaultHoldSides()
{
    static const QMap<QString, QString> sides{{QStringLiteral("command"), QStringLiteral("right")}};
    return sides;
}

// Negative codes, codes of 127 or more and gaps in the table give nothing; code 40 gives "k".
std::optional<QString> keyNameForKeyCode(qint64 keyCode)
{
    if (keyCode < 0 || keyCode >= qint64(kKeyNames.size()) || !kKeyNames[std::size_t(keyCode)])
        return std::nullopt;
    return keyNameStrings()[std::size_t(keyCode)];
}

// Tries the exact canonical name first, then the alias table with the spelling trimmed and
// lower-cased. " <Alt> " becomes "<alt>" and then "option"; anything else gives nothing.
std::optional<QString> canonicalModifierName(const QString &spelling)
{
    // Stored files hold the canonical names themselves.
    if (const int bit = canonicalModifierBit(spelling); bit >= 0)
        return canonicalModifierOrder()[bit];
    const auto &aliases = modifierAliases();
    const auto it = aliases.constFind(spelling.trimmed().toLower());
    if (it == aliases.constEnd())
        return std::nullopt;
    return *it;
}

QStringList normalizedModifiers(const std::optional<QStringList> &modifiers, const QStringList &fallback)
{
    // Collects modifiers as bits, so repeats and variant spellings collapse. ["Ctrl", "cmd",
    // "ctrl"] sets bits 3 and 0, giving 9 and then ["command", "control"].
    unsigned found = 0;
    if (modifiers) {
        for (const QString &spelling : *modifiers) {
            if (const auto name = canonicalModifierName(spelling))
                found |= 1u << canonicalModifierBit(*name);
        }
    }
    // Taken only when nothing in modifiers was recognised, including when it is absent or empty.
    // ["hyper"] with commandOnly() gives ["command"]; with an empty fallback it gives an empty
    // list.
    if (found == 0) {
        // The fallback counts only where it holds a canonical name exactly.
        for (const QString &name : fallback) {
            if (const int bit = canonicalModifierBit(name); bit >= 0)
                found |= 1u << bit;
        }
    }
    return modifierListForBits(found);
}

// Keeps only a Command entry, under any spelling canonicalModifierName accepts, whose value trims
// and lower-cases to "left" or "right". An absent map gives an empty one. With several Command
// spellings, the last valid one in key order wins.
QMap<QString, QString> normalizedModifierSides(const std::optional<QMap<QString, QString>> &sides)
{
    QMap<QString, QString> result;
    if (!sides)
        return result;
    for (auto it = sides->constBegin(); it != sides->constEnd(); ++it) {
        if (canonicalModifierName(it.key()) != QLatin1String("command"))
            continue;
        const QString side = it.value().trimmed().toLower();
        if (side == QLatin1String("left") || side == QLatin1String("right"))
            result.insert(QStringLiteral("command"), side);
    }
    return result;
}

// Modifiers that name nothing recognised fall back to Command alone, so a hold made here always
// has at least one modifier. Sides are kept only with Command. ["cmd"] with {"Cmd": " Left "}
// gives ["command"] and command -> left; ["control", "shift"] gives ["shift", "control"] and no
// sides.
QuillmereHoldShortcut makeHoldShortcut(const QStringList &modifiers, const QMap<QString, QString> &sides)
{
    QuillmereHoldShortcut shortcut;
    shortcut.modifiers = normalizedModifiers(modifiers, commandOnly());
    QMap<QString, QString> normalizedSides = normalizedModifierSides(sides);
    if (shortcut.modifiers.contains(QLatin1String("command")))
        shortcut.sides = normalizedSides.isEmpty() ? defaultHoldSides() : normalizedSides;
    // Without Command there is no side to remember.
    return shortcut;
}

// Works in place. A blank key with no modifiers resets the whole toggle to the empty one, whatever
// its code. Otherwise a named code overrides the key text: code 40 with key " K " gives "k", and
// code 0 gives "a". An unnamed code keeps the trimmed, lower-cased key, or "," when that is empty.
// The key code itself is never changed.
void normalizedToggleShortcut(QuillmereToggleShortcut &shortcut)
{
    const QString key = shortcut.key.trimmed().toLower();
    if (key.isEmpty() && shortcut.modifiers.isEmpty()) {
        shortcut = QuillmereToggleShortcut{};
        return;
    }
    if (const auto name = keyNameForKeyCode(shortcut.key_code))
        shortcut.key = *name;
    else
        shortcut.key = key.isEmpty() ? QStringLiteral(",") : key;
    shortcut.modifiers = normalizedModifiers(shortcut.modifiers, commandOnly());
}

QuillmereHoldShortcut defaultOnDemandHold()
{
    return makeHoldShortcut(commandOnly(), defaultHoldSides());
}

// Key "," with code 43, which the key table names ",", so normalising keeps it.
QuillmereToggleShortcut defaultOnDemandToggle()
{
    return makeToggle(QStringLiteral(","), 43, commandOnly());
}

QuillmereHoldShortcut defaultLockWindowHold()
{
    return makeHoldShortcut({QStringLiteral("control"), QStringLiteral("shift")}, {});
}

// Named keys use the fixed table, and single characters are upper-cased ("k" gives "K"). Any other
// name is title-cased, so "page down" reads "Page Down".
QString keyDisplayName(const QString &key)
{
    static const QMap<QString, QString> names{
        {QStringLiteral("space"), QStringLiteral("Space")},
        {QStringLiteral("return"), QStringLiteral("Return")},
        {QStringLiteral("tab"), QStringLiteral("Tab")},
        {QStringLiteral("escape"), QStringLiteral("Esc")},
        {QStringLiteral("delete"), QStringLiteral("Delete")},
        {QStringLiteral("forward_delete"), QStringLiteral("Forward Delete")},
        {QStringLiteral("up"), QStringLiteral("\u2191")},
        {QStringLiteral("down"), QStringLiteral("\u2193")},
        {QStringLiteral("left"), QStringLiteral("\u2190")},
        {QStringLiteral("right"), QStringLiteral("\u2192")},
    };
    if (const auto it = names.constFind(key); it != names.constEnd())
        return *it;
    if (key.size() == 1)
        return key.toUpper();
    return capitalized(key);
}

// Modifiers appear in list order, separated by spaces, and only Command carries a side prefix.
// ["command", "shift"] with command -> right reads "Right " plus the Command text, then the Shift
// text; an empty list gives "".
QString holdShortcutDisplayText(const QuillmereHoldShortcut &shortcut)
{
    QStringList parts;
    for (const QString &modifier : shortcut.modifiers) {
        const QString side = shortcut.sides.value(QStringLiteral("command"));
        if (modifier == QLatin1String("command") && side == QLatin1String("right"))
            parts.append(QStringLiteral("Right ") + modifierSymbol(modifier));
        else if (modifier == QLatin1String("command") && side == QLatin1String("left"))
            parts.append(QStringLiteral("Left ") + modifierSymbol(modifier));
        else
            parts.append(modifierSymbol(modifier));
    }
    return parts.join(QLatin1Char(' '));
}

// A toggle with no key or no modifier, the empty toggle among them, displays as "". Otherwise the
// modifier texts come first and the key's display name last.
QString toggleShortcutDisplayText(const QuillmereToggleShortcut &shortcut)
{
    if (shortcut.key.isEmpty() || shortcut.modifiers.isEmpty())
        return {};
    QStringList parts;
    for (const QString &modifier : shortcut.modifiers)
        parts.append(modifierSymbol(modifier));
    parts.append(keyDisplayName(shortcut.key));
    return parts.join(QLatin1Char(' '));
}

QString withKeySymbolsNamed(const QString &text)
{
    static const QMap<QChar, QString> modifierOfSymbol{
        {QChar(0x2318), QStringLiteral("command")},
        {QChar(0x2325), QStringLiteral("option")},
        {QChar(0x21E7), QStringLiteral("shift")},
        {QChar(0x2303), QStringLiteral("control")},
    };
    static const QMap<QChar, QString> keyOfSymbol{
        {QChar(0x2190), QStringLiteral("left")},   {QChar(0x2192), QStringLiteral("right")},
        {QChar(0x2191), QStringLiteral("up")},     {QChar(0x2193), QStringLiteral("down")},
        {QChar(0x232B), QStringLiteral("delete")}, {QChar(0x2326), QStringLiteral("forward_delete")},
        {QChar(0x21A9), QStringLiteral("return")}, {QChar(0x21E5), QStringLiteral("tab")},
        {QChar(0x238B), QStringLiteral("escape")},
    };
    // A comma in "x,y" has no space after it, so it can still serve as a key.
    const auto sentenceEndsAt = [&text](qsizetype i) {
        static const QString marks = QStringLiteral(",.;:");
        return marks.contains(text.at(i)) && (i + 1 == text.size() || text.at(i + 1).isSpace());
    };
    QString result;
    result.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!modifierOfSymbol.contains(text.at(i))) {
            result += text.at(i++);
            continue;
        }
        QStringList spelled;
        for (; i < text.size() && modifierOfSymbol.contains(text.at(i)); ++i)
            spelled.append(modifierOfSymbol.value(text.at(i)));
        // Every collected spelling is canonical, so the list is never empty despite the empty
        // fallback, and repeated symbols collapse into one name.
        const QStringList modifiers = normalizedModifiers(spelled, {});
        QString key;
        // Key preference: first a run of letters and digits, lower-cased, so "Ka" gives key "ka";
        // then a mapped key symbol; then any single non-space character that is not sentence
        // punctuation.
        if (i < text.size() && text.at(i).isLetterOrNumber()) {
            const qsizetype start = i;
            while (i < text.size() && text.at(i).isLetterOrNumber())
                ++i;
            key = text.mid(start, i - start).toLower();
        } else if (i < text.size() && keyOfSymbol.contains(text.at(i))) {
            key = keyOfSymbol.value(text.at(i++));
        } else if (i < text.size() && !text.at(i).isSpace() && !sentenceEndsAt(i)) {
            key = text.at(i++);
        }
        // Code 0 is passed only because toggleShortcutDisplayText ignores it. The Command symbol
        // followed by "K." gives the Command text, a space and "K"; the full stop is copied on the
        // next pass.
        result +=
            key.isEmpty() ? holdShortcutDisplayText({modifiers, {}}) : toggleShortcutDisplayText({key, 0, modifiers});
    }
    return result;
}

// An unreadable modifiers member falls back to Command alone, and unreadable sides to the default
// right side, before makeHoldShortcut normalises both.
std::optional<QuillmereHoldShortcut> decodeHoldShortcut(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QStringList modifiers = json::toStringList(object.value(QLatin1String("modifiers"))).value_or(commandOnly());
    const QMap<QString, QString> sides =
        json::toStringMap(object.value(QLatin1String("sides"))).value_or(defaultHoldSides());
    return makeHoldShortcut(modifiers, sides);
}

// Unreadable members fall back separately to key ",", code 43 and Command. An empty object
// therefore decodes as the default on-demand toggle.
std::optional<QuillmereToggleShortcut> decodeToggleShortcut(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    return makeToggle(json::toString(object.value(QLatin1String("key"))).value_or(QStringLiteral(",")),
                      json::toInteger(object.value(QLatin1String("key_code"))).value_or(43),
                      json::toStringList(object.value(QLatin1String("modifiers"))).value_or(commandOnly()));
}

// Bindings here get no defaults. An entry is dropped if it is not an object, lacks a readable key
// or key code, has a non-array modifiers member or any non-string modifier, or has a code outside
// 0 to 127.
std::optional<WindowArrangementShortcutDictionary> decodeWindowArrangementShortcuts(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    WindowArrangementShortcutDictionary result;
    // A file may hold thousands of bindings: each is read with no list built on the way,
    // and the members come in key order, so each goes in at the map's end.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject entry = it.value().toObject();
        const auto key = json::toString(entry.value(QLatin1String("key")));
        const auto keyCode = json::toInteger(entry.value(QLatin1String("key_code")));
        const QJsonValue modifiers = entry.value(QLatin1String("modifiers"));
        if (!key || !keyCode || !modifiers.isArray())
            continue;
        const QJsonArray modifierArray = modifiers.toArray();
        unsigned modifierBits = 0;
        bool allStrings = true;
        bool allCanonical = true;
        // Only exact canonical names count; an alias such as "cmd" marks the entry non-canonical
        // instead of being translated.
        for (const QJsonValue modifier : modifierArray) {
            if (!modifier.isString()) {
                allStrings = false;
                break;
            }
            const int bit = canonicalModifierBit(modifier.toString());
            if (bit < 0)
                allCanonical = false;
            else
                modifierBits |= 1u << bit;
        }
        // Code 127 passes this check but has no table name, so makeToggle keeps the key text for
        // it.
        if (!allStrings || *keyCode < 0 || *keyCode > 127)
            continue;
        // An empty key with an empty array is a cleared binding, kept as the empty toggle even
        // when the key code is non-zero.
        if (key->isEmpty() && modifierArray.isEmpty()) {
            result.values.insert(result.values.cend(), it.key(), QuillmereToggleShortcut{});
            continue;
        }
        // A blank key, an empty array or any alias spelling drops the entry, so a binding here
        // never falls back to Command.
        if (key->trimmed().isEmpty() || modifierArray.isEmpty() || !allCanonical)
            continue;
        // Every modifier is canonical: the bits are the normalised list.
        result.values.insert(result.values.cend(), it.key(),
                             makeToggle(*key, *keyCode, modifierListForBits(modifierBits)));
    }
    return result;
}

// Starts from the default set and replaces a field only where its member decodes.
// lock_window_enabled is false unless its member reads as a boolean.
std::optional<QuillmereShortcutConfig> decodeShortcutConfig(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto member = [&](Keys key) { return object.value(keyName(key)); };
    // The first of the keys that holds a readable toggle.
    const auto firstToggle = [&](std::initializer_list<Keys> keys) {
        // A key counts as soon as it holds an object, because decodeToggleShortcut fills missing
        // fields with defaults. When no key does, the field becomes the empty toggle.
        for (Keys key : keys) {
            if (auto toggle = decodeToggleShortcut(member(key)))
                return *toggle;
        }
        return QuillmereToggleShortcut{};
    };

    QuillmereShortcutConfig config;
    if (auto hold = decodeHoldShortcut(member(Keys::on_demand_hold)))
        config.on_demand_hold = *hold;
    if (auto toggle = decodeToggleShortcut(member(Keys::on_demand_toggle)))
        config.on_demand_toggle = *toggle;
    config.lock_window_enabled = json::toBool(member(Keys::lock_window_enabled)).value_or(false);
    if (auto hold = decodeHoldShortcut(member(Keys::lock_window)))
        config.lock_window = *hold;
    // The current key wins. With only "activation_on_demand" present, its toggle is used; once
    // "activation_toggle" is also an object, the legacy member is ignored.
    config.activation_toggle =
        firstToggle({Keys::activation_toggle, Keys::activation_on_demand, Keys::activation_always_on});
    config.mode_toggle = firstToggle({Keys::mode_toggle, Keys::mode_voice_only, Keys::mode_quill_and_mere});
    config.zones_four = firstToggle({Keys::zones_four});
    config.zones_six = firstToggle({Keys::zones_six});
    config.zones_eight = firstToggle({Keys::zones_eight});
    // A stored arrangement replaces the default empty map as a whole, and entries the decoder
    // drops are simply absent.
    if (auto arrangement = decodeWindowArrangementShortcuts(member(Keys::window_arrangement)))
        config.window_arrangement = std::move(*arrangement);
    return config;
}

// Sides are written even when empty, so a hold without Command writes "sides": {}.
QJsonObject encodeHoldShortcut(const QuillmereHoldShortcut &shortcut)
{
    QJsonObject sides;
    for (auto it = shortcut.sides.constBegin(); it != shortcut.sides.constEnd(); ++it)
        sides.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("modifiers"), json::fromStringList(shortcut.modifiers)},
                       {QStringLiteral("sides"), sides}};
}

// Writes the fields unchanged, the empty toggle included, and both decoders read that back as the
// empty toggle.
QJsonObject encodeToggleShortcut(const QuillmereToggleShortcut &shortcut)
{
    return QJsonObject{{QStringLiteral("key"), shortcut.key},
                       {QStringLiteral("key_code"), shortcut.key_code},
                       {QStringLiteral("modifiers"), json::fromStringList(shortcut.modifiers)}};
}

QJsonObject encodeWindowArrangementShortcuts(const WindowArrangementShortcutDictionary &shortcuts)
{
    QJsonObject object;
    for (auto it = shortcuts.values.constBegin(); it != shortcuts.values.constEnd(); ++it)
        object.insert(it.key(), encodeToggleShortcut(it.value()));
    return object;
}

// Writes only the ten current keys, so a file read through a legacy member is written back under
// the current one.
QJsonObject encodeShortcutConfig(const QuillmereShortcutConfig &config)
{
    QJsonObject object;
    object.insert(keyName(Keys::on_demand_hold), encodeHoldShortcut(config.on_demand_hold));
    object.insert(keyName(Keys::on_demand_toggle), encodeToggleShortcut(config.on_demand_toggle));
    object.insert(keyName(Keys::lock_window_enabled), config.lock_window_enabled);
    object.insert(keyName(Keys::lock_window), encodeHoldShortcut(config.lock_window));
    object.insert(keyName(Keys::activation_toggle), encodeToggleShortcut(config.activation_toggle));
    object.insert(keyName(Keys::mode_toggle), encodeToggleShortcut(config.mode_toggle));
    object.insert(keyName(Keys::zones_four), encodeToggleShortcut(config.zones_four));
    object.insert(keyName(Keys::zones_six), encodeToggleShortcut(config.zones_six));
    object.insert(keyName(Keys::zones_eight), encodeToggleShortcut(config.zones_eight));
    object.insert(keyName(Keys::window_arrangement), encodeWindowArrangementShortcuts(config.window_arrangement));
    return object;
}

} // namespace quillmere
