/*
 * Shows each onboarding step, the analytics prompt and each listed settings page inside a window
 * at its 760x520 minimum and at 1470x956, after filling config, transcript history and vocabulary
 * files with long texts. It fails when a visible control sticks out of an ancestor, overlaps
 * another control, or names the Mac. misplacedControls climbs from each control to the window,
 * clipping its rectangle and keeping the visible part; overlappingControls then compares those
 * parts in pairs. The check repeats until layouts settle or three seconds pass, and the window is
 * saved as a PNG before the verdict so a failing layout can be inspected.
 */
#include "RenderSupport.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "app/RootView.h"
#include "components/ApplicationLook.h"
#include "components/FittedLabel.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "services/SettingsPages.h"
#include "transcripts/TranscriptsPageView.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPageView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

using namespace quillmere;

namespace {

// Texts as long as a careless runtime or a user may make them.
const QString kSendPhrase = QStringLiteral("please send this message right now, thanks"); // 42 characters
// Used as camera name, as microphone name with a suffix, and nowhere short enough to fit without
// wrapping or eliding.
const QString kLongName = QStringLiteral("Integrated Studio Webcam with Wide-Angle Lens, Privacy Shutter and "
                                         "Dual Microphones (USB 3.2 Gen 2, Port 4)");
// Long app name and long single word feed the transcript rows and vocabulary entries, where a word
// without spaces cannot wrap.
const QString kLongApp = QStringLiteral("A Remarkably Long Application Name From Somewhere Far Away");
const QString kLongWord = QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis-and-friends");

// A step selects an onboarding screen, a page selects a settings screen, and prompt forces the
// analytics preview; everyScreenFits uses settings mode exactly when page is set.
struct Case {
    std::optional<OnboardingStep> step;
    std::optional<SettingsPage> page;
    bool prompt = false;
};

// A failed QVERIFY here only returns from this helper; the files are written once for every row.
void writeJson(const QString &path, const QJsonDocument &document)
{
    QVERIFY(testing::writeFileMakingFolder(path, document.toJson()));
}

void writeLongTexts()
{
    // Always on: the home page then quotes the send phrase in a step title and a hint.
    QJsonObject config{{QStringLiteral("voice_send_phrase"), kSendPhrase},
                       {QStringLiteral("mic_mode"), QStringLiteral("continuous")},
                       {QStringLiteral("camera_name"), kLongName},
                       {QStringLiteral("microphone_name"), kLongName + QStringLiteral(" Microphone")}};
    // Written before any RootView is built, so the pages read these values when they load.
    writeJson(paths::configFileURL(), QJsonDocument(config));

    QJsonArray history;
    // Four entries over two days: i/2 gives 0, 0, 1, 1, so entries 0 and 1 are dated today and 2
    // and 3 yesterday, at times T10:00:00Z to T10:03:00Z.
    for (int i = 0; i < 4; ++i) {
        history.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("entry-%1").arg(i)},
            {QStringLiteral("created_at"),
             QDate::currentDate().addDays(-i / 2).toString(Qt::ISODate) + QStringLiteral("T10:0%1:00Z").arg(i)},
            {QStringLiteral("inserted_text"),
             QStringLiteral("An unusually long dictation that goes on and on about %1 so that it must wrap across "
                            "several lines of the row without pushing any of the row's buttons away.")
                 .arg(kLongWord)},
            {QStringLiteral("app_name"), kLongApp},
            {QStringLiteral("window_title"), kLongApp + QStringLiteral(" \u2014 a window title just as long")}});
    }
    writeJson(paths::transcriptHistoryFileURL(), QJsonDocument(history));

    QJsonArray entries;
    // The id is the first eight characters; the original is the lowercased word, so "Quillmere"
    // replaces "quillmere".
    for (const QString &word : {kLongWord, QStringLiteral("Quillmere"), QStringLiteral("Kay")}) {
        entries.append(QJsonObject{{QStringLiteral("id"), word.left(8)},
                                   {QStringLiteral("original_word"), word.toLower()},
                                   {QStringLiteral("replacement_word"), word},
                                   {QStringLiteral("source"), QStringLiteral("manual")},
                                   {QStringLiteral("state"), QStringLiteral("active")},
                                   {QStringLiteral("occurrences"), 2}});
    }
    // Entries sit under an "entries" key next to schema_version 2.
    writeJson(paths::vocabularyFileURL(),
              QJsonDocument(QJsonObject{{QStringLiteral("schema_version"), 2}, {QStringLiteral("entries"), entries}}));
}

