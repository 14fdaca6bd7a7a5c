/*
 * Checks that every folder and file the application writes into its cache and runtime folders is
 * owner-only, with the process umask cleared to zero while they are written. One scope writes the
 * config, telemetry and install IDs, the quit intent, the onboarding marker, transcript history, a
 * permission request, a calibration request and a feedback export. The test then restores the
 * umask and waits for the calibration followers to stop. It checks the modes of the two folders, a
 * fixed list of files and the exported bundle. It also compares the list's length with the runtime
 * folder's file count, so any unlisted new file fails the test.
 */
#include "CalibrationTestDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationBridge.h"
#include "calibration/CalibrationHelpers.h"
#include "calibration/CalibrationRunner.h"
#include "onboarding/PermissionManager.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/ServiceOrigins.h"
#include "runtime_files/SharedPaths.h"
#include "services/DesktopTelemetry.h"
#include "services/HostQuitIntent.h"
#include "transcripts/TranscriptFeedbackExport.h"
#include "transcripts/TranscriptFeedbackPayload.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {
// The value's toString gives an empty string when the key is absent or not a string, so a missing
// request reads as "".
QString requestAction()
{
    return testing::jsonObjectInFile(paths::calibrationRequestFileURL()).value(QStringLiteral("action")).toString();
}

// A packaged runtime beside the interpreter sends runs through the request file.
QString packagedInterpreter(const QString &folder)
{
    // The stub's content does not matter. Its presence, marked owner-executable, beside the
    // returned interpreter path is what the launch looks for.
    const QString macOS = folder + QStringLiteral("/Quillmere.app/Contents/MacOS");
    QDir().mkpath(macOS);
    QFile runtime(macOS + QStringLiteral("/Quillmere"));
    if (runtime.open(QIODevice::WriteOnly))
        runtime.write("#!/bin/sh\n");
    runtime.close();
    runtime.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The returned python3 path itself is never created; only its folder and the sibling stub
    // exist.
    return macOS + QStringLiteral("/python3");
}
} // namespace

// Everything the application writes into the shared folders is this user's alone,
// whatever the umask says.
class TestSharedFileModes : public QObject
{
    Q_OBJECT

    // Runners present on fakes throughout.
    const testing::ScopedPresenterFactory m_presenters = testing::FakePresenter::inScope();

private slots:

