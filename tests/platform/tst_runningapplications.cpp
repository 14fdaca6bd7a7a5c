/*
 * Checks that ProcRunningApplications finds running application bundles by identifier through the
 * process table. Each test lays out a bundle with an Info.plist naming its identifier and main
 * executable, and copies /bin/sleep into it so that real processes run from the bundle. The finder
 * must report only the process running the executable the plist names, with its bundle path and
 * identifier, and nothing once that process is gone. It must still find a process whose executable
 * was replaced while running, and find nothing when the proc folder cannot be read.
 */
#include "TestSupport.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace quillmere::platform;

class TestRunningApplications : public QObject
{
    Q_OBJECT

private:
    // A bundle whose executable is a copy of sleep, so that a real process runs from it.
    static QString makeBundle(const QString &root, const QString &name, const QString &identifier)
    {
        // The name may hold a slash, as in a bundle inside a folder with a space in its name;
        // mkpath creates the folders in between.
        const QString app = root + QLatin1Char('/') + name;
        QDir().mkpath(app + QStringLiteral("/Contents/MacOS"));
        QFile plist(app + QStringLiteral("/Contents/Info.plist"));
        if (!plist.open(QIODevice::WriteOnly))
            return {};
        // CFBundleExecutable names Host, so of the two copies below only Host is the application's
        // executable.
        plist.write("<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + identifier.toUtf8() +
                    "</string><key>CFBundleExecutable</key><string>Host</string></dict></plist>");
        plist.close();
        // The main executable, and a helper program beside it that is not the application.
        for (const char *name : {"Host", "python"}) {
            const QString exe = app + QStringLiteral("/Contents/MacOS/") + QLatin1String(name);
            if (!QFile::copy(QStringLiteral("/bin/sleep"), exe))
                return {};
            // Owner-only permissions that include execute, so QProcess can start the copy.
            QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return app;
    }

private slots:
    void findsARunningBundleByIdentifier()
    {
        QTemporaryDir tmp;
        const QString host =
            makeBundle(tmp.path(), QStringLiteral("Somewhere Else/Quillmere.app"), QStringLiteral("com.quillmere.app"));
        const QString other = makeBundle(tmp.path(), QStringLiteral("Other.app"), QStringLiteral("com.example.other"));
        QVERIFY(!host.isEmpty() && !other.isEmpty());

        const ProcRunningApplications apps;
        // Before any process starts, the identifier matches nothing.
        QVERIFY(apps.withBundleIdentifier(QStringLiteral("com.quillmere.app")).isEmpty());

        QProcess first, second, helper;
        first.start(host + QStringLiteral("/Contents/MacOS/Host"), {QStringLiteral("60")});
        second.start(other + QStringLiteral("/Contents/MacOS/Host"), {QStringLiteral("60")});
        helper.start(host + QStringLiteral("/Contents/MacOS/python"), {QStringLiteral("60")});
        QVERIFY(first.waitForStarted());
        QVERIFY(second.waitForStarted());
        QVERIFY(helper.waitForStarted());

        const auto found = apps.withBundleIdentifier(QStringLiteral("com.quillmere.app"));
        // Exactly one: the second bundle has another identifier, and the helper runs from the
        // right bundle but is not the executable the plist names.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().processID, first.processId());
        QCOMPARE(found.first().bundlePath, host);
        QCOMPARE(found.first().bundleIdentifier, QStringLiteral("com.quillmere.app"));

        for (QProcess *p : {&first, &second, &helper}) {
            p->kill();
            p->waitForFinished();
        }
        // Once every process is killed and reaped, the identifier matches nothing again.
        QVERIFY(apps.withBundleIdentifier(QStringLiteral("com.quillmere.app")).isEmpty());
    }

    // An update replaces the files of a running application; it is still running.
    void anApplicationUpdatedWhileRunningIsStillFound()
    {
        QTemporaryDir tmp;
        const QString host =
            makeBundle(tmp.path(), QStringLiteral("Quillmere.app"), QStringLiteral("com.quillmere.app"));
        QVERIFY(!host.isEmpty());
        const QString exe = host + QStringLiteral("/Contents/MacOS/Host");
        QProcess running;
        running.start(exe, {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        // Kills the process even when a check fails, so the 60-second sleep does not outlive the
        // test.
        const auto stop = qScopeGuard([&running] {
            running.kill();
            running.waitForFinished();
        });

        const QString replacement = exe + QStringLiteral(".new");
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), replacement));
        // rename replaces the path in one step while the process keeps running the file it started
        // from, as an update does.
        QVERIFY(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(exe).constData()) == 0);

        const auto found = ProcRunningApplications().withBundleIdentifier(QStringLiteral("com.quillmere.app"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().processID, running.processId());
        QCOMPARE(found.first().bundlePath, host);
    }

    void anUnreadableProcFolderFindsNothing()
    {
        // A proc path that does not exist stands for a folder that cannot be read.
        const ProcProcessTable table(QStringLiteral("/nonexistent/proc"), ::getuid());
        const ProcRunningApplications apps(table);
        // The unreadable folder gives an empty list, not an error.
        QVERIFY(apps.withBundleIdentifier(QStringLiteral("com.quillmere.app")).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestRunningApplications)
#include "tst_runningapplications.moc"
