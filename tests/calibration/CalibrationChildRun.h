#pragma once

// One run of the python stand-in of the runtime's calibration module, shared by the
// child-process tests.
#include "CalibrationTestDoubles.h"
#include "LoadedWait.h"
#include "TestSupport.h"
#include "calibration/CalibrationHelpers.h"
#include "calibration/CalibrationRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

QString python()
{
    // findExecutable searches PATH and returns an empty string when python3 is not there, so
    // launch() can carry an empty interpreter path.
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// One run of the stand-in calibration module: its script, and what it recorded.
struct ChildRun {
    // A failing QVERIFY returns early from the constructor. The test is then already marked
    // failed, and the later steps, including connect(), are skipped.
    explicit ChildRun(const QJsonObject &script, const CalibrationRunner::Intervals &intervals = shortIntervals())
        : runner(intervals, {})
    {
        QVERIFY(folder.isValid());
        recordPath = folder.filePath(QStringLiteral("record.jsonl"));
        const QString scriptPath = folder.filePath(QStringLiteral("script.json"));
        QFile file(scriptPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(script).toJson());
        file.close();
        // The child inherits these variables when the runner starts it, so they must be set before
        // start() is called.
        environment.set("QUILLMERE_SOURCE_ROOT", fixturesDirectory());
        environment.set("QUILLMERE_TEST_CALIBRATION_RECORD", recordPath);
        environment.set("QUILLMERE_TEST_CALIBRATION_SCRIPT", scriptPath);
        connect();
    }
    void connect()
    {
        // Appends every phase change in order, so a test can compare the whole sequence, such as
        // intro through to a terminal phase.
        onStateField(runner, &CalibrationRunState::calibrationPhase, &runner,
                     [this](CalibrationPhase phase) { phases.append(phaseName(phase)); });
    }

    // Intro and its gate are zero so a run moves on at once, and the watchdog is 3600000 (an hour)
    // so it never fires during a test. A cancel asks the child to terminate after 200 and kills it
    // 300 after that.
    static CalibrationRunner::Intervals shortIntervals()
    {
        CalibrationRunner::Intervals intervals;
        intervals.intro = 0;
        intervals.introGate = 0;
        intervals.watchdog = 3600000;
        intervals.cancelTerminate = 200;
        intervals.killAfterTerminate = 300;
        return intervals;
    }

    CalibrationLaunch launch() const
    {
        CalibrationLaunch launch;
        launch.pythonPath = python();
        // Only the path is chosen here; no model file is created in the folder.
        launch.modelPath = folder.filePath(QStringLiteral("model.pkl"));
        return launch;
    }

    // Starts a run and waits until its child runs.
    void start(const CalibrationLaunch &launch)
    {
        runner.startOrQueue(launch);
        // Accepting a terminal phase as well ends the wait for a run that fails before its child
        // runs, instead of timing out.
        QTRY_VERIFY_WITH_TIMEOUT(runner.state().isProcessRunning || isTerminalPhase(runner.state().calibrationPhase),
                                 30000);
    }
    // A run that floods its output takes long on a loaded sanitizer build.
    void waitUntilIdle() { QTRY_VERIFY_WITH_TIMEOUT(!runner.isBusy(), quillmere::testing::kLoadedWaitMs); }

    QList<QJsonObject> records() const
    {
        QList<QJsonObject> list;
        QFile file(recordPath);
        if (!file.open(QIODevice::ReadOnly))
            return list;
        // The record is JSON lines. Empty lines are skipped, a line that is not a JSON object
        // becomes an empty object, and a missing file gives an empty list.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                list.append(QJsonDocument::fromJson(line).object());
        }
        return list;
    }
    QList<QJsonObject> recordsWith(const QString &key) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject &record : records()) {
            if (record.contains(key))
                list.append(record);
        }
        return list;
    }

    QTemporaryDir folder;
    QString recordPath;
    ScopedEnvironment environment;
    CalibrationRunner runner;
    QStringList phases;
};

// Gone, or a zombie no one has reaped yet (a container's first process may never reap).
[[maybe_unused]] bool processGone(qint64 pid)
{
    // Signal 0 only tests that the pid exists, and ESRCH means it does not. A live pid is checked
    // further, because a zombie still answers.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter sits two bytes after the last ')'. The command name in parentheses may
    // itself hold spaces or ')', so the search runs from the end. Z is a zombie and X is dead; an
    // unreadable stat file also counts as gone.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && (line.mid(close + 2, 1) == "Z" || line.mid(close + 2, 1) == "X");
}

QJsonObject script(const QJsonArray &steps, const QJsonObject &options = {})
{
    // The options are copied first, so a "steps" key in them is overwritten by the steps given.
    QJsonObject object = options;
    object.insert(QStringLiteral("steps"), steps);
    return object;
}

QJsonObject step(const char *key, const QJsonValue &value)
{
    return {{QString::fromLatin1(key), value}};
}

// Captures what this process writes to its standard output.
class StandardOutputCapture
{
public:
    explicit StandardOutputCapture(const QString &path)
        : m_path(path)
    {
        // Output buffered before the switch is flushed to the old target; without this it would
        // land in the capture file.
        std::fflush(stdout);
        // The original descriptor is kept so restore() can put it back. The opened file is then
        // duplicated onto descriptor 1 and its own descriptor closed.
        m_saved = ::dup(STDOUT_FILENO);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
    }
    ~StandardOutputCapture() { restore(); }
    QByteArray finish()
    {
        restore();
        QFile file(m_path);
        // Reading happens after restore(), which flushes stdout, so all captured output is in the
        // file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        // m_saved of -1 marks the output as already restored, so finish() followed by the
        // destructor restores only once.
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

} // namespace
