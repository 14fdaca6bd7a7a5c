#include "Journey.h"
#include "runtime_files/ConfigPersistence.h"

#include <QFileInfo>

#include <csignal>

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

namespace {

const QString kSwitchLabel = QStringLiteral("Share analytics");

// The settings window on the About page, its analytics switch turned on: with another
// process holding the configuration's lock, the save waits for it, and so does the quit
// (up to the configuration's bound).
bool flipTheSwitch(XDisplay &x, JourneyApp &app)
{
    const auto off = app.waitFor("SettingsSwitch", kSwitchLabel);
    if (!off || off->checked)
        return false;
    x.click(off->centre());
    return app.waitUntil([](const QList<Widget> &list) {
        return std::any_of(list.cbegin(), list.cend(), [](const Widget &w) {
            return w.is("SettingsSwitch") && w.reads(kSwitchLabel) && w.checked;
        });
    });
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList kAboutPage{QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("about")};

// A bare launch (no arguments) on the test's X server, as the user starts it again.
QStringList onScreen(const QString &display)
{
    return {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + display};
}

} // namespace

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

    // A bare launch is handed to the running instance, which brings its window forward;
    // made while that instance quits (its window gone, a save waiting for another
    // process's lock), it starts an instance of its own and shows a window. The first
    // then ends in order without taking the second's socket: a later launch is handed to
    // the second.
    void bareLaunchDuringAQuit_data()
    {
        QTest::addColumn<bool>("firstQuits");
        QTest::newRow("bare launch while the first runs") << false;
        QTest::newRow("bare launch while the first still quits") << true;
    }

    void bareLaunchDuringAQuit()
    {
        QFETCH(bool, firstQuits);
        XDisplay &x = *m_screen.x;
        const QString display = m_screen.server->display();
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        LockHolder holder(configLockFilePath(paths::configFileURL()));
        QVERIFY(holder.locked());
        JourneyApp first(display, kAboutPage);
        QVERIFY(flipTheSwitch(x, first));
        QVERIFY(!x.mappedWindowsOf(first.pid()).isEmpty());
        if (firstQuits) {
            first.terminate();
            QTRY_VERIFY_WITH_TIMEOUT(x.mappedWindowsOf(first.pid()).isEmpty() || !first.isRunning(), kLoadedWaitMs);
            // Still quitting: the save waits for the lock, which is held past the quit's bound.
            QVERIFY(first.isRunning());
        }

        AppProcess second({}, onScreen(display), false);
        if (!firstQuits) {
            QVERIFY(second.finishedWith(0));
            QVERIFY(first.isRunning());
            QVERIFY(!x.mappedWindowsOf(first.pid()).isEmpty());
            first.terminate();
            holder.release();
            QVERIFY(endedWith(first, 0));
            return;
        }
        QVERIFY(second.process().waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!x.mappedWindowsOf(second.process().processId()).isEmpty() ||
                                     second.process().state() == QProcess::NotRunning,
                                 kLoadedWaitMs);
        QVERIFY2(second.process().state() == QProcess::Running,
                 qPrintable(QStringLiteral("the launch ended without a window, status %1: %2")
                                .arg(second.process().exitCode())
                                .arg(QString::fromLocal8Bit(second.process().readAllStandardError()))));
        QVERIFY(second.waitUntilListening());

        holder.release();
        QVERIFY(endedWith(first, 0));
        AppProcess third({}, onScreen(display), false);
        QVERIFY(third.finishedWith(0));
        QVERIFY(second.process().state() == QProcess::Running);
        QVERIFY(!x.mappedWindowsOf(second.process().processId()).isEmpty());
        ::kill(pid_t(second.process().processId()), SIGTERM);
        QVERIFY(second.finishedWith(0));
    }

