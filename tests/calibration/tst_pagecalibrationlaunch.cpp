/*
 * Tests PageCalibrationLaunch, which turns config settings and fixed launch values into
 * CalibrationLaunch requests for a CalibrationRunner and reports calibration errors and snapshot
 * reloads. Fixture wires a ConfigManager, a runner whose backend is a TestBackend that records
 * launches, and the page. Its loads field counts calibrationSnapshotChanged emissions. All runners
 * present on FakePresenter, and QUILLMERE_PREVIEW_LAYOUT makes two connected displays, the first
 * "preview-main". Each test starts by deleting the config file, so config values come only from
 * setConfig.
 */
#include "CalibrationTestDoubles.h"
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/PageCalibrationLaunch.h"
#include "platform/ScreenChanges.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace quillmere;
using namespace quillmere::testing;
using namespace std::chrono_literals;

namespace {

// The interpreter passed to the page; every recorded launch must carry it unchanged.
const QString kPython = QStringLiteral("/opt/quillmere/python3");

struct Fixture {
    // By default there is no page camera and one 30ms delay; the values fix camera index 2 and a
    // model path with surrounding spaces, which launches keep untrimmed.
    explicit Fixture(const QString &pageCamera = QString(), PageCalibrationLaunch::Delays delays = {30ms})
        : manager(ConfigManager::Timing{50ms, 0ms})
        , page(manager, runner,
               testing::launchValues(kPython, 2, pageCamera, QStringLiteral(" /models/zone_model.pkl ")), delays)
    {
        // The backend is set before any launch, so runs are recorded by TestBackend.
        runner.setBackendForTesting(&backend);
        // The page is the context object, so the counter connection ends with the page.
        QObject::connect(&page, &PageCalibrationLaunch::calibrationSnapshotChanged, &page, [this] { ++loads; });
    }
    void setConfig(const std::function<void(QuillmereAppConfig &)> &edit) { manager.editConfig(edit); }

    ConfigManager manager;
    CalibrationRunner runner;
    TestBackend backend;
    PageCalibrationLaunch page;
    int loads = 0;
};

// Starts a run on the test backend and lets it reach the backend.
void startRun(Fixture &f, const QStringList &targets = {})
{
    f.page.launchCalibration(CalibrationSessionScope::targetedUpdate, targets);
    // A launch reaches the backend only on a later turn of the event loop, so tests check
    // backend.launches after this.
    runNextTurn();
}

} // namespace

class TestPageCalibrationLaunch : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private:
    ScopedEnvironment m_environment;
    QTemporaryDir m_dir;

