// Cost of the shared controls' drawing: token reads, the rounded-corner path, a symbol,
// and whole cards rendered the way a window repaint draws them.
#include "BenchmarkMain.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/PermissionMiniCardView.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsRowView.h"
#include "components/SettingsSwitch.h"
#include "components/ZoneGridView.h"
#include "platform/SystemSymbols.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace quillmere;

// Each token is taken by address, since both calls return lvalue references, so the loop times
// only the lookup and never copies a colour or a font.
static void BM_TokenRead(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(&tokens::textPrimary());
        benchmark::DoNotOptimize(&tokens::rowLabelFont());
    }
}
BENCHMARK(BM_TokenRead);

// A new path is built on every call, so its allocation is part of the measured cost; 360 matches
// the minimum width that render below gives its widgets.
static void BM_ContinuousRoundedRect(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(continuousRoundedRect(QRectF(0, 0, 360, 68), 10));
}
BENCHMARK(BM_ContinuousRoundedRect);

static void BM_ThemeSymbol(benchmark::State &state)
{
    // At device ratio 2 the 64-pixel image is 32 logical pixels, enough room for the 18 by 18
    // symbol rect.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // The painter is opened once, outside the loop, so each turn times only the symbol's drawing
    // onto the same image.
    QPainter painter(&image);
    for (auto _ : state)
        platform::SystemSymbols::paint(painter, QRectF(0, 0, 18, 18), QStringLiteral("house"), 13.32, QFont::Medium,
                                       tokens::textPrimary());
}
BENCHMARK(BM_ThemeSymbol);

// Keeps the widget's hinted height but widens it to at least 360 logical pixels, then paints into
// an image twice that size at ratio 2, as on a scale-2 screen.
static void render(benchmark::State &state, QWidget &widget)
{
    widget.resize(widget.sizeHint().expandedTo(QSize(360, 0)));
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        // Filling first makes every turn start from the same pixels, so the rounded corners blend
        // against the app background each time rather than against the previous frame.
        image.fill(tokens::appBackground());
        widget.render(&image);
    }
}

// A settings card with two switch rows, clipped to its corners.
static void BM_SettingsCardWithRows(benchmark::State &state)
{
    auto *rows = new QWidget;
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    // addWidget reparents each row to rows; the first row has no detail string (std::nullopt) and
    // the second has one, so both cases are drawn.
    layout->addWidget(new SettingsRowView(QStringLiteral("power"), QStringLiteral("Open at login"), std::nullopt,
                                          tokens::textSecondary(),
                                          new SettingsSwitch(QStringLiteral("Open at login"))));
    layout->addWidget(new SettingsRowView(QStringLiteral("chart.bar"), QStringLiteral("Share analytics"),
                                          QStringLiteral("Anonymous usage events."), tokens::textSecondary(),
                                          new SettingsSwitch(QStringLiteral("Share analytics"))));
    // Only the card is held by unique_ptr and deleted when the benchmark ends.
    std::unique_ptr<SettingsCardSurface> card(settingsCardSurface(rows));
    render(state, *card);
}
BENCHMARK(BM_SettingsCardWithRows)->Unit(benchmark::kMicrosecond);

static void BM_PermissionCard(benchmark::State &state)
{
    PermissionMiniCardView card(QStringLiteral("mic.fill"), tokens::textPrimary(), QStringLiteral("Microphone"),
                                QStringLiteral("Hear what you dictate."), PermissionState::granted);
    render(state, card);
}
BENCHMARK(BM_PermissionCard)->Unit(benchmark::kMicrosecond);

// One frame of each zone-grid demonstration at the size onboarding shows it (8 zones,
// laptop frame, the default 460 width), at scale 2.
static void BM_ZoneGridFrame(benchmark::State &state)
{
    // The registered arguments are the enum values cast to int, cast back here.
    const auto mode = ZoneGridMode(state.range(0));
    ZoneGridView view(8, 5, true, mode, std::nullopt, DeviceFrameStyle::laptop);
    // Unlike render above, no minimum width is applied, so the frame is drawn at exactly its
    // hinted size.
    view.resize(view.sizeHint());
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(tokens::appBackground());
        view.render(&image);
    }
}
BENCHMARK(BM_ZoneGridFrame)
    ->Arg(int(ZoneGridMode::staticGrid))
    ->Arg(int(ZoneGridMode::introPreview))
    ->Arg(int(ZoneGridMode::calibrationPreview))
    ->Unit(benchmark::kMicrosecond);

QUILLMERE_BENCHMARK_MAIN(QApplication)