    // From the first signal to the process's end, a further SIGTERM, SIGINT or SIGHUP (a
    // closed terminal) changes nothing: the exit status is the quit's, never a signal. It
    // comes right after the first, once the window is gone while a save waits for another
    // process's lock, or every few milliseconds until the process has ended (through such a
    // wait too). A hang-up is itself a quit: a word typed while another process holds the
    // vocabulary's lock is kept, and the next start adds it.
    void secondSignalDuringTheQuit_data()
    {
        QTest::addColumn<int>("firstSignal");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("saveWaits");
        QTest::addColumn<QString>("waitingWord"); // typed while the vocabulary's lock is held
        QTest::newRow("SIGTERM right after the first") << SIGTERM << SIGTERM << "at once" << false << QString();
        QTest::newRow("SIGINT right after the first") << SIGTERM << SIGINT << "at once" << false << QString();
        QTest::newRow("SIGHUP right after the first") << SIGTERM << SIGHUP << "at once" << false << QString();
        QTest::newRow("SIGTERM every 5 ms until the end") << SIGTERM << SIGTERM << "repeatedly" << false << QString();
        QTest::newRow("SIGINT every 5 ms until the end") << SIGTERM << SIGINT << "repeatedly" << false << QString();
        QTest::newRow("SIGTERM while a save waits for the lock")
            << SIGTERM << SIGTERM << "window gone" << true << QString();
        QTest::newRow("SIGINT every 5 ms through a save's wait for the lock")
            << SIGTERM << SIGINT << "repeatedly" << true << QString();
        QTest::newRow("SIGHUP, then SIGHUP every 5 ms through a word's wait for the vocabulary lock")
            << SIGHUP << SIGHUP << "repeatedly" << false << QStringLiteral("hangupword");
    }

    void secondSignalDuringTheQuit()
    {
        QFETCH(int, firstSignal);
        QFETCH(int, signalNumber);
        QFETCH(QString, when);
        QFETCH(bool, saveWaits);
        QFETCH(QString, waitingWord);
        XDisplay &x = *m_screen.x;
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        std::optional<LockHolder> holder;
        if (saveWaits) {
            holder.emplace(configLockFilePath(paths::configFileURL()));
            QVERIFY(holder->locked());
        }
        const QStringList vocabularyPage{QStringLiteral("--force-settings"), QStringLiteral("--page"),
                                         QStringLiteral("vocabulary")};
        std::optional<LockHolder> vocabularyHolder;
        if (!waitingWord.isEmpty()) {
            QVERIFY(writeFileMakingFolder(paths::vocabularyFileURL(), R"({"schema_version": 5, "entries": []})"));
            vocabularyHolder.emplace(paths::vocabularyLockFileURL());
            QVERIFY(vocabularyHolder->locked());
        }
        std::optional<ScopedHangUpDisposition> hangUp;
        hangUp.emplace(false);
        JourneyApp app(m_screen.server->display(), waitingWord.isEmpty() ? kAboutPage : vocabularyPage, {},
                       waitingWord.isEmpty() ? QProcess::ForwardedChannels : QProcess::SeparateChannels);
        hangUp.reset();
        if (saveWaits)
            QVERIFY(flipTheSwitch(x, app));
        else if (!waitingWord.isEmpty())
            QVERIFY(typeAndAdd(x, app, waitingWord));
        else
            QVERIFY(app.waitFor("SettingsSwitch", kSwitchLabel));
        const pid_t pid = pid_t(app.pid());

        ::kill(pid, firstSignal);
        if (when == QLatin1String("at once")) {
            ::kill(pid, signalNumber);
        } else if (when == QLatin1String("window gone")) {
            QTRY_VERIFY_WITH_TIMEOUT(x.mappedWindowsOf(pid).isEmpty() || !app.isRunning(), kLoadedWaitMs);
            QVERIFY(app.isRunning());
            ::kill(pid, signalNumber);
            holder->release();
        } else {
            // Until the process has ended and been reaped: a signal to it before then is
            // one to the quitting application.
            const QDeadlineTimer deadline(kLoadedWaitMs * 2);
            while (app.isRunning() && !deadline.hasExpired()) {
                ::kill(pid, signalNumber);
                app.process().waitForFinished(5);
            }
        }
        QVERIFY(endedWith(app, 0));
        if (waitingWord.isEmpty())
            return;

        const QString log = QString::fromLocal8Bit(app.process().readAllStandardError());
        QVERIFY2(!log.contains(QStringLiteral("dropped: adding")), qPrintable(log));
        const QByteArray quoted = '"' + waitingWord.toUtf8() + '"';
        QVERIFY2(contents(paths::vocabularyPendingEditsFileURL()).contains(quoted), qPrintable(log));
        QVERIFY(!contents(paths::vocabularyFileURL()).contains(quoted));
        vocabularyHolder->release();
        // The next start adds the kept word.
        JourneyApp next(m_screen.server->display(), vocabularyPage);
        QVERIFY(next.waitUntilShown("SettingsShellView"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(paths::vocabularyPendingEditsFileURL()) &&
                                     contents(paths::vocabularyFileURL()).contains(quoted),
                                 kLoadedWaitMs);
        next.terminate();
        QVERIFY(endedWith(next, 0));
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyQuit)
#include "tst_journeyquit.moc"
