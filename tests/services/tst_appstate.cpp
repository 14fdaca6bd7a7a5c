/*
 * Tests AppState: how its constructor chooses a mode, onboarding step and settings page, how the
 * calibration model path is read from the configuration file, and how checkSettingsRoute polls a
 * route file. Routing depends on two force flags, a calibration-only flag, the marker written by
 * markOnboardingComplete, and whether a model file exists where the configuration points. The
 * route file is told apart only by its modification time, so writeRoute stamps each write with its
 * own time. init empties the shared runtime folder and a scratch folder before each test, so files
 * from one case never reach the next.
 */
#include "TestSupport.h"
#include "calibration/CalibrationHelpers.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QWindow>

using namespace quillmere;
using testing::writeFile;

namespace {

// Writes the route file with a modification time of its own, `stamp` seconds after a
// fixed moment, so every write is told apart without waiting for the clock.
void writeRoute(const QByteArray &bytes, int stamp)
{
    // writeFile sets the content; the file is then opened again because setFileTime works on an
    // open file.
    writeFile(paths::settingsRouteFileURL(), bytes);
    QFile file(paths::settingsRouteFileURL());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A stamp of 10 gives 1'700'000'010 seconds since the epoch, the value routeMtime is later
    // compared with.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000 + stamp);
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QString scratchFolder()
{
    // Test data writes "@" where this path belongs.
    return testing::isolatedRoot() + QStringLiteral("/scratch");
}

QString expand(QString text)
{
    // Replaces every '@', so "@/models/custom.json" becomes the scratch folder followed by
    // /models/custom.json.
    return text.replace(QLatin1Char('@'), scratchFolder());
}

std::optional<OnboardingStep> stepFromRaw(int raw)
{
    // A negative value means no initial step; 0, 1 and 2 map to setup, configuration and
    // calibration, the order stepsAndStages checks.
    if (raw < 0)
        return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

std::optional<SettingsPage> pageFromText(const QString &text)
{
    // Empty text means no page; any other text goes through settingsPageFromRawValue, which gives
    // no page for unknown text such as "general".
    return text.isEmpty() ? std::nullopt : settingsPageFromRawValue(text);
}

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Removing before recreating leaves both folders empty, so a marker, model, configuration
        // or route file from an earlier case cannot change routing.
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
        QDir(scratchFolder()).removeRecursively();
        QDir().mkpath(paths::runtimeCacheDirectory());
        QDir().mkpath(scratchFolder());
    }

    // Rules shown by the rows: force settings wins over everything and applies the initial page,
    // force onboarding comes next and applies the initial step, and calibration only gives the
    // calibration step whatever step was passed; with no flag, settings is chosen only when both
    // marker and model are present, and only then is the initial page used.
    void routingAtCreation_data()
    {
        QTest::addColumn<bool>("forceOnboarding");
        QTest::addColumn<bool>("forceSettings");
        QTest::addColumn<bool>("calibrationOnly");
        QTest::addColumn<int>("initialStep");     // -1: none
        QTest::addColumn<QString>("initialPage"); // empty: none
        QTest::addColumn<bool>("marker");         // written by markOnboardingComplete
        QTest::addColumn<QStringList>("models");  // model files laid out ("default" or a path)
        QTest::addColumn<QString>("config");      // "-": no configuration file
        QTest::addColumn<AppMode>("mode");
        QTest::addColumn<OnboardingStep>("step");
        QTest::addColumn<SettingsPage>("page");

        const QStringList defaultModel{QStringLiteral("default")};
        const QStringList none;
        using M = AppMode;
        using S = OnboardingStep;
        using P = SettingsPage;

        // A fresh machine has neither marker nor model and lands in onboarding at setup on the
        // home page.
        QTest::newRow("fresh machine") << false << false << false << -1 << "" << false << none << "-" << M::onboarding
                                       << S::setup << P::home;
        QTest::newRow("onboarding done") << false << false << false << -1 << "" << true << defaultModel << "-"
                                         << M::settings << S::setup << P::home;
        QTest::newRow("onboarding done, initial page") << false << false << false << -1 << "models" << true
                                                       << defaultModel << "-" << M::settings << S::setup << P::models;
        // The initial page "models" is dropped here because routing fell back to onboarding.
        QTest::newRow("marker without model")
            << false << false << false << -1 << "models" << true << none << "-" << M::onboarding << S::setup << P::home;
        QTest::newRow("model without marker") << false << false << false << -1 << "" << false << defaultModel << "-"
                                              << M::onboarding << S::setup << P::home;
        // Step 1 is passed, but without force onboarding the step stays at setup.
        QTest::newRow("initial step without force is not applied")
            << false << false << false << 1 << "" << false << none << "-" << M::onboarding << S::setup << P::home;
        QTest::newRow("force settings") << false << true << false << 2 << "about" << false << none << "-" << M::settings
                                        << S::setup << P::about;
        QTest::newRow("force settings, no page")
            << false << true << false << -1 << "" << false << none << "-" << M::settings << S::setup << P::home;
        QTest::newRow("both forces: settings wins")
            << true << true << false << 1 << "devices" << false << none << "-" << M::settings << S::setup << P::devices;
        QTest::newRow("force onboarding with a step") << true << false << false << 1 << "models" << true << defaultModel
                                                      << "-" << M::onboarding << S::configuration << P::home;
        QTest::newRow("force onboarding, no step")
            << true << false << false << -1 << "" << false << none << "-" << M::onboarding << S::setup << P::home;
        // Initial step 0 would be setup, yet calibration only still reports the calibration step.
        QTest::newRow("calibration only") << false << false << true << 0 << "models" << true << defaultModel << "-"
                                          << M::calibrationOnly << S::calibration << P::home;
        QTest::newRow("calibration only loses to force settings")
            << false << true << true << -1 << "" << false << none << "-" << M::settings << S::setup << P::home;
        QTest::newRow("calibration only loses to force onboarding")
            << true << false << true << -1 << "" << false << none << "-" << M::onboarding << S::setup << P::home;

        // The marker is looked for in the shared runtime folder, the model where configured.
        const QString elsewhere = QStringLiteral("{\"calibration_path\": \"@/models/custom.json\"}");
        QTest::newRow("model kept elsewhere")
            << false << false << false << -1 << "" << true << QStringList{"@/models/custom.json"} << elsewhere
            << M::settings << S::setup << P::home;
        QTest::newRow("model kept elsewhere, marker beside it only")
            << false << false << false << -1 << "" << false
            << QStringList{"@/models/custom.json", "@/models/onboarding_complete"} << elsewhere << M::onboarding
            << S::setup << P::home;
        // Once a path is configured, only that path counts: the default model alone leaves the
        // application in onboarding.
        QTest::newRow("configured model missing, default present")
            << false << false << false << -1 << "" << true << defaultModel << elsewhere << M::onboarding << S::setup
            << P::home;
        // A path of only spaces and a line break counts as not configured and falls back to the
        // default model, as does a configuration that is not valid JSON.
        QTest::newRow("blank path routes by the default model")
            << false << false << false << -1 << "" << true << defaultModel << "{\"calibration_path\": \"  \\n \"}"
            << M::settings << S::setup << P::home;
        QTest::newRow("surrounding spaces are trimmed")
            << false << false << false << -1 << "" << true << QStringList{"@/models/custom.json"}
            << "{\"calibration_path\": \" @/models/custom.json \"}" << M::settings << S::setup << P::home;
        QTest::newRow("unreadable configuration routes by the default model")
            << false << false << false << -1 << "" << true << defaultModel << "{\"calibration_path\": " << M::settings
            << S::setup << P::home;
    }

    void routingAtCreation()
    {
        QFETCH(bool, forceOnboarding);
        QFETCH(bool, forceSettings);
        QFETCH(bool, calibrationOnly);
        QFETCH(int, initialStep);
        QFETCH(QString, initialPage);
        QFETCH(bool, marker);
        QFETCH(QStringList, models);
        QFETCH(QString, config);
        QFETCH(AppMode, mode);
        QFETCH(OnboardingStep, step);
        QFETCH(SettingsPage, page);

        // markOnboardingComplete writes the marker into the runtime folder that init emptied.
        if (marker)
            markOnboardingComplete();
        // Each listed model is written with the content "{}", which is enough for the rows that
        // expect settings.
        for (const QString &model : models)
            writeFile(model == QLatin1String("default") ? paths::defaultCalibrationModelURL() : expand(model), "{}");
        // Removed before and after, so a configuration file left from another case never decides
        // this row.
        QFile::remove(paths::configFileURL());
        if (config != QLatin1String("-"))
            writeFile(paths::configFileURL(), expand(config).toUtf8());

        // The final false is the start-calibration argument; with it false, no row may request
        // calibration on home, and every row starts at the ready stage.
        const AppState state(forceOnboarding, forceSettings, calibrationOnly, stepFromRaw(initialStep),
                             pageFromText(initialPage), false);
        QCOMPARE(state.mode(), mode);
        QCOMPARE(state.step(), step);
        QCOMPARE(state.selectedPage(), page);
        QCOMPARE(state.calibrationStage(), CalibrationStage::ready());
        QVERIFY(!state.shouldStartCalibrationOnHomeAppear());
        QFile::remove(paths::configFileURL());
    }

    void startCalibrationArgument()
    {
        // With the last argument true, calibration on home is requested both under force settings
        // and under normal routing.
        QVERIFY(AppState(false, true, false, {}, {}, true).shouldStartCalibrationOnHomeAppear());
        QVERIFY(AppState(false, false, false, {}, {}, true).shouldStartCalibrationOnHomeAppear());
    }

    // Expected values use placeholders: "default" for the default model file, "@" for the scratch
    // folder, "$" for the shared runtime folder and a leading "~" for the home folder.
    void configuredModel_data()
    {
        QTest::addColumn<QString>("config");   // "-": no file
        QTest::addColumn<QString>("expected"); // "default": the default model file

        // Every unusable form (no file, broken JSON, a non-object, a missing key, a non-string or
        // a blank string) falls back to the default model.
        QTest::newRow("no file") << "-"
                                 << "default";
        QTest::newRow("invalid JSON") << "{\"calibration_path\": \"@/m.json\""
                                      << "default";
        QTest::newRow("not an object") << "[\"@/m.json\"]"
                                       << "default";
        QTest::newRow("key missing") << "{\"camera_index\": 2}"
                                     << "default";
        QTest::newRow("not a string") << "{\"calibration_path\": 7}"
                                      << "default";
        QTest::newRow("blank") << "{\"calibration_path\": \" \\t\\n\"}"
                               << "default";
        QTest::newRow("absolute") << "{\"calibration_path\": \"@/m/model.json\"}"
                                  << "@/m/model.json";
        // "." and ".." parts are resolved, so "@/m/./x/../model.json" becomes "@/m/model.json".
        QTest::newRow("standardised") << "{\"calibration_path\": \"@/m/./x/../model.json\"}"
                                      << "@/m/model.json";
        // A relative path is resolved against the shared runtime folder, not the current folder.
        QTest::newRow("relative to the shared runtime folder") << "{\"calibration_path\": \"rel/model.json\"}"
                                                               << "$/rel/model.json";
        // A leading "~" is replaced by the home folder.
        QTest::newRow("tilde expanded") << "{\"calibration_path\": \"~/model.json\"}"
                                        << "~/model.json";
        QTest::newRow("spaces trimmed") << "{\"calibration_path\": \" \\n @/m.json \"}"
                                        << "@/m.json";
    }

    void configuredModel()
    {
        QFETCH(QString, config);
        QFETCH(QString, expected);
        QFile::remove(paths::configFileURL());
        if (config != QLatin1String("-"))
            writeFile(paths::configFileURL(), expand(config).toUtf8());
        // The default is substituted first, then "~", then "@" and "$", turning the expected text
        // into the full path configuredCalibrationModelURL should return.
        if (expected == QLatin1String("default"))
            expected = paths::defaultCalibrationModelURL();
        if (expected.startsWith(QLatin1Char('~')))
            expected.replace(0, 1, QDir::homePath());
        expected = expand(expected).replace(QLatin1Char('$'), paths::runtimeCacheDirectory());
        QCOMPARE(configuredCalibrationModelURL(), expected);
        QFile::remove(paths::configFileURL());
    }

    // The forms a user or the runtime writes a model path in, against where the model
    // lies: only the model the path names completes onboarding, wherever the application
    // is started from.
    void routingByConfiguredModelPath_data()
    {
        // Backslash escapes written here stay escaped in the JSON, so "\\n" reaches the parser as
        // a line break.
        QTest::addColumn<QString>("calibrationPath"); // as JSON string content
        // The first two characters choose the folder and are dropped later with mid(2).
        QTest::addColumn<QString>("model");           // "~/": home, "$/": shared folder, "%/": current folder
        QTest::addColumn<AppMode>("mode");

        QTest::newRow("home folder") << "~/models/zone.pkl"
                                     << "~/models/zone.pkl" << AppMode::settings;
        QTest::newRow("home folder with spaces and a line break") << "  ~/models/zone.pkl\\n"
                                                                  << "~/models/zone.pkl" << AppMode::settings;
        QTest::newRow("bare name in the shared folder") << "custom.pkl"
                                                        << "$/custom.pkl" << AppMode::settings;
        // A bare name or ./ path whose file exists only in the current folder is not found, so
        // relative paths do not resolve against where the application was started.
        QTest::newRow("bare name only in the current folder") << "custom.pkl"
                                                              << "%/custom.pkl" << AppMode::onboarding;
        QTest::newRow("relative path only in the current folder") << "./models/zone.pkl"
                                                                  << "%/models/zone.pkl" << AppMode::onboarding;
    }

    void routingByConfiguredModelPath()
    {
        QFETCH(QString, calibrationPath);
        QFETCH(QString, model);
        QFETCH(AppMode, mode);

        // The process's current folder is moved into the scratch folder so a model there can be
        // told apart from one in the shared folder.
        const QString cwd = scratchFolder() + QStringLiteral("/started-here");
        QVERIFY(QDir().mkpath(cwd));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd));
        const QString location = model.mid(2);
        const QString folder = model.startsWith(QLatin1Char('~'))   ? QDir::homePath()
                               : model.startsWith(QLatin1Char('$')) ? paths::runtimeCacheDirectory()
                                                                    : cwd;
        const QString modelFile = folder + QLatin1Char('/') + location;
        writeFile(modelFile, "{}");
        markOnboardingComplete();
        // calibrationPath is pasted into the JSON string as it stands, without escaping.
        writeFile(paths::configFileURL(), "{\"calibration_path\": \"" + calibrationPath.toUtf8() + "\"}");

