#include "TestSupport.h"
#include "runtime_files/FileWorker.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// Spins on the worker until `flag` rises; the stand-in for a lock wait that watches it.
void waitFor(const std::atomic<bool> *flag)
{
    while (!flag->load())
        std::this_thread::sleep_for(1ms);
}

} // namespace

class TestFileWorker : public QObject
{
    Q_OBJECT

private slots:
    void jobsRunInOrderOnOneThreadAndHandBackOnTheOwnersThread_data()
    {
        QTest::addColumn<bool>("ownerOnItsOwnThread");
        QTest::newRow("owner on the GUI thread") << false;
        QTest::newRow("owner on a thread of its own") << true;
    }
    void jobsRunInOrderOnOneThreadAndHandBackOnTheOwnersThread()
    {
        QFETCH(bool, ownerOnItsOwnThread);
        QThread ownerThread;
        QObject owner;
        if (ownerOnItsOwnThread) {
            ownerThread.start();
            owner.moveToThread(&ownerThread);
        }
        constexpr int kJobs = 200;
        std::mutex mutex;
        QList<int> ran;
        QList<int> handedBack;
        std::set<std::thread::id> workerThreads;
        bool everyResultOnTheOwnersThread = true;
        {
            FileWorker worker(&owner, QStringLiteral("test"), 10s);
            for (int i = 0; i < kJobs; ++i) {
                worker.run(
                    QStringLiteral("job %1").arg(i),
                    [&, i] {
                        const std::lock_guard lock(mutex);
                        ran.append(i);
                        workerThreads.insert(std::this_thread::get_id());
                        return i;
                    },
                    [&](int i) {
                        const std::lock_guard lock(mutex);
                        everyResultOnTheOwnersThread &= QThread::currentThread() == owner.thread();
                        handedBack.append(i);
                    });
            }
            QTRY_VERIFY([&] {
                const std::lock_guard lock(mutex);
                return handedBack.size() == kJobs;
            }());
        }
        QList<int> expected;
        for (int i = 0; i < kJobs; ++i)
            expected.append(i);
        QCOMPARE(ran, expected);
        QCOMPARE(handedBack, expected);
        QVERIFY(everyResultOnTheOwnersThread);
        QCOMPARE(workerThreads.size(), 1);
        QVERIFY(!workerThreads.count(std::this_thread::get_id()));
        if (ownerOnItsOwnThread) {
            ownerThread.quit();
            QVERIFY(ownerThread.wait());
        }
    }

    // A result that comes after its owner was destroyed, or after the worker quit, is
    // dropped: the call that would take it in never runs.
    void nothingIsHandedBackToAGoneOwner_data()
    {
        QTest::addColumn<bool>("ownerDestroyed");
        QTest::newRow("owner destroyed while the job runs") << true;
        QTest::newRow("worker quit while the job runs") << false;
    }
    void nothingIsHandedBackToAGoneOwner()
    {
        QFETCH(bool, ownerDestroyed);
        auto owner = std::make_unique<QObject>();
        FileWorker worker(owner.get(), QStringLiteral("test"), 10s);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> workDone{false};
        bool handedBack = false;
        // The job ends when the test lets it, or when the quit begins.
        worker.run(
            QStringLiteral("job"),
            [&, released, quitting = worker.quitting()] {
                while (released.wait_for(1ms) != std::future_status::ready && !quitting->load()) { }
                workDone = true;
                return 1;
            },
            [&](int) { handedBack = true; });
        if (ownerDestroyed) {
            owner.reset();
            release.set_value();
            QVERIFY(worker.waitUntilIdle(10s));
        } else {
            QVERIFY(worker.finish());
        }
        QVERIFY(workDone);
        // Everything posted to this thread by now is delivered.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!handedBack);
    }

