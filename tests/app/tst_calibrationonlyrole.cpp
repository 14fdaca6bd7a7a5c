#include "AppProcess.h"
#include "LoadedWait.h"
#include "TestSupport.h"
#include "app/QuillmereApp.h"
#include "calibration/CalibrationFailureStateView.h"
#include "calibration/CalibrationView.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace quillmere;
using namespace std::chrono_literals;
using namespace quillmere::testing;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeJson(const QString &name, const QJsonObject &object)
{
    const QString path = isolatedRoot() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return path;
}

// The headless stand-in runtime, playing the given steps.
QStringList headlessRuntime(const QJsonArray &steps)
{
    return {QStringLiteral("QUILLMERE_SOURCE_ROOT=") + fixturesDirectory(),
            QStringLiteral("QUILLMERE_TEST_CALIBRATION_SCRIPT=") +
                writeJson(QStringLiteral("headless.json"), {{QStringLiteral("steps"), steps}})};
}

QJsonObject step(const char *key, const QJsonValue &value)
{
    return {{QLatin1String(key), value}};
}

// Reads the application's standard output until it holds `text`.
bool waitForOutput(QProcess &process, const QByteArray &text, QByteArray &output)
{
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(text)) {
        if (timer.elapsed() > kLoadedWaitMs || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
        output += process.readAllStandardOutput();
    }
    return true;
}

// User plus system CPU time of a process, in clock ticks; -1 when it cannot be read.
qint64 cpuTicks(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which sits in parentheses and may hold spaces:
    // state is the first, utime the 12th and stime the 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

} // namespace

// The calibration-only role as the runtime meets it: it starts the executable and its
// only answer is the exit status, 0 for a completed calibration and 1 otherwise.
class TestCalibrationOnlyRole : public QObject
{
    Q_OBJECT

    QString m_model;

private slots:
    void init()
    {
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
        QDir(AppProcess::socketFolder()).removeRecursively();
        m_model = isolatedRoot() + QStringLiteral("/models/gaze.pkl");
        QDir().mkpath(QFileInfo(m_model).path());
        QFile::remove(m_model);
    }

    void completedRunExitsZero()
    {
        AppProcess app({QStringLiteral("--calibration-only"), QStringLiteral("--python-path"), kPython,
                        QStringLiteral("--model-path"), m_model},
                       headlessRuntime({step("write_model", true), step("exit", 0)}));
        QVERIFY2(app.finishedWith(0), app.process().readAllStandardError().constData());
        QVERIFY(QFileInfo(m_model).size() > 0);
        QVERIFY(!QFile::exists(paths::calibrationRequestFileURL()));
    }

    // Started by bare name through PATH, argv[0] says nothing of where the executable
    // is: an environment four folders above the current folder must not be taken for the
    // project's own, or any folder the user starts from could choose what code runs.
    void interpreterIsNotChosenByTheCurrentFolder()
    {
        const QString root = isolatedRoot() + QStringLiteral("/crafted");
        QDir(root).removeRecursively();
        const QString cwd = root + QStringLiteral("/one/two/three/four");
        QVERIFY(QDir().mkpath(cwd));
        const QString marker = root + QStringLiteral("/crafted-interpreter-ran");
        const QString crafted = root + QStringLiteral("/.venv/bin/python3");
        QVERIFY(QDir().mkpath(QFileInfo(crafted).path()));
        QFile script(crafted);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\nexit 3\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        AppProcess app({QStringLiteral("--calibration-only"), QStringLiteral("--model-path"), m_model},
                       headlessRuntime({step("write_model", true), step("exit", 0)}), true, false,
                       AppProcess::Launch{cwd, true});
        // The crafted interpreter fails the run, and the window then waits for the user.
        const bool completed = app.finishedWith(0, 60000);
        QVERIFY2(!QFile::exists(marker), "the environment above the current folder ran");
        QVERIFY2(completed, app.process().readAllStandardError().constData());
        QVERIFY(QFileInfo(m_model).size() > 0);
    }

    // A new user without the runtime: the run fails at once ("No module named
    // 'quillmere'"), the window comes back from fullscreen showing the failure, and the
    // application waits for the user; a quit then is a backing out.
    void missingRuntimeShowsTheFailureAndQuitBacksOut()
    {
        AppProcess app({QStringLiteral("--calibration-only"), QStringLiteral("--python-path"), kPython,
                        QStringLiteral("--model-path"), m_model});
        QByteArray output;
        QVERIFY2(waitForOutput(app.process(), "No module named", output), output.constData());
        QVERIFY(app.waitUntilListening());
        testing::expectNothingWithin(300ms);
        QCOMPARE(app.process().state(), QProcess::Running);
        ::kill(pid_t(app.process().processId()), SIGTERM);
        QVERIFY(app.finishedWith(1));
        // Under the sanitizers a crash also ends with 1: its report tells it apart.
        const QByteArray errors = app.process().readAllStandardError();
        QVERIFY2(!errors.contains("AddressSanitizer"), errors.constData());
        QVERIFY(!QFile::exists(m_model));
    }

