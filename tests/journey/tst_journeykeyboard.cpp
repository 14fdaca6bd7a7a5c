#include "Journey.h"

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

namespace {

constexpr xcb_keysym_t kTab = 0xff09;
constexpr xcb_keysym_t kSpace = 0x20;
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kShift = 0xffe1;
// A ring is two points of blue all around its control; a border or a hover is grey.
constexpr int kRingPixels = 40;

std::optional<Widget> focusedIn(const QList<Widget> &widgets)
{
    const auto found = std::find_if(widgets.cbegin(), widgets.cend(), [](const Widget &w) { return w.focused; });
    return found == widgets.cend() ? std::nullopt : std::optional<Widget>(*found);
}

bool sameWidget(const Widget &a, const Widget &b)
{
    return a.id == b.id;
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

// The parts of the settings window, in the order Tab goes through them: the sidebar's
// column with its toggle at the top, the rest of the titlebar above the page, the page.
enum class Region { toggle, sidebar, titlebar, page, elsewhere };

Region regionOf(const Widget &stop, const QList<Widget> &widgets)
{
    const auto inside = [&](const char *cls) {
        return std::any_of(widgets.cbegin(), widgets.cend(),
                           [&](const Widget &w) { return w.is(cls) && w.frame.contains(stop.frame); });
    };
    if (inside("TitlebarSidebarToggleContent"))
        return Region::toggle;
    if (inside("SettingsSidebarView"))
        return Region::sidebar;
    if (inside("TitlebarStrip"))
        return Region::titlebar;
    if (stop.content && inside("SettingsShellView"))
        return Region::page;
    return Region::elsewhere;
}

QString describe(const Widget &w)
{
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(w.classes.value(0), w.name.isEmpty() ? w.text : w.name)
        .arg(w.frame.x())
        .arg(w.frame.y())
        .arg(w.frame.width())
        .arg(w.frame.height());
}

// Empty when the widget shows whole: inside the view of the scroll areas it sits in and
// inside the settings window; otherwise what is wrong.
QString notShownWhole(const Widget &stop, const QList<Widget> &widgets)
{
    if (stop.frame.isEmpty())
        return QStringLiteral("no size");
    if (stop.viewport && !stop.viewport->contains(stop.frame))
        return QStringLiteral("outside its view %1,%2 %3x%4")
            .arg(stop.viewport->x())
            .arg(stop.viewport->y())
            .arg(stop.viewport->width())
            .arg(stop.viewport->height());
    const auto shell =
        std::find_if(widgets.cbegin(), widgets.cend(), [](const Widget &w) { return w.is("SettingsShellView"); });
    if (shell == widgets.cend() || !shell->frame.contains(stop.frame))
        return QStringLiteral("outside the window");
    return {};
}

// A stop as the walk saw it once it settled, with everything on the screen then.
struct Stop {
    Widget widget;
    QList<Widget> widgets;
};

// Waits until the focused widget `id` shows whole with its ring drawn, as the user sees it;
// a warning says what is still wrong when it does not.
std::optional<Stop> settled(XDisplay &x, JourneyApp &app, const QString &id)
{
    const QDeadlineTimer deadline(kLoadedWaitMs);
    QString wrong;
    while (!deadline.hasExpired() && app.isRunning()) {
        const QList<Widget> widgets = app.widgets();
        const auto found =
            std::find_if(widgets.cbegin(), widgets.cend(), [&](const Widget &w) { return w.id == id && w.focused; });
        if (found == widgets.cend()) {
            wrong = QStringLiteral("the focus left it");
        } else {
            wrong = notShownWhole(*found, widgets);
            if (wrong.isEmpty() && ringPixels(x, *found) >= kRingPixels)
                return Stop{*found, widgets};
            if (wrong.isEmpty())
                wrong = QStringLiteral("no ring on ") + describe(*found);
            else
                wrong = describe(*found) + QStringLiteral(": ") + wrong;
        }
        QTest::qWait(20);
    }
    qWarning().noquote() << wrong;
    return std::nullopt;
}

// Tab (Backtab with `backward`) once: the focus moves on from `from`, and the stop it
// reaches settles in view with its ring.
std::optional<Stop> step(XDisplay &x, JourneyApp &app, const QString &from, bool backward)
{
    if (backward)
        x.key(kTab, kShift);
    else
        x.key(kTab);
    QString id;
    if (!app.waitUntil([&](const QList<Widget> &list) {
            const auto now = focusedIn(list);
            id = now ? now->id : QString();
            return now && now->id != from;
        })) {
        qWarning() << (backward ? "Backtab" : "Tab") << "moved the focus nowhere";
        return std::nullopt;
    }
    return settled(x, app, id);
}

// Waits until nothing on the screen moves between two looks (a disclosure's animation
// has ended).
bool waitUntilStill(JourneyApp &app)
{
    const auto frames = [](const QList<Widget> &widgets) {
        QList<QPair<QString, QRect>> all;
        for (const Widget &w : widgets)
            all.append({w.id, w.frame});
        return all;
    };
    QList<QPair<QString, QRect>> last;
    return app.waitUntil([&](const QList<Widget> &widgets) {
        const auto now = frames(widgets);
        return std::exchange(last, now) == now;
    });
}

// Whether `b` reads after `a` in a page: on a later line, or on the same line (each
// starts above the other's middle) to its right or inside it.
bool readsAfter(const QRect &a, const QRect &b)
{
    const bool sameLine = b.top() < a.top() + a.height() / 2 && a.top() < b.top() + b.height() / 2;
    if (sameLine)
        return b.left() >= a.left();
    return b.top() > a.top();
}

// Empty when `next` follows `previous` in the order a reader sees them; otherwise why not.
QString outOfOrder(const Stop &previous, const Stop &next)
{
    const Region from = regionOf(previous.widget, previous.widgets);
    const Region to = regionOf(next.widget, next.widgets);
    const QString pair = describe(previous.widget) + QStringLiteral(" then ") + describe(next.widget);
    if (to == Region::elsewhere)
        return QStringLiteral("outside the sidebar, titlebar and page: ") + pair;
    if (to < from)
        return QStringLiteral("back to an earlier part of the window: ") + pair;
    if (to > from)
        return {};
    switch (to) {
    case Region::sidebar:
        return next.widget.frame.top() > previous.widget.frame.top() ? QString()
                                                                     : QStringLiteral("up the sidebar: ") + pair;
    case Region::titlebar:
        return next.widget.frame.left() > previous.widget.frame.left()
                   ? QString()
                   : QStringLiteral("leftwards in the titlebar: ") + pair;
    case Region::page:
        return readsAfter(QRect(*previous.widget.content, previous.widget.frame.size()),
                          QRect(*next.widget.content, next.widget.frame.size()))
                   ? QString()
                   : QStringLiteral("against the reading order of the page: ") + pair;
    default:
        return QStringLiteral("two stops in the toggle's place: ") + pair;
    }
}

// Transcripts and vocabulary terms for the pages that list them.
void seedTranscriptsAndTerms()
{
    QJsonArray history;
    for (int i = 0; i < 3; ++i) {
        history.append(
            QJsonObject{{QStringLiteral("id"), QStringLiteral("entry-%1").arg(i)},
                        {QStringLiteral("created_at"),
                         QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("T09:0%1:00Z").arg(i)},
                        {QStringLiteral("inserted_text"), QStringLiteral("Dictated line number %1.").arg(i + 1)},
                        {QStringLiteral("app_name"), QStringLiteral("Notes")},
                        {QStringLiteral("window_title"), QStringLiteral("Draft")}});
    }
    QVERIFY(writeFileMakingFolder(paths::transcriptHistoryFileURL(), QJsonDocument(history).toJson()));
    QJsonArray entries;
    for (const QString &word : {QStringLiteral("Quillmere"), QStringLiteral("Kay"), QStringLiteral("Xvfb")}) {
        entries.append(QJsonObject{{QStringLiteral("id"), word.toLower()},
                                   {QStringLiteral("original_word"), word.toLower()},
                                   {QStringLiteral("replacement_word"), word},
                                   {QStringLiteral("source"), QStringLiteral("manual")},
                                   {QStringLiteral("state"), QStringLiteral("active")},
                                   {QStringLiteral("occurrences"), 2}});
    }
    QVERIFY(writeFileMakingFolder(
        paths::vocabularyFileURL(),
        QJsonDocument(QJsonObject{{QStringLiteral("schema_version"), 2}, {QStringLiteral("entries"), entries}})
            .toJson()));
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

    void settingsPagesTabInReadingOrder_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("pageView");
        // Disclosures the walk opens with Space as it reaches them.
        QTest::addColumn<QStringList>("reveal");
        // Taller than the window: the walk scrolls to reach its last controls.
        QTest::addColumn<bool>("longPage");
        QTest::newRow("home") << QStringLiteral("home") << QByteArray("HomePageView") << QStringList() << false;
        QTest::newRow("devices") << QStringLiteral("devices") << QByteArray("DevicesPageView") << QStringList()
                                 << false;
        QTest::newRow("transcripts") << QStringLiteral("transcripts") << QByteArray("TranscriptHistoryRowView")
                                     << QStringList() << false;
        QTest::newRow("vocabulary") << QStringLiteral("vocabulary") << QByteArray("VocabularyPageView") << QStringList()
                                    << false;
        QTest::newRow("shortcuts") << QStringLiteral("shortcuts") << QByteArray("ShortcutsPageView")
                                   << QStringList{QStringLiteral("Zone layouts"), QStringLiteral("Window arrangement"),
                                                  QStringLiteral("Move between monitors")}
                                   << true;
        QTest::newRow("models") << QStringLiteral("models") << QByteArray("ModelsPageView") << QStringList() << true;
        QTest::newRow("about") << QStringLiteral("about") << QByteArray("AboutPageView") << QStringList() << true;
    }

    // At 760x520, Tab goes through every control of the settings window once round, in
    // the order a reader sees them (the sidebar's toggle and rows, the titlebar, the page
    // top to bottom; content opened with Space right after what opened it), each one
    // scrolled into view with its ring drawn; Backtab goes the same way back.
    void settingsPagesTabInReadingOrder()
    {
        QFETCH(QString, page);
        QFETCH(QByteArray, pageView);
        QFETCH(QStringList, reveal);
        QFETCH(bool, longPage);
        seedTranscriptsAndTerms();
        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), page});
        XDisplay &x = *m_screen.x;
        QVERIFY(app.waitUntilShown(pageView.constData()));
        const QList<Widget> opened = app.widgets();
        const auto shell =
            std::find_if(opened.cbegin(), opened.cend(), [](const Widget &w) { return w.is("SettingsShellView"); });
        QVERIFY(shell != opened.cend());
        QCOMPARE(shell->frame.size(), QSize(760, 520));
        // No control holds an unseen focus as the window opens.
        const auto first = focusedIn(opened);
        QVERIFY2(!first || first->is("SettingsShellView"), qPrintable(first ? describe(*first) : QString()));

        QList<Stop> stops;
        int beyondFirstView = 0;
        QSet<QString> shownBefore;
        QString revealedBy;
        QString from = first ? first->id : QString();
        for (;;) {
            QVERIFY2(stops.size() < 250, "Tab never came back to the first control");
            const auto stop = step(x, app, from, false);
            QVERIFY2(stop, qPrintable(QStringLiteral("after %1 stops").arg(stops.size())));
            from = stop->widget.id;
            if (!stops.isEmpty() && from == stops.constFirst().widget.id)
                break;
            if (stops.isEmpty())
                QVERIFY2(regionOf(stop->widget, stop->widgets) == Region::toggle, qPrintable(describe(stop->widget)));
            else
                QVERIFY2(outOfOrder(stops.constLast(), *stop).isEmpty(),
                         qPrintable(outOfOrder(stops.constLast(), *stop)));
            // Below the first view: the page had to scroll to show it.
            if (regionOf(stop->widget, stop->widgets) == Region::page &&
                stop->widget.content->y() + stop->widget.frame.height() > stop->widget.viewport->height())
                ++beyondFirstView;
            stops.append(*stop);
            if (!revealedBy.isEmpty()) {
                // Right after what opened it: one of the controls it showed.
                QVERIFY2(!shownBefore.contains(from),
                         qPrintable(describe(stop->widget) + QStringLiteral(" after ") + revealedBy));
                revealedBy.clear();
            }
            if (reveal.contains(stop->widget.name)) {
                shownBefore.clear();
                for (const Widget &w : app.widgets())
                    shownBefore.insert(w.id);
                revealedBy = stop->widget.name;
                x.key(kSpace);
                QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
                    return std::any_of(list.cbegin(), list.cend(),
                                       [&](const Widget &w) { return !shownBefore.contains(w.id); });
                }));
                QVERIFY(waitUntilStill(app));
            }
        }
        QVERIFY2(std::any_of(stops.cbegin(), stops.cend(),
                             [](const Stop &s) { return regionOf(s.widget, s.widgets) == Region::page; }),
                 "Tab never reached the page");
        QVERIFY2(!longPage || beyondFirstView > 0,
                 "no control below the first view: the page is shorter than expected");

        QStringList walk;
        for (const Stop &stop : std::as_const(stops))
            walk << describe(stop.widget);
        qInfo().noquote() << stops.size() << "stops:" << walk.join(QStringLiteral("; "));

        // Back the same way, from the first stop round to it again.
        const auto reaches = [&](bool backward, qsizetype index) {
            const auto stop = step(x, app, from, backward);
            if (!stop)
                return false;
            from = stop->widget.id;
            if (from == stops.at(index).widget.id)
                return true;
            qWarning().noquote() << describe(stop->widget) << "instead of" << describe(stops.at(index).widget);
            return false;
        };
        for (qsizetype i = stops.size() - 1; i >= 0; --i)
            QVERIFY2(reaches(true, i), qPrintable(QStringLiteral("Backtab %1 stops before the first").arg(i)));
        // Into the page from the titlebar and from the sidebar while it is scrolled to its
        // other end: its last control, then its first, each scrolled into view.
        QVERIFY2(reaches(true, stops.size() - 1), "Backtab from the first stop");
        QVERIFY2(reaches(false, 0), "Tab from the last stop");
        for (qsizetype i = 1;
             i < stops.size() && regionOf(stops.at(i - 1).widget, stops.at(i - 1).widgets) != Region::page; ++i)
            QVERIFY2(reaches(false, i), qPrintable(QStringLiteral("Tab to stop %1 again").arg(i)));
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }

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
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyKeyboard)
#include "tst_journeykeyboard.moc"
