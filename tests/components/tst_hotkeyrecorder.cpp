/*
 * Drives the hotkey recorder with synthetic X11 key events and checks what it records, what error
 * it shows and when capture ends. A Fixture puts one recorder in a shown window and collects every
 * value emitted by recorded. Its X11Keyboard sends presses and releases to the focused widget,
 * after setState gives the modifier mask in force when Record is clicked. Hold captures yield
 * QuillmereHoldShortcut values, flattened to text by holdText. Toggle captures yield
 * QuillmereToggleShortcut values, compared as key, code and modifiers. Other slots cover the
 * key-code table, keys swallowed while recording, the ways capture ends, the shown texts and
 * messages, and the icon button's hover easing.
 */
#include "TestSupport.h"
#include "X11Keyboard.h"
#include "components/DesignTokens.h"
#include "components/HotkeyRecorderView.h"
#include "platform/KeyTranslation.h"
#include "runtime_files/QuillmereShortcutConfig.h"

#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

using namespace quillmere;

namespace {

// The capture messages as shown here: the keys named as a PC keyboard labels them.
constexpr const char *kHoldErrorHere = "Use Super, Ctrl, Alt, or Shift here.";
constexpr const char *kFunctionKeyErrorHere = "Use Super or Ctrl with another key.";
constexpr const char *kToggleErrorHere = "Use Super or Ctrl with a key like K, 4, comma, or an arrow.";

using testing::X11Keyboard;
using Key = testing::x11::Key;
namespace x11 = testing::x11;

// A recorder in a shown window, with what it handed out.
struct Fixture {
    QWidget window;
    HotkeyRecorderView *recorder = nullptr;
    // Every value emitted by recorded, in order. An empty list means nothing was captured.
    QList<RecordedShortcutValue> recorded;
    X11Keyboard keyboard;

