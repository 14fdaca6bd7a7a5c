/*
 * Tests the shortcut configuration: key-code names, normalisation of modifiers, sides, hold and
 * toggle shortcuts, display texts, and decoding and encoding the whole set as JSON. Legacy member
 * names are read and carried over to the current names. Tables are written as single-quoted JSON
 * through js, and the QTest::toString specialisations make failed comparisons print shortcuts
 * readably. Decoding forgives bad values inside the object, falling back to defaults field by
 * field. A value of the wrong type for a whole config, hold or toggle gives nullopt.
 */
#include "TestSupport.h"
#include "runtime_files/QuillmereShortcutConfig.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace quillmere;

namespace {

using StringMap = QMap<QString, QString>;
using OptionalList = std::optional<QStringList>;
using OptionalMap = std::optional<StringMap>;
using ToggleMap = QMap<QString, QuillmereToggleShortcut>;

// JSON written with single quotes, to keep the tables readable.
QJsonValue js(const char *text)
{
    // Wrapping the text in brackets lets bare scalars such as null, 3 or 'x' parse, since a JSON
    // document's top level must be an array or an object. The first element is then taken back
    // out.
    const QByteArray bytes = QByteArray("[") + QByteArray(text).replace('\'', '"') + "]";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Malformed table text aborts the run rather than feeding a default value into a row.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", text);
    return document.array().at(0);
}

// Builds a toggle from key text, key code and modifiers, in field order, without normalising
// anything.
QuillmereToggleShortcut toggle(const QString &key, qint64 code, const QStringList &modifiers)
{
    return QuillmereToggleShortcut{key, code, modifiers};
}

const QStringList kCommand{QStringLiteral("command")};
// Command plus comma at code 43. It is the default on-demand toggle, and the value several decode
// rows expect when a toggle object carries nothing usable.
const QuillmereToggleShortcut kCommandComma = toggle(QStringLiteral(","), 43, kCommand);

} // namespace

// Registrations so these types can sit in QTest data columns.
Q_DECLARE_METATYPE(OptionalList)
Q_DECLARE_METATYPE(OptionalMap)
Q_DECLARE_METATYPE(QuillmereHoldShortcut)
Q_DECLARE_METATYPE(QuillmereToggleShortcut)
Q_DECLARE_METATYPE(QuillmereShortcutConfig)

namespace QTest {
// Prints a toggle as {key, code, [modifiers]} when a comparison fails. qstrdup makes the heap copy
// QTest expects to free.
template<>
char *toString(const QuillmereToggleShortcut &t)
{
    return qstrdup(QStringLiteral("{%1, %2, [%3]}").arg(t.key).arg(t.key_code).arg(t.modifiers.join(',')).toUtf8());
}
// Prints sides as key:value pairs, in the map's key order.
template<>
char *toString(const QuillmereHoldShortcut &h)
{
    QStringList sides;
    for (auto it = h.sides.begin(); it != h.sides.end(); ++it)
        sides.append(it.key() + ':' + it.value());
    return qstrdup(QStringLiteral("{[%1], {%2}}").arg(h.modifiers.join(','), sides.join(',')).toUtf8());
}
// Prints a whole config as compact JSON using the encoder under test, so a failure shows the form
// that would be written.
template<>
char *toString(const QuillmereShortcutConfig &c)
{
    return qstrdup(QJsonDocument(encodeShortcutConfig(c)).toJson(QJsonDocument::Compact));
}
} // namespace QTest