// A widget a user reads or works: what must lie inside the window and clear of others.
bool isControl(const QWidget *widget)
{
    // Scroll bars are left out; their place is judged by the area they serve.
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    // Empty labels count only when they show a pixmap, since an empty label with no pixmap shows
    // nothing.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    if (const auto *fitted = qobject_cast<const FittedLabel *>(widget))
        return !fitted->text().isEmpty();
    // inherits() matches by class name through the meta-object, which is why the quillmere classes
    // are named with their namespace.
    return widget->inherits("QAbstractButton") || widget->inherits("QLineEdit") || widget->inherits("QTextEdit") ||
           widget->inherits("QPlainTextEdit") || widget->inherits("QComboBox") ||
           widget->inherits("quillmere::SegmentedSelector") || widget->inherits("quillmere::TextRunsLabel");
}

QString describe(const QWidget *widget)
{
    QString text;
    // The shown text is taken from a label, button or FittedLabel, falling back to the accessible
    // name, and cut to 60 characters, giving e.g. QLabel "Devices" (title).
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    else if (const auto *fitted = qobject_cast<const FittedLabel *>(widget))
        text = fitted->text();
    if (text.isEmpty())
        text = widget->accessibleName();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text.left(60), widget->objectName());
}

// An ancestor that deliberately shows none of its children (a collapsed disclosure).
bool insideCollapsed(const QWidget *widget, const QWidget *window)
{
    // Stops below the window; any ancestor with zero width or height hides the control, which is
    // then skipped rather than reported.
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (w->width() <= 0 || w->height() <= 0)
            return true;
    }
    return false;
}

// Whether a scroll area lets a mouse reach what lies beyond its viewport sideways.
bool scrollsSideways(const QAbstractScrollArea *area)
{
    // A maximum of zero or less means the content already fits sideways.
    if (area->horizontalScrollBar()->maximum() <= 0)
        return false;
    // Any policy but AlwaysOff lets the area's own bar appear when there is room to scroll.
    if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return true;
    // A bar of the area's owner standing in for the area's own.
    for (const QScrollBar *bar : area->parentWidget()->findChildren<QScrollBar *>(Qt::FindDirectChildrenOnly)) {
        if (bar->orientation() == Qt::Horizontal && bar->isVisible() && bar->maximum() > 0)
            return true;
    }
    return false;
}

// One control and the part of it left after clipping by every ancestor, used for the overlap
// check.
struct Placed {
    const QWidget *widget;
    QRect visible; // in window coordinates
};

