#include "Journey.h"

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

// A quit (SIGTERM) in the middle of the first launch is an orderly one: status 0, and
// nothing the application started is left running.
class TestJourneyQuit : public JourneyTestCase
{
    Q_OBJECT

private slots:
    // The calibration child runs (and would for half a minute) when the quit comes.
    void quitDuringTheCalibration()
    {
        StandInRuntime runtime;
        QVERIFY(runtime.waitUntilUp());
        const QString script = writeCalibrationScript(
            {step("stdout", QStringLiteral("{\"type\":\"zone_capture\"}\n")), step("sleep", 30), step("exit", 0)});
        const QString record = isolatedRoot() + QStringLiteral("/calibration-record.jsonl");
        QFile::remove(record);
        JourneyApp app(m_screen.server->display(), {QStringLiteral("--launched-by-quillmere")},
                       {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script,
                        QStringLiteral("QUILLMERE_TEST_CALIBRATION_RECORD=") + record});
        QVERIFY(walkToCalibration(*m_screen.x, app));
        QTRY_COMPARE_WITH_TIMEOUT(calibrationRuns(record).size(), 1, kLoadedWaitMs);
        const qint64 child = calibrationRuns(record).constFirst();
        QVERIFY(isAlive(child));
        QVERIFY(app.waitUntilShown("FullscreenCalibrationView"));

        app.terminate();
        QVERIFY(app.finishedWith(0));
        QVERIFY(!isAlive(child));
        QTRY_COMPARE_WITH_TIMEOUT(livingChildren(), (QSet<qint64>{m_screen.server->processId(), runtime.processId()}),
                                  10000);
        QVERIFY(!QFile::exists(paths::onboardingCompleteMarkerFileURL()));
    }

    void quitWhileTheAnalyticsCardIsUp()
    {
        StandInRuntime runtime;
        QVERIFY(runtime.waitUntilUp());
        const QString script = writeCalibrationScript({step("write_model", true), step("exit", 0)});
        JourneyApp app(m_screen.server->display(), {QStringLiteral("--launched-by-quillmere")},
                       {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script});
        QVERIFY(walkToCalibration(*m_screen.x, app));
        QVERIFY(app.waitFor("QAbstractButton", QStringLiteral("Done")));
        QVERIFY(app.shows("AnalyticsOptInPromptView"));

        app.terminate();
        QVERIFY(app.finishedWith(0));
        QTRY_COMPARE_WITH_TIMEOUT(livingChildren(), (QSet<qint64>{m_screen.server->processId(), runtime.processId()}),
                                  10000);
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyQuit)
#include "tst_journeyquit.moc"
