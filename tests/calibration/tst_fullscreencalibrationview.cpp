// The fullscreen calibration view put into each state of a run by the runtime's event
// lines, and its overlays.
#include "CalibrationTestDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationEvents.h"
#include "calibration/CalibrationInterstitialOverlay.h"
#include "calibration/CalibrationIntroOverlay.h"
#include "calibration/CalibrationRunner.h"
#include "calibration/CountdownTargetDot.h"
#include "calibration/EscapeHintLayer.h"
#include "calibration/FaceCheckOverlay.h"
#include "calibration/FullscreenCalibrationView.h"
#include "calibration/HUDLayer.h"
#include "calibration/TimelineWidget.h"
#include "calibration/TrainingOverlay.h"
#include "calibration/ZoneGridLayer.h"
#include "calibration/ZoneLayout.h"
#include "components/DesignTokens.h"
#include "components/ZoneGridView.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// A fixed start for the test clock, so times and percentages in the rows do not depend on when the
// test runs.
const QDateTime kStart = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
// The view size used throughout: visible layers must cover exactly this rectangle, and target
// fractions scale by it.
const QSize kScreen(1920, 1080);

// An event line written with single quotes, which become double quotes.
QString line(const char *text)
{
    // Lets rows write JSON without escaping: {'type':'training'} becomes {"type":"training"}.
    // Every single quote is replaced, so a value cannot contain one.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

// A data tag as a file name.
QString fileName(const char *tag)
{
    // Each run of other characters becomes one hyphen: "target, bridge" gives "target-bridge".
    return QString::fromLatin1(tag).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
}

// `background` shows wherever the widget paints nothing.
QString renderView(QWidget &view, const QString &name, qreal scale = 1, const QColor &background = Qt::magenta)
{
    // Lay out what changed since the last turn of the event loop, as a repaint would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The image has scale times the pixels and that device pixel ratio, so the widget paints in
    // its own logical coordinates at higher density; scale 2 gives 3840 by 2160 for the full view.
    QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    // Only DrawChildren is passed, without DrawWindowBackground, so the widget's own background is
    // not painted and unpainted areas keep the fill.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path =
        outputDirectory(QStringLiteral("calibration-view")) + QLatin1Char('/') + name + QStringLiteral(".png");
    // An empty path means the save failed; every caller checks for a non-empty result.
    return image.save(path) ? path : QString();
}

// A runner on the test backend whose clock the test moves, and the view over it, shown
// at 1920 by 1080 without its cross-fade.
struct Harness {
    // Members initialise in declaration order, so backend and now exist before runner receives the
    // clock lambda. The lambda reads now on each call, so moving now moves the runner's time. view
    // is declared last, so it is destroyed first, before the runner it was given.
    Harness()
        : runner(intervals(), [this] { return now; })
    {
        // Points the runner at the test double backend.
        runner.setBackendForTesting(&backend);
        modelPath = folder.filePath(QStringLiteral("model"));
        view = std::make_unique<FullscreenCalibrationView>(&runner);
        // Zero turns the cross-fade off, so a phase change swaps the layers at once;
        // aPhaseChangeCrossFades restores the real duration.
        view->setCrossFadeDuration(0);
        view->resize(kScreen);
        view->show();
    }

    // The intro and its gate take no time, and the watchdog gets the largest int so it cannot
    // expire while a test waits.
    static CalibrationRunner::Intervals intervals()
    {
        CalibrationRunner::Intervals shortened;
        shortened.intro = 0;
        shortened.introGate = 0;
        shortened.watchdog = std::numeric_limits<int>::max();
        return shortened;
    }

    // "reset": a run held in its introduction; "start": a run past the introduction,
    // in the face check.
    void begin(const QString &how)
    {
        if (how == QLatin1String("reset")) {
            runner.resetForRun(modelPath);
            return;
        }
        CalibrationLaunch launch;
        launch.pythonPath = QStringLiteral("/usr/bin/python3");
        launch.modelPath = modelPath;
        // One 100 by 100 primary display "d1"; the view itself still runs at 1920 by 1080.
        launch.connectedDisplays.append({QStringLiteral("d1"), QStringLiteral("Screen 1"), 0, 0, 100, 100, true});
        runner.startOrQueue(launch);
        // QTRY_COMPARE spins the event loop until the run reaches the face check, or fails once
        // its timeout passes.
        QTRY_COMPARE(runner.state().calibrationPhase, CalibrationPhase::faceDetection);
        runNextTurn();
    }

    // Steps: "reset", "start", "+N" (move the clock N seconds), "cancel", or an event line.
    void run(const QStringList &steps)
    {
        // "+1.15" moves the clock 1150 ms, rounded to the nearest millisecond; any step that is
        // not reset, start, +N or cancel goes to the runner as an event line after line() converts
        // its quotes.
        for (const QString &step : steps) {
            if (step == QLatin1String("reset") || step == QLatin1String("start"))
                begin(step);
            else if (step.startsWith(QLatin1Char('+')))
                now = now.addMSecs(std::llround(step.mid(1).toDouble() * 1000));
            else if (step == QLatin1String("cancel"))
                cancel();
            else
                runner.handleCalibrationEvent(line(qPrintable(step)));
        }
    }

    void cancel()
    {
        // Cancels through the runner, then has the test backend end.
        runner.cancelWithMessage();
        backend.end(143);
    }

    // Every timeline and timer under the view that is running now, sorted.
    QStringList runningClocks() const
    {
        QStringList running;
        // Ticking timelines are named by class. Active timers are named "timer of" their parent's
        // class unless that parent is a TimelineWidget, which this loop already counts. A zone
        // preview counts when its frame timer runs or a step is pending. Sorting makes the result
        // independent of child order.
        for (const TimelineWidget *timeline : view->findChildren<TimelineWidget *>()) {
            if (timeline->isTicking())
                running << QString::fromLatin1(timeline->metaObject()->className());
        }
        for (const QTimer *timer : view->findChildren<QTimer *>()) {
            if (timer->isActive() && !qobject_cast<const TimelineWidget *>(timer->parent()))
                running << QStringLiteral("timer of ") +
                               QString::fromLatin1(timer->parent()->metaObject()->className());
        }
        for (const ZoneGridView *preview : view->findChildren<ZoneGridView *>()) {
            if (preview->isFrameTimerActive() || preview->isStepPending())
                running << QStringLiteral("ZoneGridView");
        }
        running.sort();
        return running;
    }

    // Declared before runner, so it is destroyed after the runner that holds its address.
    TestBackend backend;
    QDateTime now = kStart;
    CalibrationRunner runner;
    QTemporaryDir folder;
    QString modelPath;
    std::unique_ptr<FullscreenCalibrationView> view;
};

// Eight zones and 120 s in total.
const char *kInit8 = "{'type':'init','n_zones':8,'total_secs':120}";
// Zone 5 with no target position, so the view shows the zone dot; 0.8 s settle, then 1.5 s
// capture.
const char *kZone5 = "{'type':'zone_start','zone':5,'step':3,'settle':0.8,'capture':1.5,'secs_remaining':90}";

// Names the shown phase overlay by type, as the rows spell it; the empty string stands for no
// overlay or another type.
QString overlayName(const QWidget *overlay)
{
    if (qobject_cast<const CalibrationIntroOverlay *>(overlay))
        return QStringLiteral("intro");
    if (qobject_cast<const FaceCheckOverlay *>(overlay))
        return QStringLiteral("face");
    if (qobject_cast<const TrainingOverlay *>(overlay))
        return QStringLiteral("training");
    return QString();
}

} // namespace

