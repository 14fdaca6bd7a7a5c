// The settings window: showing it with the home page, and a page switch up to the new
// page's first complete layout at 760 by 520. Page issues read their page's figure here.
#include "BenchmarkMain.h"
#include "TestAppContext.h"
#include "calibration/CalibrationRunner.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "services/SettingsPages.h"
#include "settings/shell/SettingsShellView.h"
#include "vocabulary/VocabularyManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

using namespace quillmere;

namespace {

struct Scene {
    Scene() { managers.telemetry = &telemetry; }
    // "settings_opened" is recorded on each show; without consent nothing is sent.
    DesktopTelemetry telemetry{QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; }};
    AppState appState{false, true, false, std::nullopt, SettingsPage::home, false};
    CalibrationRunner runner;
    testing::TestManagers managers;
};

void drainEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void showWindowWithHome(benchmark::State &state)
{
    Scene scene;
    for (auto _ : state) {
        SettingsShellView shell(scene.managers.context(&scene.appState, &scene.runner), LaunchValues());
        shell.resize(760, 520);
        shell.show();
        drainEvents();
        benchmark::DoNotOptimize(shell.currentPageView()->geometry());
    }
}
BENCHMARK(showWindowWithHome)->Unit(benchmark::kMillisecond);

// From the selection to the page laid out in the window: the old page leaves, the new
// one is built and the layouts settle.
void selectPage(benchmark::State &state)
{
    const auto page = static_cast<SettingsPage>(state.range(0));
    state.SetLabel(settingsPageRawValue(page).toStdString());
    Scene scene;
    SettingsShellView shell(scene.managers.context(&scene.appState, &scene.runner), LaunchValues());
    shell.resize(760, 520);
    shell.show();
    drainEvents();
    const SettingsPage other = page == SettingsPage::home ? SettingsPage::about : SettingsPage::home;
    for (auto _ : state) {
        state.PauseTiming();
        shell.selectSettingsPage(other);
        drainEvents();
        state.ResumeTiming();
        shell.selectSettingsPage(page);
        drainEvents();
        benchmark::DoNotOptimize(shell.currentPageView()->geometry());
    }
}
BENCHMARK(selectPage)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void writeHistory(int entries)
{
    QJsonArray array;
    for (int i = 0; i < entries; ++i)
        array.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("ENTRY-%1").arg(i)},
            {QStringLiteral("created_at"), QStringLiteral("2025-03-04T10:20:30.250Z")},
            {QStringLiteral("inserted_text"),
             QStringLiteral("Dictated sentence number %1, of an ordinary length.").arg(i)},
            {QStringLiteral("app_name"), QStringLiteral("Mail")},
        });
    QDir().mkpath(paths::runtimeCacheDirectory());
    fileio::writeFileAtomically(paths::transcriptHistoryFileURL(), QJsonDocument(array).toJson(), mode_t(0600));
}

// The resident size over many page switches between the transcripts, vocabulary and home
// pages while the history grows and words are added, taken after a pause now and then:
// what stays. Also the heap's bytes in use and those it keeps free.
void pageSwitchMemory(benchmark::State &state)
{
    const int rounds = int(state.range(0));
    Scene scene;
    writeHistory(2000);
    SettingsShellView shell(scene.managers.context(&scene.appState, &scene.runner), LaunchValues());
    shell.resize(760, 520);
    shell.show();
    drainEvents();
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            drainEvents();
            QThread::msleep(2);
        }
    };
    double first = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (SettingsPage page : {SettingsPage::transcripts, SettingsPage::vocabulary, SettingsPage::home}) {
                shell.selectSettingsPage(page);
                settle();
                if (page == SettingsPage::vocabulary && scene.managers.vocabularyManager)
                    scene.managers.vocabularyManager->addWords({QStringLiteral("Churn%1").arg(round)});
            }
            if (round % 10 == 0)
                writeHistory(2000 + round);
            if (round != 10 && round % 50 != 0)
                continue;
            // As a user pauses between switches now and then.
            for (QElapsedTimer pause; !pause.isValid() || pause.elapsed() < 1500;) {
                if (!pause.isValid())
                    pause.start();
                drainEvents();
                QThread::msleep(10);
            }
            QThreadPool::globalInstance()->waitForDone();
            if (round == 10)
                first = residentMegabytes();
            if (round % 50 == 0) {
                const struct mallinfo2 heap = mallinfo2();
                fprintf(stderr, "round %d rss %.1f MB, heap in use %.1f MB, heap free %.1f MB, mapped %.1f MB\n", round,
                        residentMegabytes(), double(heap.uordblks) / 1048576.0, double(heap.fordblks) / 1048576.0,
                        double(heap.hblkhd) / 1048576.0);
            }
        }
    }
    state.counters["rss_after_10_mb"] = first;
    state.counters["rss_end_mb"] = residentMegabytes();
}
BENCHMARK(pageSwitchMemory)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv);
}
