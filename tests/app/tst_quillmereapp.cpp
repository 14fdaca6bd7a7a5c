#include "AppProcess.h"
#include "TestSupport.h"
#include "app/AppDelegate.h"
#include "app/QuillmereApp.h"
#include "app/RootView.h"
#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/HostQuitIntent.h"
#include "services/LaunchOptions.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quillmere;
using quillmere::testing::AppProcess;
using quillmere::testing::commandLine;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Whether the process has a handler for SIGTERM, from the caught-signal mask in /proc.
bool catchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

} // namespace

class TestQuillmereApp : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A socket left by a killed run must not stand for a running instance.
        QDir(AppProcess::socketFolder()).removeRecursively();
    }

    void launchValues_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<std::optional<QString>>("hostIdentifier");
        QTest::addColumn<std::optional<QString>>("expectedIdentifier");
        QTest::addColumn<bool>("bare");

        QTest::newRow("bare embedded helper") << commandLine({}) << true << std::optional<QString>("com.host")
                                              << std::optional<QString>("com.host") << true;
        QTest::newRow("embedded helper with an argument")
            << commandLine({"--force-settings"}) << true << std::optional<QString>("com.host")
            << std::optional<QString>("com.host") << false;
        QTest::newRow("helper switch is never bare")
            << commandLine({"--quillmere-settings-helper"}) << false << std::optional<QString>()
            << std::optional<QString>("com.quillmere.app") << false;
        QTest::newRow("flag wins, even empty")
            << commandLine({"--runtime-bundle-id", ""}) << true << std::optional<QString>("com.host")
            << std::optional<QString>("") << false;
        QTest::newRow("default identifier") << commandLine({}) << false << std::optional<QString>()
                                            << std::optional<QString>("com.quillmere.app") << false;
    }

    void launchValues()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, embedded);
        QFETCH(std::optional<QString>, hostIdentifier);
        QFETCH(std::optional<QString>, expectedIdentifier);
        QFETCH(bool, bare);

        const LaunchFlags flags = LaunchFlags::parse(arguments, std::nullopt);
        LaunchContext context;
        context.embeddedInHostApp = embedded;
        context.hostBundleIdentifier = hostIdentifier;
        context.hostAppURL = embedded ? std::optional<QString>("/Applications/Host.app") : std::nullopt;
        context.argumentCount = arguments.size();
        const LaunchValues values = makeLaunchValues(flags, decideRole(flags, false, embedded), context);
        QCOMPARE(values.runtimeBundleIdentifier, expectedIdentifier);
        QCOMPARE(values.isBareSettingsHelper, bare);
        QCOMPARE(values.hostAppURL, context.hostAppURL);
    }

    void appLaunchedEvent_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariantMap>("expected");

        const auto props = [](const char *entry, bool force, const char *page, bool start, bool launched) {
            return QVariantMap{{"entrypoint", entry},
                               {"force_settings", force},
                               {"initial_page", page},
                               {"start_calibration_requested", start},
                               {"launched_by_quillmere", launched}};
        };
        QTest::newRow("nothing") << commandLine({}) << props("settings", false, "home", false, false);
        QTest::newRow("calibration only beats onboarding")
            << commandLine({"--calibration-only", "--force-onboarding", "--force-settings"})
            << props("calibration_only", true, "home", false, false);
        QTest::newRow("onboarding switch") << commandLine({"--force-onboarding", "--page", "devices"})
                                           << props("onboarding", false, "devices", false, false);
        QTest::newRow("preview flag is not the onboarding switch")
            << commandLine({"--analytics-prompt-preview"}) << props("settings", false, "home", false, false);
        QTest::newRow("unknown page") << commandLine(
                                             {"--page", "Devices", "--start-calibration", "--launched-by-quillmere"})
                                      << props("settings", false, "home", true, true);
        QTest::newRow("page followed by a flag")
            << commandLine({"--page", "--force-settings"}) << props("settings", true, "home", false, false);
    }

    void appLaunchedEvent()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QVariantMap, expected);
        QCOMPARE(appLaunchedProperties(LaunchFlags::parse(arguments, std::nullopt)), expected);
    }

    void argumentErrors()
    {
        QCOMPARE(launchArgumentError(commandLine({"--render-preview", ""})),
                 std::optional<QString>("Provide a PNG output path after --render-preview."));
        QCOMPARE(launchArgumentError(commandLine({"--render-preview"})), std::nullopt);
        QCOMPARE(launchArgumentError(commandLine({"--render-preview", "/tmp/x.png"})), std::nullopt);
        // Only the first argument selects the cleanup render; anywhere else it is ignored.
        QCOMPARE(QuillmereApp::earlyExitStatus(commandLine({"--force-settings", "--render-cleanup-preview", "x.png"})),
                 std::nullopt);
    }

    void exitModes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("display"); // false: no platform to show windows on
        QTest::newRow("cleanup preview without a path")
            << QStringList{"--render-cleanup-preview"} << 2
            << "Provide a PNG output path after --render-cleanup-preview." << true;
        QTest::newRow("cleanup preview path is a flag")
            << QStringList{"--render-cleanup-preview", "--force-settings"} << 2
            << "Provide a PNG output path after --render-cleanup-preview." << true;
        QTest::newRow("cleanup preview path is empty")
            << QStringList{"--render-cleanup-preview", ""} << 2
            << "Provide a PNG output path after --render-cleanup-preview." << true;
        QTest::newRow("empty preview path")
            << QStringList{"--render-preview", ""} << 2 << "Provide a PNG output path after --render-preview." << true;
        QTest::newRow("empty preview path, no display")
            << QStringList{"--render-preview", ""} << 2 << "Provide a PNG output path after --render-preview." << false;
        QTest::newRow("shell geometry preview that cannot be written")
            << QStringList{"--render-shell-geometry-preview", "--render-preview", "/proc/quillmere-shell.png"} << 1
            << "Failed to write direct shell preview: " << true;
    }

    void exitModes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, display);
        QTemporaryDir dir;
        AppProcess app(arguments, {}, display, false, AppProcess::Launch{dir.path(), false});
        QVERIFY(app.finishedWith(status));
        QVERIFY2(app.process().readAllStandardError().contains(message.toUtf8()), qPrintable(message));
        // Nothing was written where a PNG was asked for.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void cleanupPreviewNeedsNoDisplay()
    {
        QTemporaryDir dir;
        AppProcess app({QStringLiteral("--render-cleanup-preview"), dir.filePath(QStringLiteral("c.png"))}, {}, false);
        QVERIFY(app.finishedWith(0));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("c.png"))).size() > 0);
    }

    void reopenMakesASceneWindowOnlyWhenNoneIsLeft()
    {
        QuillmereApp app(commandLine({"--force-settings"}));
        app.showScene();
        QPointer<QWidget> first = app.sceneWindow();
        QVERIFY(first);
        first->close(); // a closed scene window is gone
        QTRY_VERIFY(!first);
        QVERIFY(AppDelegate::applicationWindows().isEmpty());

        app.delegate()->applicationShouldHandleReopen();
        QPointer<QWidget> second = app.sceneWindow();
        QVERIFY(second);
        QVERIFY(second->isVisible());

        // With a window left, a reopen only presents it.
        app.delegate()->applicationShouldHandleReopen();
        QTest::qWait(1200); // the whole presentation schedule
        QCOMPARE(AppDelegate::applicationWindows(), QList<QWidget *>{second.data()});
        QVERIFY(!app.delegate()->fallbackWindow());
    }

    void renderPreviewCapturesTheWindow_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1x") << "1" << QSize(760, 520);
        QTest::newRow("2x") << "2" << QSize(1520, 1040);
    }

    void renderPreviewCapturesTheWindow()
    {
        QFETCH(QString, scale);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out/preview.png"));
        AppProcess app({QStringLiteral("--force-settings"), QStringLiteral("--render-preview"), path},
                       {QStringLiteral("QT_SCALE_FACTOR=") + scale});
        QVERIFY(app.finishedWith(0));
        QCOMPARE(QImage(path).size(), size);
    }

    // A path that can never hold the PNG ends the render at once with an error.
    void renderPreviewToWhatIsNotAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("full disk") << "/dev/full";
        QTest::newRow("named pipe") << "fifo";
    }

    void renderPreviewToWhatIsNotAFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = kind;
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("preview.png"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (!QFileInfo::exists(path)) {
            QSKIP("no /dev/full here");
        }
        AppProcess app({QStringLiteral("--force-settings"), QStringLiteral("--render-preview"), path});
        QVERIFY(app.finishedWith(1));
        // Refused once, up front, rather than at each of the timed capture attempts.
        const QByteArray errors = app.process().readAllStandardError();
        QCOMPARE(errors.count("Failed to write preview image: "), 1);
        QVERIFY(errors.contains("is not a regular file"));
    }

    void quitIntentOnSigterm()
    {
        QFile::remove(hostQuitIntentURL());
        AppProcess app({QStringLiteral("--quillmere-settings-helper"), QStringLiteral("--runtime-bundle-id"),
                        QStringLiteral("com.example.host")});
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(0));
        const QJsonObject intent = QJsonDocument::fromJson(fileio::readFile(hostQuitIntentURL()).value_or("")).object();
        QCOMPARE(intent.keys(), (QStringList{"host_pid", "requested_at", "runtime_bundle_id"}));
        QCOMPARE(intent.value("host_pid").toInteger(), pid);
        QCOMPARE(intent.value("runtime_bundle_id").toString(), QStringLiteral("com.example.host"));
    }

    // A quit asked for at any moment of start-up, from the first line of main() on, is
    // an orderly one: the helper leaves its quit intent and exits 0.
    void sigtermDuringStartUp_data()
    {
        QTest::addColumn<int>("delayMs"); // -1: sent before main() runs
        for (const int delay : {-1, 0, 20, 50, 100})
            QTest::addRow("%d ms", delay) << delay;
    }

    void sigtermDuringStartUp()
    {
        QFETCH(int, delayMs);
        QFile::remove(hostQuitIntentURL());
        AppProcess app({QStringLiteral("--quillmere-settings-helper")}, {}, true, delayMs < 0);
        QVERIFY(app.process().waitForStarted());
        const qint64 pid = app.process().processId();
        if (delayMs >= 0) {
            // The process has entered main() once it catches SIGTERM.
            QElapsedTimer waited;
            waited.start();
            while (!catchesSigterm(pid)) {
                QVERIFY(waited.elapsed() < 10000);
                QVERIFY(app.process().state() == QProcess::Running);
                QThread::usleep(200);
            }
            QThread::msleep(ulong(delayMs));
        }
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(0));
        const QJsonObject intent = QJsonDocument::fromJson(fileio::readFile(hostQuitIntentURL()).value_or("")).object();
        QCOMPARE(intent.value("host_pid").toInteger(), pid);
    }

    // Whatever another process puts at a shared name, the application starts, shows its
    // window and quits in order.
    void hostileSharedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        const QStringList names{"quillmere_config.json",           "quillmere_runtime_ready.json",
                                "whisper-runtime-provenance.json", "quillmere_writing_state.json",
                                "quillmere_settings_route.json",   "install_id",
                                "quillmere_device_install_id",     "pending_analytics_events.jsonl"};
        for (const QString &name : names) {
            for (const char *kind : {"fifo", "zero", "directory", "dangling"})
                QTest::addRow("%s %s", qPrintable(name), kind) << name << QString::fromLatin1(kind);
        }
    }

    void hostileSharedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        const QByteArray path = QFile::encodeName(paths::runtimeCacheDirectory() + QLatin1Char('/') + name);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
        else if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(QFile::decodeName(path)));
        else
            QCOMPARE(::symlink("missing-target", path.constData()), 0);

        AppProcess app({QStringLiteral("--quillmere-settings-helper")});
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        QTest::qWait(600); // a poll tick or so with the hostile file in place
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(0));
        QCOMPARE(QJsonDocument::fromJson(fileio::readFile(hostQuitIntentURL()).value_or(""))
                     .object()
                     .value("host_pid")
                     .toInteger(),
                 pid);
        QFile::remove(hostQuitIntentURL());
    }

    // Another process holding the configuration lock: the window still comes up, and a
    // quit is still an orderly one, while the lock is held.
    void heldConfigurationLock()
    {
        QFile::remove(hostQuitIntentURL());
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        QProcess holder;
        holder.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import fcntl, os, sys\n"
                                     "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                     "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                     "print('locked', flush=True)\n"
                                     "sys.stdin.read()\n"),
                      configLockFilePath(paths::configFileURL())});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        AppProcess app({QStringLiteral("--quillmere-settings-helper")});
        QVERIFY(app.waitUntilListening());
        const qint64 pid = app.process().processId();
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(0));
        QVERIFY(holder.state() == QProcess::Running);
        QCOMPARE(QJsonDocument::fromJson(fileio::readFile(hostQuitIntentURL()).value_or(""))
                     .object()
                     .value("host_pid")
                     .toInteger(),
                 pid);
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
    }

    void ctrlQIsAnOrderlyQuit()
    {
        QFile::remove(hostQuitIntentURL());
        QuillmereApp app(commandLine({"--quillmere-settings-helper", "--force-settings"}));
        QVERIFY(app.values().isSettingsHelper);
        app.showScene();
        QWidget *window = app.sceneWindow();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(760, 520));
        auto *root = window->findChild<RootView *>();
        QVERIFY(root);
        QCOMPARE(root->currentScreen(), RootView::Screen::settings);

        QSignalSpy exits(app.delegate(), &AppDelegate::exitRequested);
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toInt(), 0);
        QVERIFY(QFile::exists(hostQuitIntentURL()));
    }

    void windowApplicationLeavesNoQuitIntent()
    {
        QFile::remove(hostQuitIntentURL());
        AppProcess app({QStringLiteral("--force-settings")});
        QVERIFY(app.waitUntilListening());
        ::kill(pid_t(app.process().processId()), SIGINT);
        QVERIFY(app.finishedWith(0));
        QVERIFY(!QFile::exists(hostQuitIntentURL()));
    }

    // Launches made at the same moment leave exactly one instance; the others hand off.
    void simultaneousLaunchesLeaveOneInstance()
    {
        std::vector<std::unique_ptr<AppProcess>> launches;
        for (int i = 0; i < 8; ++i)
            launches.push_back(std::make_unique<AppProcess>(QStringList{}));
        const auto running = [&] {
            return std::count_if(launches.begin(), launches.end(),
                                 [](const auto &l) { return l->process().state() != QProcess::NotRunning; });
        };
        QTRY_COMPARE_WITH_TIMEOUT(running(), 1, 90000);
        for (const auto &launch : launches) {
            if (launch->process().state() == QProcess::NotRunning) {
                QCOMPARE(launch->process().exitStatus(), QProcess::NormalExit);
                QCOMPARE(launch->process().exitCode(), 0);
            }
        }
        QTest::qWait(500);
        QCOMPARE(running(), 1);
        for (const auto &launch : launches) {
            if (launch->process().state() != QProcess::NotRunning) {
                QVERIFY(launch->waitUntilListening());
                ::kill(pid_t(launch->process().processId()), SIGTERM);
                QVERIFY(launch->finishedWith(0));
            }
        }
    }

    // Where the socket goes, and that a name another user took changes nothing.
    void reopenSocketFolder_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::newRow("private temporary folder") << "none";
        QTest::newRow("XDG_RUNTIME_DIR") << "runtime";
        QTest::newRow("folder of another user") << "squatted";
        QTest::newRow("folder open to everyone") << "open";
    }

    void reopenSocketFolder()
    {
        QFETCH(QString, setUp);
        QStringList environment;
        QString expected = AppProcess::privateSocketFolder();
        const QByteArray own = QFile::encodeName(AppProcess::privateSocketFolder());
        QTemporaryDir runtime;
        if (setUp == QLatin1String("runtime")) {
            QVERIFY(QFile::setPermissions(runtime.path(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            environment << QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path();
            expected = runtime.path();
        } else if (setUp == QLatin1String("squatted")) {
            if (::getuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::mkdir(own.constData(), 0700), 0);
            QCOMPARE(::chown(own.constData(), 65534, 65534), 0);
            expected = paths::runtimeCacheDirectory();
        } else if (setUp == QLatin1String("open")) {
            QCOMPARE(::mkdir(own.constData(), 0777), 0);
            QCOMPARE(::chmod(own.constData(), 0777), 0);
            expected = paths::runtimeCacheDirectory();
        }
        AppProcess first({}, environment);
        QVERIFY(first.waitUntilListening(30000, expected));
        AppProcess second({}, environment);
        QVERIFY(second.finishedWith(0));
        QVERIFY(first.process().state() == QProcess::Running);
        if (setUp == QLatin1String("none")) {
            struct stat status {
            };
            QCOMPARE(::lstat(own.constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
        }
        ::kill(pid_t(first.process().processId()), SIGTERM);
        QVERIFY(first.finishedWith(0));
    }

    void secondBareLaunchIsAReopen()
    {
        AppProcess first({});
        QVERIFY(first.waitUntilListening());
        AppProcess second({});
        QVERIFY(second.finishedWith(0, 5000));
        QVERIFY(first.process().state() == QProcess::Running);
        ::kill(pid_t(first.process().processId()), SIGTERM);
        QVERIFY(first.finishedWith(0));
    }
};

QUILLMERE_TEST_MAIN(TestQuillmereApp)
#include "tst_quillmereapp.moc"