    // The window is shown and waited on before any key is sent, so focus and key delivery work.
    // The wait's result is not checked here.
    explicit Fixture(HotkeyRecorderKind kind, const QString &value = QString())
    {
        HotkeyRecorderView::Inputs inputs;
        inputs.label = QStringLiteral("Dictate");
        inputs.description = QStringLiteral("Hold to speak");
        inputs.valueText = value;
        inputs.kind = kind;
        auto *layout = new QVBoxLayout(&window);
        recorder = new HotkeyRecorderView(inputs, &window);
        // The lambda appends each emitted value to this fixture's recorded list.
        QObject::connect(recorder, &HotkeyRecorderView::recorded,
                         [this](const RecordedShortcutValue &value) { recorded << value; });
        layout->addWidget(recorder);
        window.resize(420, 80);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    // Keys go where Qt would deliver them: the focus widget, or the window when nothing has focus.
    QWidget *target() { return QApplication::focusWidget() ? QApplication::focusWidget() : &window; }
    void press(const Key &key) { keyboard.press(key, target()); }
    void release(const Key &key) { keyboard.release(key, target()); }
    void click(const Key &key)
    {
        press(key);
        release(key);
    }
};

// Flattens a hold value to its modifiers joined by '+', a space, then key=value side entries
// joined by ','. For example "command+shift command=left". With no sides the text ends in a space,
// as in "option+control ". std::get throws if the value holds a toggle shortcut.
QString holdText(const RecordedShortcutValue &value)
{
    const auto &hold = std::get<QuillmereHoldShortcut>(value);
    QStringList sides;
    for (auto it = hold.sides.cbegin(); it != hold.sides.cend(); ++it)
        sides << it.key() + QLatin1Char('=') + it.value();
    return hold.modifiers.join(QLatin1Char('+')) + QLatin1Char(' ') + sides.join(QLatin1Char(','));
}

using KeyEvents = QList<std::pair<bool, Key>>; // true: a press

} // namespace

// Registers Key as a metatype, which QTest columns and QFETCH need in order to carry it.
Q_DECLARE_METATYPE(quillmere::testing::x11::Key)

class TestHotkeyRecorder : public QObject
{
    Q_OBJECT

private slots:
    // The runtime reads the codes: every key of the key-code table is reached from the Qt
    // key that produces it, shifted characters included.
    void everyKeyOfTheTableTranslates()
    {
        // Each Qt key must give a code, and that code's name must be the listed one. The shifted
        // characters at the end must give the name of the unshifted key.
        const QList<std::pair<int, const char *>> keys{
            {Qt::Key_A, "a"},
            {Qt::Key_S, "s"},
            {Qt::Key_D, "d"},
            {Qt::Key_F, "f"},
            {Qt::Key_H, "h"},
            {Qt::Key_G, "g"},
            {Qt::Key_Z, "z"},
            {Qt::Key_X, "x"},
            {Qt::Key_C, "c"},
            {Qt::Key_V, "v"},
            {Qt::Key_B, "b"},
            {Qt::Key_Q, "q"},
            {Qt::Key_W, "w"},
            {Qt::Key_E, "e"},
            {Qt::Key_R, "r"},
            {Qt::Key_Y, "y"},
            {Qt::Key_T, "t"},
            {Qt::Key_1, "1"},
            {Qt::Key_2, "2"},
            {Qt::Key_3, "3"},
            {Qt::Key_4, "4"},
            {Qt::Key_6, "6"},
            {Qt::Key_5, "5"},
            {Qt::Key_Equal, "="},
            {Qt::Key_9, "9"},
            {Qt::Key_7, "7"},
            {Qt::Key_Minus, "-"},
            {Qt::Key_8, "8"},
            {Qt::Key_0, "0"},
            {Qt::Key_BracketRight, "]"},
            {Qt::Key_O, "o"},
            {Qt::Key_U, "u"},
            {Qt::Key_BracketLeft, "["},
            {Qt::Key_I, "i"},
            {Qt::Key_P, "p"},
            {Qt::Key_Return, "return"},
            {Qt::Key_L, "l"},
            {Qt::Key_J, "j"},
            {Qt::Key_Apostrophe, "'"},
            {Qt::Key_K, "k"},
            {Qt::Key_Semicolon, ";"},
            {Qt::Key_Backslash, "\\"},
            {Qt::Key_Comma, ","},
            {Qt::Key_Slash, "/"},
            {Qt::Key_N, "n"},
            {Qt::Key_M, "m"},
            {Qt::Key_Period, "."},
            {Qt::Key_Tab, "tab"},
            {Qt::Key_Space, "space"},
            {Qt::Key_QuoteLeft, "`"},
            {Qt::Key_Backspace, "delete"},
            {Qt::Key_Escape, "escape"},
            {Qt::Key_Delete, "forward_delete"},
            {Qt::Key_Left, "left"},
            {Qt::Key_Right, "right"},
            {Qt::Key_Down, "down"},
            {Qt::Key_Up, "up"},
            // Shifted characters are their key.
            {Qt::Key_Exclam, "1"},
            {Qt::Key_Less, ","},
            {Qt::Key_Question, "/"},
            {Qt::Key_AsciiTilde, "`"},
        };
        QSet<QString> reached;
        for (const auto &[key, name] : keys) {
            const auto code = platform::virtualKeyCodeForQtKey(key);
            QVERIFY2(code, name);
            QCOMPARE(keyNameForKeyCode(*code), std::optional<QString>(QString::fromLatin1(name)));
            reached.insert(QString::fromLatin1(name));
        }
        // Every code from 0 to 255 that has a name is counted and compared with the distinct names
        // reached above. Equal counts show that the list misses no named code. Qt::Key_Adiaeresis
        // must have no code at all.
        int named = 0;
        for (int code = 0; code < 256; ++code)
            named += keyNameForKeyCode(code).has_value();
        QCOMPARE(reached.size(), named);
        QVERIFY(!platform::virtualKeyCodeForQtKey(Qt::Key_Adiaeresis));
    }