// Every visible control, with what is wrong with its place. A control may be scrolled
// out of view vertically inside a scroll area (the wheel reaches it) and sideways only
// where the area shows a bar for it; anywhere else it lies wholly inside each ancestor.
QStringList misplacedControls(QWidget *window, QList<Placed> &placed)
{
    QStringList problems;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Hidden, non-control and collapsed widgets are neither checked nor placed.
        if (!widget->isVisible() || !isControl(widget) || insideCollapsed(widget, window))
            continue;
        // Starts in the widget's own coordinates; each step up translates by the child's position
        // into the parent's.
        QRect rect = widget->rect();
        const QWidget *child = widget;
        bool ok = true;
        for (const QWidget *parent = widget->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
            rect.translate(child->pos());
            const QRect bounds = parent->rect();
            // A parent that is the viewport of a scroll area may hold content beyond it:
            // vertically always, sideways only when scrollsSideways says a bar reaches it.
            const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
            const bool isViewport = area && area->viewport() == parent;
            const bool fitsSideways = rect.left() >= bounds.left() && rect.right() <= bounds.right();
            const bool fitsDown = rect.top() >= bounds.top() && rect.bottom() <= bounds.bottom();
            // ok keeps to one problem per control, even if it sticks out of several ancestors.
            if (ok && (!fitsSideways && !(isViewport && scrollsSideways(area)))) {
                problems << QStringLiteral("%1 sticks out sideways of %2: %3 in %4")
                                .arg(describe(widget), QString::fromLatin1(parent->metaObject()->className()))
                                .arg(QStringLiteral("x %1..%2").arg(rect.left()).arg(rect.right()),
                                     QStringLiteral("0..%1").arg(bounds.right()));
                ok = false;
            }
            if (ok && !fitsDown && !isViewport) {
                problems << QStringLiteral("%1 sticks out vertically of %2: y %3..%4 in 0..%5")
                                .arg(describe(widget), QString::fromLatin1(parent->metaObject()->className()))
                                .arg(rect.top())
                                .arg(rect.bottom())
                                .arg(bounds.bottom());
                ok = false;
            }
            // Clipping keeps the visible part: a 100-wide label at x -20 in a viewport 0..499
            // keeps 0..79.
            rect = rect.intersected(bounds);
            // The window is an ancestor of every found child, so the climb always ends here.
            if (parent == window)
                break;
        }
        if (!rect.isEmpty())
            placed.append({widget, rect});
    }
    return problems;
}

// Compares every pair once; a control inside another, such as a label inside a button, is not an
// overlap.
QStringList overlappingControls(const QList<Placed> &placed)
{
    QStringList problems;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        for (qsizetype j = i + 1; j < placed.size(); ++j) {
            const Placed &a = placed[i];
            const Placed &b = placed[j];
            if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget))
                continue;
            const QRect common = a.visible.intersected(b.visible);
            // A shared edge or a pixel of rounding is no overlap.
            if (common.width() > 2 && common.height() > 2)
                problems << QStringLiteral("%1 overlaps %2").arg(describe(a.widget), describe(b.widget));
        }
    }
    return problems;
}

QStringList macWords(QWidget *window)
{
    // \b makes "Mac" match only as a whole word, so "Machine" passes; ".app" is matched only at a
    // word end.
    static const QRegularExpression mac(QStringLiteral("\\bMac\\b|macOS|Finder|\\.app\\b"));
    QStringList found;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Only visible labels, buttons and fitted labels are searched; hidden text is not what a
        // user reads.
        if (!widget->isVisible())
            continue;
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            text = label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            text = button->text();
        else if (const auto *fitted = qobject_cast<const FittedLabel *>(widget))
            text = fitted->text();
        if (text.contains(mac))
            found << describe(widget);
    }
    return found;
}

} // namespace

// Needed for Case to be a QTest data column.
Q_DECLARE_METATYPE(Case)

class TestScreenLayout : public QObject
{
    Q_OBJECT

    // The screens record telemetry as they appear; without consent nothing leaves.
    DesktopTelemetry m_telemetry{QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; }};

