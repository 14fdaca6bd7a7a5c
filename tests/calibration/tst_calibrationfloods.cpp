#include "CalibrationChildRun.h"
#include "HeapPeak.h"

#include <QElapsedTimer>
#include <QTimer>

#include <ctime>

// Floods of output and what the child leaves behind: each starts the stand-in many times,
// so they live apart from the other child-process tests.
class TestCalibrationFloods : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const ScopedPresenterFactory m_presenters = FakePresenter::inScope();

private slots:
    void initTestCase() { QVERIFY2(!python().isEmpty(), "python3 is needed for the stand-in runtime"); }

    // Long lines, or a line that never ends, cost this process a bounded amount of memory;
    // the lines after a cut one still count.
    void floodsKeepMemoryBounded_data()
    {
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<bool>("faceDetected");
        QTest::addColumn<QString>("messageEnd");
        constexpr int kLineBytes = 24 * 1024 * 1024;
        const QJsonValue faceReady = step("stdout", "{\"type\":\"face_ready\"}\n");
        QTest::newRow("long log lines") << QJsonArray{QJsonObject{{"flood", "stderr"},
                                                                  {"lines", 3},
                                                                  {"line_bytes", kLineBytes}},
                                                      step("stderr", "after the flood\n"), faceReady, step("exit", 3)}
                                        << true << "x\nafter the flood";
        QTest::newRow("a long event line")
            << QJsonArray{QJsonObject{{"flood", "stdout"}, {"lines", 1}, {"line_bytes", kLineBytes}}, faceReady,
                          step("exit", 3)}
            << true << "code 3";
        QTest::newRow("an event line without a line feed")
            << QJsonArray{faceReady,
                          QJsonObject{
                              {"flood", "stdout"}, {"lines", 1}, {"line_bytes", kLineBytes}, {"line_feed", false}},
                          step("exit", 3)}
            << true << "code 3";
    }
    void floodsKeepMemoryBounded()
    {
        QFETCH(QJsonArray, steps);
        QFETCH(bool, faceDetected);
        QFETCH(QString, messageEnd);
        ChildRun run(script(steps));
        StandardOutputCapture capture(run.folder.filePath(QStringLiteral("stdout.txt")));
        HeapPeak peak;
        run.start(run.launch());
        run.waitUntilIdle();
        const qint64 growth = peak.growth();
        capture.finish();
        // A third of one flooded line; a fixed reader stays near a megabyte.
        QVERIFY2(growth < 16 * 1024 * 1024, qPrintable(QStringLiteral("heap grew by %1 bytes").arg(growth)));
        QCOMPARE(run.runner.state().faceDetected, faceDetected);
        const QString message = run.runner.state().errorMessage.value_or(QString());
        QVERIFY2(message.endsWith(messageEnd), qPrintable(message.right(100)));
    }

    // A child writing without pause leaves the GUI thread mostly idle and its timers
    // firing: its output is read in bounded slices, the child waiting meanwhile.
    void floodLeavesTheGuiThreadFree_data()
    {
        QTest::addColumn<QJsonObject>("flood");
        const double endless = 1e12;
        QTest::newRow("event lines") << step("stdout_lines", endless);
        QTest::newRow("an event line without end")
            << QJsonObject{{"flood", "stdout"}, {"lines", 1}, {"line_bytes", endless}, {"line_feed", false}};
        QTest::newRow("a log line without end")
            << QJsonObject{{"flood", "stderr"}, {"lines", 1}, {"line_bytes", endless}, {"line_feed", false}};
    }
    void floodLeavesTheGuiThreadFree()
    {
        QFETCH(QJsonObject, flood);
        ChildRun run(script({step("stdout", "{\"type\":\"face_ready\"}\n"), flood}));
        run.start(run.launch());
        QTRY_VERIFY_WITH_TIMEOUT(run.runner.state().faceDetected, 30000);

        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
        const auto threadCpu = [] {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        };
        const qint64 cpuAtStart = threadCpu();
        QElapsedTimer wall;
        wall.start();
        ticker.start();
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 50, 60000);
        const double share = double(threadCpu() - cpuAtStart) / double(wall.nsecsElapsed());
        qInfo("GUI thread busy %.1f %% of %lld ms", share * 100, wall.elapsed());
        QVERIFY(run.runner.state().isProcessRunning);
        // Read as it came, the flood took 29 to 94 % here; read in slices, at most about a
        // tenth. A loaded machine only lowers the share.
        QVERIFY2(share < 0.25, qPrintable(QString::number(share)));
    }

    // What the child starts ends with the run, even when it ignores SIGTERM.
    void grandchildrenEndWithTheRun_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the child exits") << "exit";
        QTest::newRow("the run is cancelled") << "cancel";
        QTest::newRow("the runner is destroyed") << "destroy";
    }
    void grandchildrenEndWithTheRun()
    {
        QFETCH(QString, end);
        qint64 grandchild = 0;
        {
            const QJsonValue last = end == u"exit" ? step("exit", 0) : step("sleep", 20);
            ChildRun run(script({step("grandchild", true), last}, {{"on_cancel", "exit"}}));
            run.start(run.launch());
            // Python starts a grandchild of its own: give a loaded machine time.
            QTRY_VERIFY_WITH_TIMEOUT(!run.recordsWith(QStringLiteral("grandchild")).isEmpty(), 30000);
            grandchild =
                run.recordsWith(QStringLiteral("grandchild")).first().value(QStringLiteral("grandchild")).toInteger();
            QVERIFY(grandchild > 0);
            if (end == u"cancel")
                run.runner.cancelWithMessage();
            if (end != u"destroy")
                run.waitUntilIdle();
        }
        QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 10000);
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationFloods)
#include "tst_calibrationfloods.moc"
