/*
 * Tests launch-time parsing and hand-off. Covered are how a flag's value is taken from an argument
 * list, how camera indices and onboarding step names become numbers, and how LaunchFlags and
 * decideRole turn flags and mode into a role and activation policy. Also covered are how the host
 * quit intent file is written and removed, and when ReopenChannel hands a launch to an instance
 * already listening. Most cases are data-driven, with one row per input and its expected result.
 * The reopen cases use a real local socket: the second launch hands off from a thread of its own
 * while the first instance answers on the test thread.
 */
#include "TestSupport.h"
#include "app/ReopenChannel.h"
#include "platform/QuitRequest.h"
#include "runtime_files/FileIO.h"
#include "services/HostQuitIntent.h"
#include "services/LaunchOptions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quillmere;
using quillmere::testing::commandLine;

// Registers the optional types so QTest data columns and QFETCH can hold them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

class TestLaunchOptions : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the rule: only the first occurrence of the flag counts, and its value is
    // whatever element follows, even another flag. When nothing follows there is no value.
    void argumentValues_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<std::optional<QString>>("expected");

        QTest::newRow("value") << commandLine({"--page", "devices"}) << "--page" << std::optional<QString>("devices");
        QTest::newRow("missing") << commandLine({"--force-settings"}) << "--page" << std::optional<QString>();
        QTest::newRow("last element") << commandLine({"--page"}) << "--page" << std::optional<QString>();
        // Here --page is the final element, so there is no value even though another flag before
        // it has one.
        QTest::newRow("first occurrence last, later ignored")
            << commandLine({"--model-path", "a", "--page"}) << "--page" << std::optional<QString>();
        QTest::newRow("first occurrence wins")
            << commandLine({"--page", "home", "--page", "about"}) << "--page" << std::optional<QString>("home");
        QTest::newRow("a flag is taken as the value")
            << commandLine({"--page", "--force-settings"}) << "--page" << std::optional<QString>("--force-settings");
        // An empty following element still counts as present: the result is an empty string, not
        // no value.
        QTest::newRow("empty value") << commandLine({"--render-preview", ""}) << "--render-preview"
                                     << std::optional<QString>("");
        QTest::newRow("case-sensitive") << commandLine({"--Page", "home"}) << "--page" << std::optional<QString>();
    }

    void argumentValues()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, flag);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(argumentValue(arguments, flag), expected);
    }

    // The whole string is parsed as a signed int with an optional leading sign. Letters,
    // surrounding spaces, a lone sign, empty text, a value outside int range or no value at all
    // give 0.
    void cameraIndex_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << std::optional<QString>() << 0;
        QTest::newRow("plain") << std::optional<QString>("2") << 2;
        QTest::newRow("negative") << std::optional<QString>("-1") << -1;
        QTest::newRow("plus") << std::optional<QString>("+3") << 3;
        QTest::newRow("letters") << std::optional<QString>("abc") << 0;
        QTest::newRow("trailing letters") << std::optional<QString>("1x") << 0;
        QTest::newRow("spaces") << std::optional<QString>(" 1") << 0;
        QTest::newRow("sign alone") << std::optional<QString>("-") << 0;
        QTest::newRow("empty") << std::optional<QString>("") << 0;
        QTest::newRow("int max") << std::optional<QString>("2147483647") << 2147483647;
        // Writing the minimum through a long long literal and a cast avoids applying unary minus
        // to a value that does not fit in int.
        QTest::newRow("int min") << std::optional<QString>("-2147483648") << int(-2147483648LL);
        QTest::newRow("overflow") << std::optional<QString>("2147483648") << 0;
        QTest::newRow("huge") << std::optional<QString>("99999999999999999999999") << 0;
    }

    void cameraIndex()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(int, expected);
        QCOMPARE(parseCameraIndex(value), expected);
    }

    // setup is 0, calibration is 2, and configuration, gaze-setup and gaze_setup are all 1.
    // Matching is case-sensitive, and no value gives no step.
    void onboardingStep_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("setup") << std::optional<QString>("setup") << std::optional<int>(0);
        QTest::newRow("configuration") << std::optional<QString>("configuration") << std::optional<int>(1);
        QTest::newRow("gaze-setup") << std::optional<QString>("gaze-setup") << std::optional<int>(1);
        QTest::newRow("gaze_setup") << std::optional<QString>("gaze_setup") << std::optional<int>(1);
        QTest::newRow("calibration") << std::optional<QString>("calibration") << std::optional<int>(2);
        QTest::newRow("capitalised") << std::optional<QString>("Setup") << std::optional<int>();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<int>();
    }

    void onboardingStep()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(parseOnboardingStepRawValue(value), expected);
    }

    void flags()
    {
        // A single command line sets most flags. The step name becomes its number, the empty
        // runtime bundle identifier stays an empty string, and --render-cleanup-preview leaves
        // renderPreviewPath empty.
        const auto flags = LaunchFlags::parse(
            commandLine({"--calibration-only", "--force-settings", "--bridge-request-id", "R1", "--camera-index", "-1",
                         "--camera-name", "Desk Cam", "--model-path", "/m/zone_model.pkl", "--onboarding-step",
                         "gaze_setup", "--runtime-bundle-id", "", "--render-cleanup-preview", "/tmp/x.png"}),
            std::nullopt);
        QVERIFY(flags.calibrationOnly);
        QVERIFY(flags.forceSettings);
        QVERIFY(!flags.forceOnboarding);
        QVERIFY(!flags.analyticsPromptPreview);
        QCOMPARE(flags.bridgeRequestID, std::optional<QString>("R1"));
        QCOMPARE(flags.cameraIndex, -1);
        QCOMPARE(flags.cameraName, QStringLiteral("Desk Cam"));
        QCOMPARE(flags.modelPath, std::optional<QString>("/m/zone_model.pkl"));
        QCOMPARE(flags.onboardingStepRawValue, std::optional<int>(1));
        QCOMPARE(flags.runtimeBundleID, std::optional<QString>(""));
        QCOMPARE(flags.renderPreviewPath, std::optional<QString>());
    }

    // The switch, or an environment value of exactly "1", turns the preview on; "true" or a "1"
    // with a leading space does not.
    void analyticsPromptPreview_data()
    {
        QTest::addColumn<bool>("switchGiven");
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<bool>("expected");
        QTest::newRow("switch") << true << std::optional<QString>() << true;
        QTest::newRow("environment 1") << false << std::optional<QString>("1") << true;
        QTest::newRow("environment true") << false << std::optional<QString>("true") << false;
        QTest::newRow("environment 1 with spaces") << false << std::optional<QString>(" 1") << false;
        QTest::newRow("neither") << false << std::optional<QString>() << false;
    }

    void analyticsPromptPreview()
    {
        QFETCH(bool, switchGiven);
        QFETCH(std::optional<QString>, environment);
        QFETCH(bool, expected);
        const auto flags = LaunchFlags::parse(
            switchGiven ? commandLine({"--analytics-prompt-preview"}) : commandLine({}), environment);
        QCOMPARE(flags.analyticsPromptPreview, expected);
    }

    // The rows fix the precedence. A preview flag beats the helper switch and the window, with
    // accessory policy and quit after the last window. Calibration-only mode beats being embedded,
    // and --launched-by-quillmere moves a window or calibration launch to the accessory policy.
    void roles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("calibrationOnlyMode");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("quitsAfterLastWindow");
        QTest::addColumn<bool>("settingsHelper");

        // Enum values are carried as ints so the data columns need no enum metatype.
        const int preview = int(LaunchRole::preview), calib = int(LaunchRole::calibrationOnlyWindow),
                  helper = int(LaunchRole::settingsHelper), window = int(LaunchRole::windowApplication);
        const int regular = int(ActivationPolicy::regular), accessory = int(ActivationPolicy::accessory);

        QTest::newRow("plain window") << commandLine({}) << false << false << window << regular << false << false;
        QTest::newRow("window started by the runtime")
            << commandLine({"--launched-by-quillmere"}) << false << false << window << accessory << true << false;
        QTest::newRow("embedded helper") << commandLine({}) << false << true << helper << regular << false << true;
        QTest::newRow("helper switch") << commandLine({"--quillmere-settings-helper"}) << false << false << helper
                                       << regular << false << true;
        QTest::newRow("calibration only")
            << commandLine({"--calibration-only"}) << true << false << calib << regular << true << false;
        QTest::newRow("calibration only by the runtime")
            << commandLine({"--calibration-only", "--launched-by-quillmere"}) << true << true << calib << accessory
            << true << false;
        // The calibration switch alone does not pick the role: with calibrationOnlyMode false the
        // result is a plain window.
        QTest::newRow("calibration switch but settings mode") << commandLine({"--calibration-only", "--force-settings"})
                                                              << false << false << window << regular << false << false;
        // An empty value still selects the preview role, while a missing value does not, as
        // argumentValue treats them above.
        QTest::newRow("render preview with empty value")
            << commandLine({"--render-preview", ""}) << false << true << preview << accessory << true << false;
        QTest::newRow("render preview missing value")
            << commandLine({"--render-preview"}) << false << false << window << regular << false << false;
        QTest::newRow("shell geometry preview") << commandLine({"--render-shell-geometry-preview"}) << true << true
                                                << preview << accessory << true << false;
        // The analytics preview wins over the settings helper switch.
        QTest::newRow("analytics prompt preview")
            << commandLine({"--analytics-prompt-preview", "--quillmere-settings-helper"}) << false << false << preview
            << accessory << true << false;
    }

    void roles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, calibrationOnlyMode);
        QFETCH(bool, embedded);
        QFETCH(int, role);
        QFETCH(int, policy);
        QFETCH(bool, quitsAfterLastWindow);
        QFETCH(bool, settingsHelper);

        const auto decision = decideRole(LaunchFlags::parse(arguments, std::nullopt), calibrationOnlyMode, embedded);
        QCOMPARE(int(decision.role), role);
        QCOMPARE(int(decision.activationPolicy), policy);
        QCOMPARE(decision.quitsAfterLastWindowClosed, quitsAfterLastWindow);
        QCOMPARE(decision.isSettingsHelper, settingsHelper);
    }

    void quitIntent_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("with identifier") << "com.quillmere.app"
                                         << QStringList{"host_pid", "requested_at", "runtime_bundle_id"};
        QTest::newRow("empty identifier") << "" << QStringList{"host_pid", "requested_at"};
    }

    void quitIntent()
    {
        QFETCH(QString, bundleID);
        QFETCH(QStringList, keys);
        const QString path = hostQuitIntentURL();
        // The intent file lives in a quillmere folder under a fixed file name.
        QVERIFY(path.endsWith(QStringLiteral("/quillmere/quillmere_host_quit_intent.json")));
        QVERIFY(persistHostQuitIntent(bundleID, 4242, path));
        const QByteArray bytes = fileio::readFile(path).value_or(QByteArray());
        QVERIFY2(!bytes.contains('\n') && !bytes.contains(' '), bytes.constData()); // compact
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        // QJsonObject returns its keys sorted, so the expected lists are alphabetical;
        // runtime_bundle_id is left out when the identifier is empty.
        QCOMPARE(object.keys(), keys);
        QCOMPARE(object.value("host_pid").toInteger(), 4242);
        const QString at = object.value("requested_at").toString();
        // requested_at is UTC to the whole second with a Z suffix, and no more than a minute away
        // from now.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(at).hasMatch(),
            qPrintable(at));
        QVERIFY(qAbs(QDateTime::fromString(at, Qt::ISODate).secsTo(QDateTime::currentDateTimeUtc())) < 60);
        if (!bundleID.isEmpty())
            QCOMPARE(object.value("runtime_bundle_id").toString(), bundleID);
        removeHostQuitIntent(path);
        QVERIFY(!QFile::exists(path));
        removeHostQuitIntent(path); // a missing file is not an error
    }

    void quitIntentFailureIsReported()
    {
        // A plain file stands where the intent's parent folder would be, so persisting must fail
        // and log a warning.
        const QString blocker = quillmere::testing::isolatedRoot() + QStringLiteral("/not-a-folder");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Declaring the warning beforehand keeps it out of the output and fails the test if it is
        // never logged.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to persist Quillmere host quit intent: ")));
        QVERIFY(!persistHostQuitIntent(QStringLiteral("x"), 1, blocker + QStringLiteral("/intent.json")));
    }

    // A launch is handed over only when the running instance answers that it took it. One
    // that has begun its quit, or has been asked to and not acted on it yet, refuses and
    // leaves its name free for the launch to listen on; one that never answers is given up.
    void reopenIsHandedToTheRunningInstance_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("running") << "running" << true;
        QTest::newRow("quitting") << "quitting" << false;
        QTest::newRow("asked to quit, not acted on yet") << "asked" << false;
        QTest::newRow("listening, never answering") << "silent" << false;
    }

    void reopenIsHandedToTheRunningInstance()
    {
        QFETCH(QString, instance);
        QFETCH(bool, handedOver);
        // The process id in the name keeps concurrent test runs from sharing a socket.
        const QString name = QStringLiteral("quillmere-test-reopen-%1").arg(QCoreApplication::applicationPid());
        ReopenChannel first(name);
        // With no listener yet, the hand-off fails within its 200 ms bound.
        QVERIFY(!first.handToRunningInstance(200));
        // The channel's socket sits at this name under the temp folder, as the failed listen
        // beside the silent socket below shows.
        const QByteArray path = QFile::encodeName(QDir::tempPath() + u'/' + name);
        int silent = -1;
        // Closes and unlinks the silent socket and clears the global quit flag, however the test
        // ends.
        const auto cleanUp = qScopeGuard([&silent, &path] {
            if (silent >= 0) {
                ::close(silent);
                ::unlink(path.constData());
            }
            platform::clearQuitRequested();
        });
        if (instance == QLatin1String("silent")) {
            // Takes connections into its queue and never reads them, as a stopped instance.
            silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path must also hold a terminating zero, which the zero-initialised address
            // supplies once the path is shorter than the field.
            QVERIFY(size_t(path.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            QCOMPARE(::bind(silent, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            QCOMPARE(::listen(silent, 8), 0);
            // The silent socket already holds the name, so the channel cannot listen on it.
            QVERIFY(!first.listen());
        } else {
            QVERIFY(first.listen());
        }
        QSignalSpy spy(&first, &ReopenChannel::reopenRequested);
        ReopenChannel second(name);
        // A second channel cannot listen while the first one does, which is the position of a
        // second launch.
        QVERIFY(!second.listen());
        if (instance == QLatin1String("quitting"))
            first.stopListening();
        else if (instance == QLatin1String("asked"))
            platform::setQuitRequested();
        // The launch waits for its answer on a thread of its own, as a process of its own
        // would; the running instance answers on this one.
        const int bound = instance == QLatin1String("silent") ? 300 : ReopenChannel::kHandOffBoundMs;
        // launch::async runs the hand-off on a separate thread, leaving this thread free to run
        // the event loop on which the first channel answers.
        auto handOff = std::async(std::launch::async, [&second, bound] { return second.handToRunningInstance(bound); });
        // QTRY spins the event loop while polling the future, which lets the first instance read
        // the request and answer it.
        QTRY_VERIFY_WITH_TIMEOUT(handOff.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
        QCOMPARE(handOff.get(), handedOver);
        // A handed-over launch delivers exactly one reopen request; a refused or abandoned one
        // delivers none.
        QCOMPARE(spy.count(), handedOver ? 1 : 0);
        // A refused launch becomes the instance that answers.
        if (instance == QLatin1String("quitting") || instance == QLatin1String("asked"))
            QVERIFY(second.listen());
    }

    // Another user may create the socket first; a bare launch must then start normally
    // instead of handing itself to that listener and exiting.
    void reopenIsNotHandedToAnotherUser()
    {
        // Only root can start a listener under another user id, which the child does with setuid.
        if (::getuid() != 0)
            QSKIP("starting a listener as another user needs root");
        QTemporaryDir shared(QStringLiteral("/tmp/quillmere-reopen-XXXXXX"));
        QVERIFY(shared.isValid());
        // The folder is opened up so the child can still bind its socket inside it after switching
        // user.
        QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
        const QString path = shared.filePath(QStringLiteral("channel"));

        QProcess other;
        // The child switches to user and group 65534, binds and listens, prints ready, then
        // accepts each connection and reads a little from it without answering.
        other.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import os, socket, sys\n"
                                    "os.setgid(65534); os.setuid(65534)\n"
                                    "s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(4)\n"
                                    "print('ready', flush=True)\n"
                                    "while True:\n"
                                    "    c, _ = s.accept(); c.recv(64); c.close()\n"),
                     path});
        const auto stop = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished();
        });
        // Waiting for the ready line makes sure the socket exists before the channel tries it.
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("ready"));

        ReopenChannel channel(path);
        // The socket belongs to another user, so the channel declines the hand-off and reports
        // failure.
        QVERIFY(!channel.handToRunningInstance(500));
    }
};

QUILLMERE_TEST_MAIN(TestLaunchOptions)
#include "tst_launchoptions.moc"
