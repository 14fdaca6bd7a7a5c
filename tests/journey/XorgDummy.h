#pragma once

// Two real monitors for the journeys that need them: Xorg with the dummy video driver,
// whose two RandR outputs the application sees as two xcb screens of different sizes,
// side by side. Plain Xvfb offers one screen only.

#include "Journey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace quillmere::testing::journey {

// The primary monitor, at the origin, and a smaller one to its right, top edges aligned.
inline constexpr QRect kFirstMonitor{0, 0, 1280, 800};
inline constexpr QRect kSecondMonitor{1280, 0, 1024, 768};

// Xorg on a display of its own choosing, its configuration and log in `folder`; ended
// with the object.
class XorgDummy
{
public:
    enum class Outcome { up, cannotRun, failed };

    explicit XorgDummy(const QString &folder)
        : m_folder(folder)
    {
    }
    XorgDummy(const XorgDummy &) = delete;
    XorgDummy &operator=(const XorgDummy &) = delete;
    ~XorgDummy()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Starts the server and waits until it accepts clients; `why` says what went wrong.
    Outcome start(QString *why)
    {
        const QString xorg = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
        if (xorg.isEmpty()) {
            *why = QStringLiteral("Xorg is not installed here (scripts/bootstrap installs xserver-xorg-core and "
                                  "xserver-xorg-video-dummy)");
            return Outcome::cannotRun;
        }
        // An empty folder of its own keeps the machine's xorg.conf.d out.
        const QString configFolder = m_folder + QStringLiteral("/xorg.conf.d");
        QDir().mkpath(configFolder);
        if (!writeFileMakingFolder(configFolder + QStringLiteral("/00-none.conf"), QByteArray()) ||
            !writeFileMakingFolder(configPath(), configuration())) {
            *why = QStringLiteral("could not write the Xorg configuration in ") + m_folder;
            return Outcome::failed;
        }
        m_process.setProgram(xorg);
        // It takes no virtual terminal and no input device of the machine; XTest still
        // offers its own pointer and keyboard. The display number comes on its stdout.
        m_process.setArguments({QStringLiteral("-config"), configPath(), QStringLiteral("-configdir"), configFolder,
                                QStringLiteral("-logfile"), logPath(), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("+extension"),
                                QStringLiteral("RANDR"), QStringLiteral("-sharevts"), QStringLiteral("-novtswitch"),
                                QStringLiteral("-displayfd"), QStringLiteral("1")});
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // A test killed at its time limit takes its server with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start();
        QByteArray number;
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!number.endsWith('\n') && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            if (m_process.waitForReadyRead(200))
                number += m_process.readAllStandardOutput();
        }
        if (number.endsWith('\n')) {
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
            return Outcome::up;
        }
        *why = QStringLiteral("Xorg with the dummy driver did not start: ") + logErrors();
        // Whether a user who is not root may run Xorg is the machine's choice.
        return ::geteuid() == 0 ? Outcome::failed : Outcome::cannotRun;
    }

    QString display() const { return m_display; }
    qint64 processId() const { return m_process.processId(); }

    // Unplugs the second monitor, the primary one then at the origin whichever side the
    // second was on; or plugs it back in at its first place, right of the primary.
    bool connectSecondMonitor(bool connected)
    {
        QStringList arguments{QStringLiteral("--output"), QStringLiteral("DUMMY1")};
        if (connected)
            arguments << QStringLiteral("--mode") << QStringLiteral("second") << QStringLiteral("--pos")
                      << position(kSecondMonitor.topLeft());
        else
            arguments << QStringLiteral("--off");
        return xrandr(arguments + QStringList{QStringLiteral("--output"), QStringLiteral("DUMMY0"),
                                              QStringLiteral("--pos"), position(kFirstMonitor.topLeft())});
    }

    // Puts the second monitor left of the primary one, which then starts at its right edge.
    bool moveSecondMonitorLeft()
    {
        return xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--pos"),
                       position(QPoint(0, 0)), QStringLiteral("--output"), QStringLiteral("DUMMY0"),
                       QStringLiteral("--pos"), position(QPoint(kSecondMonitor.width(), 0))});
    }

