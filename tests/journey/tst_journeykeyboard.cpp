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

    // The vocabulary page at the window's default size with a thousand terms: Tab from
    // the add field reaches the list, the arrows move its ringed row, and Delete removes
    // that row's term; the ring stays on screen, on the row that took its place.
    void keyboardAloneRemovesVocabularyTerms()
    {
        constexpr xcb_keysym_t kUp = 0xff52;
        constexpr xcb_keysym_t kDown = 0xff54;
        constexpr xcb_keysym_t kDelete = 0xffff;
        constexpr xcb_keysym_t kEscape = 0xff1b;
        QByteArray entries;
        for (int i = 0; i < 1000; ++i) {
            entries +=
                QStringLiteral(R"(%1{"id":"id%2","replacement_word":"term%2","source":"manual","state":"manual"})")
                    .arg(i ? "," : "")
                    .arg(i)
                    .toUtf8();
        }
        QVERIFY(writeFileMakingFolder(paths::vocabularyFileURL(),
                                      R"({"schema_version": 5, "entries": [)" + entries + "]}"));
        const auto stored = [](int term) {
            QFile file(paths::vocabularyFileURL());
            return file.open(QIODevice::ReadOnly) &&
                   file.readAll().contains(QStringLiteral("\"term%1\"").arg(term).toUtf8());
        };
        StandInRuntime runtime;
        QVERIFY(runtime.waitUntilUp());
        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("vocabulary")});
        XDisplay &x = *m_screen.x;
        QVERIFY(app.waitUntilShown("VocabularyPageView"));
        QTRY_COMPARE_WITH_TIMEOUT(x.mappedWindows().size(), 1, kLoadedWaitMs);
        QCOMPARE(x.size(x.mappedWindows().constFirst()), QSize(760, 520));
        QVERIFY(app.waitFor("VocabularyEntryListView", QStringLiteral("Vocabulary"), false));

        // The list where the user sees it (the part the page's scroll area shows), and the
        // ring's blue within it: the ring is whole there once it is all inside.
        const auto shownList = [&]() -> std::optional<Widget> {
            const QList<Widget> list = app.widgets();
            const auto found = std::find_if(list.cbegin(), list.cend(),
                                            [](const Widget &w) { return w.is("VocabularyEntryListView"); });
            return found == list.cend() ? std::nullopt : std::optional<Widget>(*found);
        };
        const auto ringIn = [&](const QRect &area) {
            const QImage image = x.grab(area);
            QRect bounds;
            for (int y = 0; y < image.height(); ++y) {
                for (int column = 0; column < image.width(); ++column) {
                    const QRgb pixel = image.pixel(column, y);
                    if (qBlue(pixel) >= 150 && qBlue(pixel) - qRed(pixel) >= 40)
                        bounds |= QRect(column, y, 1, 1);
                }
            }
            return bounds.translated(area.topLeft());
        };
        // Waits until the screen shows a whole ring in the list that `moved` accepts.
        const auto ringShown = [&](const std::function<bool(const QRect &)> &moved) -> std::optional<QRect> {
            const QDeadlineTimer deadline(kLoadedWaitMs);
            while (!deadline.hasExpired()) {
                const auto list = shownList();
                if (list && list->focused) {
                    const QRect ring = ringIn(list->rect);
                    if (ring.height() > 20 && ring.top() > list->rect.top() && ring.bottom() < list->rect.bottom() &&
                        moved(ring))
                        return ring;
                }
                QTest::qWait(20);
            }
            return std::nullopt;
        };

        // The field is clicked; Tab goes past the disabled add button to the list.
        QVERIFY(clickOn(x, app, "QLineEdit", QString()));
        const auto stop = tabOnce(x, app);
        QVERIFY(stop);
        QVERIFY2(stop->is("VocabularyEntryListView"), qPrintable(stop->classes.constFirst() + " " + stop->name));
        auto ring = ringShown([](const QRect &) { return true; });
        QVERIFY(ring);

        // Two rows down and one up: the ring follows.
        const QList<std::pair<xcb_keysym_t, int>> moves{{kDown, 1}, {kDown, 1}, {kUp, -1}};
        for (const auto &[key, direction] : moves) {
            const int before = ring->top();
            x.key(key);
            ring = ringShown([&](const QRect &now) { return (now.top() - before) * direction > 0; });
            QVERIFY2(ring, "the ring did not follow the arrow");
        }

        // Delete removes the second term; its banner and the next row's ring are in view.
        x.key(kDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!stored(1), kLoadedWaitMs);
        QVERIFY(stored(0) && stored(2));
        const auto banner = app.waitFor("QLabel", QStringLiteral("Removed \u201Cterm1\u201D from your vocabulary."));
        QVERIFY2(banner, "the banner is not in view");
        ring = ringShown([](const QRect &) { return true; });
        QVERIFY(ring);

        // The ringed row is the next term: the next Delete removes it, and the ring stays.
        x.key(kDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!stored(2), kLoadedWaitMs);
        QVERIFY(stored(0) && stored(3));
        ring = ringShown([](const QRect &) { return true; });
        QVERIFY(ring);

        // Return opens the ringed row's editor; Escape closes it, and the ring is back.
        x.key(kReturn);
        QVERIFY(app.waitUntilShown("VocabularyEditorView"));
        x.key(kEscape);
        QVERIFY(app.waitUntilShown("VocabularyEditorView", false));
        QVERIFY(ringShown([&](const QRect &now) { return now == *ring; }));
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyKeyboard)
#include "tst_journeykeyboard.moc"
