#pragma once

// A Wayland compositor for the journeys of a Wayland session: weston with its headless
// backend (one output, nothing drawn to a device), on a socket of its own.

#include "Journey.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace quillmere::testing::journey {

class Weston
{
public:
    enum class Outcome { up, cannotRun, failed };

    // Its runtime folder and log in `folder`; ended with the object.
    explicit Weston(const QString &folder)
        : m_folder(folder)
    {
    }
    Weston(const Weston &) = delete;
    Weston &operator=(const Weston &) = delete;
    ~Weston()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Starts the compositor and waits until its socket is there; `why` says what went wrong.
    Outcome start(QString *why)
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        const QString plugin =
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
        if (weston.isEmpty() || !QFile::exists(plugin)) {
            *why = QStringLiteral("weston or Qt's Wayland plugin is not installed here (scripts/bootstrap installs "
                                  "weston and qt6-wayland)");
            return Outcome::cannotRun;
        }
        const QString runtime = m_folder + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
            environment.remove(QString::fromLatin1(name));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(weston);
        m_process.setArguments(
            {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-journey"),
             QStringLiteral("--width=1470"), QStringLiteral("--height=956"), QStringLiteral("--idle-time=0"),
             QStringLiteral("--no-config"), QStringLiteral("--log=") + m_folder + QStringLiteral("/weston.log")});
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // A test killed at its time limit takes its compositor with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start();
        m_socket = runtime + QStringLiteral("/wayland-journey");
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!QFile::exists(m_socket) && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(50);
        if (QFile::exists(m_socket) && m_process.state() == QProcess::Running)
            return Outcome::up;
        *why = QStringLiteral("weston did not start; see ") + m_folder + QStringLiteral("/weston.log");
        return Outcome::failed;
    }

    // The compositor's socket, as a path: what WAYLAND_DISPLAY names.
    QString socket() const { return m_socket; }
    qint64 processId() const { return m_process.processId(); }

private:
    QString m_folder;
    QString m_socket;
    QProcess m_process;
};

} // namespace quillmere::testing::journey
