#include "TestSupport.h"
#include "components/DesignTokens.h"
#include "components/HotkeyRecorderView.h"
#include "platform/KeyTranslation.h"

#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

using namespace quillmere;

namespace {

// X11 key symbols that tell the two sides of a modifier apart.
constexpr quint32 kSuperL = 0xffeb, kSuperR = 0xffec, kShiftL = 0xffe1, kControlL = 0xffe3, kAltL = 0xffe9;
constexpr quint32 kLockMask = 0x2;

struct Key {
    int key;
    quint32 symbol = 0;
    QString text = QString();
};

const Key kCommandL{Qt::Key_Super_L, kSuperL};
const Key kCommandR{Qt::Key_Super_R, kSuperR};
const Key kShift{Qt::Key_Shift, kShiftL};
const Key kControl{Qt::Key_Control, kControlL};
const Key kOption{Qt::Key_Alt, kAltL};

// A recorder in a shown window, with what it handed out.
struct Fixture {
    QWidget window;
    HotkeyRecorderView *recorder = nullptr;
    QList<RecordedShortcutValue> recorded;
    quint32 nativeModifiers = 0;

    explicit Fixture(HotkeyRecorderKind kind, const QString &value = QString())
    {
        HotkeyRecorderView::Inputs inputs;
        inputs.label = QStringLiteral("Dictate");
        inputs.description = QStringLiteral("Hold to speak");
        inputs.valueText = value;
        inputs.kind = kind;
        inputs.onRecord = [this](const RecordedShortcutValue &value) { recorded << value; };
        auto *layout = new QVBoxLayout(&window);
        recorder = new HotkeyRecorderView(inputs, &window);
        layout->addWidget(recorder);
        window.resize(420, 80);
        window.show();
        QVERIFY_EXPR();
    }
    void QVERIFY_EXPR() { (void)QTest::qWaitForWindowExposed(&window); }

    void send(QEvent::Type type, const Key &key)
    {
        QKeyEvent event(type, key.key, Qt::NoModifier, 0, key.symbol, nativeModifiers, key.text);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &window, &event);
    }
    void press(const Key &key) { send(QEvent::KeyPress, key); }
    void release(const Key &key) { send(QEvent::KeyRelease, key); }
    void click(const Key &key)
    {
        press(key);
        release(key);
    }
};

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

Q_DECLARE_METATYPE(Key)

class TestHotkeyRecorder : public QObject
{
    Q_OBJECT

private slots:
    // The runtime reads the codes: every key of the key-code table is reached from the Qt
    // key that produces it, shifted characters included.
    void everyKeyOfTheTableTranslates()
    {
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
        int named = 0;
        for (int code = 0; code < 256; ++code)
            named += keyNameForKeyCode(code).has_value();
        QCOMPARE(reached.size(), named);
        QVERIFY(!platform::virtualKeyCodeForQtKey(Qt::Key_Adiaeresis));
    }

    void holdCaptures_data()
    {
        QTest::addColumn<KeyEvents>("events");
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<QString>("recorded"); // empty: nothing
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("stillRecording");
        using E = KeyEvents;
        QTest::newRow("left command") << E{{true, kCommandL}, {false, kCommandL}} << false << "command command=left"
                                      << "" << false;
        QTest::newRow("right command") << E{{true, kCommandR}, {false, kCommandR}} << false << "command command=right"
                                       << "" << false;
        QTest::newRow("two beat a later one")
            << E{{true, kCommandL}, {true, kShift}, {false, kShift}, {false, kCommandL}} << false
            << "command+shift command=left"
            << "" << false;
        QTest::newRow("last side seen") << E{{true, kCommandL},
                                             {true, kCommandR},
                                             {false, kCommandL},
                                             {false, kCommandR}}
                                        << false << "command command=right"
                                        << "" << false;
        QTest::newRow("control and option")
            << E{{true, kOption}, {true, kControl}, {false, kControl}, {false, kOption}} << false << "option+control "
            << "" << false;
        QTest::newRow("caps lock on") << E{{true, kCommandL}, {false, kCommandL}} << true << "command command=left"
                                      << "" << false;
        QTest::newRow("a letter") << E{{true, kCommandL}, {true, Key{Qt::Key_K, 0, "k"}}} << false << ""
                                  << HotkeyRecorderView::kHoldError << false;
        QTest::newRow("escape") << E{{true, Key{Qt::Key_Escape}}} << false << ""
                                << "" << false;
        QTest::newRow("only pressed so far") << E{{true, kCommandL}} << false << ""
                                             << "" << true;
    }

    void holdCaptures()
    {
        QFETCH(KeyEvents, events);
        QFETCH(bool, capsLock);
        QFETCH(QString, recorded);
        QFETCH(QString, error);
        QFETCH(bool, stillRecording);
        Fixture f(HotkeyRecorderKind::hold);
        f.nativeModifiers = capsLock ? kLockMask : 0;
        f.recorder->recordButton()->click();
        QVERIFY(f.recorder->isRecording());
        for (const auto &[down, key] : events)
            down ? f.press(key) : f.release(key);
        QCOMPARE(f.recorder->isRecording(), stillRecording);
        QCOMPARE(f.recorded.size(), recorded.isEmpty() ? 0 : 1);
        if (!recorded.isEmpty())
            QCOMPARE(holdText(f.recorded.first()), recorded);
        QCOMPARE(f.recorder->shownError(), error);
        QCOMPARE(f.recorder->errorLabel()->isVisible(), !error.isEmpty());
    }