    // The failure panel waiting for the user is idle: no activation loop, no redraws.
    // A check with a wide margin (the loop took most of a core), not a timing.
    void failurePanelIsIdle()
    {
        AppProcess app({QStringLiteral("--calibration-only"), QStringLiteral("--python-path"), kPython,
                        QStringLiteral("--model-path"), m_model});
        QByteArray output;
        QVERIFY2(waitForOutput(app.process(), "No module named", output), output.constData());
        QVERIFY(app.waitUntilListening());
        // The window comes back from fullscreen and the panel fades in first; on a loaded
        // machine that start-up work runs late. Measured from the first quiet second on: a
        // panel that never quiets down still fails below once this wait gives up.
        const qint64 pid = app.process().processId();
        qint64 before = cpuTicks(pid);
        QVERIFY(before >= 0);
        const QDeadlineTimer settling(kLoadedWaitMs);
        for (bool quiet = false; !quiet && !settling.hasExpired();) {
            QVERIFY(!app.process().waitForFinished(1000));
            const qint64 now = cpuTicks(pid);
            quiet = now - before <= ::sysconf(_SC_CLK_TCK) / 100;
            before = now;
        }
        QElapsedTimer window;
        window.start();
        // Measured over five seconds of the process's life; it must not end meanwhile.
        QVERIFY(!app.process().waitForFinished(5000));
        const qint64 used = cpuTicks(pid) - before;
        const double share = double(used) / double(::sysconf(_SC_CLK_TCK)) / (double(window.elapsed()) / 1000.0);
        QVERIFY2(share < 0.01, qPrintable(QStringLiteral("%1 % of a core").arg(share * 100)));
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.finishedWith(1));
    }

    // The runtime started the run over the bridge and passes its request id: the
    // application writes no request of its own and ends with the runtime's result.
    void bridgedRunEndsWithTheRuntimesResult()
    {
        const QString requestID = QStringLiteral("9C1F2E4A-0000-4000-8000-00000000B41D");
        QDir().mkpath(paths::runtimeCacheDirectory());
        const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("action"), QStringLiteral("start")},
                                                             {QStringLiteral("request_id"), requestID},
                                                             {QStringLiteral("model_path"), m_model}})
                                       .toJson(QJsonDocument::Compact);
        QVERIFY(fileio::writeFileAtomically(paths::calibrationRequestFileURL(), request));

        const QString record = isolatedRoot() + QStringLiteral("/bridge-record.jsonl");
        QFile::remove(record);
        QProcess runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PYTHONPATH"), fixturesDirectory());
        environment.insert(QStringLiteral("QUILLMERE_TEST_BRIDGE_RECORD"), record);
        environment.insert(
            QStringLiteral("QUILLMERE_TEST_BRIDGE_SCRIPT"),
            writeJson(QStringLiteral("bridge.json"),
                      {{QStringLiteral("events"), QJsonArray{QStringLiteral("{\"type\":\"face_detected\"}")}},
                       {QStringLiteral("result"), QJsonObject{{QStringLiteral("exit_code"), 0}}}}));
        runtime.setProcessEnvironment(environment);

        AppProcess app({QStringLiteral("--calibration-only"), QStringLiteral("--bridge-request-id"), requestID,
                        QStringLiteral("--launched-by-quillmere"), QStringLiteral("--model-path"), m_model});
        QVERIFY(app.waitUntilListening());
        runtime.start(kPython, {QStringLiteral("-m"), QStringLiteral("quillmere.core.calibration_bridge")});
        QVERIFY(runtime.waitForFinished(30000));
        QCOMPARE(runtime.exitCode(), 0);
        QVERIFY(readAll(record).contains(requestID.toUtf8()));
        QVERIFY2(app.finishedWith(0), app.process().readAllStandardError().constData());
        // Only the runtime's request: the application wrote none, neither a start nor a
        // cancel.
        QCOMPARE(readAll(paths::calibrationRequestFileURL()), request);
    }

    // Back on the failure panel, clicked in the real application: the event loop ends
    // with 1. (A click cannot reach the executable from outside, so this runs the
    // same application object in this process.)
    void backAfterAFailureExitsOne()
    {
        ScopedEnvironment environment;
        environment.set("TMPDIR", AppProcess::socketFolder());
        for (const QString &pair : headlessRuntime({step("stderr", QStringLiteral("camera busy\n")), step("exit", 3)}))
            environment.set(pair.section(QLatin1Char('='), 0, 0).toLatin1().constData(),
                            pair.section(QLatin1Char('='), 1));
        QuillmereApp app(commandLine({"--calibration-only", "--python-path", "/usr/bin/python3"}));

        bool clickedBack = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            QWidget *window = app.sceneWindow();
            auto *card = window ? window->findChild<CalibrationView *>() : nullptr;
            if (!card || card->currentPanel() != CalibrationView::Panel::failed || !card->isVisible())
                return;
            watch.stop();
            clickedBack = true;
            card->failureView()->backButton()->click();
        });
        watch.start(20);
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        giveUp.start(30000);
        QCOMPARE(app.exec(), 1);
        QVERIFY(clickedBack);
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationOnlyRole)
#include "tst_calibrationonlyrole.moc"
