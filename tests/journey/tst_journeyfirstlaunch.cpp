#include "Journey.h"
#include "runtime_files/FileIO.h"

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

// A new user's first launch, from the first step to the settings window and out again,
// in both launch modes: started by the runtime, and started by the user while the
// runtime runs.
class TestJourneyFirstLaunch : public JourneyTestCase
{
    Q_OBJECT

private slots:
    void firstLaunchReachesTheSettingsWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("runtimeFirst");
        QTest::newRow("launched by the runtime") << QStringList{QStringLiteral("--launched-by-quillmere")} << true;
        QTest::newRow("started by the user") << QStringList{} << true;
        // The first step waits for the runtime, and goes on once the user starts it.
        QTest::newRow("started by the user, then the runtime") << QStringList{} << false;
    }

    void firstLaunchReachesTheSettingsWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, runtimeFirst);
        std::unique_ptr<StandInRuntime> runtime;
        if (runtimeFirst) {
            runtime = std::make_unique<StandInRuntime>();
            QVERIFY(runtime->waitUntilUp());
        }
        const QString script =
            writeCalibrationScript({step("stderr", QStringLiteral("[headless] Training on 8 zones\n")),
                                    step("stderr", QStringLiteral("[headless] Saved model to the model path\n")),
                                    step("write_model", true), step("exit", 0)});
        JourneyApp app(m_screen.server->display(), arguments,
                       {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script});

        // The window opens at its default, compact size.
        QVERIFY(app.waitUntilShown("SetupView"));
        QTRY_COMPARE_WITH_TIMEOUT(m_screen.x->mappedWindows().size(), 1, kLoadedWaitMs);
        QCOMPARE(m_screen.x->size(m_screen.x->mappedWindows().constFirst()), QSize(760, 520));
        if (!runtime) {
            const auto accessibility = app.waitFor("PermissionMiniCardView", QStringLiteral("Accessibility"));
            QVERIFY(accessibility);
            const auto next = app.waitFor("QAbstractButton", QStringLiteral("Next"), false);
            QVERIFY(next);
            QVERIFY(!next->enabled);
            runtime = std::make_unique<StandInRuntime>();
            QVERIFY(runtime->waitUntilUp());
        }

        QVERIFY(walkToCalibration(*m_screen.x, app));
        // The run completes; the last card asks for the defaults.
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Done")));

        // The settings window, and nothing of the onboarding left.
        QVERIFY2(app.waitUntilShown("SettingsShellView"), "no settings window after Done");
        QVERIFY(app.waitUntilShown("OnboardingContainerView", false));
        QTRY_COMPARE_WITH_TIMEOUT(m_screen.x->mappedWindows().size(), 1, kLoadedWaitMs);
        QVERIFY(QFile::exists(paths::onboardingCompleteMarkerFileURL()));

        // Every page of the sidebar, in its order.
        const QList<QPair<QString, const char *>> pages{
            {QStringLiteral("Monitors & Zones"), "DevicesPageView"},
            {QStringLiteral("Transcripts"), "TranscriptsPageView"},
            {QStringLiteral("Vocabulary"), "VocabularyPageView"},
            {QStringLiteral("Shortcuts"), "ShortcutsPageView"},
            {QStringLiteral("Models"), "ModelsPageView"},
            {QStringLiteral("Help & Updates"), "AboutPageView"},
            {QStringLiteral("Home"), "HomePageView"},
        };
        for (const auto &[label, page] : pages) {
            QVERIFY(clickOn(*m_screen.x, app, "SettingsSidebarRowView", label));
            QVERIFY2(app.waitUntilShown(page), page);
        }

        // The runtime asks for a page through its route file.
        QVERIFY(writeFileMakingFolder(paths::settingsRouteFileURL(), R"({"page":"vocabulary"})"));
        QVERIFY(app.waitUntilShown("VocabularyPageView"));

        // Still one window, and the application still answers after all that.
        QCOMPARE(m_screen.x->mappedWindows().size(), 1);
        QVERIFY(app.shows("SettingsShellView"));
        QVERIFY(app.isRunning());

        app.terminate();
        QVERIFY(app.finishedWith(0));
        // Whatever it started has ended with it: the only children left here are the X
        // server and the runtime.
        QTRY_COMPARE_WITH_TIMEOUT(livingChildren(), (QSet<qint64>{m_screen.server->processId(), runtime->processId()}),
                                  10000);
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyFirstLaunch)
#include "tst_journeyfirstlaunch.moc"