    // Hold captures, fed as X11 sends them. "state" is the X11 modifier state when Record
    // is clicked: keys already held then (or latched, like Caps Lock) are seen only in it.
    void holdCaptures_data()
    {
        QTest::addColumn<KeyEvents>("events");
        QTest::addColumn<quint32>("state");
        QTest::addColumn<QString>("recorded"); // empty: nothing
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("stillRecording");
        using E = KeyEvents;
        // For each row, error is the exact shown text, or empty for none. stillRecording says
        // whether capture is still open after all the events.
        const Key k = x11::letter('k');
        QTest::newRow("left super") << E{{true, x11::superL}, {false, x11::superL}} << 0u << "command command=left"
                                    << "" << false;
        QTest::newRow("right super, the default")
            << E{{true, x11::superR}, {false, x11::superR}} << 0u << "command command=right"
            << "" << false;
        // With Super and Shift held together, the first-pressed Super keeps its side entry and
        // Shift only joins the modifiers.
        QTest::newRow("two beat a later one")
            << E{{true, x11::superL}, {true, x11::shiftL}, {false, x11::shiftL}, {false, x11::superL}} << 0u
            << "command+shift command=left"
            << "" << false;
        // With both Supers pressed, the side recorded is the one pressed last.
        QTest::newRow("last side seen") << E{{true, x11::superL},
                                             {true, x11::superR},
                                             {false, x11::superL},
                                             {false, x11::superR}}
                                        << 0u << "command command=right"
                                        << "" << false;
        QTest::newRow("right super and right shift")
            << E{{true, x11::superR}, {true, x11::shiftR}, {false, x11::shiftR}, {false, x11::superR}} << 0u
            << "command+shift command=right"
            << "" << false;
        QTest::newRow("control and option")
            << E{{true, x11::altL}, {true, x11::controlL}, {false, x11::controlL}, {false, x11::altL}} << 0u
            << "option+control "
            << "" << false;
        // Control is down only in the click-time mask, and its release arrives after Shift's. The
        // result is not in press order: Control comes after Shift, and no side is recorded.
        QTest::newRow("control held before the click")
            << E{{true, x11::shiftL}, {false, x11::shiftL}, {false, x11::controlL}} << x11::controlMask
            << "shift+control "
            << "" << false;
        // The Caps Lock bit in the mask must not change the result.
        QTest::newRow("caps lock on") << E{{true, x11::superL}, {false, x11::superL}} << x11::lockMask
                                      << "command command=left"
                                      << "" << false;
        // A non-modifier key during a hold capture ends it with the error and no value.
        QTest::newRow("a letter") << E{{true, x11::superL}, {true, k}} << 0u << "" << kHoldErrorHere << false;
        // Escape cancels the capture without an error.
        QTest::newRow("escape") << E{{true, x11::escape}} << 0u << ""
                                << "" << false;
        // Capture stays open until the held modifiers are released.
        QTest::newRow("only pressed so far") << E{{true, x11::superR}} << 0u << ""
                                             << "" << true;
    }

    void holdCaptures()
    {
        QFETCH(KeyEvents, events);
        QFETCH(quint32, state);
        QFETCH(QString, recorded);
        QFETCH(QString, error);
        QFETCH(bool, stillRecording);
        Fixture f(HotkeyRecorderKind::hold);
        // The state must be set before the click, since it stands for what is already held when
        // recording starts.
        f.keyboard.setState(state);
        f.recorder->recordButton()->click();
        QVERIFY(f.recorder->isRecording());
        for (const auto &[down, key] : events)
            down ? f.press(key) : f.release(key);
        QCOMPARE(f.recorder->isRecording(), stillRecording);
        QCOMPARE(f.recorded.size(), recorded.isEmpty() ? 0 : 1);
        if (!recorded.isEmpty())
            QCOMPARE(holdText(f.recorded.first()), recorded);
        QCOMPARE(f.recorder->shownError(), error);
        // The label's visibility must follow the error text.
        QCOMPARE(f.recorder->errorLabel()->isVisible(), !error.isEmpty());
    }

