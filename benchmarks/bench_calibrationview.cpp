// Cost of one frame of the fullscreen calibration view while a target shows: the zone
// grid, the target dot with its countdown ring, the progress display and the Esc hint,
// painted into an image the size of the screen.
#include "BenchmarkMain.h"
#include "CalibrationBenchmarkSupport.h"
#include "calibration/CalibrationRunner.h"
#include "calibration/CountdownTargetDot.h"
#include "calibration/FullscreenCalibrationView.h"
#include "calibration/FullscreenPresenter.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

QString eventLine(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

// A run half way through, on a target, shown by the view at 1920 by 1080.
struct CollectingView {
    CollectingView()
    {
        FullscreenPresenter::setFactory([] { return std::make_unique<benchmarks::AlwaysOpenWindow>(false); });
        CalibrationRunner::Intervals intervals;
        intervals.intro = 0;
        intervals.introGate = 0;
        runner = std::make_unique<CalibrationRunner>(intervals, [] { return QDateTime::currentDateTimeUtc(); });
        runner->setBackendForTesting(&backend);
        CalibrationLaunch launch;
        launch.pythonPath = QStringLiteral("/usr/bin/python3");
        launch.modelPath = QStringLiteral("/nonexistent/model.pkl");
        runner->startOrQueue(launch);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        runner->handleCalibrationEvent(eventLine("{'type':'init','n_zones':8,'total_secs':120}"));
        runner->handleCalibrationEvent(
            eventLine("{'type':'zone_start','zone':5,'phase':'Calibrating','settle':0.8,'capture':1.5,"
                      "'target_x':0.4,'target_y':0.7,'secs_remaining':60,'display_name':'Studio',"
                      "'display_index':1,'display_count':2}"));
        view = std::make_unique<FullscreenCalibrationView>(runner.get());
        view->setCrossFadeDuration(0);
        view->resize(1920, 1080);
        view->show();
        QCoreApplication::processEvents();
    }
    bool ready() const { return view->gridLayer() && view->targetDot() && view->hud(); }

    benchmarks::IdleBackend backend;
    std::unique_ptr<CalibrationRunner> runner;
    std::unique_ptr<FullscreenCalibrationView> view;
};

// The whole screen, as the first frame of a target or a full repaint draws it.
void collectingFrame(benchmark::State &state)
{
    CollectingView collecting;
    if (!collecting.ready()) {
        state.SkipWithError("the view shows no target");
        return;
    }
    const qreal scale = qreal(state.range(0));
    QImage image(QSize(1920, 1080) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    for (auto _ : state) {
        collecting.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(collectingFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What a frame tick repaints: only the areas of the dot and of the progress display.
void collectingTick(benchmark::State &state)
{
    CollectingView collecting;
    if (!collecting.ready()) {
        state.SkipWithError("the view shows no target");
        return;
    }
    const qreal scale = qreal(state.range(0));
    QImage image(QSize(1920, 1080) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const QPointF dot = *collecting.view->targetDot()->center();
    const QRegion ticked = QRegion(QRectF(dot - QPointF(80, 32), QSizeF(160, 100)).toAlignedRect()) +
                           QRegion(QRect((1920 - 424) / 2, 0, 424, 130));
    for (auto _ : state) {
        collecting.view->render(&image, QPoint(), ticked, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(collectingTick)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QApplication)