private slots:
    // The look is applied before any widget exists, and the long texts are written once before any
    // RootView reads them.
    void initTestCase()
    {
        applyApplicationLook();
        writeLongTexts();
    }

    // Every screen at the window's minimum size and at a large one: each control inside
    // the window (or reachable by scrolling), none over another, no word naming the Mac.
    void everyScreenFits_data()
    {
        QTest::addColumn<Case>("screen");
        QTest::addColumn<QSize>("size");
        const QList<std::pair<const char *, Case>> screens{
            {"setup", {OnboardingStep::setup, std::nullopt, false}},
            {"gaze-setup", {OnboardingStep::configuration, std::nullopt, false}},
            {"calibration", {OnboardingStep::calibration, std::nullopt, false}},
            {"analytics-prompt", {std::nullopt, std::nullopt, true}},
            {"home", {std::nullopt, SettingsPage::home, false}},
            {"devices", {std::nullopt, SettingsPage::devices, false}},
            {"transcripts", {std::nullopt, SettingsPage::transcripts, false}},
            {"vocabulary", {std::nullopt, SettingsPage::vocabulary, false}},
            {"shortcuts", {std::nullopt, SettingsPage::shortcuts, false}},
            {"models", {std::nullopt, SettingsPage::models, false}},
            {"about", {std::nullopt, SettingsPage::about, false}},
        };
        // Eleven screens at two sizes give 22 rows, tagged like "home 760x520".
        for (const QSize size : {QSize(760, 520), QSize(1470, 956)}) {
            for (const auto &[name, screen] : screens) {
                const QString row =
                    QStringLiteral("%1 %2x%3").arg(QLatin1String(name)).arg(size.width()).arg(size.height());
                QTest::newRow(qPrintable(row)) << screen << size;
            }
        }
    }

    void everyScreenFits()
    {
        QFETCH(Case, screen);
        QFETCH(QSize, size);
        // AppState is in settings mode when a page is given, else in onboarding; calibration-only
        // is never used here.
        const bool settings = screen.page.has_value();
        AppState state(!settings, settings, false, screen.step, screen.page, false);
        testing::TestManagers managers;
        managers.telemetry = &m_telemetry;
        // The root view sits in a zero-margin layout, so it fills the window and follows the
        // window's minimum size.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Paths that do not exist, camera 0 and an empty name keep the screens from reaching a
        // real interpreter, model or camera.
        LaunchValues launch = testing::launchValues(QStringLiteral("/nonexistent/python"), 0, QString(),
                                                    QStringLiteral("/nonexistent/zones.json"));
        launch.forceAnalyticsPromptPreview = screen.prompt;
        auto *root = new RootView(managers.context(&state), launch);
        layout->addWidget(root);
        // The minimum is set before the resize; the size check below confirms the window really
        // took the row's size.
        window.setMinimumSize(760, 520);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Long banners, as the pages' outcomes write them.
        if (auto *transcripts = window.findChild<TranscriptsPageView *>()) {
            QTRY_VERIFY(!window.findChildren<QAbstractButton *>().isEmpty());
            transcripts->setBannerMessage(
                QStringLiteral("Saved a local feedback copy and opened its folder. Updated your personal vocabulary "
                               "for future dictation: %1, %1 and %1.")
                    .arg(kLongWord));
        }
        // Removing the first entry is what produces the vocabulary page's banner.
        if (auto *vocabulary = window.findChild<VocabularyPageView *>()) {
            QTRY_VERIFY(!vocabulary->manager()->entries().isEmpty());
            vocabulary->removeVocabularyEntry(vocabulary->manager()->entries().first());
            // (The page reads what it needs before the manager replaces its entries.)
            QTRY_VERIFY(vocabulary->bannerMessage().has_value());
        }

        QCOMPARE(window.size(), size);
        QList<Placed> placed;
        QStringList problems;
        // Layouts settle over a few turns of the event loop (deferred layout requests).
        const bool settled = QTest::qWaitFor(
            [&] {
                // Deferred layout requests first: the check and the render see the
                // layout a user would.
                for (int pass = 0; pass < 3; ++pass) {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QCoreApplication::processEvents();
                }
                placed.clear();
                problems = misplacedControls(&window, placed) + overlappingControls(placed);
                return problems.isEmpty();
            },
            3000);
        // Spaces in the data tag become hyphens for the PNG file name.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        // Rendered before the verdicts, so the image exists even when the layout check fails.
        QVERIFY(!testing::renderToPng(&window, QStringLiteral("screens"), name).isEmpty());
        QVERIFY2(settled, qPrintable(problems.join(QStringLiteral("\n"))));
        // An empty list would mean nothing was checked, not that everything fit.
        QVERIFY2(!placed.isEmpty(), "no control on screen");
        const QStringList mac = macWords(&window);
        QVERIFY2(mac.isEmpty(), qPrintable(mac.join(QStringLiteral("\n"))));
    }
};

QUILLMERE_TEST_MAIN(TestScreenLayout)
#include "tst_screenlayout.moc"