    void toggleCaptures_data()
    {
        QTest::addColumn<quint32>("state"); // X11 modifier state at the click
        QTest::addColumn<QList<Key>>("held");
        QTest::addColumn<Key>("key");
        QTest::addColumn<QString>("recorded"); // "key code modifiers"
        QTest::addColumn<QString>("error");
        const Key k = x11::letter('k');
        const QList<Key> superL{x11::superL};
        // Keypad keys as X11 sends them with Num Lock on.
        const Key keypad1{Qt::Key_1, 0xffb1, QStringLiteral("1")};
        const Key keypadEnter{Qt::Key_Enter, 0xff8d, QStringLiteral("\r")};
        const Key keypadStar{Qt::Key_Asterisk, 0xffaa, QStringLiteral("*")};
        // Left and right Super both record plain command, with no side.
        QTest::newRow("super k") << 0u << superL << k << "k 40 command"
                                 << "";
        QTest::newRow("right super k") << 0u << QList<Key>{x11::superR} << k << "k 40 command"
                                       << "";
        // Shift+1 arrives as the '!' key but records the unshifted name 1, with the same code as
        // main-row 1.
        QTest::newRow("ctrl shift 1") << 0u << QList<Key>{x11::controlL, x11::shiftL}
                                      << Key{Qt::Key_Exclam, 0x21, QStringLiteral("!")} << "1 18 shift+control"
                                      << "";
        // A modifier known only from the click-time mask still counts.
        QTest::newRow("super held before the click") << x11::mod4Mask << QList<Key>{} << k << "k 40 command"
                                                     << "";
        // The Num Lock bit is ignored. The event text differs from the letter, yet the key is
        // still named k.
        QTest::newRow("ctrl held before the click, with num lock")
            << (x11::controlMask | x11::numLockMask) << QList<Key>{} << Key{Qt::Key_K, 0x6b, QStringLiteral("\x0b")}
            << "k 40 control"
            << "";
        // Keys outside the table are named by their lowercase character and share the code 127.
        // Shift's Ö records ö.
        QTest::newRow("super ä") << 0u << superL << Key{Qt::Key_Adiaeresis, 0xe4, QStringLiteral("ä")}
                                 << "ä 127 command"
                                 << "";
        QTest::newRow("ctrl shift ö") << 0u << QList<Key>{x11::controlL, x11::shiftL}
                                      << Key{Qt::Key_Odiaeresis, 0xd6, QStringLiteral("Ö")} << "ö 127 shift+control"
                                      << "";
        // Keypad keys get their own codes. Keypad 1 records 83 where main-row 1 records 18, and
        // keypad Enter is named enter.
        QTest::newRow("super keypad enter") << x11::numLockMask << superL << keypadEnter << "enter 76 command"
                                            << "";
        QTest::newRow("super keypad 1") << x11::numLockMask << superL << keypad1 << "1 83 command"
                                        << "";
        QTest::newRow("super main-row 1") << 0u << superL << Key{Qt::Key_1, 0x31, QStringLiteral("1")} << "1 18 command"
                                          << "";
        QTest::newRow("ctrl keypad *") << x11::numLockMask << QList<Key>{x11::controlL} << keypadStar << "* 67 control"
                                       << "";
        QTest::newRow("super left arrow") << 0u << superL << Key{Qt::Key_Left, 0xff51} << "left 123 command"
                                          << "";
        QTest::newRow("super forward delete")
            << 0u << QList<Key>{x11::superR} << Key{Qt::Key_Delete, 0xffff} << "forward_delete 117 command"
            << "";
        // A function key is refused with its own message. Alt alone, no modifier, or a key with
        // neither code nor character gives the toggle message.
        QTest::newRow("super f5") << 0u << superL << Key{Qt::Key_F5, 0xffc2} << "" << kFunctionKeyErrorHere;
        QTest::newRow("alt k") << 0u << QList<Key>{x11::altL} << k << "" << kToggleErrorHere;
        QTest::newRow("no modifier") << 0u << QList<Key>{} << k << "" << kToggleErrorHere;
        QTest::newRow("no code and no character")
            << 0u << superL << Key{Qt::Key_VolumeUp, 0x1008ff13} << "" << kToggleErrorHere;
        // Escape cancels even with Super held, and shows no error.
        QTest::newRow("super escape cancels") << 0u << superL << x11::escape << ""
                                              << "";
    }

