// Cost of the display arrangement preview: a whole repaint with four displays and their
// zone grids at the settings window's minimum size, and one frame of the gaze-dot tour
// (the dot's timer repaints the preview at the next stop).
#include "BenchmarkMain.h"
#include "components/DesignTokens.h"
#include "components/DisplayLayoutPreviewView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

const QList<CalibrationConnectedDisplay> kFourDisplays = {
    {QStringLiteral("1"), QStringLiteral("Built-in Display"), 0, 0, 1512, 982, true},
    {QStringLiteral("2"), QStringLiteral("Desk Monitor 27"), 1512, 0, 2560, 1440, false},
    {QStringLiteral("3"), QStringLiteral("Side Monitor"), -1920, 200, 1920, 1080, false},
    {QStringLiteral("4"), QStringLiteral("Tablet Display"), 300, 982, 1366, 1024, false},
};

const QHash<QString, int> kZones = {
    {QStringLiteral("1"), 4}, {QStringLiteral("2"), 8}, {QStringLiteral("3"), 6}, {QStringLiteral("4"), 4}};

const QSet<QString> kActive = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

} // namespace

// The whole preview at 760 x 520 and scale 2, in each style.
static void BM_ArrangementPreviewPaint(benchmark::State &state)
{
    const auto style = DisplayLayoutPreviewStyle(state.range(0));
    DisplayLayoutPreviewView view(kFourDisplays, kActive, kZones, true, style, 520.0);
    const QSizeF size(760, 520);
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(tokens::appBackground());
        QPainter painter(&image);
        view.paintPreview(painter, size, 0.0);
    }
}
BENCHMARK(BM_ArrangementPreviewPaint)
    ->Arg(int(DisplayLayoutPreviewStyle::full))
    ->Arg(int(DisplayLayoutPreviewStyle::compact))
    ->Unit(benchmark::kMicrosecond);

// One tick of the tour as the widget paints it: the backdrop painted once and blitted,
// the dot drawn at the new stop.
static void BM_GazeDotFrame(benchmark::State &state)
{
    DisplayLayoutPreviewView view(kFourDisplays, kActive, kZones, true, DisplayLayoutPreviewStyle::compact, 520.0);
    view.resize(760, 520);
    QImage image(QSize(760, 520) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    view.render(&image); // the backdrop, once
    for (auto _ : state) {
        image.fill(tokens::appBackground());
        view.render(&image);
    }
}
BENCHMARK(BM_GazeDotFrame)->Unit(benchmark::kMicrosecond);

// Only the stop: placement, the tour and the wall-clock pick, without drawing.
static void BM_GazeDotStop(benchmark::State &state)
{
    double seconds = 0;
    for (auto _ : state) {
        seconds += 0.68;
        const DisplayLayoutLayout layout = placeDisplayRects(kFourDisplays, 760, 520, 10, 3, 76, 50);
        benchmark::DoNotOptimize(
            gazeDotPosition(gazeDotPoints(kActive, kZones, layout.items), DisplayLayoutPreviewStyle::compact, seconds));
    }
}
BENCHMARK(BM_GazeDotStop);

QUILLMERE_BENCHMARK_MAIN(QApplication)