    void toggleCaptures_data()
    {
        QTest::addColumn<QList<Key>>("held");
        QTest::addColumn<Key>("key");
        QTest::addColumn<QString>("recorded"); // "key code modifiers"
        QTest::addColumn<QString>("error");
        const Key k{Qt::Key_K, 0, "k"};
        QTest::newRow("cmd k") << QList<Key>{kCommandL} << k << "k 40 command"
                               << "";
        QTest::newRow("ctrl shift 1") << QList<Key>{kControl, kShift} << Key{Qt::Key_Exclam, 0, "!"}
                                      << "1 18 shift+control"
                                      << "";
        QTest::newRow("cmd left arrow") << QList<Key>{kCommandL} << Key{Qt::Key_Left} << "left 123 command"
                                        << "";
        QTest::newRow("cmd forward delete")
            << QList<Key>{kCommandR} << Key{Qt::Key_Delete} << "forward_delete 117 command"
            << "";
        QTest::newRow("cmd f5") << QList<Key>{kCommandL} << Key{Qt::Key_F5} << ""
                                << HotkeyRecorderView::kFunctionKeyError;
        QTest::newRow("option k") << QList<Key>{kOption} << k << "" << HotkeyRecorderView::kToggleError;
        QTest::newRow("no modifier") << QList<Key>{} << k << "" << HotkeyRecorderView::kToggleError;
        QTest::newRow("unknown key") << QList<Key>{kCommandL} << Key{Qt::Key_Adiaeresis, 0, "ä"} << ""
                                     << HotkeyRecorderView::kToggleError;
        QTest::newRow("cmd escape cancels") << QList<Key>{kCommandL} << Key{Qt::Key_Escape} << ""
                                            << "";
    }

    void toggleCaptures()
    {
        QFETCH(QList<Key>, held);
        QFETCH(Key, key);
        QFETCH(QString, recorded);
        QFETCH(QString, error);
        Fixture f(HotkeyRecorderKind::toggle);
        f.recorder->recordButton()->click();
        for (const Key &modifier : held)
            f.press(modifier);
        // Modifiers alone change nothing in this kind.
        QVERIFY(f.recorder->isRecording());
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
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &f.window);
        connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
        f.recorder->recordButton()->click();
        // QTest presses Ctrl first, as a keyboard does.
        QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fired, 0);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorded.size(), 1);
        QCOMPARE(std::get<QuillmereToggleShortcut>(f.recorded.first()).key, QStringLiteral("k"));
        QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fired, 1);
    }

    void captureEndsWhenTheRecorderGoesAway()
    {
        Fixture f(HotkeyRecorderKind::hold);
        f.recorder->recordButton()->click();
        f.press(kCommandL);
        f.recorder->cancelButton()->click();
        QVERIFY(!f.recorder->isRecording());
        f.release(kCommandL);
        QVERIFY(f.recorded.isEmpty());

        f.recorder->recordButton()->click();
        f.press(kCommandL);
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&f.window, &deactivate);
        QVERIFY(!f.recorder->isRecording());

        f.recorder->recordButton()->click();
        f.recorder->hide();
        QVERIFY(!f.recorder->isRecording());
        f.recorder->show();
        f.click(Key{Qt::Key_K, 0, "k"}); // no monitor left: nothing happens
        QVERIFY(f.recorded.isEmpty());
        QCOMPARE(f.recorder->shownError(), QString());
    }

    void shownValueAndMessages()
    {
        Fixture f(HotkeyRecorderKind::toggle);
        QCOMPARE(f.recorder->chipView()->shownText(), QStringLiteral("Not set"));
        f.recorder->setValueText(QStringLiteral("⌘K"));
        QCOMPARE(f.recorder->chipView()->shownText(), QStringLiteral("⌘K"));
        f.recorder->recordButton()->click();
        QVERIFY(f.recorder->statusChip()->isVisible());
        QVERIFY(!f.recorder->chipView()->isVisible());
        f.click(Key{Qt::Key_K, 0, "k"});
        QCOMPARE(f.recorder->shownError(), QString::fromLatin1(HotkeyRecorderView::kToggleError));
        f.recorder->setErrorText(QStringLiteral("Already used by Paste"));
        QCOMPARE(f.recorder->errorLabel()->text(), QStringLiteral("Already used by Paste"));
        f.recorder->setErrorText(QString());
        QCOMPARE(f.recorder->errorLabel()->text(), QString::fromLatin1(HotkeyRecorderView::kToggleError));
        // The next capture clears the local message.
        f.recorder->recordButton()->click();
        QVERIFY(!f.recorder->errorLabel()->isVisible());
        QCOMPARE(f.recorder->recordButton()->accessibleName(), QStringLiteral("Record"));
        QCOMPARE(f.recorder->resetButton()->accessibleName(), QStringLiteral("Reset"));
    }

    void renders()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, tokens::appBackground());
        window.setPalette(palette);
        auto *layout = new QVBoxLayout(&window);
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
        add(HotkeyRecorderKind::hold, QStringLiteral("Right ⌘"), std::nullopt);
        add(HotkeyRecorderKind::toggle, QString(), std::nullopt);
        add(HotkeyRecorderKind::toggle, QStringLiteral("⌃⇧K"), QStringLiteral("Already used by Paste"));
        auto *recording = add(HotkeyRecorderKind::hold, QString(), std::nullopt);
        window.resize(520, 360);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        recording->startRecording();
        QTest::mouseMove(layout->itemAt(0)->widget()->findChild<HotkeyIconButton *>());
        QImage image(window.size() * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        window.render(&image);
        QVERIFY(image.save(testing::outputDirectory(QStringLiteral("components")) +
                           QStringLiteral("/hotkey_recorder.png")));
    }
};

QUILLMERE_TEST_MAIN(TestHotkeyRecorder)
#include "tst_hotkeyrecorder.moc"
