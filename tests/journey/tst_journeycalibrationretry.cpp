#include "Journey.h"

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

// A new user whose calibration fails: Back on the way, a failed run, Back from the
// failure, another failed run, a retry that succeeds, and the settings window.
class TestJourneyCalibrationRetry : public JourneyTestCase
{
    Q_OBJECT

private slots:
    void failedCalibrationRetriedAfterBack()
    {
        StandInRuntime runtime;
        QVERIFY(runtime.waitUntilUp());
        const QJsonArray failing{step("stderr", QStringLiteral("camera could not be opened\n")), step("exit", 1)};
        const QString script = writeCalibrationScript(failing);
        const QString record = isolatedRoot() + QStringLiteral("/calibration-record.jsonl");
        QFile::remove(record);
        JourneyApp app(m_screen.server->display(), {QStringLiteral("--launched-by-quillmere")},
                       {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script,
                        QStringLiteral("QUILLMERE_TEST_CALIBRATION_RECORD=") + record});

        // Back from the camera and monitors step leads to the first step, and on again.
        QVERIFY(grantPermissionsAndGoOn(*m_screen.x, app));
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Back")));
        QVERIFY(app.waitUntilShown("SetupView"));
        QVERIFY(app.waitUntilShown("GazeSetupView", false));
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Next")));
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Start calibration")));

        // The run fails; Back from the failure returns to the first step.
        QVERIFY(app.waitUntilShown("CalibrationFailureStateView"));
        QCOMPARE(calibrationRuns(record).size(), 1);
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Back")));
        QVERIFY(app.waitUntilShown("SetupView"));

        // It fails again; this time the user tries again, and the run succeeds.
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Next")));
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Start calibration")));
        QVERIFY(app.waitUntilShown("CalibrationFailureStateView"));
        QCOMPARE(calibrationRuns(record).size(), 2);
        writeCalibrationScript({step("write_model", true), step("exit", 0)});
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Try calibration again")));
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Done")));
        QCOMPARE(calibrationRuns(record).size(), 3);

        QVERIFY2(app.waitUntilShown("SettingsShellView"), "no settings window after Done");
        QTRY_COMPARE_WITH_TIMEOUT(m_screen.x->mappedWindows().size(), 1, kLoadedWaitMs);
        QVERIFY(app.waitUntilShown("HomePageView"));

        app.terminate();
        QVERIFY(app.finishedWith(0));
        QTRY_COMPARE_WITH_TIMEOUT(livingChildren(), (QSet<qint64>{m_screen.server->processId(), runtime.processId()}),
                                  10000);
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyCalibrationRetry)
#include "tst_journeycalibrationretry.moc"
