#include "Journey.h"

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

namespace {

constexpr xcb_keysym_t kTab = 0xff09;
constexpr xcb_keysym_t kSpace = 0x20;
constexpr xcb_keysym_t kReturn = 0xff0d;
// A ring is two points of blue all around its control; a border or a hover is grey.
constexpr int kRingPixels = 40;

std::optional<Widget> focusedIn(const QList<Widget> &widgets)
{
    const auto found = std::find_if(widgets.cbegin(), widgets.cend(), [](const Widget &w) { return w.focused; });
    return found == widgets.cend() ? std::nullopt : std::optional<Widget>(*found);
}

bool sameWidget(const Widget &a, const Widget &b)
{
    return a.classes == b.classes && a.name == b.name && a.rect == b.rect;
}

// The ring's blue on the screen around the control.
int ringPixels(XDisplay &x, const Widget &widget)
{
    const QImage image = x.grab(widget.rect.adjusted(-3, -3, 3, 3));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int column = 0; column < image.width(); ++column) {
            const QRgb pixel = image.pixel(column, y);
            if (qBlue(pixel) >= 150 && qBlue(pixel) - qRed(pixel) >= 40)
                ++count;
        }
    }
    return count;
}

// The screen shows the ring around the control.
bool showsRing(XDisplay &x, const Widget &widget)
{
    const QDeadlineTimer deadline(kLoadedWaitMs);
    while (ringPixels(x, widget) < kRingPixels) {
        if (deadline.hasExpired()) {
            qWarning().noquote() << "No focus ring on" << widget.classes.constFirst() << widget.name;
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

// One Tab: the focus moves to a control, and the screen shows the ring around it.
std::optional<Widget> tabOnce(XDisplay &x, JourneyApp &app)
{
    const std::optional<Widget> before = focusedIn(app.widgets());
    x.key(kTab);
    std::optional<Widget> now;
    if (!app.waitUntil([&](const QList<Widget> &list) {
            now = focusedIn(list);
            return now && (!before || !sameWidget(*now, *before));
        })) {
        qWarning() << "Tab moved the focus nowhere";
        return std::nullopt;
    }
    return showsRing(x, *now) ? now : std::nullopt;
}

// The focus is on the control that reads `label`, and the screen shows its ring.
bool ringedAt(XDisplay &x, JourneyApp &app, const QString &label)
{
    std::optional<Widget> now;
    if (!app.waitUntil([&](const QList<Widget> &list) {
            now = focusedIn(list);
            return now && now->reads(label);
        })) {
        qWarning().noquote() << "The focus is not on" << label;
        return false;
    }
    return showsRing(x, *now);
}

// Tabs until the control that reads `label` has focus, each stop on the way ringed.
bool tabTo(XDisplay &x, JourneyApp &app, const QString &label)
{
    for (int stop = 0; stop < 8; ++stop) {
        const auto widget = tabOnce(x, app);
        if (!widget)
            return false;
        if (widget->reads(label))
            return true;
    }
    qWarning().noquote() << "Tab never reached" << label;
    return false;
}

// The permission card that reads `title` shows "Allow".
bool cardAsks(const QList<Widget> &widgets, const QString &title)
{
    for (const Widget &card : widgets) {
        if (!card.is("PermissionMiniCardView") || card.name != title)
            continue;
        return std::any_of(widgets.cbegin(), widgets.cend(), [&](const Widget &w) {
            return w.name == QLatin1String("Allow") && card.rect.contains(w.rect);
        });
    }
    return false;
}

} // namespace

// A keyboard user's first launch in a real window: Tab reaches every control of the
// onboarding with a visible ring, and Space or Return acts on it.
class TestJourneyKeyboard : public QObject
{
    Q_OBJECT

    JourneyScreen m_screen;

private slots:
    void initTestCase()
    {
        const QString missing = m_screen.start();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
    void cleanupTestCase() { m_screen.stop(); }
    void init() { startAsNewUser(); }

    void keyboardAloneLeavesTheFirstStep()
    {
        StandInRuntime runtime;
        QVERIFY(runtime.waitUntilUp());
        JourneyApp app(m_screen.server->display(), {});
        XDisplay &x = *m_screen.x;
        const QStringList cards{QStringLiteral("Microphone"), QStringLiteral("Camera"),
                                QStringLiteral("Accessibility")};
        QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
            return std::all_of(cards.cbegin(), cards.cend(), [&](const QString &c) { return cardAsks(list, c); });
        }));
        // The user clicks into the window, away from any control.
        QVERIFY(clickOn(x, app, "QWidget", QStringLiteral("Private")));

        // The first Tab rings the first card; Next, disabled, is passed over.
        for (const QString &expected : cards + QStringList{cards.constFirst()}) {
            const auto stop = tabOnce(x, app);
            QVERIFY(stop);
            QCOMPARE(stop->name, expected);
        }

        // Space and Return ask for a permission; the runtime grants it. The granted card
        // hands its focus and its ring on to the next card that still asks, and the next
        // Tab goes on from there; the last card left keeps its ring.
        const auto grant = [&](const QString &card, xcb_keysym_t key) {
            x.key(key);
            return app.waitUntil([&](const QList<Widget> &list) { return !cardAsks(list, card); });
        };
        QVERIFY(grant(cards[0], kSpace));
        QVERIFY(ringedAt(x, app, cards[1]));
        const auto stop = tabOnce(x, app);
        QVERIFY(stop);
        QCOMPARE(stop->name, cards[2]);
        QVERIFY(grant(cards[2], kReturn));
        QVERIFY(ringedAt(x, app, cards[1]));
        QVERIFY(grant(cards[1], kSpace));
        QVERIFY(app.waitFor("QAbstractButton", QStringLiteral("Next")));
        QVERIFY(tabTo(x, app, QStringLiteral("Next")));
        x.key(kReturn);
        QVERIFY(app.waitUntilShown("GazeSetupView"));

        // The next step too: Tab goes through its controls as they are shown, top to
        // bottom, then the footer's buttons left to right.
        const QList<std::function<bool(const Widget &)>> order{
            [](const Widget &w) { return w.is("CameraRowView"); },
            [](const Widget &w) { return w.is("DisplayMapCard"); },
            [](const Widget &w) { return w.reads(QStringLiteral("Back")); },
            [](const Widget &w) { return w.reads(QStringLiteral("Start calibration")); }};
        for (const auto &expected : order) {
            const auto gazeStop = tabOnce(x, app);
            QVERIFY(gazeStop);
            QVERIFY2(expected(*gazeStop), qPrintable(gazeStop->classes.constFirst() + " " + gazeStop->name));
        }
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }

    // The full-screen run gives the window new native flags and then its old ones back.
    void keyboardAloneFinishesAfterAFailedCalibration()
    {
        StandInRuntime runtime;
        QVERIFY(runtime.waitUntilUp());
        const QString script =
            writeCalibrationScript({step("stderr", QStringLiteral("camera could not be opened\n")), step("exit", 1)});
        const QString record = isolatedRoot() + QStringLiteral("/calibration-record.jsonl");
        QFile::remove(record);
        JourneyApp app(m_screen.server->display(), {QStringLiteral("--launched-by-quillmere")},
                       {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script,
                        QStringLiteral("QUILLMERE_TEST_CALIBRATION_RECORD=") + record});
        XDisplay &x = *m_screen.x;
        QVERIFY(walkToCalibration(x, app));
        QVERIFY(app.waitUntilShown("CalibrationFailureStateView"));

        QVERIFY(tabTo(x, app, QStringLiteral("Back")));
        QVERIFY(tabTo(x, app, QStringLiteral("Try calibration again")));
        writeCalibrationScript({step("write_model", true), step("exit", 0)});
        x.key(kReturn);
        QVERIFY(app.waitFor("QAbstractButton", QStringLiteral("Done")));
        QCOMPARE(calibrationRuns(record).size(), 2);
        QVERIFY(tabTo(x, app, QStringLiteral("Done")));
        x.key(kReturn);
        QVERIFY2(app.waitUntilShown("SettingsShellView"), "no settings window after Done");

        // The last question is modal: Tab goes round its two switches and Done only.
        std::optional<Widget> prompt;
        QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
            const auto found = std::find_if(list.cbegin(), list.cend(),
                                            [](const Widget &w) { return w.is("AnalyticsOptInPromptView"); });
            prompt = found == list.cend() ? std::nullopt : std::optional<Widget>(*found);
            return prompt.has_value();
        }));
        QSet<QString> stops;
        for (int i = 0; i < 4; ++i) {
            const auto stop = tabOnce(x, app);
            QVERIFY(stop);
            QVERIFY2(prompt->rect.contains(stop->rect), qPrintable(stop->classes.constFirst() + " " + stop->name));
            stops << QStringLiteral("%1 %2,%3").arg(stop->classes.constFirst()).arg(stop->rect.x()).arg(stop->rect.y());
        }
        QCOMPARE(stops.size(), 3);
        QVERIFY(tabTo(x, app, QStringLiteral("Done")));
        x.key(kSpace);
        QVERIFY(app.waitUntilShown("AnalyticsOptInPromptView", false));
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }

    // The report sheet at 760x520 from the keyboard alone: Space on a transcript's report
    // button opens it; Tab goes round every control of the sheet and Shift+Tab the other
    // way, each one ringed on the screen inside the sheet, in the order the sheet shows
    // them, back to where the walk began. The app's long name leaves the clip chip in.
    void keyboardAloneWalksTheReportSheet()
    {
        constexpr xcb_keysym_t kShift = 0xffe1;
        constexpr xcb_keysym_t kEscape = 0xff1b;
        const QJsonObject transcript{
            {QStringLiteral("id"), QStringLiteral("journey-report")},
            {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
            {QStringLiteral("inserted_text"), QStringLiteral("send it to jon smith")},
            {QStringLiteral("app_name"),
             QStringLiteral("An Application With A Name Much Longer Than Its Row Has Room")},
            {QStringLiteral("window_title"), QStringLiteral("Chat with Ann")},
            {QStringLiteral("audio_relative_path"), QStringLiteral("day/clip.wav")},
            {QStringLiteral("audio_duration_ms"), 2400}};
        QVERIFY(
            writeFileMakingFolder(paths::transcriptHistoryFileURL(), QJsonDocument(QJsonArray{transcript}).toJson()));
        QVERIFY(writeFileMakingFolder(paths::transcriptAudioDirectoryURL() + QStringLiteral("/day/clip.wav"),
                                      QByteArrayLiteral("RIFF clip")));
        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("transcripts")});
        XDisplay &x = *m_screen.x;
        QVERIFY(app.waitFor("QAbstractButton", QStringLiteral("Report transcript")));
        std::optional<Widget> window;
        QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
            const auto found =
                std::find_if(list.cbegin(), list.cend(), [](const Widget &w) { return w.is("SettingsShellView"); });
            window = found == list.cend() ? std::nullopt : std::optional<Widget>(*found);
            return window.has_value();
        }));
        QCOMPARE(window->rect.size(), QSize(760, 520));
        // The user clicks into the window below the one transcript, then tabs to its
        // report button and presses Space.
        x.click(window->rect.bottomRight() - QPoint(12, 12));
        bool onReport = false;
        for (int press = 0; press < 60 && !onReport; ++press) {
            x.key(kTab);
            onReport = app.waitUntil([&](const QList<Widget> &list) { return focusedIn(list).has_value(); }) &&
                       focusedIn(app.widgets())->reads(QStringLiteral("Report transcript"));
        }
        QVERIFY2(onReport, "Tab never reached the report button");
        x.key(kSpace);
        std::optional<Widget> sheet;
        QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
            const auto found = std::find_if(list.cbegin(), list.cend(),
                                            [](const Widget &w) { return w.is("TranscriptFeedbackComposerView"); });
            sheet = found == list.cend() ? std::nullopt : std::optional<Widget>(*found);
            return sheet.has_value();
        }));

        // A stop is known by its class and its name: its place changes as the form scrolls.
        const auto key = [](const Widget &w) { return w.classes.value(0) + u' ' + w.name + u' ' + w.text; };
        const auto readsAfter = [](const QRect &a, const QRect &b) {
            const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
            return sameLine ? b.left() >= a.right() : b.top() >= a.bottom();
        };
        QStringList faults;
        QString start;
        // One Tab (Shift+Tab when `back`) from the stop `from`: the next stop, ringed on the
        // screen inside the sheet and, but where the walk goes round the end of the sheet,
        // after (before) `from` as the screen shows both now.
        // A text box's viewport answers that it has the focus too: the stop is the outer one.
        const auto focusedStop = [](const QList<Widget> &list) {
            std::optional<Widget> outer;
            for (const Widget &w : list) {
                if (w.focused && (!outer || w.rect.contains(outer->rect)))
                    outer = w;
            }
            return outer;
        };
        const auto step = [&](const Widget &from, bool back, bool goesRound) -> std::optional<Widget> {
            std::optional<Widget> now;
            if (back)
                x.keyWith(kShift, kTab);
            else
                x.key(kTab);
            if (!app.waitUntil([&](const QList<Widget> &list) {
                    now = focusedStop(list);
                    return now && key(*now) != key(from);
                })) {
                qWarning() << "Tab moved the focus nowhere";
                return std::nullopt;
            }
            if (!showsRing(x, *now))
                return std::nullopt;
            if (!sheet->rect.contains(now->rect))
                faults << key(*now) + QStringLiteral(" is outside the sheet");
            // Tab from the last stop comes back to the first.
            if (!goesRound && !(!back && key(*now) == start)) {
                const QList<Widget> shown = app.widgets();
                const auto left =
                    std::find_if(shown.cbegin(), shown.cend(), [&](const Widget &w) { return key(w) == key(from); });
                if (left == shown.cend() || left->rect.isEmpty())
                    faults << key(from) + QStringLiteral(" went out of view");
                else if (!(back ? readsAfter(now->rect, left->rect) : readsAfter(left->rect, now->rect)))
                    faults << key(*now) + QStringLiteral(" is out of the reading order");
            }
            return now;
        };
        const auto nameOf = [](const Widget &w) { return w.name.isEmpty() ? w.text : w.name; };

        // Forward from the form, which holds the focus as the sheet opens, round to the first stop.
        std::optional<Widget> form;
        QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
            form = focusedStop(list);
            return form && form->window == sheet->window;
        }));
        QVERIFY2(form->classes.value(0) == QStringLiteral("QWidget"), qPrintable(key(*form)));
        std::optional<Widget> stop = step(*form, false, true);
        QVERIFY(stop);
        start = key(*stop);
        QList<Widget> forward;
        while (forward.size() < 30) {
            forward << *stop;
            const std::optional<Widget> next = step(*stop, false, false);
            QVERIFY(next);
            stop = next;
            if (key(*stop) == start)
                break;
        }
        QStringList names;
        for (const Widget &w : forward)
            names << nameOf(w);
        QCOMPARE(names,
                 (QStringList{QStringLiteral("2.4s"), QStringLiteral("Quillmere transcript"),
                              QStringLiteral("Line break"), QStringLiteral("Paragraph"), QStringLiteral("Bullets"),
                              QStringLiteral("Numbered"), QStringLiteral("Expected output"), QStringLiteral("Notes"),
                              QStringLiteral("Include app and window context"), QStringLiteral("Include audio clip"),
                              QStringLiteral("Cancel"), QStringLiteral("Save Local Copy"),
                              QStringLiteral("Submit Feedback")}));

        // Backward, round the end first, back to the first stop.
        QStringList backward;
        for (int press = 0; press < forward.size(); ++press) {
            const std::optional<Widget> next = step(*stop, true, press == 0);
            QVERIFY(next);
            stop = next;
            backward.prepend(nameOf(*stop));
        }
        QCOMPARE(key(*stop), start);
        QCOMPARE(backward, names);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));

        // Escape closes the sheet.
        x.key(kEscape);
        QVERIFY(app.waitUntilShown("TranscriptFeedbackComposerView", false));
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyKeyboard)
#include "tst_journeykeyboard.moc"
