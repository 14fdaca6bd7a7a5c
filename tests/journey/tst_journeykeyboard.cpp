#include "Journey.h"

#include <QDate>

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

// Tabs until the control that reads `label` has focus, each stop on the way ringed; gives
// that control.
std::optional<Widget> tabTo(XDisplay &x, JourneyApp &app, const QString &label, int stops = 8)
{
    for (int stop = 0; stop < stops; ++stop) {
        const auto widget = tabOnce(x, app);
        if (!widget)
            return std::nullopt;
        if (widget->reads(label))
            return widget;
    }
    qWarning().noquote() << "Tab never reached" << label;
    return std::nullopt;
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
class TestJourneyKeyboard : public JourneyTestCase
{
    Q_OBJECT

private slots:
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
        // The card granted last hands its focus and ring on to Next, enabled with it.
        QVERIFY(grant(cards[1], kSpace));
        QVERIFY(ringedAt(x, app, QStringLiteral("Next")));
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
        QVERIFY2(app.waitUntilShown("SettingsShellView"), "no settings window after the calibration");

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
        // Return presses Done, the card's default button, wherever the focus is in it.
        x.key(kReturn);
        QVERIFY(app.waitUntilShown("AnalyticsOptInPromptView", false));
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }

    // A keyboard action leaves the ring on the control that keeps the focus: a menu item
    // chosen with Return (the menu's own window takes the focus meanwhile), a recording
    // started and ended from the keyboard, the sidebar toggle pressed twice.
    void ringStaysAfterKeyboardActions_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::newRow("camera menu") << QStringLiteral("home") << QStringLiteral("Camera");
        QTest::newRow("microphone menu") << QStringLiteral("home") << QStringLiteral("Microphone");
        QTest::newRow("keep ready menu") << QStringLiteral("models") << QStringLiteral("Keep models ready");
        QTest::newRow("record") << QStringLiteral("shortcuts") << QStringLiteral("Record");
        QTest::newRow("sidebar toggle") << QStringLiteral("home") << QStringLiteral("Toggle sidebar");
        QTest::newRow("transcript deleted") << QStringLiteral("transcripts") << QStringLiteral("More options");
    }

    void ringStaysAfterKeyboardActions()
    {
        QFETCH(QString, page);
        QFETCH(QString, control);
        constexpr xcb_keysym_t kDown = 0xff54;
        constexpr xcb_keysym_t kEscape = 0xff1b;
        QJsonArray history;
        for (const char *id : {"A", "B", "C"}) {
            history.append(
                QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                            {QStringLiteral("created_at"),
                             QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("T09:00:00Z")},
                            {QStringLiteral("inserted_text"), QStringLiteral("Transcript %1").arg(QLatin1String(id))},
                            {QStringLiteral("app_name"), QStringLiteral("Notes")}});
        }
        QVERIFY(writeFileMakingFolder(paths::transcriptHistoryFileURL(), QJsonDocument(history).toJson()));
        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), page});
        XDisplay &x = *m_screen.x;
        QVERIFY(app.waitUntilShown("SettingsShellView"));
        const std::optional<Widget> target = tabTo(x, app, control, 40);
        QVERIFY(target);
        const auto focusedIs = [&](const Widget &expected) {
            return app.waitUntil([&](const QList<Widget> &list) {
                const auto now = focusedIn(list);
                return now && sameWidget(*now, expected);
            });
        };
        const auto menuShown = [&](bool shown) {
            return app.waitUntil([&](const QList<Widget> &list) {
                return std::any_of(list.cbegin(), list.cend(), [](const Widget &w) { return w.is("QMenu"); }) == shown;
            });
        };

        if (control == QLatin1String("Record")) {
            x.key(kSpace);
            QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
                return std::none_of(list.cbegin(), list.cend(),
                                    [&](const Widget &w) { return sameWidget(w, *target); });
            }));
            x.key(kEscape);
            QVERIFY(focusedIs(*target));
            QVERIFY(showsRing(x, *target));
            // The next stop is the one after the record button, not the button again.
            const auto next = tabOnce(x, app);
            QVERIFY(next);
            QVERIFY(!sameWidget(*next, *target));
        } else if (control == QLatin1String("Toggle sidebar")) {
            // The toggle moves with the sidebar's edge, and keeps the focus, the ring and
            // Space both ways.
            for (int press = 0; press < 2; ++press) {
                const Widget before = *focusedIn(app.widgets());
                x.key(kSpace);
                std::optional<Widget> moved;
                QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
                    moved = focusedIn(list);
                    return moved && moved->reads(control) && moved->rect.x() != before.rect.x();
                }));
                QVERIFY(showsRing(x, *moved));
            }
            // Rebuilt for each state: back where it began, under the focus.
            const std::optional<Widget> back = focusedIn(app.widgets());
            QVERIFY(back && back->reads(control) && back->rect == target->rect);
        } else {
            const auto rowsLeft = [&](const QList<Widget> &list) {
                return std::count_if(list.cbegin(), list.cend(), [&](const Widget &w) { return w.reads(control); });
            };
            const auto rows = rowsLeft(app.widgets());
            x.key(kSpace);
            QVERIFY(menuShown(true));
            x.key(kDown);
            x.key(kReturn);
            QVERIFY(menuShown(false));
            if (page == QLatin1String("transcripts")) {
                // "Delete" removes the row: the focus and its ring go on to a control
                // still shown.
                std::optional<Widget> now;
                QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
                    now = focusedIn(list);
                    return rowsLeft(list) == rows - 1 && now;
                }));
                QVERIFY(showsRing(x, *now));
            } else {
                QVERIFY(focusedIs(*target));
                QVERIFY(showsRing(x, *target));
            }
        }
    }

    // A control of a page pressed from the keyboard leads the focus and its ring to the
    // first control of the page it opens: "Edit shortcuts" on the home page, with Return or
    // Space, rings the shortcuts page's first control (Backtab leaves the page from there).
    // A sidebar row keeps the focus and its ring.
    void keyboardPressLeadsTheRingOn_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<uint>("key");
        QTest::addColumn<bool>("intoPage");
        QTest::newRow("Edit shortcuts, Return") << QStringLiteral("Edit shortcuts") << uint(kReturn) << true;
        QTest::newRow("Edit shortcuts, Space") << QStringLiteral("Edit shortcuts") << uint(kSpace) << true;
        QTest::newRow("sidebar row, Return") << QStringLiteral("Shortcuts") << uint(kReturn) << false;
    }

    void keyboardPressLeadsTheRingOn()
    {
        QFETCH(QString, control);
        QFETCH(uint, key);
        QFETCH(bool, intoPage);
        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("home")});
        XDisplay &x = *m_screen.x;
        QVERIFY(app.waitUntilShown("HomePageView"));
        const std::optional<Widget> target = tabTo(x, app, control, 40);
        QVERIFY(target);
        x.key(xcb_keysym_t(key));
        QVERIFY(app.waitUntilShown("ShortcutsPageView"));
        const auto inPage = [](const QList<Widget> &list, const Widget &stop) {
            return std::any_of(list.cbegin(), list.cend(), [&](const Widget &w) {
                return w.is("ShortcutsPageView") && w.frame.contains(stop.frame);
            });
        };
        std::optional<Widget> now;
        const bool led = app.waitUntil([&](const QList<Widget> &list) {
            now = focusedIn(list);
            return now && (intoPage ? inPage(list, *now) : sameWidget(*now, *target));
        });
        QVERIFY2(led, qPrintable(now ? describe(*now) : QStringLiteral("no focus")));
        const std::optional<Stop> ringed = settled(x, app, now->id);
        QVERIFY(ringed);
        if (intoPage) {
            const auto back = step(x, app, now->id, true);
            QVERIFY(back);
            QVERIFY2(regionOf(back->widget, back->widgets) != Region::page, qPrintable(describe(back->widget)));
        }
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }

    // The vocabulary page at the window's default size with a thousand terms: Tab from
    // the add field reaches the list, the arrows move its ringed row, and Delete removes
    // that row's term; the ring stays on screen, on the row that took its place. Return
    // opens a row's editor on its first field, ringed; Tab rings both fields along their
    // edges.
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
        QVERIFY(app.waitUntil([](const QList<Widget> &list) {
            const std::optional<Widget> field = focusedIn(list);
            return field && field->is("QLineEdit");
        }));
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
        // Escape goes where the focus is: wait until the editor has taken it.
        QVERIFY(app.waitUntil([](const QList<Widget> &list) {
            const auto editor =
                std::find_if(list.cbegin(), list.cend(), [](const Widget &w) { return w.is("VocabularyEditorView"); });
            const auto now = focusedIn(list);
            return editor != list.cend() && now && editor->frame.contains(now->frame);
        }));
        // Tab reaches both fields of the sheet, each ringed along its edge on the screen
        // (its selected text is blue too, but the text keeps clear of the field's edges).
        const auto ringedAlongItsEdges = [&](const Widget &field) {
            const QDeadlineTimer deadline(kLoadedWaitMs);
            while (!deadline.hasExpired()) {
                const QImage image = x.grab(field.rect);
                const int right = image.width() - 1;
                int count = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (const int column : {0, 1, 2, right - 2, right - 1, right}) {
                        const QRgb pixel = image.pixel(column, y);
                        count += qBlue(pixel) >= 150 && qBlue(pixel) - qRed(pixel) >= 40 ? 1 : 0;
                    }
                }
                if (count >= kRingPixels)
                    return true;
                QTest::qWait(20);
            }
            return false;
        };
        // Opened from the keyboard, the sheet has its first field focused and ringed.
        const std::optional<Widget> opened = focusedIn(app.widgets());
        QVERIFY(opened && opened->is("QLineEdit"));
        QCOMPARE(opened->name, QStringLiteral("Preferred word"));
        QVERIFY(ringedAlongItsEdges(*opened));
        QStringList ringedFields;
        for (int press = 0; press < 6 && ringedFields.size() < 2; ++press) {
            const auto stop = tabOnce(x, app);
            QVERIFY(stop);
            if (stop->is("QLineEdit")) {
                QVERIFY2(ringedAlongItsEdges(*stop), qPrintable(stop->name));
                if (!ringedFields.contains(stop->name))
                    ringedFields << stop->name;
            }
        }
        ringedFields.sort();
        QCOMPARE(ringedFields, (QStringList{QStringLiteral("Heard as"), QStringLiteral("Preferred word")}));
        x.key(kEscape);
        QVERIFY(app.waitUntilShown("VocabularyEditorView", false));
        QVERIFY(ringShown([&](const QRect &now) { return now == *ring; }));
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }

    // The report sheet at 760x520 from the keyboard alone: Space on a transcript's report
    // button opens it with its first control ringed; Tab goes round every control of the
    // sheet and Shift+Tab the other way, each one ringed on the screen inside the sheet, in
    // the order the sheet shows them, back to where the walk began. The app's long name
    // leaves the clip chip in.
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
                x.key(kTab, kShift);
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

        // Opened from the keyboard, the sheet has its first control focused and ringed; the
        // walk goes forward from there round to it.
        std::optional<Widget> stop;
        QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
            stop = focusedStop(list);
            return stop && stop->window == sheet->window;
        }));
        QVERIFY(showsRing(x, *stop));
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

        // Escape closes the sheet; the focus is back on the report button, with its ring.
        x.key(kEscape);
        QVERIFY(app.waitUntilShown("TranscriptFeedbackComposerView", false));
        QVERIFY(ringedAt(x, app, QStringLiteral("Report transcript")));
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isRunning(), kLoadedWaitMs);
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyKeyboard)
#include "tst_journeykeyboard.moc"