    void toggleCaptures()
    {
        QFETCH(quint32, state);
        QFETCH(QList<Key>, held);
        QFETCH(Key, key);
        QFETCH(QString, recorded);
        QFETCH(QString, error);
        Fixture f(HotkeyRecorderKind::toggle);
        f.keyboard.setState(state);
        f.recorder->recordButton()->click();
        for (const Key &modifier : held)
            f.press(modifier);
        // Modifiers alone change nothing in this kind.
        QVERIFY(f.recorder->isRecording());
        // In every row this press ends capture, whether a value is recorded or not.
        f.press(key);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorded.size(), recorded.isEmpty() ? 0 : 1);
        if (!recorded.isEmpty()) {
            const auto &shortcut = std::get<QuillmereToggleShortcut>(f.recorded.first());
            QCOMPARE(
                QStringLiteral("%1 %2 %3").arg(shortcut.key).arg(shortcut.key_code).arg(shortcut.modifiers.join('+')),
                recorded);
        }
        QCOMPARE(f.recorder->shownError(), error);
    }

    // While recording no window shortcut fires and no other control gets the keys;
    // afterwards they work again.
    void recordingConsumesKeys()
    {
        Fixture f(HotkeyRecorderKind::toggle);
        int fired = 0;
        // A window shortcut on the same chord shows whether the recorder keeps the keys while it
        // records.
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &f.window);
        connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
        f.recorder->recordButton()->click();
        // QTest presses Ctrl first, as a keyboard does.
        QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
        // The first Ctrl+K goes only to the recorder, which ends capture with k.
        QCOMPARE(fired, 0);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorded.size(), 1);
        QCOMPARE(std::get<QuillmereToggleShortcut>(f.recorded.first()).key, QStringLiteral("k"));
        // With capture over, the same chord reaches the window shortcut again.
        QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fired, 1);
    }

    void captureEndsWhenTheRecorderGoesAway()
    {
        Fixture f(HotkeyRecorderKind::hold);
        f.recorder->recordButton()->click();
        f.press(x11::superL);
        // Cancel ends capture while Super is still held, so its later release must not record a
        // hold.
        f.recorder->cancelButton()->click();
        QVERIFY(!f.recorder->isRecording());
        f.release(x11::superL);
        QVERIFY(f.recorded.isEmpty());

        f.recorder->recordButton()->click();
        f.press(x11::superL);
        // Losing window activation also ends capture.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&f.window, &deactivate);
        QVERIFY(!f.recorder->isRecording());

        f.recorder->recordButton()->click();
        // Hiding the recorder ends capture too. Showing it again does not resume it.
        f.recorder->hide();
        QVERIFY(!f.recorder->isRecording());
        f.recorder->show();
        f.click(x11::letter('k')); // no monitor left: nothing happens
        QVERIFY(f.recorded.isEmpty());
        QCOMPARE(f.recorder->shownError(), QString());
    }

    void shownValueAndMessages()
    {
        Fixture f(HotkeyRecorderKind::toggle);
        // With no value the chip reads Not set. The display text for k with command reads Super K.
        QCOMPARE(f.recorder->chipView()->shownText(), QStringLiteral("Not set"));
        f.recorder->setValueText(toggleShortcutDisplayText({QStringLiteral("k"), 40, {QStringLiteral("command")}}));
        QCOMPARE(f.recorder->chipView()->shownText(), QStringLiteral("Super K"));
        // While recording, the status chip replaces the value chip.
        f.recorder->recordButton()->click();
        QVERIFY(f.recorder->statusChip()->isVisible());
        QVERIFY(!f.recorder->chipView()->isVisible());
        // A lone k in a toggle capture is refused with the local message.
        f.click(x11::letter('k'));
        QCOMPARE(f.recorder->shownError(), QString::fromLatin1(kToggleErrorHere));
        // An error set from outside takes the label while it is non-empty. Clearing it brings the
        // local message back.
        f.recorder->setErrorText(QStringLiteral("Already used by Paste"));
        QCOMPARE(f.recorder->errorLabel()->text(), QStringLiteral("Already used by Paste"));
        f.recorder->setErrorText(QString());
        QCOMPARE(f.recorder->errorLabel()->text(), QString::fromLatin1(kToggleErrorHere));
        // The next capture clears the local message.
        f.recorder->recordButton()->click();
        QVERIFY(!f.recorder->errorLabel()->isVisible());
        QCOMPARE(f.recorder->recordButton()->accessibleName(), QStringLiteral("Record"));
        QCOMPARE(f.recorder->resetButton()->accessibleName(), QStringLiteral("Reset"));
    }

    // The icon button's hover fill eases in and out from where it is: the pointer's
    // arrival changes nothing at once, and the fill then reaches each state.
    void iconButtonHoverEases()
    {
        Fixture f(HotkeyRecorderKind::hold);
        HotkeyIconButton *button = f.recorder->recordButton();
        QVERIFY(button->isVisible());
        QCOMPARE(button->hoverLevel(), 0.0);
        const QPointF middle = QRectF(button->rect()).center();
        // The button's level starts at 0. Enter marks it hovered at once but leaves the level at 0
        // until the animation runs, and QTRY_COMPARE waits for it to reach 1. Leave mirrors this
        // back down to 0.
        QEnterEvent enter(middle, button->mapTo(button->window(), middle), button->mapToGlobal(middle));
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(button->isHovered());
        QCOMPARE(button->hoverLevel(), 0.0);
        QTRY_COMPARE(button->hoverLevel(), 1.0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        QVERIFY(!button->isHovered());
        QCOMPARE(button->hoverLevel(), 1.0);
        QTRY_COMPARE(button->hoverLevel(), 0.0);
    }

    void renders()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, tokens::appBackground());
        window.setPalette(palette);
        auto *layout = new QVBoxLayout(&window);
        // Builds a recorder from the given kind, value and error, adds it to the layout, and
        // returns it so one can be put into recording.
        const auto add = [layout](HotkeyRecorderKind kind, const QString &value, std::optional<QString> error) {
            HotkeyRecorderView::Inputs inputs;
            inputs.label = kind == HotkeyRecorderKind::hold ? QStringLiteral("Hold to dictate")
                                                            : QStringLiteral("Toggle dictation");
            inputs.description = QStringLiteral("Press and hold, speak, then let go");
            inputs.valueText = value;
            inputs.kind = kind;
            inputs.errorText = error;
            inputs.icon = QStringLiteral("keyboard");
            inputs.iconColor = tokens::accentBlue();
            auto *recorder = new HotkeyRecorderView(inputs);
            layout->addWidget(recorder);
            return recorder;
        };
        // Four states: a hold with the default value, an unset toggle, a toggle with a conflict
        // message, and a hold that will be recording.
        add(HotkeyRecorderKind::hold, holdShortcutDisplayText(defaultOnDemandHold()), std::nullopt);
        add(HotkeyRecorderKind::toggle, QString(), std::nullopt);
        add(HotkeyRecorderKind::toggle,
            toggleShortcutDisplayText({QStringLiteral("k"), 40, {QStringLiteral("control"), QStringLiteral("shift")}}),
            QStringLiteral("Already used by Paste"));
        auto *recording = add(HotkeyRecorderKind::hold, QString(), std::nullopt);
        window.resize(520, 360);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Recording starts only after the window is exposed. The pointer then rests on the first
        // recorder's icon button, so its hover shows in the image.
        recording->startRecording();
        QTest::mouseMove(layout->itemAt(0)->widget()->findChild<HotkeyIconButton *>());
        // The image is twice the window size with a device pixel ratio of 2, so render() draws at
        // double resolution.
        QImage image(window.size() * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        window.render(&image);
        QVERIFY(image.save(testing::outputDirectory(QStringLiteral("components")) +
                           QStringLiteral("/hotkey_recorder.png")));
    }
};

QUILLMERE_TEST_MAIN(TestHotkeyRecorder)
#include "tst_hotkeyrecorder.moc"
