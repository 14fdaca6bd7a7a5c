#include "TestSupport.h"
#include "calibration/CalibrationHelpers.h"
#include "onboarding/PermissionManager.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/ServiceOrigins.h"
#include "runtime_files/SharedPaths.h"
#include "services/DesktopTelemetry.h"
#include "services/HostQuitIntent.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}
} // namespace

// Everything the application writes into the shared folders is this user's alone,
// whatever the umask says.
class TestSharedFileModes : public QObject
{
    Q_OBJECT

private slots:
    void everythingWrittenIsPrivate()
    {
        const mode_t saved = ::umask(0);
        QDir(paths::cacheHomeDirectory()).removeRecursively();
        {
            ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
            DesktopTelemetry telemetry(QUrl(QStringLiteral("http://127.0.0.1:9/events")));
            telemetry.telemetryInstallID();
            telemetry.track(QStringLiteral("app_launched"), {}, true); // queued: no consent
            origins::installID();
            QVERIFY(persistHostQuitIntent(QString(), ::getpid(), paths::hostQuitIntentFileURL()));
            markOnboardingComplete();
            QVERIFY(writeTranscriptHistory({}, paths::transcriptHistoryFileURL()));
            writePermissionRequest(QStringLiteral("camera"));
        }
        ::umask(saved);

        for (const QString &folder : {paths::cacheHomeDirectory(), paths::runtimeCacheDirectory()})
            QCOMPARE(modeOf(folder), mode_t(0700));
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
        };
        for (const QString &file : files)
            QVERIFY2(modeOf(file) == mode_t(0600), qPrintable(file));
        // Nothing else appeared that the list above misses.
        QCOMPARE(QDir(paths::runtimeCacheDirectory()).entryList(QDir::Files | QDir::Hidden).size(), files.size());
    }
};

QUILLMERE_TEST_MAIN(TestSharedFileModes)
#include "tst_sharedfilemodes.moc"
