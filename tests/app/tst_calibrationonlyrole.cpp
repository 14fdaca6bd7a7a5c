#include "AppProcess.h"
#include "TestSupport.h"
#include "app/QuillmereApp.h"
#include "calibration/CalibrationFailureStateView.h"
#include "calibration/CalibrationView.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace quillmere;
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
        if (timer.elapsed() > 30000 || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
        output += process.readAllStandardOutput();
    }
    return true;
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
        QTest::qWait(300);
        QCOMPARE(app.process().state(), QProcess::Running);
        ::kill(pid_t(app.process().processId()), SIGTERM);
        QVERIFY(app.finishedWith(1));
        // Under the sanitizers a crash also ends with 1: its report tells it apart.
        const QByteArray errors = app.process().readAllStandardError();
        QVERIFY2(!errors.contains("AddressSanitizer"), errors.constData());
        QVERIFY(!QFile::exists(m_model));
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