class TestShortcutConfig : public QObject
{
    Q_OBJECT

private slots:
    // Traced from the rows: 0 names a, 43 comma and 22 names 6. Codes 10 and 52 are gaps in the
    // table, and 96 has no name here. Anything past the end, such as 127, a negative or the
    // largest qint64, gives no name.
    void keyNames_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("name"); // empty: no name
        QTest::newRow("a") << qint64(0) << "a";
        QTest::newRow("comma") << qint64(43) << ",";
        QTest::newRow("apostrophe") << qint64(39) << "'";
        QTest::newRow("backslash") << qint64(42) << "\\";
        QTest::newRow("grave") << qint64(50) << "`";
        QTest::newRow("six and five swap") << qint64(22) << "6";
        QTest::newRow("escape") << qint64(53) << "escape";
        QTest::newRow("forward delete") << qint64(117) << "forward_delete";
        QTest::newRow("up") << qint64(126) << "up";
        QTest::newRow("gap 10") << qint64(10) << "";
        QTest::newRow("gap 52") << qint64(52) << "";
        QTest::newRow("function key") << qint64(96) << "";
        QTest::newRow("127") << qint64(127) << "";
        QTest::newRow("negative") << qint64(-1) << "";
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << "";
    }

    void keyNames()
    {
        QFETCH(qint64, code);
        QFETCH(QString, name);
        QCOMPARE(keyNameForKeyCode(code), name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    }

    // Counts named codes over a range wider than the table, -5 to 299. A name added or lost
    // anywhere moves the count away from 57.
    void theKeyTableNames57Codes()
    {
        int named = 0;
        for (qint64 code = -5; code < 300; ++code)
            named += keyNameForKeyCode(code).has_value();
        QCOMPARE(named, 57);
    }

    // Entries are trimmed, lower-cased and taken from aliases (cmd, alt, ctrl, angle brackets).
    // Repeats are dropped and the result is put in one canonical order. A missing list, or one
    // with nothing valid, gives the fallback.
    void modifiers_data()
    {
        QTest::addColumn<OptionalList>("input");
        QTest::addColumn<QStringList>("fallback");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("aliases, repeats, canonical order") << OptionalList(QStringList{" CMD ", "<alt>", "ctrl", "cmd"})
                                                           << kCommand << QStringList{"command", "option", "control"};
        QTest::newRow("control and shift")
            << OptionalList(QStringList{"control", "\n<shift>\t"}) << kCommand << QStringList{"shift", "control"};
        QTest::newRow("not a modifier") << OptionalList(QStringList{"hyper"}) << kCommand << kCommand;
        QTest::newRow("missing list") << OptionalList() << kCommand << kCommand;
        // An empty list also gives the fallback, but the fallback is only filtered, not
        // normalised. 'Command' and 'cmd' are not recognised there, which leaves only shift.
        QTest::newRow("fallback is filtered, not aliased")
            << OptionalList(QStringList{}) << QStringList{"Command", "shift", "cmd"} << QStringList{"shift"};
    }

    void modifiers()
    {
        QFETCH(OptionalList, input);
        QFETCH(QStringList, fallback);
        QFETCH(QStringList, expected);
        QCOMPARE(normalizedModifiers(input, fallback), expected);
    }

    // Only a command entry survives, after trimming, case folding and alias mapping, and only with
    // a left or right value. Any other modifier or side leaves the map empty.
    void sides_data()
    {
        QTest::addColumn<OptionalMap>("input");
        QTest::addColumn<StringMap>("expected");
        const StringMap left{{"command", "left"}};
        QTest::newRow("missing") << OptionalMap() << StringMap{};
        QTest::newRow("mixed case, padded") << OptionalMap(StringMap{{" CmD ", " LEFT "}}) << left;
        QTest::newRow("alias") << OptionalMap(StringMap{{"<cmd>", "right"}}) << StringMap{{"command", "right"}};
        QTest::newRow("not command") << OptionalMap(StringMap{{"shift", "left"}}) << StringMap{};
        QTest::newRow("neither side") << OptionalMap(StringMap{{"command", "middle"}}) << StringMap{};
    }

    void sides()
    {
        QFETCH(OptionalMap, input);
        QFETCH(StringMap, expected);
        QCOMPARE(normalizedModifierSides(input), expected);
    }

    // When command has no side it defaults to right, and a side given without command in the
    // modifiers is dropped. If no modifier is valid, the shortcut becomes right command.
    void holdShortcuts_data()
    {
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<StringMap>("sides");
        QTest::addColumn<QuillmereHoldShortcut>("expected");
        QTest::newRow("command takes the right side")
            << kCommand << StringMap{} << QuillmereHoldShortcut{kCommand, {{"command", "right"}}};
        QTest::newRow("given side") << kCommand << StringMap{{"CmD", " LEFT "}}
                                    << QuillmereHoldShortcut{kCommand, {{"command", "left"}}};
        QTest::newRow("no command, no side")
            << QStringList{"option"} << StringMap{{"command", "left"}} << QuillmereHoldShortcut{{"option"}, {}};
        QTest::newRow("nothing valid becomes right command")
            << QStringList{"fn"} << StringMap{} << QuillmereHoldShortcut{kCommand, {{"command", "right"}}};
        QTest::newRow("several, ordered") << QStringList{"shift", "cmd"} << StringMap{}
                                          << QuillmereHoldShortcut{{"command", "shift"}, {{"command", "right"}}};
    }

    void holdShortcuts()
    {
        QFETCH(QStringList, modifiers);
        QFETCH(StringMap, sides);
        QFETCH(QuillmereHoldShortcut, expected);
        QCOMPARE(makeHoldShortcut(modifiers, sides), expected);
    }

    // When the key code has a name, that name replaces the text, so code 38 turns q into j.
    // Otherwise the trimmed, lower-cased text stays. An empty key with modifiers becomes comma,
    // and blank text with no modifiers clears the whole shortcut. A key with no valid modifiers
    // gets command.
    void toggleNormalisation_data()
    {
        QTest::addColumn<QuillmereToggleShortcut>("input");
        QTest::addColumn<QuillmereToggleShortcut>("expected");
        QTest::newRow("lower-cased, aliased") << toggle("K", 40, {"cmd"}) << toggle("k", 40, kCommand);
        QTest::newRow("code wins over text") << toggle("q", 38, {"shift"}) << toggle("j", 38, {"shift"});
        QTest::newRow("code without a name keeps the text")
            << toggle(" X ", 122, {"option"}) << toggle("x", 122, {"option"});
        QTest::newRow("empty key, no name: comma") << toggle("", 122, {"ctrl"}) << toggle(",", 122, {"control"});
        QTest::newRow("blank and no modifiers: empty") << toggle("   ", 5, {}) << QuillmereToggleShortcut{};
        QTest::newRow("a key gets Command") << toggle("g", 5, {}) << toggle("g", 5, kCommand);
        QTest::newRow("unknown modifiers become Command") << toggle("g", 5, {"hyper"}) << toggle("g", 5, kCommand);
    }

    void toggleNormalisation()
    {
        QFETCH(QuillmereToggleShortcut, input);
        QFETCH(QuillmereToggleShortcut, expected);
        // The function edits its argument in place, so the comparison is made on input itself.
        normalizedToggleShortcut(input);
        QCOMPARE(input, expected);
    }

    // Command shows as Super, option as Alt and control as Ctrl, with a side word placed before
    // its name. Unknown modifiers are title-cased and kept in stored order. A toggle with no key
    // or no modifiers shows as empty text.
    void displayTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default hold") << holdShortcutDisplayText(defaultOnDemandHold()) << "Right Super";
        QTest::newRow("default lock") << holdShortcutDisplayText(defaultLockWindowHold()) << "Shift Ctrl";
        QTest::newRow("left command and option")
            << holdShortcutDisplayText({{"command", "option"}, {{"command", "left"}}}) << "Left Super Alt";
        QTest::newRow("command, no side") << holdShortcutDisplayText({kCommand, {}}) << "Super";
        QTest::newRow("stored order, unknown name")
            << holdShortcutDisplayText({{"control", "hyper key"}, {}}) << "Ctrl Hyper Key";
        QTest::newRow("default toggle") << toggleShortcutDisplayText(defaultOnDemandToggle()) << "Super ,";
        QTest::newRow("arrow") << toggleShortcutDisplayText(toggle("left", 123, {"shift", "control"}))
                               << "Shift Ctrl ←";
        QTest::newRow("function key") << toggleShortcutDisplayText(toggle("f5", 96, {"option"})) << "Alt F5";
        QTest::newRow("forward delete") << toggleShortcutDisplayText(toggle("forward_delete", 117, kCommand))
                                        << "Super Forward Delete";
        QTest::newRow("empty toggle") << toggleShortcutDisplayText({}) << "";
        QTest::newRow("no modifiers") << toggleShortcutDisplayText(toggle("k", 40, {})) << "";
        QTest::newRow("no key") << toggleShortcutDisplayText(toggle("", 40, kCommand)) << "";
        // Key names are case-folded before lookup, so 'pAGE dOWN' shows as Page Down. Arrows
        // become symbols and escape becomes Esc.
        QTest::newRow("key names") << QStringList{keyDisplayName("space"),  keyDisplayName("return"),
                                                  keyDisplayName("tab"),    keyDisplayName("escape"),
                                                  keyDisplayName("delete"), keyDisplayName("up"),
                                                  keyDisplayName("down"),   keyDisplayName("right"),
                                                  keyDisplayName("k"),      keyDisplayName("pAGE dOWN")}
                                          .join('|')
                                   << "Space|Return|Tab|Esc|Delete|↑|↓|→|K|Page Down";
    }

    void displayTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Window-arrangement bindings are checked strictly. The code must be an integer within 0..127:
    // 38.0 passes while 38.5, 128 and -1 fail. Modifiers must be exact names with no aliases,
    // though repeats collapse. A key needs modifiers and non-blank text, and a binding that is
    // wholly empty is kept as cleared.
    void windowArrangement_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<ToggleMap>("expected");
        const QuillmereToggleShortcut gridJ = toggle("j", 38, {"command", "option"});
        QTest::newRow("one binding")
            << js("{'grid_4_1': {'key': 'j', 'key_code': 38, 'modifiers': ['option', 'command']}}")
            << ToggleMap{{"grid_4_1", gridJ}};
        QTest::newRow("code 128") << js("{'grid_4_1': {'key': 'j', 'key_code': 128, 'modifiers': ['command']}}")
                                  << ToggleMap{};
        QTest::newRow("code -1") << js("{'grid_4_1': {'key': 'j', 'key_code': -1, 'modifiers': ['command']}}")
                                 << ToggleMap{};
        QTest::newRow("code 127 keeps the text") << js("{'a': {'key': ' Q ', 'key_code': 127, 'modifiers': ['shift']}}")
                                                 << ToggleMap{{"a", toggle("q", 127, {"shift"})}};
        QTest::newRow("integral float code") << js("{'a': {'key': 'j', 'key_code': 38.0, 'modifiers': ['command']}}")
                                             << ToggleMap{{"a", toggle("j", 38, kCommand)}};
        QTest::newRow("fractional code") << js("{'a': {'key': 'j', 'key_code': 38.5, 'modifiers': ['command']}}")
                                         << ToggleMap{};
        QTest::newRow("alias is not accepted")
            << js("{'a': {'key': 'j', 'key_code': 38, 'modifiers': ['cmd']}}") << ToggleMap{};
        QTest::newRow("a repeated modifier counts once")
            << js("{'a': {'key': 'j', 'key_code': 38, 'modifiers': ['shift', 'command', 'shift']}}")
            << ToggleMap{{"a", toggle("j", 38, {"command", "shift"})}};
        QTest::newRow("names outside ASCII")
            << js("{'z': {'key': 'j', 'key_code': 38, 'modifiers': ['command']},"
                  " '\u00e9tage': {'key': 'k', 'key_code': 40, 'modifiers': ['option']},"
                  " '\u5de6': {'key': 'l', 'key_code': 37, 'modifiers': ['control']}}")
            << ToggleMap{{"z", toggle("j", 38, kCommand)},
                         {QString::fromUtf8("\u00e9tage"), toggle("k", 40, {"option"})},
                         {QString::fromUtf8("\u5de6"), toggle("l", 37, {"control"})}};
        QTest::newRow("key without modifiers")
            << js("{'a': {'key': 'j', 'key_code': 38, 'modifiers': []}}") << ToggleMap{};
        QTest::newRow("blank key") << js("{'a': {'key': '  ', 'key_code': 38, 'modifiers': ['command']}}")
                                   << ToggleMap{};
        // Empty key and no modifiers store an empty toggle even though the code was 5.
        QTest::newRow("cleared binding") << js("{'restore': {'key': '', 'key_code': 5, 'modifiers': []}}")
                                         << ToggleMap{{"restore", QuillmereToggleShortcut{}}};
        // Each member is judged alone, so only the bad one is dropped. Here that means a missing
        // key_code, a non-string key, a non-string modifier and an entry that is not an object.
        QTest::newRow("bad members skipped, neighbours kept")
            << js("{'a': {'key': 'j', 'modifiers': ['command']},"
                  " 'b': {'key': 'k', 'key_code': 40, 'modifiers': ['shift']},"
                  " 'c': {'key': 1, 'key_code': 40, 'modifiers': ['shift']},"
                  " 'd': {'key': 'k', 'key_code': 40, 'modifiers': ['shift', 2]},"
                  " 'e': 'k',"
                  " 'any name at all': {'key': 'l', 'key_code': 37, 'modifiers': ['control']}}")
            << ToggleMap{{"b", toggle("k", 40, {"shift"})}, {"any name at all", toggle("l", 37, {"control"})}};
    }

    void windowArrangement()
    {
        QFETCH(QJsonValue, value);
        QFETCH(ToggleMap, expected);
        const auto decoded = decodeWindowArrangementShortcuts(value);
        QVERIFY(decoded);
        QCOMPARE(decoded->values, expected);
    }

    // Anything but an object fails as a whole, including null and an undefined value.
    void windowArrangementOfTheWrongTypeFails()
    {
        QCOMPARE(decodeWindowArrangementShortcuts(js("[]")), std::nullopt);
        QCOMPARE(decodeWindowArrangementShortcuts(QJsonValue(QJsonValue::Undefined)), std::nullopt);
        QCOMPARE(decodeWindowArrangementShortcuts(js("null")), std::nullopt);
    }

    // Fields of the wrong type fall back to their defaults, and unknown members are ignored. A
    // current member with a readable value wins over legacy ones. An unreadable current or legacy
    // value is skipped and a later legacy member is used: activation_on_demand and
    // activation_always_on for activation_toggle, and mode_voice_only before mode_quill_and_mere
    // for mode_toggle.
    void shortcutsObject_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QuillmereShortcutConfig>("expected");
        const QuillmereShortcutConfig defaults;
        const QuillmereToggleShortcut k = toggle("k", 40, {"shift"});
        const char *kJson = "{'key': 'k', 'key_code': 40, 'modifiers': ['shift']}";
        // Starts from a default config and applies one edit to build the expected value.
        auto with = [&](auto edit) {
            QuillmereShortcutConfig config;
            edit(config);
            return config;
        };

        QTest::newRow("empty object") << js("{}") << defaults;
        QTest::newRow("every field of the wrong type")
            << js("{'on_demand_hold': 1, 'on_demand_toggle': 'x', 'lock_window_enabled': 1, 'lock_window': [],"
                  " 'activation_toggle': true, 'mode_toggle': 2, 'zones_four': 'a', 'zones_six': null,"
                  " 'zones_eight': [], 'window_arrangement': [], 'something_new': 3}")
            << defaults;
        QTest::newRow("legacy activation key") << js(QByteArray("{'activation_on_demand': ").append(kJson).append("}"))
                                               << with([&](auto &c) { c.activation_toggle = k; });
        QTest::newRow("current key wins over legacy")
            << js(QByteArray("{'activation_toggle': {'key': 'a', 'key_code': 0, 'modifiers': ['cmd']},"
                             " 'activation_on_demand': ")
                      .append(kJson)
                      .append("}"))
            << with([&](auto &c) { c.activation_toggle = toggle("a", 0, kCommand); });
        QTest::newRow("last legacy activation key")
            << js(QByteArray("{'activation_toggle': null, 'activation_on_demand': 3, 'activation_always_on': ")
                      .append(kJson)
                      .append("}"))
            << with([&](auto &c) { c.activation_toggle = k; });
        QTest::newRow("voice-only before the older mode key")
            << js(QByteArray("{'mode_voice_only': ").append(kJson).append(", 'mode_quill_and_mere': {}}"))
            << with([&](auto &c) { c.mode_toggle = k; });
        QTest::newRow("older mode key alone")
            << js("{'mode_quill_and_mere': {}}") << with([&](auto &c) { c.mode_toggle = kCommandComma; });
        // An object with no usable toggle fields normalises to command-comma rather than staying
        // empty.
        QTest::newRow("empty object toggle is Command-comma")
            << js("{'zones_six': {}}") << with([&](auto &c) { c.zones_six = kCommandComma; });
        QTest::newRow("toggle fields of the wrong type")
            << js("{'zones_eight': {'key': 5, 'key_code': 'x', 'modifiers': 'shift'}}")
            << with([&](auto &c) { c.zones_eight = kCommandComma; });
        QTest::newRow("lock window from ctrl and shift")
            << js("{'lock_window': {'modifiers': ['ctrl', 'shift']}, 'lock_window_enabled': true}")
            << with([&](auto &c) {
                   c.lock_window = QuillmereHoldShortcut{{"shift", "control"}, {}};
                   c.lock_window_enabled = true;
               });
        // One non-string modifier spoils the whole list, so it falls back to command. The readable
        // left side is kept.
        QTest::newRow("a number among the modifiers")
            << js("{'on_demand_hold': {'modifiers': ['option', 1], 'sides': {'command': 'left'}}}")
            << with([&](auto &c) {
                   c.on_demand_hold = QuillmereHoldShortcut{kCommand, {{"command", "left"}}};
               });
        // Sides that cannot be read are dropped, so command takes the right side. The aliases
        // among the modifiers are still mapped.
        QTest::newRow("unreadable sides")
            << js("{'on_demand_hold': {'modifiers': ['cmd', 'alt'], 'sides': {'command': 1}}}") << with([&](auto &c) {
                   c.on_demand_hold = QuillmereHoldShortcut{{"command", "option"}, {{"command", "right"}}};
               });
    }

    void shortcutsObject()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QuillmereShortcutConfig, expected);
        const auto decoded = decodeShortcutConfig(value);
        QVERIFY(decoded);
        QCOMPARE(*decoded, expected);
    }

    // A value of the wrong type for a whole config, a hold or a toggle gives nullopt, unlike a
    // wrong-typed field inside an object.
    void shortcutsOfTheWrongTypeFail()
    {
        QCOMPARE(decodeShortcutConfig(js("[]")), std::nullopt);
        QCOMPARE(decodeShortcutConfig(js("'x'")), std::nullopt);
        QCOMPARE(decodeHoldShortcut(js("null")), std::nullopt);
        QCOMPARE(decodeToggleShortcut(js("3")), std::nullopt);
    }

    // Pins the default encoding: ten members, with empty toggles written as an empty key, code 0
    // and no modifiers.
    void defaultsAreWrittenInFull()
    {
        const QJsonValue expected = js("{'on_demand_hold': {'modifiers': ['command'], 'sides': {'command': 'right'}},"
                                       " 'on_demand_toggle': {'key': ',', 'key_code': 43, 'modifiers': ['command']},"
                                       " 'lock_window_enabled': false,"
                                       " 'lock_window': {'modifiers': ['shift', 'control'], 'sides': {}},"
                                       " 'activation_toggle': {'key': '', 'key_code': 0, 'modifiers': []},"
                                       " 'mode_toggle': {'key': '', 'key_code': 0, 'modifiers': []},"
                                       " 'zones_four': {'key': '', 'key_code': 0, 'modifiers': []},"
                                       " 'zones_six': {'key': '', 'key_code': 0, 'modifiers': []},"
                                       " 'zones_eight': {'key': '', 'key_code': 0, 'modifiers': []},"
                                       " 'window_arrangement': {}}");
        QCOMPARE(QJsonValue(encodeShortcutConfig(QuillmereShortcutConfig{})), expected);
    }

    // Legacy members are read on decode but written only under the current names. That leaves
    // exactly ten members.
    void legacyKeysMoveToTheCurrentKeys()
    {
        const auto decoded =
            decodeShortcutConfig(js("{'activation_on_demand': {'key': 'k', 'key_code': 40, 'modifiers': ['shift']},"
                                    " 'mode_voice_only': {'key': 'm', 'key_code': 46, 'modifiers': ['option']}}"));
        QVERIFY(decoded);
        const QJsonObject written = encodeShortcutConfig(*decoded);
        QCOMPARE(written.value("activation_toggle"), js("{'key': 'k', 'key_code': 40, 'modifiers': ['shift']}"));
        QCOMPARE(written.value("mode_toggle"), js("{'key': 'm', 'key_code': 46, 'modifiers': ['option']}"));
        for (const char *legacy :
             {"activation_always_on", "activation_on_demand", "mode_quill_and_mere", "mode_voice_only"})
            QVERIFY2(!written.contains(legacy), legacy);
        QCOMPARE(written.size(), 10);
    }

    // A config with a left side, an enabled lock window, a changed zones toggle and a cleared
    // arrangement binding must decode back equal.
    void aWrittenSetReadsBackTheSame()
    {
        QuillmereShortcutConfig config;
        config.on_demand_hold = makeHoldShortcut({"command", "shift"}, {{"command", "left"}});
        config.lock_window_enabled = true;
        config.zones_four = toggle("4", 21, {"control"});
        config.window_arrangement.values.insert("grid_4_1", toggle("j", 38, {"command", "option"}));
        config.window_arrangement.values.insert("restore", QuillmereToggleShortcut{});
        const auto decoded = decodeShortcutConfig(encodeShortcutConfig(config));
        QVERIFY(decoded);
        QCOMPARE(*decoded, config);
    }

    // Lookup of a coding key by name is case sensitive, and codingKeyName gives back the JSON
    // member name.
    void codingKeysByName()
    {
        QCOMPARE(shortcutCodingKey("mode_voice_only"), QuillmereShortcutConfig::CodingKeys::mode_voice_only);
        QCOMPARE(shortcutCodingKey("Mode_voice_only"), std::nullopt);
        QCOMPARE(codingKeyName(QuillmereShortcutConfig::CodingKeys::window_arrangement), "window_arrangement");
    }
};

QUILLMERE_TEST_MAIN(TestShortcutConfig)
#include "tst_quillmereshortcutconfig.moc"
