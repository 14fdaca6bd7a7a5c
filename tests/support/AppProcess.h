#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

#ifndef QUILLMERE_APP_EXECUTABLE
#error "A test that runs the application defines QUILLMERE_APP_EXECUTABLE (see tests/app/CMakeLists.txt)"
#endif

namespace quillmere::testing {

// How the executable is started, beyond its arguments and environment.
struct AppLaunch {
    QString workingDirectory;
    // By its bare name through PATH, as a shell starts it: argv[0] is then not a path.
    bool byBareName = false;
    // Forwarded: the application's output (a sanitizer's report) shows in the test's.
    QProcess::ProcessChannelMode channels = QProcess::SeparateChannels;
    // A copy of the executable elsewhere, in place of the built one.
    QString executable = {};
};

// Runs the real application in this test's isolated folders, with its own socket folder.
// `extraEnvironment` holds NAME=value pairs; a bare NAME takes that variable out.
class AppProcess
{
public:
    using Launch = AppLaunch;

    explicit AppProcess(const QStringList &arguments, const QStringList &extraEnvironment = {}, bool offscreen = true,
                        bool startWithTerminationBlocked = false, const Launch &launch = {})
    {
        // As a launcher that blocks the signals while it spawns: one sent now is pending
        // until the application takes it.
        if (startWithTerminationBlocked) {
            m_process.setChildProcessModifier([] {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, SIGTERM);
                ::sigprocmask(SIG_BLOCK, &set, nullptr);
            });
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (offscreen) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("TMPDIR"), socketFolder());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        for (const QString &pair : extraEnvironment) {
            if (pair.contains(QLatin1Char('=')))
                env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
            else
                env.remove(pair);
        }
        m_process.setProcessChannelMode(launch.channels);
        if (!launch.workingDirectory.isEmpty())
            m_process.setWorkingDirectory(launch.workingDirectory);
        const QFileInfo executable(launch.executable.isEmpty() ? QStringLiteral(QUILLMERE_APP_EXECUTABLE)
                                                               : launch.executable);
        if (launch.byBareName) {
            // env(1) looks the name up in PATH and keeps it, bare, as argv[0].
            env.insert(QStringLiteral("PATH"),
                       executable.absolutePath() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
            m_process.setProcessEnvironment(env);
            m_process.start(QStringLiteral("/usr/bin/env"), QStringList{executable.fileName()} + arguments);
            return;
        }
        m_process.setProcessEnvironment(env);
        m_process.start(executable.filePath(), arguments);
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }
    // The limits are only for a process that never gets there: a sanitizer build started
    // on a loaded machine can take many seconds.
    bool finishedWith(int status, int timeoutMs = 90000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == status;
    }
    // The application answers reopens once its event loop is set up, after its
    // termination signals are handled: its socket appearing says it is ready.
    bool waitUntilListening(int timeoutMs = 90000, const QString &folder = privateSocketFolder())
    {
        const QString socket = folder + QStringLiteral("/quillmere-onboarding.sock");
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(socket)) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    // The application's own folder in the temporary folder this test gives it.
    static QString privateSocketFolder() { return socketFolder() + QStringLiteral("/quillmere-%1").arg(::getuid()); }
    static QString socketFolder()
    {
        const QString dir = isolatedRoot() + QStringLiteral("/sockets");
        QDir().mkpath(dir);
        return dir;
    }

private:
    QProcess m_process;
};

// The processes whose parent is `parent`, from /proc; those dead but not yet reaped
// (zombies) only when `withZombies`.
inline QList<qint64> childProcessesOf(qint64 parent, bool withZombies = true)
{
    QList<qint64> children;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent && (withZombies || fields.at(0) != "Z"))
            children << entry.toLongLong();
    }
    return children;
}

// The processes started in its scope get SIGHUP's default disposition, or have it ignored
// as nohup leaves it, whatever this test was started with; the test's own comes back after.
class ScopedHangUpDisposition
{
public:
    explicit ScopedHangUpDisposition(bool ignored)
    {
        ::sigaction(SIGHUP, nullptr, &m_previous);
        set(ignored);
    }
    ~ScopedHangUpDisposition() { ::sigaction(SIGHUP, &m_previous, nullptr); }
    ScopedHangUpDisposition(const ScopedHangUpDisposition &) = delete;
    ScopedHangUpDisposition &operator=(const ScopedHangUpDisposition &) = delete;

private:
    static void set(bool ignored)
    {
        struct sigaction action {
        };
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGHUP, &action, nullptr);
    }
    struct sigaction m_previous {
    };
};

} // namespace quillmere::testing
