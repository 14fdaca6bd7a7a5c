#include "XorgDummy.h"

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

namespace {

const QString kFirstName = QStringLiteral("DUMMY0");
const QString kSecondName = QStringLiteral("DUMMY1");

// The frames of the application's mapped windows, as the X server has them.
QList<QRect> windowFrames(XDisplay &x)
{
    QList<QRect> frames;
    for (const xcb_window_t window : x.mappedWindows())
        frames << x.frame(window);
    return frames;
}

// The monitor cards of the camera-and-monitors step, from left to right.
QList<Widget> monitorCards(const QList<Widget> &widgets)
{
    QList<Widget> cards;
    std::copy_if(widgets.cbegin(), widgets.cend(), std::back_inserter(cards),
                 [](const Widget &w) { return w.is("DisplayMapCard"); });
    std::sort(cards.begin(), cards.end(), [](const Widget &a, const Widget &b) { return a.rect.x() < b.rect.x(); });
    return cards;
}

QString cardTooltip(const QString &name, bool included)
{
    return name + (included ? QStringLiteral(". Exclude this monitor") : QStringLiteral(". Include this monitor"));
}

// The monitor selection as saved in the configuration file.
QStringList savedSelection()
{
    QStringList ids;
    for (const QJsonValue &id : savedConfigObject().value(QStringLiteral("active_display_ids")).toArray())
        ids << id.toString();
    return ids;
}

// The value that follows `option` in the calibration child's first command line.
QString calibrationArgument(const QString &recordPath, const QString &option)
{
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QJsonArray argv = QJsonDocument::fromJson(file.readLine()).object().value(QStringLiteral("argv")).toArray();
    for (qsizetype i = 0; i + 1 < argv.size(); ++i) {
        if (argv.at(i).toString() == option)
            return argv.at(i + 1).toString();
    }
    return QString();
}

// Each display the application described to the calibration runtime, by name.
QHash<QString, QJsonObject> describedDisplays(const QString &recordPath)
{
    QHash<QString, QJsonObject> displays;
    const QJsonArray list =
        QJsonDocument::fromJson(calibrationArgument(recordPath, QStringLiteral("--connected-displays-json")).toUtf8())
            .array();
    for (const QJsonValue &display : list)
        displays.insert(display.toObject().value(QStringLiteral("display_name")).toString(), display.toObject());
    return displays;
}

// The runtime's side of a run: on each display it calibrates, a target, then a pause
// until the test has seen the window there (a file named go-<display index> in `folder`);
// then the model, and success.
QString writeScriptVisitingEachDisplay(const QString &folder)
{
    const QString target = QStringLiteral(
        R"({"type":"zone_start","zone":0,"step":{display_index},"total_steps":{display_count},"settle":0.5,)"
        R"("capture":1.0,"target_x":0.5,"target_y":0.5,"phase_kind":"collect","display_id":"{display_id}",)"
        R"("display_name":"{display_name}","display_index":{display_index},"display_count":{display_count}})"
        "\n");
    return writeCalibrationScript(
        {step("stdout", QStringLiteral("{\"type\":\"face_status\",\"detected\":true}\n")),
         step("per_display",
              QJsonArray{step("stdout", target), step("wait_for", folder + QStringLiteral("/go-{display_index}"))}),
         step("write_model", true), step("exit", 0)});
}

} // namespace

// A user with two monitors of different sizes, side by side: the monitors step shows
// both and saves the choice, and a calibration covers each chosen monitor in turn, from
// the onboarding and in the calibration-only window.
class TestJourneyTwoMonitors : public QObject
{
    Q_OBJECT

    TwoMonitorScreen m_screen;
    QString m_record;
    QString m_goFolder;
    // The monitors are not as the server started: put back after the test.
    bool m_rearranged = false;

    QStringList environment(const QString &script) const
    {
        return {QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") + script,
                QStringLiteral("QUILLMERE_TEST_CALIBRATION_RECORD=") + m_record,
                // Its pauses wait for the test, which may be slow on a loaded machine.
                QStringLiteral("QUILLMERE_TEST_CALIBRATION_LIFETIME=150")};
    }

