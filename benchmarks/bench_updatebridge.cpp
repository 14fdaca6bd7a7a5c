/*
 * Times two reads the update screens repeat: reloading the updater's state file on each poll, and
 * the about page's two lookups in the release manifest. Each benchmark writes its input file once
 * before its timed loop, so the iterations only read and decode. No widgets are made, so a plain
 * QCoreApplication is the application object.
 */
#include "BenchmarkMain.h"
#include "TestSupport.h"
#include "services/UpdaterManager.h"
#include "settings/about/ReleaseNotes.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

QString scratchPath(const QString &name)
{
    // Joins the name onto the test support's isolated root with a slash; every file both
    // benchmarks use is placed through it.
    return testing::isolatedRoot() + QLatin1Char('/') + name;
}

// One poll tick: read and decode a typical state file, then publish.
void reloadTypicalState(benchmark::State &state)
{
    const QString statePath = scratchPath(QStringLiteral("quillmere_update_state.json"));
    testing::writeFile(statePath, R"({"status": "downloading", "current_version": "1.4.1", "available_version": "1.4.2",
        "notes": ["Faster calibration.", "Fewer missed words.", "A new sidebar."], "progress": 0.42,
        "last_checked_at": "2026-03-04T05:06:07Z", "error_message": "", "cta_kind": "install_or_focus",
        "can_check_for_updates": true, "automatic_updates_enabled": true, "automatic_updates_available": true,
        "updated_at": "2026-03-04T05:06:08Z"})");
    // Built once outside the loop, so only reloadUpdateState is timed; the request path is passed
    // but nothing here writes it.
    UpdaterManager manager(statePath, scratchPath(QStringLiteral("quillmere_update_request.json")));
    for (auto _ : state)
        manager.reloadUpdateState();
}
BENCHMARK(reloadTypicalState)->Unit(benchmark::kMicrosecond);

// What one about-page build reads: the notes and the date of the running version, each
// loading the manifest afresh, for a manifest of 200 releases.
void aboutPageManifestLookups(benchmark::State &state)
{
    const QString bundle = scratchPath(QStringLiteral("resources.bundle"));
    QByteArrayList entries;
    // Versions run downwards: i = 0 gives 1.200.0 and i = 199 gives 1.1.0, so the looked-up
    // 1.100.0 sits at i = 100, mid-list.
    for (int i = 0; i < 200; ++i)
        entries << QByteArray(R"({"version": "1.)") + QByteArray::number(200 - i) +
                       R"(.0", "date": "2026-03-05", "channel": "public-beta",
                       "download_url": "https://quillmere.app/download", "minimum_macos": "13.0",
                       "notes": ["Calibration is faster.", "Settings are clearer.", "Typing is steadier."]})";
    testing::writeFile(bundle + QStringLiteral("/release-manifest.json"), "[" + entries.join(",") + "]");
    const std::optional<QString> version = QStringLiteral("1.100.0");
    for (auto _ : state) {
        // The manifest is loaded inside each lookup rather than once per iteration, so the parse
        // of all 200 entries is timed twice each time.
        benchmark::DoNotOptimize(releaseNotesForVersion(version, loadReleaseManifest({bundle}, std::nullopt)));
        benchmark::DoNotOptimize(formattedReleaseDate(version, loadReleaseManifest({bundle}, std::nullopt)));
    }
}
BENCHMARK(aboutPageManifestLookups)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLMERE_BENCHMARK_MAIN(QCoreApplication)