private slots:
    // Set once for the whole test case so every snapshot sees the same two preview displays.
    void initTestCase() { m_environment.set("QUILLMERE_PREVIEW_LAYOUT", "two-side-by-side"); }
    void init() { QFile::remove(paths::configFileURL()); }

    void calibrationPath()
    {
        Fixture f;
        QCOMPARE(f.page.calibrationPath(), paths::defaultCalibrationModelURL());
        // A blank path still names the default model.
        f.setConfig([](QuillmereAppConfig &c) { c.calibration_path = " "; });
        // Blank names the default model, as routing reads it.
        QCOMPARE(f.page.calibrationPath(), paths::defaultCalibrationModelURL());
        f.page.refreshCalibrationSnapshot();
        // One status per preview display, both needing calibration, with no saved calibration at
        // the default path.
        QCOMPARE(f.page.calibrationSnapshot().statuses.size(), 2);
        QCOMPARE(f.page.calibrationSnapshot().statuses.first().state, QStringLiteral("needs_calibration"));
        QVERIFY(!f.page.calibrationSnapshot().hasSavedCalibration);
        f.setConfig([](QuillmereAppConfig &c) { c.calibration_path = " ~/models/zone.pkl "; });
        // Surrounding spaces are trimmed and a leading ~ expands to the home directory.
        QCOMPARE(f.page.calibrationPath(), QDir::homePath() + QStringLiteral("/models/zone.pkl"));
    }

    void launchValues_data()
    {
        QTest::addColumn<QString>("pageCamera");
        QTest::addColumn<QString>("configCamera");
        QTest::addColumn<bool>("legacyModel");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("cameraName"); // "<none>" for none
        QTest::addColumn<int>("sentScope");
        QTest::addColumn<bool>("legacyUpgrade");
        const int targeted = int(CalibrationSessionScope::targetedUpdate);
        const int full = int(CalibrationSessionScope::fullMultiDisplay);
        const QStringList external{"preview-external"};
        // Rows: a trimmed page camera wins over the config camera; a blank page camera falls back
        // to the trimmed config one; both blank send no camera name; empty targets turn a targeted
        // request into fullMultiDisplay; an existing model file at the configured calibration path
        // sets legacyUpgrade.
        QTest::newRow("page camera trimmed")
            << "  FaceTime HD \n"
            << "Other" << false << targeted << external << "FaceTime HD" << targeted << false;
        QTest::newRow("blank page camera falls back")
            << " \t"
            << "  Logitech C920 " << false << targeted << external << "Logitech C920" << targeted << false;
        QTest::newRow("both blank") << ""
                                    << "  " << false << full << external << "<none>" << full << false;
        QTest::newRow("empty targets force the full scope")
            << ""
            << "" << false << targeted << QStringList() << "<none>" << full << false;
        QTest::newRow("legacy model") << ""
                                      << "" << true << full << QStringList() << "<none>" << full << true;
    }
    void launchValues()
    {
        QFETCH(QString, pageCamera);
        QFETCH(QString, configCamera);
        QFETCH(bool, legacyModel);
        QFETCH(int, scope);
        QFETCH(QStringList, targets);
        QFETCH(QString, cameraName);

        Fixture f(pageCamera);
        const QString model = m_dir.filePath("legacy.pkl");
        if (legacyModel) {
            // The file is written with content so that it exists at the configured calibration
            // path.
            QFile file(model);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("model");
        }
        f.setConfig([&](QuillmereAppConfig &c) {
            c.camera_name = configCamera;
            c.calibration_path = legacyModel ? model : QString();
        });
        f.page.refreshCalibrationSnapshot();
        f.page.launchCalibration(CalibrationSessionScope(scope), targets);
        runNextTurn();
        QCOMPARE(f.backend.launches.size(), 1);
        const CalibrationLaunch &launch = f.backend.launches.first();
        QCOMPARE(launch.pythonPath, kPython);
        QCOMPARE(launch.cameraIndex, 2);
        QCOMPARE(launch.modelPath, QStringLiteral(" /models/zone_model.pkl "));
        QCOMPARE(launch.cameraName.value_or("<none>"), cameraName);
        QTEST(int(launch.sessionScope), "sentScope");
        QCOMPARE(launch.targetDisplayIDs, targets);
        // The launch carries the same displays the snapshot shows.
        QCOMPARE(launch.connectedDisplays, f.page.calibrationSnapshot().connectedDisplays);
        QCOMPARE(launch.connectedDisplays.size(), 2);
        QCOMPARE(launch.connectedDisplays.first().displayID, QStringLiteral("preview-main"));
        QTEST(launch.legacyUpgrade, "legacyUpgrade");
        QVERIFY(f.page.isCalibrating());
    }

    void aLaunchWhileBusyCancelsTheRunAndOnlyTheLastWaits()
    {
        Fixture f;
        QSignalSpy errors(&f.page, &PageCalibrationLaunch::calibrationErrorMessageChanged);
        startRun(f, {"preview-main"});
        QCOMPARE(f.backend.launches.size(), 1);
        QVERIFY(f.runner.isBusy());

        // The first new launch cancels the running one silently, and the second replaces it in the
        // queue, so only the full-scope request is launched once the backend run ends.
        f.page.launchCalibration(CalibrationSessionScope::targetedUpdate, {"preview-external"});
        f.page.launchCalibration(CalibrationSessionScope::fullMultiDisplay, {});
        runNextTurn();
        // The running one ended cancelled without a message: no alert, still calibrating.
        QCOMPARE(f.runner.state().errorMessage, std::nullopt);
        QVERIFY(f.page.isCalibrating());
        QCOMPARE(f.page.calibrationErrorMessage(), std::nullopt);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(f.backend.launches.size(), 1);

        // Ends the cancelled run with code 1, after which the queued full-scope launch starts on
        // the next turn.
        f.backend.end(1);
        runNextTurn();
        QCOMPARE(f.backend.launches.size(), 2);
        QCOMPARE(f.backend.launches.last().targetDisplayIDs, QStringList());
        QCOMPARE(f.backend.launches.last().sessionScope, CalibrationSessionScope::fullMultiDisplay);
        QVERIFY(f.page.isCalibrating());
    }

    void messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("alert"); // "" for none
        // Only the exact "Calibration cancelled" text is kept from the alert; other texts, even
        // with different case, are shown as failures.
        QTest::newRow("cancelled") << "Calibration cancelled"
                                   << "";
        QTest::newRow("stalled") << "Calibration stalled. Please retry calibration."
                                 << "Calibration stalled. Please retry calibration.";
        QTest::newRow("lower-case cancelled is a failure") << "calibration cancelled"
                                                           << "calibration cancelled";
    }
    void messages()
    {
        QFETCH(QString, message);
        QFETCH(QString, alert);
        Fixture f;
        startRun(f);
        f.runner.failRun(message);
        QVERIFY(!f.page.isCalibrating());
        QCOMPARE(f.page.calibrationErrorMessage().value_or(QString()), alert);
        // A failed run does not reload the snapshot.
        QCOMPARE(f.loads, 0);
        f.page.dismissCalibrationError();
        QCOMPARE(f.page.calibrationErrorMessage(), std::nullopt);
    }

    void aBlankInterpreterEndsAsTheRunnersError()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        CalibrationRunner runner;
        // A blank interpreter makes the launch fail at once with the runner's missing-runtime
        // message, before any backend is needed.
        PageCalibrationLaunch page(manager, runner, testing::launchValues(QStringLiteral("  ")), {});
        page.launchCalibration(CalibrationSessionScope::fullMultiDisplay, {});
        QVERIFY(!page.isCalibrating());
        QCOMPARE(page.calibrationErrorMessage().value_or(QString()),
                 QStringLiteral("Quillmere's bundled calibration runtime is missing. Reinstall Quillmere and try "
                                "calibration again."));
    }

    void aSuccessLoadsAtOnceAndAfterEachDelay()
    {
        // With delays of 20ms and 40ms, a success reloads once at once and once after each delay,
        // three in all, and never again within 60ms.
        Fixture f(QString(), {20ms, 40ms});
        startRun(f);
        f.runner.completeRun(true);
        QVERIFY(!f.page.isCalibrating());
        QCOMPARE(f.loads, 1);
        QTRY_COMPARE(f.loads, 3);
        testing::expectNothingWithin(60ms);
        QCOMPARE(f.loads, 3);
    }

    void aScreenChangeReloadsTheSnapshot()
    {
        Fixture f;
        // A screen change notification reloads the snapshot once, at once.
        platform::ScreenChanges::instance().notifyChanged();
        QCOMPARE(f.loads, 1);
        QCOMPARE(f.page.calibrationSnapshot().connectedDisplays.size(), 2);
    }

    void aPageGoneWithARefreshPendingIsSafe()
    {
        auto f = std::make_unique<Fixture>(QString(), PageCalibrationLaunch::Delays{10ms});
        // A second page shares the runner and has its own 10ms refresh; deleting it while that
        // refresh is pending must not reach it, while the fixture's page still gets its delayed
        // reload.
        auto *launch = new PageCalibrationLaunch(f->manager, f->runner, testing::launchValues(kPython), {10ms});
        int loads = 0;
        connect(launch, &PageCalibrationLaunch::calibrationSnapshotChanged, this, [&] { ++loads; });
        startRun(*f);
        f->runner.completeRun(true);
        QCOMPARE(loads, 1);
        delete launch;
        QTRY_COMPARE(f->loads, 2);
        QCOMPARE(loads, 1);
    }
};

QUILLMERE_TEST_MAIN(TestPageCalibrationLaunch)
#include "tst_pagecalibrationlaunch.moc"
