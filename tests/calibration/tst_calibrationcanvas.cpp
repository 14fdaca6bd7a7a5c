// The calibration screen's pure layout and timing, and its grid and target-dot layers.
#include "RenderSupport.h"
#include "TestSupport.h"
#include "calibration/CalibrationFrames.h"
#include "calibration/CountdownTargetDot.h"
#include "calibration/ZoneGridLayer.h"
#include "calibration/ZoneLayout.h"
#include "components/DesignTokens.h"

#include <QPainter>

#include <cmath>
#include <limits>

using namespace quillmere;

namespace {

// Every expected rectangle and point below is derived from this 1920×1080 size; for example, 8
// zones give four 480-wide columns and 540-high rows.
const QSizeF kScreen(1920, 1080);
// Fixed base time for the dot timing, so a clock pinned to an offset from it gives a known elapsed
// time.
const QDateTime kStart = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
// Infinity and NaN feed the edge-case rows, checking that the frame functions stay finite and
// clamped.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Paints the layer into an image at the given device pixel ratio, so the widget still lays out in
// logical 1920×1080. The image is saved as a PNG under the calibration-view output directory.
// Returns the path, or an empty string when saving fails, which callers treat as a failure.
QString renderScreen(QWidget &layer, const QString &name, qreal scale = 2)
{
    QImage image((kScreen * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // Pre-filling with the app background leaves any pixel the layer does not paint equal to that
    // colour.
    image.fill(tokens::appBackground());
    // An empty source region renders the whole widget rect. DrawChildren without
    // DrawWindowBackground keeps the fill from being painted over by the widget's own background.
    layer.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path =
        testing::outputDirectory(QStringLiteral("calibration-view")) + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

} // namespace

class CalibrationCanvasTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a zone count, a zone index, the expected cell (a null rect means no cell at
    // all) and the expected label.
    void zoneLayout_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<int>("zone");
        QTest::addColumn<QRectF>("cell"); // empty: no cell
        QTest::addColumn<QString>("label");

        // With 4 zones, the count splits into 4/2 = 2 columns of 960 and rows of 540, so zone 3
        // sits in column 1, row 1.
        QTest::newRow("4 zones, first") << 4 << 0 << QRectF(0, 0, 960, 540) << "Top Left";
        QTest::newRow("4 zones, last") << 4 << 3 << QRectF(960, 540, 960, 540) << "Bottom Right";
        QTest::newRow("6 zones, top right") << 6 << 2 << QRectF(1280, 0, 640, 540) << "Top Right";
        QTest::newRow("6 zones, bottom left") << 6 << 3 << QRectF(0, 540, 640, 540) << "Bottom Left";
        // 8 zones give 4 columns of 480. Zone 5 is column 5 % 4 = 1 and row 5 / 4 = 1, so x = 480
        // and y = 540.
        QTest::newRow("8 zones, zone 5") << 8 << 5 << QRectF(480, 540, 480, 540) << "Bottom Left";
        QTest::newRow("8 zones, far right") << 8 << 3 << QRectF(1440, 0, 480, 540) << "Top Far-Right";
        // 10 zones give 5 columns of 384. Zone 7 is column 2 and row 1, so x = 768.
        QTest::newRow("10 zones, zone 7") << 10 << 7 << QRectF(768, 540, 384, 540) << "Bottom 2";
        // An odd count keeps its columns: the last zone lies in a third row.
        QTest::newRow("5 zones, last") << 5 << 4 << QRectF(0, 1080, 960, 540) << "4";
        // Three zones give 3/2 = 1 column spanning the full width, labelled with the numbered "Top
        // n" form.
        QTest::newRow("3 zones, first") << 3 << 0 << QRectF(0, 0, 1920, 540) << "Top 0";
        // An index past the count still gets a cell: zone 9 of 8 is column 1, row 2 (y = 1080,
        // below the screen). Its label falls back to the index as text.
        QTest::newRow("beyond the count") << 8 << 9 << QRectF(480, 1080, 480, 540) << "9";
        // Counts of one or less, and negative zone indices, give neither a cell nor a center, but
        // the label still falls back to the number.
        QTest::newRow("no zones") << 0 << 0 << QRectF() << "0";
        QTest::newRow("one zone") << 1 << 0 << QRectF() << "0";
        QTest::newRow("negative count") << -4 << 0 << QRectF() << "0";
        QTest::newRow("negative zone") << 8 << -1 << QRectF() << "-1";
    }
    void zoneLayout()
    {
        QFETCH(int, zones);
        QFETCH(int, zone);
        QFETCH(QRectF, cell);
        QFETCH(QString, label);

        const auto rect = zoneCellRect(zones, zone, kScreen);
        const auto center = zoneCenter(zones, zone, kScreen);
        // A default QRectF is null, which marks rows where both results must be empty.
        if (cell.isNull()) {
            QVERIFY(!rect);
            QVERIFY(!center);
        } else {
            QCOMPARE(rect, cell);
            QCOMPARE(center, cell.center());
        }
        // zoneLabel takes the whole list plus an index, so indices the list lacks (5 zones, zone
        // 4) fall back to the bare number.
        QCOMPARE(zoneLabel(zoneLabels(zones), zone), label);
    }

    void zoneLabelLists_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("4") << 4 << QStringList{"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
        QTest::newRow("6") << 6 << QStringList{"Top Left",    "Top Center",    "Top Right",
                                               "Bottom Left", "Bottom Center", "Bottom Right"};
        QTest::newRow("8") << 8 << QStringList{"Top Far-Left",    "Top Left",    "Top Right",    "Top Far-Right",
                                               "Bottom Far-Left", "Bottom Left", "Bottom Right", "Bottom Far-Right"};
        QTest::newRow("10") << 10 << QStringList{"Top 0",    "Top 1",    "Top 2",    "Top 3",    "Top 4",
                                                 "Bottom 0", "Bottom 1", "Bottom 2", "Bottom 3", "Bottom 4"};
        // Five zones keep the two-column, two-row names of four. The fifth zone gets no entry,
        // matching the "4" label above.
        QTest::newRow("5 keeps two columns")
            << 5 << QStringList{"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
        // Counts of one or less produce no names at all.
        QTest::newRow("1") << 1 << QStringList();
        QTest::newRow("-1") << -1 << QStringList();
        QTest::newRow("-6") << -6 << QStringList();
    }
    void zoneLabelLists()
    {
        QFETCH(int, zones);
        QFETCH(QStringList, labels);
        QCOMPARE(zoneLabels(zones), labels);
    }

    // Rows give the elapsed time, settle and capture durations and a pulse in [0, 1], then the
    // expected frame. Remaining is 1 − elapsed/(settle + capture), clamped to [0, 1]; with 0.8 +
    // 1.5 = 2.3, half way at 1.15 s gives 0.5.
    void targetDotFrames_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("settle");
        QTest::addColumn<double>("capture");
        QTest::addColumn<double>("pulse");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<double>("diameter");
        QTest::addColumn<double>("opacity");

        // While settling, the diameter is 16 + 12·pulse and the opacity is 0.7 + 0.3·pulse. Pulse
        // 0 gives 16 and 0.7; pulse 1 gives 28 and 1.0.
        QTest::newRow("first frame") << 0.0 << 0.8 << 1.5 << 0.0 << 1.0 << true << false << 16.0 << 0.7;
        QTest::newRow("settling, full pulse")
            << 0.5 << 0.8 << 1.5 << 1.0 << 1 - 0.5 / 2.3 << true << false << 28.0 << 1.0;
        // Capture begins once elapsed reaches settle. From then on the diameter is 12 + 6·pulse
        // (0.5 gives 15) at full opacity.
        QTest::newRow("capture starts") << 0.8 << 0.8 << 1.5 << 0.5 << 1 - 0.8 / 2.3 << true << true << 15.0 << 1.0;
        QTest::newRow("half way") << 1.15 << 0.8 << 1.5 << 1.0 << 0.5 << true << true << 18.0 << 1.0;
        // The ring disappears between 2.29 s and 2.295 s, just before remaining reaches zero, not
        // at it.
        QTest::newRow("ring still drawn") << 2.29 << 0.8 << 1.5 << 0.0 << 1 - 2.29 / 2.3 << true << true << 12.0 << 1.0;
        QTest::newRow("ring gone") << 2.295 << 0.8 << 1.5 << 0.0 << 1 - 2.295 / 2.3 << false << true << 12.0 << 1.0;
        QTest::newRow("long over") << 60.0 << 0.8 << 1.5 << 0.0 << 0.0 << false << true << 12.0 << 1.0;
        // With zero durations the first frame is already capturing, yet still shows the ring and a
        // full remaining value. By 0.01 s both are gone.
        QTest::newRow("zero durations, first frame") << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << true << true << 12.0 << 1.0;
        QTest::newRow("zero durations, 0.01 s") << 0.01 << 0.0 << 0.0 << 0.0 << 0.0 << false << true << 12.0 << 1.0;
        // A negative elapsed time clamps remaining to 1 and counts as settling.
        QTest::newRow("start in the future") << -5.0 << 0.8 << 1.5 << 0.0 << 1.0 << true << false << 16.0 << 0.7;
        // Negative durations behave like zero ones.
        QTest::newRow("negative durations") << 0.0 << -1.0 << -1.0 << 0.0 << 1.0 << true << true << 12.0 << 1.0;
        // An endless settle never starts capture, and elapsed/∞ keeps remaining at 1.
        QTest::newRow("endless durations") << 5.0 << kInf << 1.0 << 0.0 << 1.0 << true << false << 16.0 << 0.7;
    }
    void targetDotFrames()
    {
        QFETCH(double, elapsed);
        QFETCH(double, settle);
        QFETCH(double, capture);
        QFETCH(double, pulse);
        QFETCH(double, remaining);
        QFETCH(bool, ring);
        QFETCH(bool, capturing);
        QFETCH(double, diameter);
        QFETCH(double, opacity);

        const TargetDotFrame frame = targetDotFrame(elapsed, settle, capture, pulse);
        // Remaining is a computed ratio such as 1 − 0.5/2.3, so it is compared with a tolerance.
        // The actual value is printed on failure.
        QVERIFY2(std::abs(frame.remaining - remaining) < 1e-9, qPrintable(QString::number(frame.remaining)));
        QCOMPARE(frame.showsCountdownRing, ring);
        QCOMPARE(frame.capturing, capturing);
        QCOMPARE(frame.dotDiameter, diameter);
        QCOMPARE(frame.dotOpacity, opacity);
    }

    // The data imply a sine wave centred on 0.5. It peaks at 1000/2.4 ms and bottoms at 3000/2.4
    // ms, a period of 4000/2.4 ≈ 1667 ms measured from the reference instant.
    void pulseFollowsTheWallClock()
    {
        // 2001-01-01 00:00:00 UTC is t = 0; a quarter period later the wave is at its top.
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        QCOMPARE(calibrationPulse(reference), 0.5);
        // The cast truncates 416.67 ms to 416 ms, a phase error small enough to stay within the
        // 1e-4 tolerance near the peak.
        QVERIFY(std::abs(calibrationPulse(reference.addMSecs(qint64(1000 / 2.4))) - 1.0) < 1e-4);
        QVERIFY(std::abs(calibrationPulse(reference.addMSecs(qint64(3000 / 2.4))) - 0.0) < 1e-4);
    }

    // Progress is 1 − (secsRemaining − elapsed)/totalSecs, raised to the floor and capped at 1.
    // Percent truncates progress·100, and the seconds line shows the remaining time rounded up.
    void hudFrames_data()
    {
        QTest::addColumn<double>("secsRemaining");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("totalSecs");
        QTest::addColumn<double>("floor");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("percent");
        QTest::addColumn<qint64>("seconds"); // -1: no remaining-time line

        QTest::newRow("start") << 120.0 << 0.0 << 120.0 << 0.0 << 0.0 << 0 << qint64(120);
        // Here 60 − 30 = 30 s are left of 120, giving progress 0.75, 75 % and 30 seconds shown.
        QTest::newRow("counts down between events") << 60.0 << 30.0 << 120.0 << 0.0 << 0.75 << 75 << qint64(30);
        // 11.2 s left of 100 gives 0.888. That truncates to 88 %, while the seconds round up to
        // 12.
        QTest::newRow("rounds seconds up") << 11.2 << 0.0 << 100.0 << 0.0 << 0.888 << 88 << qint64(12);
        QTest::newRow("just above zero") << 5.01 << 5.0 << 100.0 << 0.0 << 1 - (5.01 - 5.0) / 100 << 99 << qint64(1);
        // Once nothing is left, or the time is overdue, progress is 1 and the seconds line
        // disappears.
        QTest::newRow("exactly zero") << 5.0 << 5.0 << 100.0 << 0.0 << 1.0 << 100 << qint64(-1);
        QTest::newRow("overdue") << 5.0 << 9.0 << 100.0 << 0.0 << 1.0 << 100 << qint64(-1);
        // A zero or negative total yields just the floor, and percent truncates 34.9 to 34.
        QTest::newRow("no total: the floor") << 10.0 << 0.0 << 0.0 << 0.349 << 0.349 << 34 << qint64(10);
        QTest::newRow("floor above the estimate") << 100.0 << 0.0 << 100.0 << 0.4 << 0.4 << 40 << qint64(100);
        // A negative elapsed time adds to the time left: 10 − (−5) = 15 s of 20 gives 0.25.
        QTest::newRow("base time in the future") << 10.0 << -5.0 << 20.0 << 0.0 << 0.25 << 25 << qint64(15);
        // Infinite or huge remaining times give progress 0, and the seconds shown are capped at
        // 86400.
        QTest::newRow("endless remaining") << kInf << 0.0 << 100.0 << 0.0 << 0.0 << 0 << qint64(86400);
        QTest::newRow("huge remaining") << 1e300 << 0.0 << 1e300 << 0.0 << 0.0 << 0 << qint64(86400);
        // A NaN remaining time is treated as finished, while a NaN floor is ignored and a floor
        // above 1 caps at 1.
        QTest::newRow("remaining not a number") << kNaN << 0.0 << 100.0 << 0.0 << 1.0 << 100 << qint64(-1);
        QTest::newRow("endless total") << kInf << 0.0 << kInf << 0.0 << 0.0 << 0 << qint64(86400);
        QTest::newRow("floor not a number") << 50.0 << 0.0 << 100.0 << kNaN << 0.5 << 50 << qint64(50);
        QTest::newRow("floor above one") << 50.0 << 0.0 << 100.0 << 7.0 << 1.0 << 100 << qint64(50);
        QTest::newRow("negative total") << 50.0 << 0.0 << -100.0 << 0.2 << 0.2 << 20 << qint64(50);
    }
    void hudFrames()
    {
        QFETCH(double, secsRemaining);
        QFETCH(double, elapsed);
        QFETCH(double, totalSecs);
        QFETCH(double, floor);
        QFETCH(double, progress);
        QFETCH(int, percent);
        QFETCH(qint64, seconds);

        const HudFrame frame = hudFrame(secsRemaining, elapsed, totalSecs, floor);
        QVERIFY2(std::abs(frame.progress - progress) < 1e-9, qPrintable(QString::number(frame.progress)));
        QCOMPARE(frame.percent, percent);
        // value_or maps an absent line to the column's −1 marker.
        QCOMPARE(frame.secondsShown.value_or(-1), seconds);
        // The colour runs from a light green at the start to a deeper green at the end.
        const auto mix = [&](double from, double to) { return from + (to - from) * progress; };
        QVERIFY(std::abs(frame.color.redF() - mix(0.47, 0.16)) < 1e-3);
        QVERIFY(std::abs(frame.color.greenF() - mix(0.86, 0.63)) < 1e-3);
        QVERIFY(std::abs(frame.color.blueF() - mix(0.55, 0.24)) < 1e-3);
    }

    // The fraction is elapsed/duration, capped at 1; a zero or negative duration is full at once.
    void introBar_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("fraction");
        QTest::newRow("shown") << 0.0 << 3.0 << 0.0;
        QTest::newRow("half way") << 1.5 << 3.0 << 0.5;
        QTest::newRow("full") << 3.0 << 3.0 << 1.0;
        QTest::newRow("stays full") << 10.0 << 3.0 << 1.0;
        QTest::newRow("no duration") << 0.0 << 0.0 << 1.0;
        QTest::newRow("negative duration") << 0.0 << -2.0 << 1.0;
    }
    void introBar()
    {
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(double, fraction);
        QCOMPARE(introBarFraction(elapsed, duration), fraction);
    }

    // Target dots take fractions of the screen, clamped to its edges, so (0.25, 0.75) lands at
    // (480, 810). Zone dots sit at the zone cell's center: zone 5 of 8 is (480, 540, 480, 540),
    // giving (720, 810).
    void dotsSitWhereTheRuntimeLooks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("a"); // x, or the zone
        QTest::addColumn<double>("b"); // y, or the zone count
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<bool>("drawn");

        QTest::newRow("target") << "target" << 0.25 << 0.75 << QPointF(480, 810) << true;
        QTest::newRow("target beyond the top right") << "target" << 1.3 << -0.2 << QPointF(1920, 0) << true;
        QTest::newRow("target beyond the bottom left") << "target" << -3.0 << 2.0 << QPointF(0, 1080) << true;
        QTest::newRow("zone 5 of 8") << "zone" << 5.0 << 8.0 << QPointF(720, 810) << true;
        QTest::newRow("zone 0 of 4") << "zone" << 0.0 << 4.0 << QPointF(480, 270) << true;
        QTest::newRow("zone of a count of 1") << "zone" << 0.0 << 1.0 << QPointF() << false;
        QTest::newRow("zone of a negative count") << "zone" << 0.0 << -6.0 << QPointF() << false;
    }
    void dotsSitWhereTheRuntimeLooks()
    {
        QFETCH(QString, kind);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(QPointF, center);
        QFETCH(bool, drawn);

        QWidget screen;
        screen.resize(kScreen.toSize());
        // Timing uses the same 0.8 s and 1.5 s as the frame rows, starting at kStart.
        const TargetTiming timing{0.8, 1.5, kStart};
        // The clock is pinned 0.4 s after the start, so frameNow is fixed: not yet capturing (0.4
        // < 0.8) and with remaining 1 − 0.4/2.3.
        const auto clock = [] { return kStart.addMSecs(400); };
        // Each dot is parented to the screen, which deletes it when the screen goes out of scope.
        CountdownTargetDot *dot = nullptr;
        if (kind == QLatin1String("target"))
            dot = new ActiveTargetDot(a, b, timing, QStringLiteral("Look here"), clock, &screen);
        else
            dot = new ActiveZoneDot(int(a), int(b), timing, QStringLiteral("Look and turn here"), clock, &screen);
        // Covering the whole screen makes the dot's center comparable with screen coordinates.
        dot->resize(screen.size());
        // Ticking is expected only while the widget is shown, and hiding it at the end must stop
        // it.
        screen.show();

        QCOMPARE(dot->center().has_value(), drawn);
        if (drawn)
            QCOMPARE(*dot->center(), center);
        // A dot with nowhere to sit never ticks.
        QCOMPARE(dot->isTicking(), drawn);
        const TargetDotFrame frame = dot->frameNow();
        QVERIFY(!frame.capturing);
        QVERIFY(std::abs(frame.remaining - (1 - 0.4 / 2.3)) < 1e-9);
        screen.hide();
        QVERIFY(!dot->isTicking());
        // The file name comes from the row tag, with spaces turned into hyphens and commas
        // removed.
        QVERIFY(!renderScreen(screen, QStringLiteral("dot-") + QString::fromLatin1(QTest::currentDataTag())
                                                                   .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                                   .remove(QLatin1Char(',')))
                     .isEmpty());
    }

