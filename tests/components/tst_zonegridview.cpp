#include "LoadedWait.h"
#include "TestSupport.h"
#include "components/DesignTokens.h"
#include "components/MonitorFrameView.h"
#include "components/SettingsCardSurface.h"
#include "components/ZoneGridView.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// What a preview shows after each of its steps: the lit zone and the lit window's text.
struct Snapshot {
    int zone;
    QString text;
    bool operator==(const Snapshot &) const = default;
};

QDebug operator<<(QDebug d, const Snapshot &s)
{
    return d << "(" << s.zone << s.text << ")";
}

char *toString(const Snapshot &s)
{
    return QTest::toString(QStringLiteral("(%1, \"%2\")").arg(s.zone).arg(s.text));
}

// Intervals short enough for a test, in the same proportions as the real ones.
constexpr ZoneGridTimings kFast{0.011, 0.006, 0.012, 0.02, 0.016};

QString savePng(QWidget *widget, const QString &name)
{
    const qreal scale = 2.0;
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(tokens::appBackground());
    widget->render(&image);
    const QString path = testing::outputDirectory(QStringLiteral("zonegrid")) + QLatin1Char('/') + name + ".png";
    return image.save(path) ? path : QString();
}

// A widget whose look changes with no change of palette, style or font.
class Tinted : public QWidget
{
public:
    void setTint(const QColor &tint)
    {
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_tint); }

private:
    QColor m_tint = Qt::transparent;
};

// Records a snapshot on every step of `view`.
struct Recorder {
    QList<Snapshot> seen;
    explicit Recorder(ZoneGridView *view)
    {
        QObject::connect(view, &ZoneGridView::stepped, view, [this, view] {
            seen << Snapshot{view->litZone(), view->typedText(view->litZone())};
        });
    }
};

} // namespace