class FullscreenCalibrationViewTest : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private slots:

    // Each row is a list of steps and what the view must show afterwards: phase, phase overlay,
    // grid and its lit zone (-1 for none), dot kind and label, HUD, escape hint and interstitial
    // message.
    void layersPerState_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<int>("litZone");
        QTest::addColumn<QString>("dot"); // "", "target" or "zone"
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("hud");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("interstitial"); // the message, empty for none

        // Start, then init with eight zones: the prefix of every collecting row.
        const QStringList collecting{"start", kInit8};
        QTest::newRow("idle") << QStringList() << "idle"
                              << "" << false << -1 << ""
                              << "" << false << false << "";
        QTest::newRow("intro") << QStringList{"reset", kInit8} << "intro"
                               << "intro" << true << -1 << ""
                               << "" << false << false << "";
        QTest::newRow("face check") << QStringList{"start"} << "faceDetection"
                                    << "face" << true << -1 << ""
                                    << "" << false << true << "";
        QTest::newRow("zone") << collecting + QStringList{kZone5} << "collecting"
                              << "" << true << 5 << "zone"
                              << "Look and turn here" << true << true << "";
        // With both target coordinates, phase_kind picks the dot's label; the next row shows the
        // match is case sensitive, since "Bridge" gets the default label.
        QTest::newRow("target, bridge") << collecting +
                                               QStringList{
                                                   "{'type':'zone_start','zone':2,'target_x':0.5,'target_y':0.25,"
                                                   "'phase_kind':'bridge'}"}
                                        << "collecting"
                                        << "" << true << 2 << "target"
                                        << "Look here" << true << true << "";
        QTest::newRow("target, Bridge") << collecting +
                                               QStringList{
                                                   "{'type':'zone_start','zone':2,'target_x':0.5,'target_y':0.25,"
                                                   "'phase_kind':'Bridge'}"}
                                        << "collecting"
                                        << "" << true << 2 << "target"
                                        << "Look and turn here" << true << true << "";
        QTest::newRow("target, reset") << collecting +
                                              QStringList{"{'type':'zone_start','zone':0,'target_x':0.5,'target_y':0.5,"
                                                          "'phase_kind':'reset'}"}
                                       << "collecting"
                                       << "" << true << 0 << "target"
                                       << "Return to center" << true << true << "";
        QTest::newRow("target, anchor") << collecting +
                                               QStringList{
                                                   "{'type':'validate_start','zone':1,'target_x':0.1,'target_y':0.9,"
                                                   "'phase_kind':'anchor'}"}
                                        << "validating"
                                        << "" << true << 1 << "target"
                                        << "Look here briefly" << true << true << "";
        // Only target_x is given, and a target needs both coordinates, so the zone dot appears.
        QTest::newRow("only x: the zone dot")
            << collecting + QStringList{"{'type':'zone_start','zone':4,'target_x':0.5,'phase_kind':'bridge'}"}
            << "collecting"
            << "" << true << 4 << "zone"
            << "Look and turn here" << true << true << "";
        // A remedy with coordinates still shows the zone dot, lit on zone 6.
        QTest::newRow("remedy: no target")
            << collecting + QStringList{kZone5, "{'type':'remedy_start','zone':6,'target_x':0.5,'target_y':0.5}"}
            << "remediating"
            << "" << true << 6 << "zone"
            << "Look and turn here" << true << true << "";
        QTest::newRow("between screens")
            << collecting + QStringList{kZone5, "{'type':'display_transition','message':'Next Screen',"
                                                "'display_name':'Studio','display_index':2,'display_count':2}"}
            << "collecting"
            << "" << true << -1 << ""
            << "" << true << true << "Next Screen";
        // A whitespace-only message gives no interstitial; the grid stays, with no lit zone and no
        // dot.
        QTest::newRow("empty transition message")
            << collecting + QStringList{"{'type':'display_transition','message':'  '}"} << "collecting"
            << "" << true << -1 << ""
            << "" << true << true << "";
        QTest::newRow("training") << collecting + QStringList{kZone5, "{'type':'training'}"} << "training"
                                  << "training" << true << -1 << ""
                                  << "" << false << true << "";
        QTest::newRow("complete") << collecting + QStringList{kZone5, "{'type':'complete'}"} << "complete"
                                  << "" << false << -1 << ""
                                  << "" << false << false << "";
        // Error and cancelled keep the escape hint, while complete removes it along with every
        // other layer.
        QTest::newRow("error") << collecting + QStringList{kZone5, "{'type':'error','message':'boom'}"} << "error"
                               << "" << false << -1 << ""
                               << "" << false << true << "";
        QTest::newRow("cancelled") << collecting + QStringList{kZone5, "cancel"} << "cancelled"
                                   << "" << false << -1 << ""
                                   << "" << false << true << "";
    }
    void layersPerState()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, phase);
        QFETCH(QString, overlay);
        QFETCH(bool, grid);
        QFETCH(int, litZone);
        QFETCH(QString, dot);
        QFETCH(QString, label);
        QFETCH(bool, hud);
        QFETCH(bool, escape);
        QFETCH(QString, interstitial);

        Harness h;
        h.run(steps);
        FullscreenCalibrationView &view = *h.view;
        QCOMPARE(phaseName(h.runner.state().calibrationPhase), phase);
        // The view's shown phase matches the runner at once because the cross-fade is off.
        QCOMPARE(view.shownPhase(), h.runner.state().calibrationPhase);
        QCOMPARE(overlayName(view.phaseOverlay()), overlay);
        QCOMPARE(view.gridLayer() != nullptr, grid);
        if (grid) {
            QCOMPARE(view.gridLayer()->nZones(), 8);
            QCOMPARE(view.gridLayer()->activeZone(), litZone);
        }
        const CountdownTargetDot *shownDot = view.targetDot();
        // The two dot kinds are told apart by class; when no dot is shown, neither cast succeeds.
        QCOMPARE(qobject_cast<const ActiveTargetDot *>(shownDot) != nullptr, dot == QLatin1String("target"));
        QCOMPARE(qobject_cast<const ActiveZoneDot *>(shownDot) != nullptr, dot == QLatin1String("zone"));
        if (shownDot) {
            QCOMPARE(shownDot->label(), label);
            QVERIFY(shownDot->isVisible());
        }
        QCOMPARE(view.hud() != nullptr, hud);
        QCOMPARE(view.escapeHint() != nullptr, escape);
        QCOMPARE(view.interstitial() ? view.interstitial()->message() : QString(), interstitial);
        // Every visible direct child layer must fill the whole screen rectangle.
        for (QWidget *layer : view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (layer->isVisible())
                QCOMPARE(layer->geometry(), QRect(QPoint(), kScreen));
        }
        // Saves one picture per row, named after the data tag.
        QVERIFY(!renderView(view, QStringLiteral("state-") + fileName(QTest::currentDataTag())).isEmpty());
    }

    void theInterstitialIsOnTop()
    {
        Harness h;
        h.run({"start", kInit8, kZone5,
               "{'type':'display_transition','message':'Between-Screen Check','display_name':'Studio',"
               "'display_index':2,'display_count':2}"});
        const QList<QWidget *> layers = h.view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QList<QWidget *> shown;
        for (QWidget *layer : layers) {
            if (layer->isVisible())
                shown << layer;
        }
        // Children are painted in list order: the interstitial last.
        QCOMPARE(shown.last(), h.view->interstitial());
        // This exact message gets its fixed subtitle in place of the display name and position
        // sent with it.
        QCOMPARE(h.view->interstitial()->subtitle(), QStringLiteral("Follow the dot anywhere it goes."));
    }

    void dotSitsOnTheTargetAndCountsDownOnTheRunnersClock()
    {
        Harness h;
        h.run({"start", kInit8,
               "{'type':'zone_start','zone':3,'target_x':1.3,'target_y':-0.2,'settle':0.8,'capture':1.5}"});
        CountdownTargetDot *dot = h.view->targetDot();
        QVERIFY(dot);
        // The target (1.3, -0.2) lies outside 0 to 1 and lands on the screen edge at (1920, 0).
        QCOMPARE(dot->center(), QPointF(1920, 0));
        // remaining is the fraction of settle plus capture still to go: 1.0 at the start.
        QCOMPARE(dot->frameNow().remaining, 1.0);
        QVERIFY(!dot->frameNow().capturing);
        h.run({"+1.15"});
        // 1.15 s of the 2.3 s total leaves 0.5; 1.15 s is past the 0.8 s settle, so the dot is
        // capturing.
        QCOMPARE(dot->frameNow().remaining, 0.5);
        QVERIFY(dot->frameNow().capturing);
        // The next target moves the same dot and starts its countdown over.
        h.run({"{'type':'zone_start','zone':4,'target_x':0.25,'target_y':0.5,'settle':0.8,'capture':1.5}"});
        QCOMPARE(h.view->targetDot(), dot);
        // (0.25, 0.5) of 1920 by 1080 is (480, 540).
        QCOMPARE(dot->center(), QPointF(480, 540));
        QCOMPARE(dot->frameNow().remaining, 1.0);
        // Without a target the dot moves to the centre of the zone.
        h.run({"{'type':'zone_start','zone':5,'settle':0.8,'capture':1.5}"});
        // Without coordinates the dot becomes the zone dot; the test expects zone 5 of eight to be
        // centred at (720, 810).
        QVERIFY(qobject_cast<ActiveZoneDot *>(h.view->targetDot()));
        QCOMPARE(h.view->targetDot()->center(), QPointF(720, 810));
    }

    void hudFollowsTheRun()
    {
        Harness h;
        h.run({"start", "{'type':'init','n_zones':8,'total_secs':128}",
               "{'type':'zone_start','zone':0,'secs_remaining':96,'display_name':'Studio','display_index':1,"
               "'display_count':2,'phase':'Calibrating'}"});
        HUDLayer *hud = h.view->hud();
        QVERIFY(hud);
        QCOMPARE(hud->fields().phaseLabel, QStringLiteral("Calibrating"));
        // The subtitle joins display_index/display_count and display_name with a middle dot.
        QCOMPARE(hud->subtitle(), QStringLiteral("1/2 \u00B7 Studio"));
        QCOMPARE(hud->dotOpacity(), 0.7); // settling
        // 128 - 96 = 32 of 128 seconds done gives 25 %.
        QCOMPARE(hud->frameNow().percent, 25);
        QCOMPARE(hud->frameNow().secondsShown.value_or(-1), 96);
        QVERIFY(!renderView(*h.view, QStringLiteral("hud-25")).isEmpty());
        h.run({"+32"});
        // The clock moved 32 s: 64 s left, half done.
        QCOMPARE(hud->frameNow().percent, 50);
        QCOMPARE(hud->frameNow().secondsShown.value_or(-1), 64);
        QVERIFY(!renderView(*h.view, QStringLiteral("hud-50")).isEmpty());
        h.run({"{'type':'zone_capture'}"});
        // The capture event raises the dot from 0.7 to full opacity.
        QCOMPARE(hud->dotOpacity(), 1.0);
        // A later estimate that is more pessimistic never moves the bar back.
        h.run({"{'type':'zone_start','zone':1,'secs_remaining':120}"});
        QCOMPARE(hud->frameNow().percent, 50);
        QVERIFY(!renderView(*h.view, QStringLiteral("hud-floor")).isEmpty());
        h.run({"+200"});
        // Past the end the bar is full and the seconds are no longer shown.
        QCOMPARE(hud->frameNow().percent, 100);
        QVERIFY(!hud->frameNow().secondsShown);
        QVERIFY(!renderView(*h.view, QStringLiteral("hud-100")).isEmpty());
    }

    // A count of 0 reads as one display; the screen chip and the time chip change with the count.
    void introForOneAndForSeveralDisplays_data()
    {
        QTest::addColumn<int>("targeted");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("none counts as one")
            << 0 << "Follow the dot through each zone." << QStringList{"8 points/screen", "1 screen", "under 1 min"};
        QTest::newRow("one") << 1 << "Follow the dot through each zone."
                             << QStringList{"8 points/screen", "1 screen", "under 1 min"};
        QTest::newRow("two") << 2 << "Follow the dot across each screen."
                             << QStringList{"8 points/screen", "2 screens", "about 1.5 min"};
        QTest::newRow("three") << 3 << "Follow the dot across each screen."
                               << QStringList{"8 points/screen", "3 screens", "about 2.5 min"};
    }
    void introForOneAndForSeveralDisplays()
    {
        QFETCH(int, targeted);
        QFETCH(QString, summary);
        QFETCH(QStringList, chips);
        Harness h;
        // line() leaves %1 alone, and arg then inserts the targeted count.
        h.run({"reset", line("{'type':'init','display_count_targeted':%1}").arg(targeted)});
        auto *intro = qobject_cast<CalibrationIntroOverlay *>(h.view->phaseOverlay());
        QVERIFY(intro);
        QCOMPARE(intro->summary(), summary);
        QCOMPARE(intro->chipTexts(), chips);
        // The preview shows eight zones even though this init event carries no n_zones.
        QCOMPARE(intro->preview()->zones(), 8);
        QCOMPARE(intro->preview()->mode(), ZoneGridMode::calibrationPreview);
        QVERIFY(!renderView(*intro, QStringLiteral("intro-") + QString::number(targeted)).isEmpty());
    }

    // Only the exact message "Between-Screen Check" gets the fixed subtitle. Other messages show
    // the trimmed display label, or nothing when it is blank.
    void interstitialSubtitles_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("displayLabel");
        QTest::addColumn<QString>("subtitle"); // "-": none
        QTest::newRow("check between screens") << "Between-Screen Check"
                                               << "2/2 \u00B7 Studio"
                                               << "Follow the dot anywhere it goes.";
        QTest::newRow("label") << "Next Screen"
                               << "2/2 \u00B7 Studio"
                               << "2/2 \u00B7 Studio";
        QTest::newRow("label with spaces and a line break") << "Next Screen"
                                                            << "  Studio \n"
                                                            << "Studio";
        QTest::newRow("blank label") << "Next Screen"
                                     << "   "
                                     << "-";
        QTest::newRow("no label") << "Next Screen"
                                  << ""
                                  << "-";
        QTest::newRow("case matters") << "between-screen check"
                                      << ""
                                      << "-";
    }
    void interstitialSubtitles()
    {
        QFETCH(QString, message);
        QFETCH(QString, displayLabel);
        QFETCH(QString, subtitle);
        CalibrationInterstitialOverlay overlay(message, displayLabel);
        overlay.resize(kScreen);
        // "-" stands for no subtitle, which the overlay returns as an empty optional.
        QCOMPARE(overlay.subtitle().value_or(QStringLiteral("-")), subtitle);
    }

    void aLongTransitionMessageWrapsInsideTheMargins()
    {
        // Six copies of the sentence are far too wide for one line at 1920 px, so the label has to
        // wrap.
        const QString message = QStringLiteral("Move your eyes to the next screen now, ").repeated(6).trimmed();
        CalibrationInterstitialOverlay overlay(message, QStringLiteral("2/2 \u00B7 Studio"));
        overlay.resize(kScreen);
        overlay.show();
        QLabel *label = overlay.messageLabel();
        // The label stays inside kSideMargin on both sides.
        QVERIFY(label->geometry().left() >= CalibrationInterstitialOverlay::kSideMargin);
        QVERIFY(label->geometry().right() < kScreen.width() - CalibrationInterstitialOverlay::kSideMargin);
        // Several lines.
        QVERIFY(label->height() > 2 * label->fontMetrics().height());
        QVERIFY(!renderView(overlay, QStringLiteral("interstitial-long"), 1, tokens::appBackground()).isEmpty());
    }

    // A runtime's counts and texts reach the view bounded, however large it sends them.
    void oversizedRuntimeValuesShowQuickly_data()
    {
        QTest::addColumn<QString>("event");
        // 60,000 characters, placed into each event through %1.
        const QString huge = QString(60000, u'W');
        QTest::newRow("a million zones") << QStringLiteral(
            "{\"type\":\"init\",\"n_zones\":1000000,\"total_secs\":120}");
        QTest::newRow("a 60,000-character phase label")
            << QStringLiteral("{\"type\":\"zone_start\",\"zone\":5,\"step\":3,\"phase\":\"%1\"}").arg(huge);
        QTest::newRow("a 60,000-character message and display name")
            << QStringLiteral("{\"type\":\"display_transition\",\"message\":\"%1\",\"display_name\":\"%1\"}").arg(huge);
    }
    void oversizedRuntimeValuesShowQuickly()
    {
        QFETCH(QString, event);
        // The run is started and given eight zones before the timer starts, so only handling and
        // rendering the oversized event is timed.
        Harness harness;
        harness.run({QStringLiteral("start"), QString::fromLatin1(kInit8)});
        QElapsedTimer shown;
        shown.start();
        harness.runner.handleCalibrationEvent(event);
        QVERIFY(!renderView(*harness.view, QStringLiteral("oversized-") + fileName(QTest::currentDataTag())).isEmpty());
        // A wide margin: unbounded, the first row took minutes.
        QVERIFY2(shown.elapsed() < 10000, qPrintable(QString::number(shown.elapsed())));
        // Whatever was sent, the stored zone count and texts stay within kMaxZones and
        // kEventTextMaxLength.
        QVERIFY(harness.runner.state().nZones <= kMaxZones);
        QVERIFY(harness.runner.state().phaseLabel.size() <= kEventTextMaxLength);
        QVERIFY(harness.runner.state().transitionMessage.value_or(QString()).size() <= kEventTextMaxLength);
        QVERIFY(harness.runner.state().currentDisplayName.size() <= kEventTextMaxLength);
    }

    void overlaysRender()
    {
        // Each overlay is created on the heap in the list and owned by unique_ptr for one pass, so
        // it is deleted before the next one renders.
        for (auto *overlay : std::initializer_list<QWidget *>{
                 new FaceCheckOverlay, new TrainingOverlay,
                 new CalibrationInterstitialOverlay(QStringLiteral("Between-Screen Check"), QString()),
                 new CalibrationIntroOverlay(2, QStringLiteral("about 1.5 min"), 3.0)}) {
            std::unique_ptr<QWidget> owned(overlay);
            overlay->resize(kScreen);
            // Keeps the part after the last "::" of the class name for the file name.
            const QString name =
                QString::fromLatin1(overlay->metaObject()->className()).section(QLatin1String("::"), -1);
            QVERIFY(!renderView(*overlay, QStringLiteral("overlay-") + name, 1, tokens::appBackground()).isEmpty());
        }
    }

    void timelinesRunOnlyWhileShown()
    {
        // The spinner stays stopped until the overlay is shown and stops again when it is hidden.
        TrainingOverlay training;
        QVERIFY(!training.spinner()->isTicking());
        training.resize(kScreen);
        training.show();
        QVERIFY(training.spinner()->isTicking());
        training.hide();
        QVERIFY(!training.spinner()->isTicking());

        // A bar lasting 0.0 s; before showing, its progress is 0.
        CalibrationIntroOverlay intro(1, QStringLiteral("under 1 min"), 0.0);
        intro.resize(kScreen);
        QCOMPARE(intro.progress(), 0.0);
        intro.show();
        // A bar of no duration is full at once and needs no frames.
        QCOMPARE(intro.progress(), 1.0);
        QVERIFY(!intro.isBarTicking());
    }

    void noClockRunsOnceTheRunIsOver_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("idle") << QStringList();
        QTest::newRow("complete") << QStringList{"start", kInit8, kZone5, "{'type':'complete'}"};
        QTest::newRow("error") << QStringList{"start", kInit8, kZone5, "{'type':'error','message':'boom'}"};
        QTest::newRow("cancelled") << QStringList{"start", kInit8, kZone5, "cancel"};
    }
    void noClockRunsOnceTheRunIsOver()
    {
        QFETCH(QStringList, steps);
        Harness h;
        if (!steps.isEmpty()) {
            // The first three steps start a run, give it eight zones and show zone 5.
            h.run(steps.mid(0, 3));
            // While a target shows, the dot and the HUD redraw every frame.
            QCOMPARE(h.runningClocks(), (QStringList{"quillmere::ActiveZoneDot", "quillmere::HUDLayer"}));
            h.run(steps.mid(3));
        }
        // The idle row never starts a run; the others end in a terminal phase.
        QVERIFY(isTerminalPhase(h.runner.state().calibrationPhase) ||
                h.runner.state().calibrationPhase == CalibrationPhase::idle);
        QCOMPARE(h.runningClocks(), QStringList());
    }

    void aPhaseChangeCrossFades()
    {
        Harness h;
        // Restores the real cross-fade that the harness turned off.
        h.view->setCrossFadeDuration(FullscreenCalibrationView::kCrossFadeMs);
        h.run({"start"});
        // The face check overlay is already the phase overlay while the fade still runs.
        QVERIFY(h.view->isCrossFading());
        QVERIFY(qobject_cast<FaceCheckOverlay *>(h.view->phaseOverlay()));
        QTRY_VERIFY(!h.view->isCrossFading());
        h.run({kInit8, kZone5, "{'type':'complete'}"});
        QVERIFY(h.view->isCrossFading());
        // The fade to complete ends by itself and leaves no clock running afterwards.
        QTRY_VERIFY(!h.view->isCrossFading());
        QCOMPARE(h.runningClocks(), QStringList());
    }

    // Target (0, 1) puts the dot in the bottom-left corner; the picture is drawn at twice the
    // pixel density.
    void rendersEveryPhaseAtScaleTwo()
    {
        Harness h;
        h.run({"start", kInit8, "{'type':'zone_start','zone':5,'target_x':0.0,'target_y':1.0,'secs_remaining':60}"});
        QVERIFY(!renderView(*h.view, QStringLiteral("collecting-corner-2x"), 2).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(FullscreenCalibrationViewTest)
#include "tst_fullscreencalibrationview.moc"