    // The quit runs every queued job to its end within the bound, in order, and hands
    // nothing back; posts after it are refused.
    void quitFinishesWhatIsQueued()
    {
        QObject owner;
        FileWorker worker(&owner, QStringLiteral("test"), 10s);
        std::mutex mutex;
        QList<int> ran;
        int handedBack = 0;
        // The first job holds the rest in the queue until the quit begins.
        worker.post(QStringLiteral("first"), [quitting = worker.quitting()] { waitFor(quitting); });
        for (int i = 0; i < 20; ++i) {
            worker.run(
                QStringLiteral("job %1").arg(i),
                [&, i] {
                    const std::lock_guard lock(mutex);
                    ran.append(i);
                    return i;
                },
                [&](int) { ++handedBack; });
        }
        QVERIFY(worker.finish());
        QCOMPARE(ran.size(), 20);
        QCOMPARE(ran.first(), 0);
        QCOMPARE(ran.last(), 19);
        QVERIFY(std::is_sorted(ran.begin(), ran.end()));
        QTest::ignoreMessage(QtWarningMsg, "test: asked for after the quit, dropped: late");
        bool lateRan = false;
        worker.post(QStringLiteral("late"), [&] { lateRan = true; });
        QCoreApplication::sendPostedEvents();
        QCOMPARE(handedBack, 0);
        QVERIFY(!lateRan);
    }

    // Past the bound, stopping() rises: a job waiting on it ends, and the jobs behind it
    // still run, seeing it raised (as edits that keep themselves for the next start).
    void pastTheBoundWaitsEndAndTheQueueRunsOut()
    {
        QObject owner;
        FileWorker worker(&owner, QStringLiteral("test"), 50ms);
        std::atomic<bool> firstEnded{false};
        std::atomic<bool> secondSawStop{false};
        worker.post(QStringLiteral("a wait"), [&, stopping = worker.stopping()] {
            waitFor(stopping);
            firstEnded = true;
        });
        worker.post(QStringLiteral("behind"), [&, stopping = worker.stopping()] { secondSawStop = stopping->load(); });
        QVERIFY(worker.finish());
        QVERIFY(firstEnded);
        QVERIFY(secondSawStop);
    }

    // A job that heeds no flag (stuck in the system) does not hold up the quit: the quit
    // ends after the bound and its grace, names the stuck job and the dropped ones, and the
    // stuck job ends later on its own thread, counted until then. A job posted with a call
    // for "not started" is not named: that call runs instead, once, on the quitting thread,
    // in the order the jobs were posted.
    void aStuckJobDoesNotHoldUpTheQuit_data()
    {
        QTest::addColumn<bool>("handBack");
        QTest::newRow("the jobs behind it dropped") << false;
        QTest::newRow("the jobs behind it handed back") << true;
    }
    void aStuckJobDoesNotHoldUpTheQuit()
    {
        QFETCH(bool, handBack);
        auto owner = std::make_unique<QObject>();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto stuckEnded = std::make_shared<std::atomic<bool>>(false);
        auto droppedRan = std::make_shared<std::atomic<bool>>(false);
        bool handedBack = false;
        QList<int> notStarted;
        std::set<std::thread::id> notStartedThreads;
        {
            FileWorker worker(owner.get(), QStringLiteral("test"), 50ms);
            worker.run(
                QStringLiteral("the stuck job"),
                [released, stuckEnded] {
                    released.wait();
                    *stuckEnded = true;
                    return 0;
                },
                [&](int) { handedBack = true; });
            for (int i = 0; i < 3; ++i) {
                const QString what = QStringLiteral("job %1 behind it").arg(i);
                worker.post(
                    what, [droppedRan] { *droppedRan = true; },
                    handBack ? std::function<void()>([&, i] {
                        notStarted.append(i);
                        notStartedThreads.insert(std::this_thread::get_id());
                    })
                             : std::function<void()>());
                if (!handBack)
                    QTest::ignoreMessage(QtWarningMsg,
                                         qPrintable(QStringLiteral("test: not started by the quit, dropped: ") + what));
            }
            QTest::ignoreMessage(QtWarningMsg, "test: still running at the quit, ends with the process: the stuck job");
            if (handBack)
                QTest::failOnWarning(QRegularExpression("not started"));
            QVERIFY(!worker.finish());
        }
        QCOMPARE(notStarted, handBack ? (QList<int>{0, 1, 2}) : QList<int>());
        if (handBack)
            QCOMPARE(notStartedThreads, std::set<std::thread::id>{std::this_thread::get_id()});
        QVERIFY(!*stuckEnded);
        // Counted until it ends, so that the process knows to skip its static destructors.
        QCOMPARE(FileWorker::jobsOutlivingQuit(), 1);
        release.set_value();
        QTRY_VERIFY(*stuckEnded);
        QTRY_COMPARE(FileWorker::jobsOutlivingQuit(), 0);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!handedBack);
        QVERIFY(!*droppedRan);
    }
};

QUILLMERE_TEST_MAIN(TestFileWorker)
#include "tst_fileworker.moc"