    void everythingWrittenIsPrivate()
    {
        // Removes state left by an earlier run, so every file checked below is created during this
        // test.
        QDir(paths::cacheHomeDirectory()).removeRecursively();
        QTemporaryDir runtimeApp;
        std::optional<TranscriptFeedbackExportResult> bundle;

        // A zero umask leaves the requested creation mode unmasked, so group and other bits
        // survive unless the code narrows them itself. Any 0600 or 0700 seen below must therefore
        // come from the code.
        const mode_t saved = ::umask(0);
        {
            // Everything is built inside this scope so that destructors, and any writes they make,
            // also run under the zero umask.
            ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
            DesktopTelemetry telemetry(QUrl(QStringLiteral("http://127.0.0.1:9/events")));
            // The return value is unused; the call makes the telemetry install ID file exist for
            // the mode check below.
            telemetry.telemetryInstallID();
            telemetry.track(QStringLiteral("app_launched"), {}, true); // queued: no consent
            // Called for the same reason: the device install ID file is in the checked list.
            origins::installID();
            QVERIFY(persistHostQuitIntent(QString(), ::getpid(), paths::hostQuitIntentFileURL()));
            markOnboardingComplete();
            QVERIFY(writeTranscriptHistory({}, paths::transcriptHistoryFileURL()));
            writePermissionRequest(QStringLiteral("camera"));

            CalibrationRunner::Intervals intervals;
            // Both intervals are set large enough that neither fires while the test runs.
            intervals.intro = intervals.watchdog = 3600000;
            CalibrationRunner runner(intervals, {});
            CalibrationLaunch launch;
            launch.pythonPath = packagedInterpreter(runtimeApp.path());
            launch.modelPath = runtimeApp.filePath(QStringLiteral("zone_model.pkl"));
            runner.startOrQueue(launch);
            // Waits until the runner has both a bridge request ID and a running process, which
            // means the request file has been written.
            QTRY_VERIFY(runner.bridgeRequestID() && runner.state().isProcessRunning);
            QCOMPARE(requestAction(), QStringLiteral("start"));
            // Checked while the run is live, because cancelling rewrites the file; the list below
            // checks the rewritten copy again.
            QCOMPARE(testing::fileMode(paths::calibrationRequestFileURL()), mode_t(0600));
            runner.cancelWithMessage();
            QCOMPARE(requestAction(), QStringLiteral("cancel"));

            // A clip the runtime recorded, for the report bundle to copy.
            TranscriptHistoryEntry entry;
            entry.id = QStringLiteral("ENTRY-1");
            entry.recognized_text = QStringLiteral("the words");
            entry.audio_relative_path = QStringLiteral("day/clip.m4a");
            // The clip's path under the audio folder must match entry.audio_relative_path, or the
            // export would have nothing to copy.
            const QString clip = paths::transcriptAudioDirectoryURL() + QStringLiteral("/day/clip.m4a");
            QVERIFY(fileio::ensureDirectory(QFileInfo(clip).path()));
            QVERIFY(fileio::writeFileAtomically(clip, "AUDIO"));
            QString error;
            // The result is kept outside the scope so the bundle's folders and files can be
            // checked after the umask is restored.
            bundle = exportFeedbackBundle(entry, feedbackDraft{QStringLiteral("the word"), {}, true, true}, &error);
            QVERIFY2(bundle, qPrintable(error));
        }
        ::umask(saved);
        // The calibration's file followers end on their own thread once told; the test's
        // process must not end before them.
        QTRY_COMPARE(CalibrationBridgeFollower::liveCount(), 0);

        // Both folders must be exactly 0700, not merely without group or other bits.
        for (const QString &folder : {paths::cacheHomeDirectory(), paths::runtimeCacheDirectory()})
            QCOMPARE(testing::fileMode(folder), mode_t(0700));
        const QStringList files{
            paths::configFileURL(),
            configLockFilePath(paths::configFileURL()),
            paths::telemetryInstallIDFileURL(),
            paths::pendingAnalyticsEventsFileURL(),
            paths::deviceInstallIDFileURL(),
            paths::hostQuitIntentFileURL(),
            paths::onboardingCompleteMarkerFileURL(),
            paths::transcriptHistoryFileURL(),
            paths::permissionsRequestFileURL(),
            paths::calibrationRequestFileURL(),
        };
        // Each failure names the file, so one wrong mode points straight at its writer.
        for (const QString &file : files)
            QVERIFY2(testing::fileMode(file) == mode_t(0600), qPrintable(file));
        // Nothing else appeared that the list above misses.
        QCOMPARE(QDir(paths::runtimeCacheDirectory()).entryList(QDir::Files | QDir::Hidden).size(), files.size());

        // The report bundle holds the user's words and voice: private folders of private
        // files (the clip copy, feedback.json and feedback.md).
        for (const QString &folder : {paths::feedbackExportsDirectoryURL(), bundle->bundleURL})
            QVERIFY2(testing::fileMode(folder) == mode_t(0700), qPrintable(folder));
        const QStringList bundleFiles = QDir(bundle->bundleURL).entryList(QDir::Files | QDir::Hidden);
        // The exact count means a fourth file in the bundle fails the test as well as a missing
        // one.
        QCOMPARE(bundleFiles.size(), 3);
        for (const QString &name : bundleFiles)
            QVERIFY2(testing::fileMode(bundle->bundleURL + u'/' + name) == mode_t(0600), qPrintable(name));
    }
};

QUILLMERE_TEST_MAIN(TestSharedFileModes)
#include "tst_sharedfilemodes.moc"