private:
    static QString position(const QPoint &at) { return QStringLiteral("%1x%2").arg(at.x()).arg(at.y()); }

    bool xrandr(const QStringList &arguments)
    {
        QProcess xrandr;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        xrandr.setProcessEnvironment(environment);
        xrandr.setProcessChannelMode(QProcess::ForwardedChannels);
        xrandr.start(QStringLiteral("xrandr"), arguments);
        return xrandr.waitForFinished(kLoadedWaitMs) && xrandr.exitStatus() == QProcess::NormalExit &&
               xrandr.exitCode() == 0;
    }

    QString configPath() const { return m_folder + QStringLiteral("/xorg.conf"); }
    QString logPath() const { return m_folder + QStringLiteral("/Xorg.log"); }

    // The error lines of the server's log, or where to find it.
    QString logErrors() const
    {
        QFile log(logPath());
        QStringList errors;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n')) {
                if (line.contains("(EE)"))
                    errors << QString::fromUtf8(line.trimmed());
            }
        }
        return errors.isEmpty() ? QStringLiteral("see ") + logPath() : errors.join(QLatin1Char(' '));
    }

    // A mode at 60 Hz with blanking a display of the dummy driver accepts.
    static QByteArray modeline(const QByteArray &name, const QRect &monitor)
    {
        const int w = monitor.width(), h = monitor.height();
        const double clockMHz = double(w + 160) * (h + 30) * 60 / 1e6;
        return "    Modeline \"" + name + "\" " + QByteArray::number(clockMHz, 'f', 2) + ' ' + QByteArray::number(w) +
               ' ' + QByteArray::number(w + 48) + ' ' + QByteArray::number(w + 80) + ' ' + QByteArray::number(w + 160) +
               ' ' + QByteArray::number(h) + ' ' + QByteArray::number(h + 3) + ' ' + QByteArray::number(h + 9) + ' ' +
               QByteArray::number(h + 30) + " +hsync +vsync\n";
    }

    static QByteArray monitorSection(const QByteArray &name, const QRect &monitor, bool primary)
    {
        return "Section \"Monitor\"\n"
               "    Identifier \"" +
               name +
               "\"\n"
               "    HorizSync 20-100\n"
               "    VertRefresh 50-75\n" +
               modeline(name, monitor) + "    Option \"PreferredMode\" \"" + name +
               "\"\n"
               "    Option \"Enable\" \"true\"\n"
               "    Option \"Primary\" \"" +
               (primary ? "true" : "false") +
               "\"\n"
               "    Option \"Position\" \"" +
               QByteArray::number(monitor.x()) + ' ' + QByteArray::number(monitor.y()) +
               "\"\n"
               "EndSection\n";
    }

    static QByteArray configuration()
    {
        const QRect whole = kFirstMonitor.united(kSecondMonitor);
        return "Section \"ServerFlags\"\n"
               "    Option \"AutoAddDevices\" \"false\"\n"
               "    Option \"AutoEnableDevices\" \"false\"\n"
               "EndSection\n" +
               monitorSection("first", kFirstMonitor, true) + monitorSection("second", kSecondMonitor, false) +
               "Section \"Device\"\n"
               "    Identifier \"dummy\"\n"
               "    Driver \"dummy\"\n"
               "    VideoRam 65536\n"
               "    Option \"Monitor-DUMMY0\" \"first\"\n"
               "    Option \"Monitor-DUMMY1\" \"second\"\n"
               "EndSection\n"
               "Section \"Screen\"\n"
               "    Identifier \"screen\"\n"
               "    Device \"dummy\"\n"
               "    DefaultDepth 24\n"
               "    SubSection \"Display\"\n"
               "        Depth 24\n"
               "        Virtual " +
               QByteArray::number(whole.width()) + ' ' + QByteArray::number(whole.height()) +
               "\n"
               "    EndSubSection\n"
               "EndSection\n";
    }

    QString m_folder;
    QProcess m_process;
    QString m_display;
};

// The two-monitor X server a test executable's journeys run on, with the test's own
// connection to it.
struct TwoMonitorScreen {
    std::unique_ptr<XorgDummy> server;
    std::unique_ptr<XDisplay> x;

    // Both up, or why not.
    XorgDummy::Outcome start(QString *why)
    {
        server = std::make_unique<XorgDummy>(isolatedRoot() + QStringLiteral("/xorg"));
        const XorgDummy::Outcome outcome = server->start(why);
        if (outcome != XorgDummy::Outcome::up)
            return outcome;
        x = std::make_unique<XDisplay>(server->display());
        if (x->isUsable())
            return outcome;
        *why = QStringLiteral("no XTest on the Xorg server");
        return XorgDummy::Outcome::failed;
    }
    void stop()
    {
        x.reset();
        server.reset();
    }
};

} // namespace quillmere::testing::journey