class TestZoneGridView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setPalette(tokens::applicationPalette()); }

    void gridColumns_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<int>("columns");
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("6") << 6 << 3;
        QTest::newRow("8") << 8 << 4;
        QTest::newRow("odd 5 reads the 4-table") << 5 << 2;
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("1: no grid") << 1 << 0;
        QTest::newRow("0: no grid") << 0 << 0;
        QTest::newRow("negative: no grid") << -4 << 0;
        QTest::newRow("7: more cells than the 4-table") << 7 << 0;
        QTest::newRow("10: above the range") << 10 << 0;
    }

    void gridColumns()
    {
        QFETCH(int, zones);
        QFETCH(int, columns);
        QCOMPARE(zoneGridColumns(zones), columns);
        for (ZoneGridMode mode :
             {ZoneGridMode::staticGrid, ZoneGridMode::introPreview, ZoneGridMode::calibrationPreview}) {
            ZoneGridView view(zones, 0, true, mode, std::nullopt, DeviceFrameStyle::laptop, kFast);
            view.show();
            QCOMPARE(view.hasGrid(), columns > 0);
            QCOMPARE(view.isStepPending(), columns > 0 && mode != ZoneGridMode::staticGrid);
            if (columns == 0) {
                QCOMPARE(view.litZone(), -1);
                QCOMPARE(view.frame(), nullptr);
            }
            view.resize(200, 200);
            QVERIFY(!view.grab().isNull()); // paints without reading past a table
        }
    }

    void staticGrid_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<int>("active");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("lit");
        QTest::newRow("6 zones, Notes lit") << 6 << 4 << QSize(240, 115) << 4;
        QTest::newRow("4 zones") << 4 << 3 << QSize(160, 115) << 3;
        QTest::newRow("8 zones capped at 320") << 8 << 0 << QSize(320, 115) << 0;
        QTest::newRow("-1 lights none") << 6 << -1 << QSize(240, 115) << -1;
        QTest::newRow("out of range lights none") << 6 << 6 << QSize(240, 115) << -1;
    }

    void staticGrid()
    {
        QFETCH(int, zones);
        QFETCH(int, active);
        QFETCH(QSize, size);
        QFETCH(int, lit);
        ZoneGridView view(zones, active, true, ZoneGridMode::staticGrid);
        QCOMPARE(view.sizeHint(), size);
        QCOMPARE(view.litZone(), lit);
        QCOMPARE(view.frame(), nullptr);
    }

    // The lit dot fades from 1.0 to 0.4 and back while shown; without pulse, or with no
    // lit zone, nothing ticks.
    void staticPulseTicksOnlyWhileShown()
    {
        ZoneGridView pulsing(6, 4, true, ZoneGridMode::staticGrid, std::nullopt, DeviceFrameStyle::monitor, kFast);
        pulsing.show();
        QVERIFY(pulsing.isFrameTimerActive());
        qreal low = 1, high = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                low = std::min(low, pulsing.staticDotOpacity());
                high = std::max(high, pulsing.staticDotOpacity());
                return low < 0.45 && high > 0.95;
            }(),
            5000);
        QVERIFY(low >= 0.4 - 1e-9);
        pulsing.hide();
        QVERIFY(!pulsing.isFrameTimerActive());

        ZoneGridView still(6, 4, false, ZoneGridMode::staticGrid);
        still.show();
        QVERIFY(!still.isFrameTimerActive());
        QCOMPARE(still.staticDotOpacity(), 1.0);
        ZoneGridView none(6, -1, true, ZoneGridMode::staticGrid);
        none.show();
        QVERIFY(!none.isFrameTimerActive());
    }

    void previewFrameWidth_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<double>("maxWidth"); // 0: absent
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("frameWidth");
        QTest::addColumn<double>("deviceWidth"); // 0: absent
        QTest::newRow("8, laptop, 400") << 8 << 400.0 << int(DeviceFrameStyle::laptop) << 400.0 << 390.0;
        QTest::newRow("8, laptop, default") << 8 << 0.0 << int(DeviceFrameStyle::laptop) << 460.0 << 448.5;
        QTest::newRow("4, default") << 4 << 0.0 << int(DeviceFrameStyle::laptop) << 230.0 << 224.25;
        QTest::newRow("6, monitor") << 6 << 0.0 << int(DeviceFrameStyle::monitor) << 345.0 << 0.0;
        QTest::newRow("negative width is absent") << 8 << -5.0 << int(DeviceFrameStyle::monitor) << 460.0 << 0.0;
    }

    void previewFrameWidth()
    {
        QFETCH(int, zones);
        QFETCH(double, maxWidth);
        QFETCH(int, style);
        QFETCH(double, frameWidth);
        QFETCH(double, deviceWidth);
        ZoneGridView view(zones, 0, false, ZoneGridMode::introPreview,
                          maxWidth != 0 ? std::optional<qreal>(maxWidth) : std::nullopt, DeviceFrameStyle(style));
        QCOMPARE(view.previewFrameWidth(), frameWidth);
        QCOMPARE(view.deviceWidth().value_or(0), deviceWidth);
        QVERIFY(view.frame());
        view.resize(view.sizeHint());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The whole drawing, shadow and laptop lip included, stays within F; the screen is
        // as wide as that allows, never wider than the device width.
        QVERIFY2(view.sizeHint().width() <= std::ceil(frameWidth),
                 qPrintable(QString::number(view.sizeHint().width())));
        QVERIFY(view.sizeHint().width() >= frameWidth - 1);
        const qreal screen = view.frame()->screenRect().width();
        QCOMPARE(screen, MonitorFrameView::screenWidthFitting(DeviceFrameStyle(style), frameWidth));
        if (deviceWidth != 0)
            QVERIFY(screen <= deviceWidth);
    }

    void introSchedule()
    {
        const ZoneGridTimings real;
        const QList<qreal> three = introStepSchedule(3, real);
        const QList<qreal> expected3 = {0.85, 1.4, 1.95, 2.55};
        const QList<qreal> two = introStepSchedule(2, real);
        const QList<qreal> expected2 = {0.85, 1.4, 2.0};
        QCOMPARE(three.size(), expected3.size());
        for (int i = 0; i < three.size(); ++i)
            QCOMPARE(three.at(i), expected3.at(i));
        for (int i = 0; i < two.size(); ++i)
            QCOMPARE(two.at(i), expected2.at(i));
        const QList<qreal> none = introStepSchedule(0, real); // no words: straight on
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.first(), 0.9);
    }

    // Each lit window starts empty, gains one word per step, and gives way to the next
    // zone of the order; 4-zone phrases keep the ellipsis on their last word.
    void introTypesWordByWord_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<QList<Snapshot>>("expected");
        QTest::newRow("8 zones") << 8
                                 << QList<Snapshot>{{0, ""}, {0, "build"},    {0, "build an"},      {0, "build an API"},
                                                    {5, ""}, {5, "refactor"}, {5, "refactor this"}, {2, ""}};
        QTest::newRow("4 zones") << 4 << QList<Snapshot>{{0, ""}, {0, "run"},   {0, QStringLiteral("run deploy…")},
                                                         {1, ""}, {1, "reply"}, {1, QStringLiteral("reply here…")},
                                                         {2, ""}};
        // Order 0..4 on a 2 x 2 grid: the fifth step lights no window and types nothing.
        QTest::newRow("odd 5") << 5 << QList<Snapshot>{{3, ""},  {3, "search"}, {3, QStringLiteral("search docs…")},
                                                       {-1, ""}, {0, ""},       {0, "run"}};
    }

    void introTypesWordByWord()
    {
        QFETCH(int, zones);
        QFETCH(QList<Snapshot>, expected);
        ZoneGridView view(zones, 0, false, ZoneGridMode::introPreview, std::nullopt, DeviceFrameStyle::laptop, kFast);
        Recorder recorder(&view);
        view.show();
        if (zones == 5) {
            // start at the fourth zone
            QTRY_VERIFY_WITH_TIMEOUT(view.currentIndex() == 3, 5000);
            recorder.seen.clear();
            view.hide();
            view.show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.size() >= expected.size(), 5000);
        QCOMPARE(recorder.seen.mid(0, expected.size()), expected);
    }

    // Each step of the intro preview repaints only what it changed: a word repaints the
    // lit window's dictation line, a new zone the window going dark and the one lighting
    // up; never the whole illustration.
    void introRepaintsOnlyWhatChanges()
    {
        // Slow enough that two changes of zone never fall between two paints.
        ZoneGridTimings timings = kFast;
        timings.wordInterval = 0.08;
        timings.pauseBefore = 0.05;
        timings.afterLastWord = 0.08;
        ZoneGridView view(4, 0, false, ZoneGridMode::introPreview, std::nullopt, DeviceFrameStyle::laptop, timings);
        Recorder recorder(&view);
        QWidget *content = view.frame()->content();
        QList<QRegion> painted;
        struct PaintLog : QObject {
            QList<QRegion> *log;
            explicit PaintLog(QList<QRegion> *into)
                : log(into)
            {
            }
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    log->append(static_cast<QPaintEvent *>(event)->region());
                return false;
            }
        } paintLog(&painted);
        content->installEventFilter(&paintLog);
        view.show();
        QTRY_VERIFY(!painted.isEmpty());
        painted.clear();
        const int stepsShown = int(recorder.seen.size());
        // Two zones' worth of words and two changes of zone.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.size() >= stepsShown + 10 && painted.size() >= 4, 10000);
        bool wordOnly = false, laterWordAlone = false;
        for (const QRegion &region : painted) {
            // The cells a repaint reaches into, past the margin kept around each.
            int cells = 0;
            for (int zone = 0; zone < 4; ++zone) {
                const QRect inner = view.cellRect(QRectF(content->rect()), zone).toAlignedRect().adjusted(3, 3, -3, -3);
                cells += region.intersects(inner) ? 1 : 0;
            }
            QVERIFY2(cells <= 2, qPrintable(QStringLiteral("a repaint of %1 cells").arg(cells)));
            const QRect area = region.boundingRect();
            wordOnly |= area.height() <= 20;
            // A later word repaints from where the words before it end, past the microphone
            // and a first word of three letters or more.
            for (int zone = 0; zone < 4; ++zone) {
                const QRectF cell = view.cellRect(QRectF(content->rect()), zone);
                laterWordAlone |= area.height() <= 20 && cell.contains(area) && area.left() > cell.left() + 30;
            }
        }
        QVERIFY2(wordOnly, "a word repaints its line alone");
        QVERIFY2(laterWordAlone, "a later word repaints what it adds to its line");
    }

    // A step repaints its cells in bands and skips what a band does not reach, the frame
    // below the screen included: what the window shows after each step, words and changes
    // of zone alike, is byte for byte what a whole repaint of it paints.
    void introStepsRepaintAsAWhole_data()
    {
        QTest::addColumn<DeviceFrameStyle>("style");
        QTest::addColumn<int>("zones");
        QTest::newRow("laptop, 8 zones (the first onboarding step)") << DeviceFrameStyle::laptop << 8;
        QTest::newRow("monitor, 8 zones") << DeviceFrameStyle::monitor << 8;
        QTest::newRow("laptop, 4 zones side by side") << DeviceFrameStyle::laptop << 4;
    }

    void introStepsRepaintAsAWhole()
    {
        QFETCH(DeviceFrameStyle, style);
        QFETCH(int, zones);
        ZoneGridTimings timings = kFast;
        timings.wordInterval = 0.15;
        timings.pauseBefore = 0.1;
        timings.afterLastWord = 0.15;
        // On a card, as on the first onboarding step: the card's fill and hairline under
        // and over the preview are repainted with it.
        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(7, 5, 7, 5);
        auto *inCard = new Tinted;
        auto *cardLayout = new QVBoxLayout(inCard);
        cardLayout->setContentsMargins(14, 12, 14, 12);
        // A label beneath two cells, seen through them.
        auto *under = new QLabel(QStringLiteral("under the preview"), inCard);
        under->setStyleSheet(QStringLiteral("background: rgba(40, 200, 40, 140); color: white"));
        auto *view = new ZoneGridView(zones, 0, false, ZoneGridMode::introPreview, 400.0, style, timings);
        cardLayout->addWidget(view);
        layout->addWidget(settingsCardSurface(inCard));
        // A label over two cells, painted over them.
        QLabel over(QStringLiteral("over the preview"), &window);
        over.setStyleSheet(QStringLiteral("background: rgba(200, 40, 40, 120); color: white"));
        Recorder recorder(view);
        QWidget *content = view->frame()->content();
        // The state each paint of the cells showed.
        struct PaintLog : QObject {
            ZoneGridView *view;
            Snapshot last{-1, {}};
            int paints = 0;
            explicit PaintLog(ZoneGridView *v)
                : view(v)
            {
            }
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    ++paints;
                    last = Snapshot{view->litZone(), view->typedText(view->litZone())};
                }
                return false;
            }
        } paintLog(view);
        content->installEventFilter(&paintLog);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        over.setGeometry(QRect(content->mapTo(&window, QPoint(60, 100)), QSize(120, 40)));
        over.show();
        under->setGeometry(QRect(content->mapTo(inCard, QPoint(20, 30)), QSize(160, 60)));
        const auto shown = [&window] { return window.screen()->grabWindow(window.winId()).toImage(); };

        // Halfway, the card beneath the cells changes its look: the steps after paint over
        // it as it is then.
        int compared = 0, zoneChanges = 0, words = 0;
        bool tinted = false;
        for (int attempt = 0; attempt < 200 && (compared < 8 || zoneChanges < 2 || words < 4); ++attempt) {
            if (!tinted && compared >= 4) {
                inCard->setTint(QColor(40, 40, 200, 90));
                tinted = true;
            }
            window.repaint();
            const qsizetype steps = recorder.seen.size();
            const int paints = paintLog.paints;
            const Snapshot before = paintLog.last;
            QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.size() > steps && paintLog.paints > paints, 10000);
            const QImage inParts = shown();
            const Snapshot now{view->litZone(), view->typedText(view->litZone())};
            // Another step between the paint and the grab: its change is not painted yet.
            if (recorder.seen.size() != steps + 1 || paintLog.last != now || now == before)
                continue;
            window.repaint();
            const QImage whole = shown();
            QCOMPARE(inParts.size(), whole.size());
            if (inParts != whole) {
                QPoint first;
                int differing = 0;
                for (int y = 0; y < whole.height(); ++y) {
                    for (int x = 0; x < whole.width(); ++x) {
                        if (inParts.pixel(x, y) != whole.pixel(x, y) && differing++ == 0)
                            first = QPoint(x, y);
                    }
                }
                const auto named = [](const Snapshot &s) {
                    return QStringLiteral("(%1, \"%2\")").arg(s.zone).arg(s.text);
                };
                QFAIL(qPrintable(QStringLiteral("after %1 -> %2: %3 pixels differ from a whole repaint, first at %4,%5")
                                     .arg(named(before), named(now))
                                     .arg(differing)
                                     .arg(first.x())
                                     .arg(first.y())));
            }
            ++compared;
            (now.zone != before.zone ? zoneChanges : words) += 1;
        }
        QVERIFY2(compared >= 8 && zoneChanges >= 2 && words >= 4,
                 qPrintable(QStringLiteral("%1 steps compared, %2 changes of zone").arg(compared).arg(zoneChanges)));
        QVERIFY(tinted);
    }

    void calibrationPreviewOrder_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<QList<int>>("lit");
        QTest::newRow("6") << 6 << QList<int>{5, 2, 3, 1, 4, 0, 5};
        QTest::newRow("8") << 8 << QList<int>{7, 3, 4, 1, 6, 2, 5, 0};
        QTest::newRow("4") << 4 << QList<int>{1, 2, 3, 0};
    }

    void calibrationPreviewOrder()
    {
        QFETCH(int, zones);
        QFETCH(QList<int>, lit);
        ZoneGridView view(zones, 0, false, ZoneGridMode::calibrationPreview, std::nullopt, DeviceFrameStyle::monitor,
                          kFast);
        Recorder recorder(&view);
        QCOMPARE(view.litZone(), 0);
        view.show();
        QVERIFY(view.isFrameTimerActive()); // the gaze dot is redrawn every frame
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.size() >= lit.size(), 5000);
        QList<int> zonesSeen;
        for (const Snapshot &s : recorder.seen.mid(0, lit.size()))
            zonesSeen << s.zone;
        QCOMPARE(zonesSeen, lit);
        QVERIFY(!view.isStepPending() || view.isVisible());
    }

    void gazePulseFollowsTheClock()
    {
        QCOMPARE(ZoneGridView::gazePulse(0), 0.5);
        QVERIFY(qAbs(ZoneGridView::gazePulse(5.0 / 12.0) - 1.0) < 1e-12); // a quarter period
        QVERIFY(qAbs(ZoneGridView::gazePulse(5.0 / 3.0) - 0.5) < 1e-12);  // the period is 5/3 s
    }

    // Hidden mid-phrase: nothing runs while hidden; shown again, the same zone starts over
    // from an empty text and the old chain leaves no stray step.
    void hiddenPreviewStopsAndStartsOver()
    {
        ZoneGridTimings slow = kFast;
        slow.wordInterval = 0.05;
        ZoneGridView view(8, 0, false, ZoneGridMode::introPreview, std::nullopt, DeviceFrameStyle::laptop, slow);
        Recorder recorder(&view);
        // Hidden at the second word of the first zone, as it steps: on a loaded machine late
        // steps catch up several at a time, so a poll of the word count could miss it.
        bool hidden = false;
        QObject::connect(&view, &ZoneGridView::stepped, &view, [&view, &hidden] {
            if (!hidden && view.litZone() == 0 && view.wordCount() == 2) {
                hidden = true;
                view.hide();
            }
        });
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(hidden, testing::kLoadedWaitMs);
        QVERIFY(!view.isStepPending());
        QVERIFY(!view.isFrameTimerActive());
        const auto before = recorder.seen.size();
        testing::expectNothingWithin(300ms); // longer than the rest of the phrase and the pause after it
        QCOMPARE(recorder.seen.size(), before);
        QCOMPARE(view.litZone(), 0);

        view.show();
        QCOMPARE(recorder.seen.last(), (Snapshot{0, ""}));
        const QList<Snapshot> expected = {{0, ""}, {0, "build"}, {0, "build an"}, {0, "build an API"}, {5, ""}};
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.size() >= before + expected.size(), testing::kLoadedWaitMs);
        QCOMPARE(recorder.seen.mid(before, expected.size()), expected);
    }

    // Destroyed with a step pending, nothing of it runs later (AddressSanitizer watches).
    void destroyedWithStepsPending()
    {
        int steps = 0;
        for (ZoneGridMode mode : {ZoneGridMode::introPreview, ZoneGridMode::calibrationPreview}) {
            auto *view = new ZoneGridView(8, 0, false, mode, std::nullopt, DeviceFrameStyle::laptop, kFast);
            QObject::connect(view, &ZoneGridView::stepped, [&steps] { ++steps; });
            view->show();
            QVERIFY(view->isStepPending());
            delete view;
        }
        const int atDeletion = steps;
        testing::expectNothingWithin(150ms);
        QCOMPARE(steps, atDeletion);
    }

    // A window holding the preview hides it too.
    void hidingTheWindowStopsTheChain()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new ZoneGridView(6, 0, false, ZoneGridMode::calibrationPreview, std::nullopt,
                                      DeviceFrameStyle::monitor, kFast);
        layout->addWidget(view);
        window.show();
        QVERIFY(view->isStepPending());
        window.hide();
        QVERIFY(!view->isStepPending());
        QVERIFY(!view->isFrameTimerActive());
    }

    // Laptop base sizes at the largest preview width and at a width where every lower
    // bound holds.
    void laptopBaseGeometry()
    {
        const LaptopBaseGeometry g = LaptopBaseGeometry::forWidth(448.5);
        const auto near = [](qreal a, qreal b) { return qAbs(a - b) < 1e-4; };
        QCOMPARE(g.height, 38.0);
        QVERIFY(near(g.deckWidth, 441.7725));
        QVERIFY(near(g.deckHeight, 25.84));
        QVERIFY(near(g.bottomOutset, 26.50635));
        QVERIFY(near(g.lipWidth, 494.7852));
        QVERIFY(near(g.lipHeight, 8.5));
        QVERIFY(near(g.lipCornerRadius, 4.5));
        QVERIFY(near(g.wellWidth, 391.8096));
        QVERIFY(near(g.wellHeight, 9.12));
        QVERIFY(near(g.wellTopInsetRatio, 0.04 / 2.08));
        QVERIFY(near(g.wellOffset, 3.6));
        QVERIFY(near(g.keyboardWidth, 327.7638));
        QVERIFY(near(g.keyboardHeight, 7.6608));
        QVERIFY(near(g.keyboardOffset, 4.8));
        QVERIFY(near(g.notchWidth, 85.215));
        QVERIFY(near(g.notchHeight, 3.8));
        QVERIFY(near(g.notchCornerRadius, 3));
        QVERIFY(near(g.notchOffset, 26.435));

        const LaptopBaseGeometry small = LaptopBaseGeometry::forWidth(312);
        QCOMPARE(small.height, 30.0);
        QCOMPARE(small.deckHeight, 21.0);
        QCOMPARE(small.lipHeight, 8.5);
        QCOMPARE(small.wellHeight, 8.8);
        QCOMPARE(small.keyboardHeight, 7.6);
        QCOMPARE(small.notchHeight, 3.8);
        QVERIFY(near(small.wellTopInsetRatio, g.wellTopInsetRatio));

        const LaptopBaseGeometry zero = LaptopBaseGeometry::forWidth(0);
        QCOMPARE(zero.wellTopInsetRatio, 0.0); // no division by zero
    }

    void platePaths()
    {
        const QRectF rect(10, 20, 100, 8);
        const QPainterPath trapezoid = trapezoidPlatePath(rect, 0.1);
        QCOMPARE(trapezoid.elementAt(0), QPointF(20, 20));
        QCOMPARE(trapezoid.elementAt(1), QPointF(100, 20));
        QCOMPARE(trapezoid.elementAt(2), QPointF(110, 28));
        QCOMPARE(trapezoid.elementAt(3), QPointF(10, 28));
        const QPainterPath outset = bottomOutsetPlatePath(rect, 5);
        QCOMPARE(outset.elementAt(2), QPointF(115, 28));
        QCOMPARE(outset.elementAt(3), QPointF(5, 28));
    }

    void keyboardMatrix()
    {
        const KeyboardMatrix keyboard{327.7638, 7.6608, {18, 18, 18, 18, 18}, {0.012, 0.009, 0.006, 0.003, 0}};
        const QList<QRectF> keys = keyboard.keyRects(QPointF(0, 0));
        QCOMPARE(keys.size(), 90);
        const qreal topRow = keys.at(17).right() - keys.at(0).left();
        const qreal bottomRow = keys.at(89).right() - keys.at(72).left();
        QVERIFY(topRow < bottomRow); // the top row is the narrowest
        QVERIFY(qAbs(bottomRow - 327.7638) < 1e-6);
        QVERIFY(qAbs(keys.at(0).height() - 1.225728) < 1e-6);

        // A negative count draws no keys; a missing inset counts as none.
        const KeyboardMatrix odd{100, 10, {3, -2, 4}, {0.1}};
        const QList<QRectF> oddKeys = odd.keyRects(QPointF(50, 5));
        QCOMPARE(oddKeys.size(), 7);
        QVERIFY(qAbs(oddKeys.at(3).left() - 0) < 1e-9);
        QVERIFY(qAbs(oddKeys.at(0).left() - 10) < 1e-9);
    }

    // A tall content makes the screen taller, the menu bar stays 16 high; with no device
    // width a monitor's screen takes the width offered.
    void frameLayout()
    {
        auto *content = new QLabel(QStringLiteral("content"));
        content->setMinimumHeight(300);
        MonitorFrameView monitor(DeviceFrameStyle::monitor, std::nullopt, content);
        monitor.resize(524, monitor.sizeHint().height());
        monitor.show();
        QCOMPARE(monitor.screenRect().width(), 500.0);
        QCOMPARE(monitor.menuBarRect().height(), 16.0);
        QCOMPARE(monitor.screenRect().height(), 16.0 + 10 + 300);
        QCOMPARE(content->geometry(), monitor.contentRect().toAlignedRect());
        QVERIFY(monitor.height() >= monitor.screenRect().bottom() + MonitorFrameView::kStandHeight);

        MonitorFrameView laptop(DeviceFrameStyle::laptop, 300.0, new QWidget);
        laptop.resize(laptop.sizeHint());
        QCOMPARE(laptop.screenRect().width(), 300.0);
        // The lip, wider than the screen, fits inside the widget.
        const LaptopBaseGeometry g = LaptopBaseGeometry::forWidth(300);
        QVERIFY(laptop.width() >= g.lipWidth);
    }

    // For review: each demonstration at its key moments, and both frames.
    void renders()
    {
        for (int zones : {4, 6, 8}) {
            ZoneGridView view(zones, zones - 2, true, ZoneGridMode::staticGrid);
            view.resize(view.sizeHint() + QSize(24, 24));
            view.show();
            QVERIFY(!savePng(&view, QStringLiteral("static_%1").arg(zones)).isEmpty());
        }

        for (auto style : {DeviceFrameStyle::laptop, DeviceFrameStyle::monitor}) {
            const QString styleName = style == DeviceFrameStyle::laptop ? "laptop" : "monitor";
            ZoneGridView intro(8, 0, false, ZoneGridMode::introPreview, std::nullopt, style, kFast);
            intro.resize(intro.sizeHint());
            QStringList saved;
            int step = 0;
            QObject::connect(&intro, &ZoneGridView::stepped, &intro, [&] {
                ++step;
                if (step == 3 || step == 4 || step == 6)
                    saved << savePng(&intro, QStringLiteral("intro8_%1_step%2").arg(styleName).arg(step));
            });
            intro.show();
            QTRY_VERIFY_WITH_TIMEOUT(saved.size() == 3, 5000);
            QVERIFY(!saved.contains(QString()));

            ZoneGridView calibration(6, 0, false, ZoneGridMode::calibrationPreview, 400.0, style, kFast);
            calibration.resize(calibration.sizeHint());
            calibration.show();
            QVERIFY(!savePng(&calibration, QStringLiteral("calibration6_%1").arg(styleName)).isEmpty());
        }

        ZoneGridView small(4, 0, false, ZoneGridMode::introPreview, std::nullopt, DeviceFrameStyle::laptop, kFast);
        small.resize(small.sizeHint());
        small.show();
        QTRY_VERIFY_WITH_TIMEOUT(small.wordCount() == 2, 5000);
        QVERIFY(!savePng(&small, QStringLiteral("intro4_laptop")).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestZoneGridView)
#include "tst_zonegridview.moc"