    // Waits until the application's one window covers exactly `monitor` as the X server
    // has it, with the calibration view in it on that monitor.
    bool waitUntilCovering(JourneyApp &app, const QRect &monitor)
    {
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!deadline.hasExpired() && app.isRunning()) {
            if (windowFrames(*m_screen.x) == QList<QRect>{monitor}) {
                const QList<Widget> widgets = app.widgets();
                if (std::any_of(widgets.cbegin(), widgets.cend(), [&](const Widget &w) {
                        return w.is("FullscreenCalibrationView") && !w.rect.isEmpty() && monitor.contains(w.rect);
                    }))
                    return true;
            }
            QTest::qWait(50);
        }
        qWarning() << "Wanted one window over" << monitor << "found" << windowFrames(*m_screen.x);
        return false;
    }

    // The stand-in goes on from the display numbered `index` (from 1).
    void goOnFromDisplay(int index) { writeFile(m_goFolder + QStringLiteral("/go-%1").arg(index), QByteArray()); }

private slots:
    void initTestCase()
    {
        QString why;
        const XorgDummy::Outcome outcome = m_screen.start(&why);
        if (outcome == XorgDummy::Outcome::cannotRun)
            QSKIP(qPrintable(why));
        QVERIFY2(outcome == XorgDummy::Outcome::up, qPrintable(why));
        m_record = isolatedRoot() + QStringLiteral("/calibration-record.jsonl");
        m_goFolder = isolatedRoot() + QStringLiteral("/go");
    }
    void cleanupTestCase() { m_screen.stop(); }
    void cleanup()
    {
        if (std::exchange(m_rearranged, false))
            QVERIFY2(m_screen.server->connectSecondMonitor(true), "the second monitor did not come back");
    }
    void init()
    {
        startAsNewUser();
        QFile::remove(m_record);
        QDir(m_goFolder).removeRecursively();
        QDir().mkpath(m_goFolder);
    }

    void monitorsStepSavesTheChoiceAndCalibratesIt()
    {
        StandInRuntime runtime;
        QVERIFY(runtime.waitUntilUp());
        JourneyApp app(m_screen.server->display(), {QStringLiteral("--launched-by-quillmere")},
                       environment(writeScriptVisitingEachDisplay(m_goFolder)));
        QVERIFY(grantPermissionsAndGoOn(*m_screen.x, app));

        // Both monitors, the main one first and the other to its right, both chosen.
        QVERIFY(app.waitUntil([](const QList<Widget> &list) { return monitorCards(list).size() == 2; }));
        const QList<Widget> cards = monitorCards(app.widgets());
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards.at(0).name, kFirstName);
        QCOMPARE(cards.at(1).name, kSecondName);
        QVERIFY(cards.at(0).rect.right() < cards.at(1).rect.left());
        QCOMPARE(cards.at(0).rect.top(), cards.at(1).rect.top());
        QCOMPARE(cards.at(0).rect.size(), cards.at(1).rect.size());
        QCOMPARE(cards.at(0).tooltip, cardTooltip(kFirstName, true));
        QCOMPARE(cards.at(1).tooltip, cardTooltip(kSecondName, true));
        QVERIFY(app.waitFor("QLabel", QStringLiteral("2 selected"), false));
        QVERIFY(app.waitFor(
            "FittedLabel",
            QStringLiteral("Follow the dot through 8 areas on each selected monitor. Usually about 1.5 min."), false));

        // Each click, and what the step then shows and the file holds, by monitor name.
        struct Click {
            QString monitor;
            QStringList chosen;
        };
        const QList<Click> clicks{
            {kSecondName, {kFirstName}},
            // The last chosen monitor stays chosen.
            {kFirstName, {kFirstName}},
            // Back in, in display order.
            {kSecondName, {kFirstName, kSecondName}},
            {kFirstName, {kSecondName}},
        };
        QList<QStringList> saved;
        for (const Click &click : clicks) {
            const auto card = app.waitFor("DisplayMapCard", click.monitor);
            QVERIFY(card);
            m_screen.x->click(card->centre());
            const QString count =
                click.chosen.size() == 1 ? QStringLiteral("1 selected") : QStringLiteral("2 selected");
            const bool shown = app.waitUntil([&](const QList<Widget> &list) {
                const QList<Widget> now = monitorCards(list);
                const bool counted = std::any_of(list.cbegin(), list.cend(),
                                                 [&](const Widget &w) { return w.is("QLabel") && w.reads(count); });
                return counted && now.size() == 2 &&
                       now.at(0).tooltip == cardTooltip(kFirstName, click.chosen.contains(kFirstName)) &&
                       now.at(1).tooltip == cardTooltip(kSecondName, click.chosen.contains(kSecondName));
            });
            QVERIFY2(shown, qPrintable(QStringLiteral("after a click on ") + click.monitor));
            QTRY_COMPARE_WITH_TIMEOUT(savedSelection().size(), click.chosen.size(), kLoadedWaitMs);
            saved << savedSelection();
        }

        // The calibration covers the one chosen monitor, the second.
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Start calibration")));
        QVERIFY(waitUntilCovering(app, kSecondMonitor));
        QTRY_COMPARE_WITH_TIMEOUT(calibrationRuns(m_record).size(), 1, kLoadedWaitMs);

        // The runtime was told the arrangement (bottom-left origin, y upward) and the choice.
        const QHash<QString, QJsonObject> displays = describedDisplays(m_record);
        QCOMPARE(displays.size(), 2);
        const QJsonObject first = displays.value(kFirstName), second = displays.value(kSecondName);
        QCOMPARE(first.value(QStringLiteral("is_primary")).toBool(), true);
        QCOMPARE(second.value(QStringLiteral("is_primary")).toBool(), false);
        const auto frameOf = [](const QJsonObject &d) {
            return QRect(d.value(QStringLiteral("origin_x")).toInt(), d.value(QStringLiteral("origin_y")).toInt(),
                         d.value(QStringLiteral("width_px")).toInt(), d.value(QStringLiteral("height_px")).toInt());
        };
        QCOMPARE(frameOf(first), QRect(0, 0, 1280, 800));
        QCOMPARE(frameOf(second), QRect(1280, 800 - 768, 1024, 768));
        const QString firstID = first.value(QStringLiteral("display_id")).toString();
        const QString secondID = second.value(QStringLiteral("display_id")).toString();
        QVERIFY(!firstID.isEmpty() && !secondID.isEmpty() && firstID != secondID);
        QCOMPARE(calibrationArgument(m_record, QStringLiteral("--target-display-ids")), secondID);

        // What the file held after each click, by the identities the runtime got.
        const QHash<QString, QString> idOf{{kFirstName, firstID}, {kSecondName, secondID}};
        for (qsizetype i = 0; i < clicks.size(); ++i) {
            QStringList expected;
            for (const QString &name : clicks.at(i).chosen)
                expected << idOf.value(name);
            QCOMPARE(saved.at(i), expected);
        }

        goOnFromDisplay(1);
        QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Done")));
        QVERIFY2(app.waitUntilShown("SettingsShellView"), "no settings window after Done");
        // Nothing went on to the first monitor.
        QCOMPARE(calibrationRuns(m_record).size(), 1);

        app.terminate();
        QVERIFY(app.finishedWith(0));
        QTRY_COMPARE_WITH_TIMEOUT(livingChildren(), (QSet<qint64>{m_screen.server->processId(), runtime.processId()}),
                                  10000);
    }

    void calibrationCoversEachMonitorInTurn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<bool>("unplugSecond");
        QTest::addColumn<bool>("secondLeft"); // the second monitor left of the primary one
        const QStringList launchedByRuntime{QStringLiteral("--launched-by-quillmere")};
        QTest::newRow("onboarding") << launchedByRuntime << true << false << false;
        QTest::newRow("calibration-only window")
            << QStringList{QStringLiteral("--calibration-only"), QStringLiteral("--launched-by-quillmere")} << false
            << false << false;
        // The window goes neither with the monitor nor off every screen, and is put back
        // where it was at the end.
        QTest::newRow("second monitor unplugged on the way") << launchedByRuntime << true << true << false;
        // The primary moves to the origin: the window follows it during the run, and its
        // old place, now on no screen, gives way to one on the primary at the end.
        QTest::newRow("monitor left of the primary unplugged on the way") << launchedByRuntime << true << true << true;
    }

    void calibrationCoversEachMonitorInTurn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, onboarding);
        QFETCH(bool, unplugSecond);
        QFETCH(bool, secondLeft);
        const QRect first = secondLeft ? kFirstMonitor.translated(kSecondMonitor.width(), 0) : kFirstMonitor;
        const QRect second = secondLeft ? QRect(QPoint(0, 0), kSecondMonitor.size()) : kSecondMonitor;
        if (secondLeft) {
            m_rearranged = true;
            QVERIFY(m_screen.server->moveSecondMonitorLeft());
        }
        StandInRuntime runtime;
        QVERIFY(runtime.waitUntilUp());
        JourneyApp app(m_screen.server->display(), arguments, environment(writeScriptVisitingEachDisplay(m_goFolder)));
        QRect before;
        if (onboarding) {
            QVERIFY(grantPermissionsAndGoOn(*m_screen.x, app));
            QVERIFY(app.waitFor("QAbstractButton", QStringLiteral("Start calibration")));
            QTRY_COMPARE_WITH_TIMEOUT(windowFrames(*m_screen.x).size(), 1, kLoadedWaitMs);
            before = windowFrames(*m_screen.x).constFirst();
            QVERIFY(first.contains(before) && before != first);
            QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Start calibration")));
        }

        // The whole of the first monitor, then the whole of the second.
        QVERIFY(waitUntilCovering(app, first));
        goOnFromDisplay(1);
        QVERIFY(waitUntilCovering(app, second));
        if (unplugSecond) {
            m_rearranged = true;
            QVERIFY(m_screen.server->connectSecondMonitor(false));
            QVERIFY(waitUntilCovering(app, kFirstMonitor));
        }
        goOnFromDisplay(2);
        QCOMPARE(calibrationRuns(m_record).size(), 1);
        // Every monitor: none named, both described.
        QCOMPARE(calibrationArgument(m_record, QStringLiteral("--target-display-ids")), QString());
        QCOMPARE(describedDisplays(m_record).size(), 2);

        if (onboarding) {
            // The window is back where it was, with the run's last card in it.
            QVERIFY(app.waitFor("QAbstractButton", QStringLiteral("Done")));
            if (secondLeft) {
                QList<QRect> frames;
                QTRY_VERIFY_WITH_TIMEOUT(
                    (frames = windowFrames(*m_screen.x), frames.size() == 1 && frames.first().size() == before.size() &&
                                                             kFirstMonitor.contains(frames.first())),
                    kLoadedWaitMs);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(windowFrames(*m_screen.x), QList<QRect>{before}, kLoadedWaitMs);
            }
            QVERIFY(clickButton(*m_screen.x, app, QStringLiteral("Done")));
            QVERIFY2(app.waitUntilShown("SettingsShellView"), "no settings window after Done");
            QVERIFY(app.waitUntilShown("OnboardingContainerView", false));
            QTRY_COMPARE_WITH_TIMEOUT(windowFrames(*m_screen.x).size(), 1, kLoadedWaitMs);
            app.terminate();
        }
        // The calibration-only window ends the process once the run is done.
        QVERIFY(app.finishedWith(0));
        QTRY_COMPARE_WITH_TIMEOUT(livingChildren(), (QSet<qint64>{m_screen.server->processId(), runtime.processId()}),
                                  10000);
    }

    // Without a window manager, a window left where no screen is any more comes back onto
    // the primary monitor when the monitor left of it goes.
    void windowStaysOnAScreenWhenTheMonitorLeftOfItGoes()
    {
        m_rearranged = true;
        QVERIFY(m_screen.server->moveSecondMonitorLeft());
        const QRect first = kFirstMonitor.translated(kSecondMonitor.width(), 0);
        JourneyApp app(m_screen.server->display(), {QStringLiteral("--force-settings")});
        QVERIFY(app.waitUntilShown("SettingsShellView"));
        QList<QRect> frames;
        QTRY_VERIFY_WITH_TIMEOUT((frames = windowFrames(*m_screen.x), frames.size() == 1), kLoadedWaitMs);
        const QRect before = frames.first();
        QVERIFY(first.contains(before));

        QVERIFY(m_screen.server->connectSecondMonitor(false));
        const auto onFirstMonitor = [&] {
            frames = windowFrames(*m_screen.x);
            return frames.size() == 1 && frames.first().size() == before.size() &&
                   kFirstMonitor.contains(frames.first());
        };
        QTRY_VERIFY_WITH_TIMEOUT(onFirstMonitor(), kLoadedWaitMs);

        app.terminate();
        QVERIFY(app.finishedWith(0));
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyTwoMonitors)
#include "tst_journeytwomonitors.moc"
