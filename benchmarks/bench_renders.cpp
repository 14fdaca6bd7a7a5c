// The command-line renders in process: building the widgets, drawing them at scale 2
// and encoding the PNG (the render's fixed settling wait is left out).
#include "BenchmarkMain.h"
#include "TestSupport.h"
#include "app/CleanupPreviewRenderer.h"
#include "app/SettingsShellGeometryPreviewView.h"
#include "runtime_files/FileIO.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace quillmere;

static void BM_CleanupPreview(benchmark::State &state)
{
    // The same arguments as the command-line render, so the root is built for the "downloading"
    // state with the --context flag.
    const QStringList arguments{QStringLiteral("--render-cleanup-preview"), QStringLiteral("x.png"),
                                QStringLiteral("--state"), QStringLiteral("downloading"), QStringLiteral("--context")};
    for (auto _ : state) {
        std::unique_ptr<QWidget> root(cleanupPreviewRoot(arguments));
        // WA_DontShowOnScreen lets show() polish and lay out the widgets without putting a window
        // on the screen.
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->show();
        // Delivers the events posted by show() before drawing, in place of the render's settling
        // wait.
        QCoreApplication::sendPostedEvents();
        const auto png = fileio::encodePNG(drawCleanupPreview(root.get()));
        // A failed encode marks the run as an error, but the loop goes on.
        if (!png)
            state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_CleanupPreview)->Unit(benchmark::kMillisecond);

static void BM_ShellGeometryPreview(benchmark::State &state)
{
    QTemporaryDir tmp;
    // Points TMPDIR at a fresh directory that QTemporaryDir removes when tmp goes out of scope.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    for (auto _ : state) {
        const auto image = renderShellGeometryPreview();
        // Unlike the cleanup preview, a failed render also ends the loop.
        if (!image) {
            state.SkipWithError("render failed");
            break;
        }
        const auto png = fileio::encodePNG(*image);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_ShellGeometryPreview)->Unit(benchmark::kMillisecond);

QUILLMERE_BENCHMARK_MAIN(QApplication)