    // Rows cover a lit zone, no lit zone, an active index equal to the count, and an odd count.
    // Each must render and save.
    void gridRenders_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<int>("active");
        QTest::newRow("8-zone-5") << 8 << 5;
        QTest::newRow("6-none") << 6 << -1;
        QTest::newRow("4-out-of-range") << 4 << 4;
        QTest::newRow("10-zone-0") << 10 << 0;
        QTest::newRow("5-odd") << 5 << 1;
    }
    void gridRenders()
    {
        QFETCH(int, zones);
        QFETCH(int, active);
        ZoneGridLayer grid(zones, active);
        grid.resize(kScreen.toSize());
        QVERIFY(!renderScreen(grid, QStringLiteral("grid-") + QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    }

    // Here the image has no device pixel ratio, so the probe points are logical screen pixels.
    void gridLightsOnlyAZoneInRange()
    {
        // The lit cell is filled; every other pixel inside a cell stays the background.
        const auto litPixel = [](int zones, int active, const QPoint &probe) {
            ZoneGridLayer grid(zones, active);
            grid.resize(kScreen.toSize());
            QImage image(kScreen.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(tokens::appBackground());
            grid.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image.pixelColor(probe) != tokens::appBackground();
        };
        // (700, 900) lies in zone 5 of 8 (x 480–960, y 540–1080), and (200, 900) lies in zone 4,
        // which is not lit.
        QVERIFY(litPixel(8, 5, QPoint(700, 900)));
        QVERIFY(!litPixel(8, 5, QPoint(200, 900)));
        // Active indices of 8 or −1 are out of range, so no cell is filled.
        QVERIFY(!litPixel(8, 8, QPoint(700, 900)));
        QVERIFY(!litPixel(8, -1, QPoint(700, 900)));
        // No layout, no lines.
        QVERIFY(!litPixel(1, 0, QPoint(0, 540)));
        // x = 480 is the boundary between the first two of the four columns. A grid line is drawn
        // there even when no zone is lit.
        QVERIFY(litPixel(8, -1, QPoint(480, 700)));
    }
};

QUILLMERE_TEST_MAIN(CalibrationCanvasTest)
#include "tst_calibrationcanvas.moc"