        // The state is built and read while the current folder is still the scratch one; the
        // comparison waits until the folder is restored and the model removed, so a failing row
        // leaves neither behind, and init does not empty the home folder.
        const AppMode routed = AppState(false, false, false, std::nullopt, std::nullopt, false).mode();
        QDir::setCurrent(previous);
        QFile::remove(modelFile);
        QCOMPARE(routed, mode);
    }

    void routeFileBeforeLaunchIsIgnored()
    {
        // The route file exists before the state is built; the state records its time, so
        // routeMtime is already positive and the first check finds nothing new.
        writeRoute("{\"page\": \"models\"}", 1);
        AppState state(false, true, false, {}, {}, false);
        int activations = 0;
        state.setApplicationActivator([&] { ++activations; });
        QVERIFY(state.routeMtime() > 0);
        QVERIFY(!state.checkSettingsRoute());
        QCOMPARE(state.selectedPage(), SettingsPage::home);

        // A new time makes the same content count: the page changes and the activator runs once.
        writeRoute("{\"page\": \"models\"}", 2);
        QVERIFY(state.checkSettingsRoute());
        QCOMPARE(state.selectedPage(), SettingsPage::models);
        QCOMPARE(activations, 1);
        // Without a further change nothing is applied and the activator is not called again.
        QVERIFY(!state.checkSettingsRoute());
        QCOMPARE(activations, 1);
    }

    void routeFile_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<bool>("startCalibration");

        // Each starts on the devices page.
        const auto devices = SettingsPage::devices;
        // Any JSON object is applied and activates the application, even with no usable key;
        // arrays, broken JSON and an empty file are not.
        QTest::newRow("page") << QByteArray("{\"page\": \"models\"}") << true << SettingsPage::models << false;
        // start_calibration true sends the page to home and requests calibration, ignoring the
        // page given.
        QTest::newRow("start calibration overrides page")
            << QByteArray("{\"page\": \"models\", \"start_calibration\": true}") << true << SettingsPage::home << true;
        // Page names are matched with their letter case, so "Models" leaves devices in place;
        // start_calibration only counts as the boolean true.
        QTest::newRow("letter case counts") << QByteArray("{\"page\": \"Models\"}") << true << devices << false;
        QTest::newRow("start calibration false")
            << QByteArray("{\"start_calibration\": false}") << true << devices << false;
        QTest::newRow("empty object") << QByteArray("{}") << true << devices << false;
        QTest::newRow("page of the wrong type") << QByteArray("{\"page\": 3}") << true << devices << false;
        QTest::newRow("start as text") << QByteArray("{\"start_calibration\": \"true\"}") << true << devices << false;
        QTest::newRow("start as number") << QByteArray("{\"start_calibration\": 1}") << true << devices << false;
        QTest::newRow("other keys ignored")
            << QByteArray("{\"page\": \"about\", \"raise\": false}") << true << SettingsPage::about << false;
        QTest::newRow("array") << QByteArray("[\"models\"]") << false << devices << false;
        QTest::newRow("bad JSON") << QByteArray("{\"page\": \"models\"") << false << devices << false;
        QTest::newRow("empty file") << QByteArray() << false << devices << false;
    }

    void routeFile()
    {
        QFETCH(QByteArray, route);
        QFETCH(bool, applied);
        QFETCH(SettingsPage, page);
        QFETCH(bool, startCalibration);

        // With no route file at construction, routeMtime is 0.0, so the first write is seen as a
        // change.
        QFile::remove(paths::settingsRouteFileURL());
        AppState state(false, true, false, {}, SettingsPage::devices, false);
        QCOMPARE(state.routeMtime(), 0.0);
        int activations = 0;
        state.setApplicationActivator([&] { ++activations; });
        QSignalSpy pageChanges(&state, &AppState::selectedPageChanged);

        writeRoute(route, 10);
        QCOMPARE(state.checkSettingsRoute(), applied);
        QCOMPARE(state.selectedPage(), page);
        QCOMPARE(state.shouldStartCalibrationOnHomeAppear(), startCalibration);
        QCOMPARE(activations, applied ? 1 : 0);
        // When the page stays on devices no selectedPageChanged signal is expected; otherwise the
        // last signal carries the new page.
        if (page == SettingsPage::devices)
            QCOMPARE(pageChanges.size(), 0);
        else
            QCOMPARE(pageChanges.last().first().value<SettingsPage>(), page);
        // The time is recorded even for rows that were not applied, which is why the next check
        // returns false for them as well.
        QCOMPARE(state.routeMtime(), 1'700'000'010.0);
        // Nothing changed since: not read again, whatever it held.
        QVERIFY(!state.checkSettingsRoute());
        QCOMPARE(activations, applied ? 1 : 0);
    }

    void badRouteIsNotReadAgainUntilItChanges()
    {
        QFile::remove(paths::settingsRouteFileURL());
        AppState state(false, true, false, {}, {}, false);
        state.setApplicationActivator([] {});
        writeRoute("not json", 20);
        QVERIFY(!state.checkSettingsRoute());
        // The same time with good bytes: still not read.
        writeRoute("{\"page\": \"shortcuts\"}", 20);
        // Only the time is compared, so the new content is not read.
        QVERIFY(!state.checkSettingsRoute());
        QCOMPARE(state.selectedPage(), SettingsPage::home);
        // One second later the same content is read and applied.
        writeRoute("{\"page\": \"shortcuts\"}", 21);
        QVERIFY(state.checkSettingsRoute());
        QCOMPARE(state.selectedPage(), SettingsPage::shortcuts);
    }

    void deletedAndRecreatedRoute()
    {
        QFile::remove(paths::settingsRouteFileURL());
        AppState state(false, true, false, {}, {}, false);
        state.setApplicationActivator([] {});
        writeRoute("{\"page\": \"vocabulary\"}", 30);
        QVERIFY(state.checkSettingsRoute());
        QVERIFY(QFile::remove(paths::settingsRouteFileURL()));
        // A missing file is not a change, and the last recorded time is kept.
        QVERIFY(!state.checkSettingsRoute());
        QCOMPARE(state.routeMtime(), 1'700'000'030.0);
        // Created again, even with an older time: a different time is a change.
        writeRoute("{\"page\": \"transcripts\"}", 5);
        // Stamp 5 is older than 30 but differs, so the route is applied.
        QVERIFY(state.checkSettingsRoute());
        QCOMPARE(state.selectedPage(), SettingsPage::transcripts);
    }

    // The default activation restores and raises the application's shown windows.
    void routeBringsWindowsForward()
    {
        QFile::remove(paths::settingsRouteFileURL());
        // No activator is set, so the default activation runs.
        AppState state(false, true, false, {}, {}, false);
        QWindow shown;
        shown.resize(200, 100);
        shown.showMinimized();
        QWindow neverShown;
        QVERIFY(shown.windowStates().testFlag(Qt::WindowMinimized));
        writeRoute("{}", 40);
        QVERIFY(state.checkSettingsRoute());
        // The shown window is restored from minimized and stays visible, while the window that was
        // never shown stays hidden.
        QVERIFY(!shown.windowStates().testFlag(Qt::WindowMinimized));
        QVERIFY(shown.isVisible());
        QVERIFY(!neverShown.isVisible());
    }

    void settingsPages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page"); // -1: none
        // Listed in the order of allSettingsPages, so each raw value's index is its expected page.
        const QStringList raw{"home", "devices", "transcripts", "vocabulary", "shortcuts", "models", "about"};
        for (int i = 0; i < raw.size(); ++i)
            QTest::newRow(qPrintable(raw[i])) << raw[i] << i;
        // Matching is exact: other letter case, a leading space, empty text and unknown names give
        // no page.
        QTest::newRow("capitalised") << "Home" << -1;
        QTest::newRow("padded") << " home" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("unknown") << "general" << -1;
    }

    void settingsPages()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        const auto parsed = settingsPageFromRawValue(text);
        QCOMPARE(parsed.has_value(), page >= 0);
        if (parsed) {
            QCOMPARE(allSettingsPages().indexOf(*parsed), page);
            // A parsed page converts back to the same text.
            QCOMPARE(settingsPageRawValue(*parsed), text);
        }
    }

    void stepsAndStages()
    {
        // The steps come in setup, configuration, calibration order, and calibration's value is 2,
        // which stepFromRaw relies on.
        QCOMPARE(allOnboardingSteps(), (QList<OnboardingStep>{OnboardingStep::setup, OnboardingStep::configuration,
                                                              OnboardingStep::calibration}));
        QCOMPARE(int(OnboardingStep::calibration), 2);
        // Failed stages compare equal only with the same message, and a failed stage with an empty
        // message still differs from ready.
        QVERIFY(CalibrationStage::failed(QStringLiteral("a")) == CalibrationStage::failed(QStringLiteral("a")));
        QVERIFY(!(CalibrationStage::failed(QStringLiteral("a")) == CalibrationStage::failed(QStringLiteral("b"))));
        QVERIFY(!(CalibrationStage::failed(QString()) == CalibrationStage::ready()));
        QVERIFY(CalibrationStage::done() == CalibrationStage::done());

        AppState state(true, false, false, {}, {}, false);
        QSignalSpy stages(&state, &AppState::calibrationStageChanged);
        state.setCalibrationStage(CalibrationStage::failed(QStringLiteral("camera busy")));
        // Setting an equal stage emits nothing: the repeated "camera busy" adds no signal, so
        // three calls yield two signals.
        state.setCalibrationStage(CalibrationStage::failed(QStringLiteral("camera busy")));
        state.setCalibrationStage(CalibrationStage::failed(QStringLiteral("no face")));
        QCOMPARE(stages.size(), 2);
        QCOMPARE(state.calibrationStage().message(), QStringLiteral("no face"));
    }
};

QUILLMERE_TEST_MAIN(TestAppState)
#include "tst_appstate.moc"
