// What loading the calibration status costs a page that does it on the GUI thread
// whenever it appears and whenever the screens change: 64 stored displays, 8 connected.
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationStatus.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

void BM_loadCalibrationStatusSnapshot(benchmark::State &state)
{
    QTemporaryDir dir;
    QJsonArray stored;
    for (int i = 0; i < 64; ++i) {
        stored.append(QJsonObject{{"display_id", QString::number(1000 + i)},
                                  {"display_name", QStringLiteral("Monitor %1").arg(i)},
                                  {"origin_x", i * 1920},
                                  {"origin_y", 0},
                                  {"width_px", 1920},
                                  {"height_px", 1080},
                                  {"is_primary", i == 0},
                                  {"calibrated_at", "2026-03-04T10:00:00Z"}});
    }
    testing::writeFile(dir.filePath(QStringLiteral("manifest.json")),
                       QJsonDocument(QJsonObject{{"displays", stored}}).toJson());

    // Eight screens whose names hash to ids the manifest does not know, plus the real path
    // through the platform screen source.
    QList<platform::ScreenDescription> screens;
    for (int i = 0; i < 8; ++i)
        screens.append({QStringLiteral("DP-%1").arg(i), QStringLiteral("Monitor %1").arg(i),
                        QRectF(i * 1920, 0, 1920, 1080), i == 0});
    testing::ScopedScreens source(screens);
    for (auto _ : state)
        benchmark::DoNotOptimize(loadCalibrationStatusSnapshot(dir.path()));
}
BENCHMARK(BM_loadCalibrationStatusSnapshot)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
