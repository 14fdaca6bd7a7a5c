/*
 * Tests the runtime process helpers: cleaning PYTHONHOME and PYTHONPATH for an interpreter, adding
 * a source root, building the build identifier, and deciding from process tables whether the
 * runtime or its host is running. Pure helpers get hand-made inputs, such as static process tables
 * or /proc trees written into temporary folders. Tests that start real processes rely on
 * initTestCase. It puts a random token into this process's environment before any child starts,
 * then installs process-table doubles that keep only processes carrying that token. m_launched
 * records the pid of every detached runtime so cleanupTestCase can end any that a failed test left
 * behind.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/AppInfo.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"
#include "services/RuntimeProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <csignal>
#include <unistd.h>

using namespace quillmere;
using testing::jsonObjectInFile;
using testing::writeFile;

namespace {

// Environment variable holding the per-run token; children inherit it, so their
// /proc/<pid>/environ shows which run started them.
const char *kTokenVariable = "QUILLMERE_TEST_RUN_TOKEN";

// Declared ahead because TokenProcessTable calls it before its definition further down.
bool carriesToken(qint64 pid, const QByteArray &needle);

// The real process table, narrowed to the processes this test run started (they carry
// its token in their environment), so that other runs on the machine do not count.
class TokenProcessTable : public platform::ProcessTable
{
public:
    // The needle is the whole "NAME=value" entry exactly as it appears in an environ file.
    explicit TokenProcessTable(const QByteArray &token)
        : m_needle(QByteArray(kTokenVariable) + '=' + token)
    {
    }

    // An unreadable table (nullopt) is passed on unchanged, so callers still see "could not read"
    // rather than an empty list.
    std::optional<QList<platform::RunningProcess>> currentUserProcesses() const override
    {
        auto all = m_proc.currentUserProcesses();
        if (!all)
            return all;
        QList<platform::RunningProcess> ours;
        for (const auto &process : *all) {
            if (carriesToken(process.pid, m_needle))
                ours.append(process);
        }
        return ours;
    }

private:
    // Default-built delegate that supplies the unfiltered list.
    platform::ProcProcessTable m_proc;
    QByteArray m_needle;
};

// Splits the NUL-separated environ on '\0' and needs an exact entry match, so a longer value that
// merely starts with the token does not count; a process whose environ cannot be opened (gone, or
// not ours) counts as not carrying it.
bool carriesToken(qint64 pid, const QByteArray &needle)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    return environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(needle);
}

// The same narrowing for applications found by bundle identifier.
class TokenRunningApplications : public platform::RunningApplications
{
public:
    explicit TokenRunningApplications(const QByteArray &token)
        : m_needle(QByteArray(kTokenVariable) + '=' + token)
    {
    }

    // Filters the unfiltered bundle-identifier lookup by each application's processID, using the
    // same environ check.
    QList<platform::RunningApplication> withBundleIdentifier(const QString &bundleIdentifier) const override
    {
        QList<platform::RunningApplication> ours;
        for (const auto &app : m_proc.withBundleIdentifier(bundleIdentifier)) {
            if (carriesToken(app.processID, m_needle))
                ours.append(app);
        }
        return ours;
    }

private:
    platform::ProcRunningApplications m_proc;
    QByteArray m_needle;
};

// Reports no applications, so isRuntimeRunning answers only from the process table it is given.
class NoRunningApplications : public platform::RunningApplications
{
public:
    QList<platform::RunningApplication> withBundleIdentifier(const QString &) const override { return {}; }
};

// Arguments are split on single spaces with no quoting, so each test row is written as a
// space-separated argument vector; the pid is fixed because the rows only test command lines.
platform::RunningProcess processWithCommandLine(const QString &commandLine)
{
    platform::RunningProcess process;
    process.pid = 4242;
    process.arguments = commandLine.split(QLatin1Char(' '));
    return process;
}

// Minimal Info.plist holding only CFBundleIdentifier, enough for a bundle to be found by
// identifier.
QByteArray bundlePlist(const QString &identifier)
{
    const QByteArray body = "<key>CFBundleIdentifier</key><string>" + identifier.toUtf8() + "</string>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Signal 0 sends nothing; kill only reports whether the pid exists and can be signalled.
bool processAlive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

class TestRuntimeProcess : public QObject
{
    Q_OBJECT

private:
    // Random per run, so concurrent runs on one machine see only their own processes.
    QByteArray m_token;
    // Installed in initTestCase and held until cleanupTestCase, so every test sees the
    // token-filtered tables.
    std::unique_ptr<testing::ScopedPlatformDouble<platform::ProcessTable, TokenProcessTable>> m_table;
    std::unique_ptr<testing::ScopedPlatformDouble<platform::RunningApplications, TokenRunningApplications>>
        m_applications;
    // Pids of detached runtimes not yet stopped; stopLaunched removes them and cleanupTestCase
    // signals any that remain.
    QList<qint64> m_launched;

    // Ends a runtime this test launched (it is detached, so not our child).
    void stopLaunched(qint64 pid)
    {
        // QVERIFY returns from this method on failure, so a bad pid is never signalled.
        QVERIFY(pid > 0);
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        // The runtime is not our child, so it cannot be waited on; instead the test polls until
        // the pid is gone, for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 10000);
        // Dropped once gone, so cleanup never signals a pid the system may have reused.
        m_launched.removeAll(pid);
    }

    QString waitForRecord(const QString &path)
    {
        // QTRY macros use a bare return on failure, which does not compile in a method returning
        // QString; the void lambda absorbs it, records the timeout as a failure and lets this
        // method carry on.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 20000); }();
        // toInteger gives 0 for a missing or non-numeric pid, and such a record is not tracked.
        const qint64 pid = jsonObjectInFile(path).value(QStringLiteral("pid")).toInteger();
        if (pid > 0)
            m_launched.append(pid);
        return path;
    }

private slots:
    void initTestCase()
    {
        m_token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        // Set before the doubles exist and before any child starts, so every process this run
        // launches inherits it.
        qputenv(kTokenVariable, m_token);
        m_table = std::make_unique<testing::ScopedPlatformDouble<platform::ProcessTable, TokenProcessTable>>(m_token);
        m_applications =
            std::make_unique<testing::ScopedPlatformDouble<platform::RunningApplications, TokenRunningApplications>>(
                m_token);
    }

    void cleanupTestCase()
    {
        // SIGTERM only, without waiting; the doubles are removed afterwards.
        for (qint64 pid : std::as_const(m_launched))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        m_table.reset();
        m_applications.reset();
    }

    // Expected true only when the file sits directly in Contents/MacOS of a .app folder, judged
    // after the path is standardised ("Resources/.." collapses) and with component names compared
    // case-sensitively.
    void insideAppBundleExecutable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("bundle interpreter") << "/Applications/Quillmere.app/Contents/MacOS/python" << true;
        QTest::newRow("standardised first") << "/A/Q.app/Contents/Resources/../MacOS/python" << true;
        QTest::newRow("deeper folder") << "/A/Q.app/Contents/MacOS/bin/python" << false;
        QTest::newRow("not a bundle") << "/A/Q/Contents/MacOS/python" << false;
        QTest::newRow("letter case counts") << "/A/Q.app/contents/MacOS/python" << false;
        QTest::newRow("virtual environment") << "/home/u/proj/.venv/bin/python3" << false;
        QTest::newRow("empty") << "" << false;
    }

    void insideAppBundleExecutable()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(runtime::isInsideAppBundleExecutable(path), inside);
    }

    void sanitizedEnvironment_data()
    {
        QTest::addColumn<QString>("python");
        // In this data "-" stands for an unset variable, both in the input and in the expected
        // result.
        QTest::addColumn<QString>("pythonHome"); // "-": unset, in and out
        QTest::addColumn<QString>("pythonPath");
        QTest::addColumn<QString>("expectedHome");
        QTest::addColumn<QString>("expectedPath");

        const QString venv = QStringLiteral("/home/u/proj/.venv/bin/python3");
        // An interpreter inside a bundle keeps both variables as given, even though they point
        // into a bundle.
        QTest::newRow("bundle interpreter untouched") << "/A/Q.app/Contents/MacOS/python"
                                                      << "/A/Q.app/Contents/Resources"
                                                      << "/A/Q.app/Contents/Resources/lib:/x"
                                                      << "/A/Q.app/Contents/Resources"
                                                      << "/A/Q.app/Contents/Resources/lib:/x";
        // Outside a bundle, PYTHONHOME is removed. PYTHONPATH loses entries equal to that home
        // (also written as "/opt/./home/") and entries inside any .app's Contents/Resources,
        // matched here regardless of letter case. Survivors keep their written form, empty pieces
        // included: "/keep/../me/", "", "" rejoin as "/keep/../me/::".
        QTest::newRow("home and bundle entries dropped, others kept as written")
            << venv << "/opt/home"
            << "/opt/home:/opt/./home/:/B/Q.app/Contents/Resources:/B/Q.APP/contents/RESOURCES/lib:/keep/../me/::"
            << "-"
            << "/keep/../me/::";
        // When every entry is dropped, the variable is removed rather than left empty.
        QTest::newRow("only bundle entries: variable removed")
            << venv << "-"
            << "/B/Q.app/Contents/Resources:/C/X.app/Contents/Resources/python"
            << "-"
            << "-";
        // "ResourcesExtra" is not "Resources": only whole path components match.
        QTest::newRow("resources name running on stays") << venv << "-"
                                                         << "/B/Q.app/Contents/ResourcesExtra:/x"
                                                         << "-"
                                                         << "/B/Q.app/Contents/ResourcesExtra:/x";
        // PYTHONHOME goes even when there is no PYTHONPATH to clean.
        QTest::newRow("home removed without a path") << venv << "/opt/home"
                                                     << "-"
                                                     << "-"
                                                     << "-";
        QTest::newRow("nothing to do") << venv << "-"
                                       << "/x:/y"
                                       << "-"
                                       << "/x:/y";
    }

    void sanitizedEnvironment()
    {
        QFETCH(QString, python);
        QFETCH(QString, pythonHome);
        QFETCH(QString, pythonPath);
        QFETCH(QString, expectedHome);
        QFETCH(QString, expectedPath);

        // LANG is the only other variable, so the final check shows that unrelated variables pass
        // through untouched.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        if (pythonHome != QLatin1String("-"))
            environment.insert(QStringLiteral("PYTHONHOME"), pythonHome);
        if (pythonPath != QLatin1String("-"))
            environment.insert(QStringLiteral("PYTHONPATH"), pythonPath);

        const QProcessEnvironment result = runtime::sanitizedRuntimeEnvironment(environment, python);
        QCOMPARE(result.contains(QStringLiteral("PYTHONHOME")), expectedHome != QLatin1String("-"));
        if (expectedHome != QLatin1String("-"))
            QCOMPARE(result.value(QStringLiteral("PYTHONHOME")), expectedHome);
        QCOMPARE(result.contains(QStringLiteral("PYTHONPATH")), expectedPath != QLatin1String("-"));
        if (expectedPath != QLatin1String("-"))
            QCOMPARE(result.value(QStringLiteral("PYTHONPATH")), expectedPath);
        QCOMPARE(result.value(QStringLiteral("LANG")), QStringLiteral("C.UTF-8"));
    }

    void sourceRoot_data()
    {
        // Each '@' in these columns is replaced with the temporary folder's path before use.
        QTest::addColumn<QString>("sourceRoot"); // "-": unset; "@" is the temporary root
        QTest::addColumn<bool>("customHasPackage");
        QTest::addColumn<bool>("projectHasPackage");
        QTest::addColumn<QString>("python");
        QTest::addColumn<QString>("pythonPath");
        QTest::addColumn<QString>("expectedPath"); // "-": absent

        const QString venv = QStringLiteral("@/proj/.venv/bin/python3");
        // A configured root holding the package goes first, ahead of the existing entries.
        QTest::newRow("configured root") << "@/custom" << true << true << venv << "/x"
                                         << "@/custom:/x";
        // Surrounding whitespace and the newline are trimmed from the configured value before it
        // is used.
        QTest::newRow("configured root trimmed") << "  @/custom\n"
                                                 << true << false << venv << "-"
                                                 << "@/custom";
        // A root lacking quillmere/__init__.py is skipped for the project's src folder, which sits
        // beside the .venv holding the interpreter (@/proj/.venv/bin/python3 leads to @/proj/src).
        QTest::newRow("configured root without the package: project src") << "@/custom" << false << true << venv << "-"
                                                                          << "@/proj/src";
        QTest::newRow("blank configured root: project src") << "  " << false << true << venv << "-"
                                                            << "@/proj/src";
        // With no package under either candidate, PYTHONPATH is left exactly as it was.
        QTest::newRow("no package anywhere") << "@/custom" << false << false << venv << "/x"
                                             << "/x";
        QTest::newRow("no package, no path") << "-" << false << false << venv << "-"
                                             << "-";
        // Entries equal to the inserted root after cleaning ("@/proj/src/", "@/proj/./src") are
        // not repeated, and empty pieces are dropped, which gives "@/proj/src:/x:/y".
        QTest::newRow("equal entries not repeated, empty pieces left out")
            << "-" << false << true << venv << ":/x:@/proj/src/:@/proj/./src::/y:"
            << "@/proj/src:/x:/y";
        // A bundle interpreter gets no source root even though the configured one holds the
        // package.
        QTest::newRow("bundle interpreter untouched") << "@/custom" << true << true << "@/Q.app/Contents/MacOS/python"
                                                      << "/x"
                                                      << "/x";
    }

    void sourceRoot()
    {
        QFETCH(QString, sourceRoot);
        QFETCH(bool, customHasPackage);
        QFETCH(bool, projectHasPackage);
        QFETCH(QString, python);
        QFETCH(QString, pythonPath);
        QFETCH(QString, expectedPath);

        QTemporaryDir tmp;
        const auto expand = [&](QString text) { return text.replace(QLatin1Char('@'), tmp.path()); };
        // The custom folder always exists, so rows differ only by whether the package marker file
        // is there.
        QDir().mkpath(tmp.path() + QStringLiteral("/custom"));
        if (customHasPackage)
            writeFile(tmp.path() + QStringLiteral("/custom/quillmere/__init__.py"), "");
        if (projectHasPackage)
            writeFile(tmp.path() + QStringLiteral("/proj/src/quillmere/__init__.py"), "");

        QProcessEnvironment environment;
        if (sourceRoot != QLatin1String("-"))
            environment.insert(QStringLiteral("QUILLMERE_SOURCE_ROOT"), expand(sourceRoot));
        if (pythonPath != QLatin1String("-"))
            environment.insert(QStringLiteral("PYTHONPATH"), expand(pythonPath));

        const QProcessEnvironment result = runtime::injectRuntimeSourceRoot(environment, expand(python));
        QCOMPARE(result.contains(QStringLiteral("PYTHONPATH")), expectedPath != QLatin1String("-"));
        if (expectedPath != QLatin1String("-"))
            QCOMPARE(result.value(QStringLiteral("PYTHONPATH")), expand(expectedPath));
    }

    void buildIdentifier_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("identifier");
        const QString shortKey = QStringLiteral("CFBundleShortVersionString");
        const QString buildKey = QStringLiteral("CFBundleVersion");
        // Both present gives "short (build)"; an empty string counts as missing, and values that
        // are not strings (a double, an integer) are ignored, giving "unknown".
        QTest::newRow("both") << QVariantMap{{shortKey, "1.2.0"}, {buildKey, "45"}} << "1.2.0 (45)";
        QTest::newRow("short only") << QVariantMap{{shortKey, "1.2.0"}, {buildKey, ""}} << "1.2.0";
        QTest::newRow("build only") << QVariantMap{{buildKey, "45"}} << "45";
        QTest::newRow("neither") << QVariantMap{} << "unknown";
        QTest::newRow("not strings") << QVariantMap{{shortKey, 1.2}, {buildKey, qlonglong(45)}} << "unknown";
    }

    void buildIdentifier()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, identifier);
        QCOMPARE(runtime::runtimeBuildIdentifier(info), identifier);
    }

    void runningByCommandLine_data()
    {
        QTest::addColumn<QStringList>("commandLines");
        QTest::addColumn<bool>("running");
        // The host counts by its Contents/MacOS executable path, with the bundle name matched in
        // any letter case, but not when that path is a copy nested in the host's Resources.
        QTest::newRow("host application")
            << QStringList{"/Applications/Quillmere.app/Contents/MacOS/Quillmere"} << true;
        QTest::newRow("host application, any letter case")
            << QStringList{"/home/u/Apps/QUILLMERE.app/Contents/MacOS/Quillmere --flag"} << true;
        QTest::newRow("this application inside the host")
            << QStringList{"/Applications/Quillmere.app/Contents/Resources/Quillmere.app/Contents/MacOS/Quillmere"}
            << false;
        // One matching process among unrelated ones is enough.
        QTest::newRow("runtime module") << QStringList{"vim notes",
                                                       "/usr/bin/python3 -m quillmere.core.app --autostart"}
                                        << true;
        // The calibration module is a different module, even when a later argument names the app
        // module.
        QTest::newRow("calibration module only")
            << QStringList{"/usr/bin/python3 -m quillmere.core.calibrate_headless --request x"} << false;
        QTest::newRow("calibration module naming the app module")
            << QStringList{"python3 -m quillmere.core.calibrate_headless --after quillmere.core.app"} << false;
        // The runtime's own argument vector, not its module's name anywhere in a line.
        QTest::newRow("interpreter options before -m")
            << QStringList{"/usr/bin/python3 -u -X dev -W ignore -m quillmere.core.app --autostart"} << true;
        // "-Bm" is a group of single-letter flags ending in m, so the next argument is the module.
        QTest::newRow("grouped options") << QStringList{"python3.11 -Bm quillmere.core.app"} << true;
        QTest::newRow("module attached to -m") << QStringList{"/venv/bin/python -mquillmere.core.app"} << true;
        // Programs other than an interpreter never count, whatever their arguments contain.
        QTest::newRow("grep for the module") << QStringList{"grep -rn quillmere.core.app src"} << false;
        QTest::newRow("pager with -m and the module") << QStringList{"less -m quillmere.core.app"} << false;
        QTest::newRow("editor on the module") << QStringList{"vim quillmere/core/app.py quillmere.core.app"} << false;
        QTest::newRow("grep for the host executable")
            << QStringList{"grep /Applications/Quillmere.app/Contents/MacOS/Quillmere log.txt"} << false;
        // The module must equal quillmere.core.app exactly, not just start with it.
        QTest::newRow("module name inside a longer module")
            << QStringList{"/usr/bin/python3 -m quillmere.core.app_tools"} << false;
        QTest::newRow("module name inside code") << QStringList{"python3 -c import(\"quillmere.core.app\")"} << false;
        // Once a script path appears, later arguments belong to the script, so this -m is not the
        // interpreter's.
        QTest::newRow("script given the module as data")
            << QStringList{"python3 tool.py -m quillmere.core.app"} << false;
        // -X takes a value, so here "-m" is that value and the module name that follows is just an
        // ordinary argument.
        QTest::newRow("-X value that looks like -m") << QStringList{"python3 -X -m quillmere.core.app"} << false;
        QTest::newRow("unrelated") << QStringList{"bash", "/usr/bin/quillmere-onboarding"} << false;
        QTest::newRow("no processes") << QStringList{} << false;
    }

    void runningByCommandLine()
    {
        QFETCH(QStringList, commandLines);
        QFETCH(bool, running);
        QList<platform::RunningProcess> processes;
        for (const QString &line : commandLines)
            processes.append(processWithCommandLine(line));
        // Only the command lines decide here, because no applications are reported.
        QCOMPARE(runtime::isRuntimeRunning(NoRunningApplications(), platform::StaticProcessTable(processes)), running);
    }

    void unreadableProcessTableIsNotRunning()
    {
        QVERIFY(!runtime::isRuntimeRunning(NoRunningApplications(), platform::StaticProcessTable(std::nullopt)));
        // A missing /proc root gives nullopt ("could not read"), not an empty list, so the runtime
        // is not wrongly reported as absent for certain.
        QVERIFY(!platform::ProcProcessTable(QStringLiteral("/nonexistent/proc"), getuid()).currentUserProcesses());
    }

    // A /proc tree laid out by hand: only the given user's processes are listed.
    void procTableListsOnlyTheUsersProcesses_data()
    {
        QTest::addColumn<bool>("runtimeIsOurs");
        QTest::newRow("our runtime") << true;
        QTest::newRow("another user's runtime") << false;
    }

    void procTableListsOnlyTheUsersProcesses()
    {
        QFETCH(bool, runtimeIsOurs);
        const uid_t me = 1000;
        const uid_t other = 1001;
        QTemporaryDir proc;
        const auto addProcess = [&](const QString &pid, uid_t uid, const QByteArray &cmdline, const QString &exe) {
            const QString folder = proc.path() + QLatin1Char('/') + pid;
            writeFile(folder + QStringLiteral("/status"),
                      "Name:\tx\nUid:\t" + QByteArray::number(uid) + "\t" + QByteArray::number(uid) + "\t0\t0\n");
            writeFile(folder + QStringLiteral("/cmdline"), cmdline);
            if (!exe.isEmpty())
                QFile::link(exe, folder + QStringLiteral("/exe"));
        };
        // The explicit length keeps the embedded NUL separators, which the plain char-pointer
        // constructor would stop at.
        const QByteArray runtimeCommand("/usr/bin/python3\0-m\0quillmere.core.app\0--autostart\0", 50);
        addProcess(QStringLiteral("120"), runtimeIsOurs ? me : other, runtimeCommand,
                   QStringLiteral("/usr/bin/python3.11"));
        addProcess(QStringLiteral("130"), me, QByteArray("bash\0", 5), QStringLiteral("/usr/bin/bash"));
        // "self" is not a number, so it is never listed, even though it is ours and runs the
        // module; the other-user row shows this, because isRuntimeRunning stays false there.
        addProcess(QStringLiteral("self"), me, runtimeCommand, QString());
        // A folder without a status file is skipped without failing the whole listing, so
        // processes is still non-null.
        QDir().mkpath(proc.path() + QStringLiteral("/140")); // vanished mid-listing: no status

        const platform::ProcProcessTable table(proc.path(), me);
        const auto processes = table.currentUserProcesses();
        QVERIFY(processes);
        QList<qint64> pids;
        for (const auto &process : *processes)
            pids.append(process.pid);
        std::sort(pids.begin(), pids.end());
        QCOMPARE(pids, runtimeIsOurs ? (QList<qint64>{120, 130}) : (QList<qint64>{130}));
        for (const auto &process : *processes) {
            if (process.pid != 120)
                continue;
            QCOMPARE(process.arguments, (QStringList{"/usr/bin/python3", "-m", "quillmere.core.app", "--autostart"}));
            QCOMPARE(process.executablePath, QStringLiteral("/usr/bin/python3.11"));
        }
        // Another user's runtime does not count, because it is never listed.
        QCOMPARE(runtime::isRuntimeRunning(NoRunningApplications(), table), runtimeIsOurs);
    }

    // One decision reads each table once: inside the scope (nested ones too) a scan
    // answers what that table's first scan read; after it the table is read afresh.
    void oneScanReadsEachTableOnce()
    {
        const uid_t me = 1000;
        QTemporaryDir first, second;
        const auto addProcess = [](const QTemporaryDir &proc, const char *pid, const QByteArray &cmdline) {
            const QString folder = proc.path() + QLatin1Char('/') + QLatin1String(pid);
            writeFile(folder + QStringLiteral("/status"), "Name:\tx\nUid:\t1000\t1000\t0\t0\n");
            writeFile(folder + QStringLiteral("/cmdline"), cmdline);
        };
        const QByteArray shell("bash\0", 5);
        // 39 bytes cover the three arguments, each with its NUL terminator.
        const QByteArray runtimeCommand("/usr/bin/python3\0-m\0quillmere.core.app\0", 39);
        addProcess(first, "130", shell);
        addProcess(second, "140", shell);
        // Two tables over separate roots show that each is held from its own first read within the
        // scope.
        const platform::ProcProcessTable table(first.path(), me), other(second.path(), me);
        const platform::ProcRunningApplications applications(table);
        {
            // The first read inside this scope (one process) is what later reads in the scope
            // return, so the runtime added next stays unseen.
            const platform::OneProcessScan scan;
            QCOMPARE(table.currentUserProcesses()->size(), 1);
            addProcess(first, "120", runtimeCommand);
            addProcess(second, "150", runtimeCommand);
            {
                // A nested scope starts no fresh read; both the applications lookup and the table
                // still answer with the outer scope's first read.
                const platform::OneProcessScan nested;
                QVERIFY(!runtime::isRuntimeRunning(applications, table));
            }
            QCOMPARE(table.currentUserProcesses()->size(), 1);
            // This table was first read only now, after pid 150 was added, so its held answer
            // already has two processes.
            QCOMPARE(other.currentUserProcesses()->size(), 2);
        }
        // Once the scope has ended, the table is read afresh and the runtime added earlier is
        // seen.
        QVERIFY(runtime::isRuntimeRunning(applications, table));
        QCOMPARE(table.currentUserProcesses()->size(), 2);
    }

    // Real processes run from laid-out bundles: the host is found by its bundle
    // identifier, or by the path its command line shows.
    void runtimeHostProcesses_data()
    {
        QTest::addColumn<QString>("executable"); // relative to the temporary root
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("running");

        // The host is found either by its bundle identifier or by its executable path; each alone
        // is enough, as the next two rows show.
        QTest::newRow("runtime host") << "Quillmere.app/Contents/MacOS/Quillmere"
                                      << "com.quillmere.app" << true;
        QTest::newRow("runtime host under another name") << "Dictation.app/Contents/MacOS/Runner"
                                                         << "com.quillmere.app" << true;
        QTest::newRow("host path with another identifier") << "Quillmere.app/Contents/MacOS/Quillmere"
                                                           << "com.example.other" << true;
        QTest::newRow("another bundle") << "Other.app/Contents/MacOS/Other"
                                        << "com.example.other" << false;
        // A copy nested in the host's Resources with its own identifier is not the host.
        QTest::newRow("this application inside the host")
            << "Quillmere.app/Contents/Resources/Quillmere.app/Contents/MacOS/Quillmere"
            << "com.quillmere.onboarding" << false;
    }

    void runtimeHostProcesses()
    {
        QFETCH(QString, executable);
        QFETCH(QString, identifier);
        QFETCH(bool, running);

        QTemporaryDir tmp;
        // The canonical temporary root keeps the laid-out path in step with the resolved path of
        // the running executable when the temporary root lies behind a symbolic link.
        const QString path = QFileInfo(tmp.path()).canonicalFilePath() + QLatin1Char('/') + executable;
        // Every row's executable lies inside a .app, so the bundle folder must be found; its
        // Info.plist gets the row's identifier.
        const QString bundle = platform::appBundleForExecutable(path);
        QVERIFY(!bundle.isEmpty());
        writeFile(bundle + QStringLiteral("/Contents/Info.plist"), bundlePlist(identifier));
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A copy of sleep gives a real process whose executable is the bundle path; 60 seconds
        // keeps it alive well past the check.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The no-argument form uses the installed token doubles; the child started here inherits
        // the token, so only it can change the answer.
        QVERIFY(!runtime::isRuntimeRunning());
        QProcess process;
        process.start(path, {QStringLiteral("60")});
        QVERIFY(process.waitForStarted());
        QCOMPARE(runtime::isRuntimeRunning(), running);
        // After kill, waitForFinished reaps the child, so the final check sees it gone.
        process.kill();
        QVERIFY(process.waitForFinished());
        QVERIFY(!runtime::isRuntimeRunning());
    }

    // The real launch: the stand-in runtime records how it was started.
    void launchStartsTheRuntimeModule()
    {
        QTemporaryDir tmp;
        const QString record = tmp.path() + QStringLiteral("/launch.json");
        const QString fixtures = QDir::cleanPath(testing::fixturesDirectory());
        testing::ScopedEnvironment scoped;
        scoped.set("QUILLMERE_TEST_LAUNCH_RECORD", record);
        // The fixtures folder is given as the source root, so the module the interpreter imports
        // comes from there and writes the launch record.
        scoped.set("QUILLMERE_SOURCE_ROOT", fixtures);
        // A bundle PYTHONHOME, a PYTHONPATH with one bundle entry, and a stale build id give the
        // launch something to clean and overwrite.
        scoped.set("PYTHONHOME", QStringLiteral("/opt/Helper.app/Contents/Resources"));
        scoped.set("PYTHONPATH", QStringLiteral("/opt/Helper.app/Contents/Resources/lib:/keep/me"));
        scoped.set("QUILLMERE_RUNTIME_BUILD_ID", QStringLiteral("stale"));
        // Holds the faked version values until the launch has used them; it is released once the
        // record exists.
        auto info = std::make_unique<testing::ScopedAppInfo>();
        info->fake.setInfoDictionary({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2.0")},
                                      {QStringLiteral("CFBundleVersion"), QStringLiteral("45")}});

        QVERIFY(!runtime::isRuntimeRunning());
        runtime::launchRuntimeProcess(QStringLiteral("/usr/bin/python3"));
        waitForRecord(record);
        info.reset();

        const QJsonObject launched = jsonObjectInFile(record);
        const qint64 pid = launched.value(QStringLiteral("pid")).toInteger();
        QCOMPARE(launched.value(QStringLiteral("argv")).toVariant().toStringList(),
                 (QStringList{"/usr/bin/python3", "-m", "quillmere.core.app", "--autostart"}));
        // The runtime starts in the test's current directory.
        QCOMPARE(launched.value(QStringLiteral("cwd")).toString(), QDir::currentPath());

        QVariantMap childEnvironment = launched.value(QStringLiteral("environment")).toObject().toVariantMap();
        QVERIFY(!childEnvironment.contains(QStringLiteral("PYTHONHOME")));
        // The fixtures root is prepended, the bundle entry is gone and "/keep/me" survives.
        QCOMPARE(childEnvironment.value(QStringLiteral("PYTHONPATH")).toString(),
                 fixtures + QStringLiteral(":/keep/me"));
        QCOMPARE(childEnvironment.value(QStringLiteral("QUILLMERE_RUNTIME_BUILD_ID")).toString(),
                 QStringLiteral("1.2.0 (45)"));
        // Everything else is passed through as it is.
        QProcessEnvironment expected = QProcessEnvironment::systemEnvironment();
        expected.remove(QStringLiteral("PYTHONHOME"));
        expected.remove(QStringLiteral("PYTHONPATH"));
        expected.remove(QStringLiteral("QUILLMERE_RUNTIME_BUILD_ID"));
        childEnvironment.remove(QStringLiteral("PYTHONPATH"));
        childEnvironment.remove(QStringLiteral("QUILLMERE_RUNTIME_BUILD_ID"));
        QStringList expectedKeys = expected.keys();
        QStringList childKeys = childEnvironment.keys();
        expectedKeys.sort();
        childKeys.sort();
        QCOMPARE(childKeys, expectedKeys);
        for (const QString &key : std::as_const(expectedKeys))
            QCOMPARE(childEnvironment.value(key).toString(), expected.value(key));

        // It is now seen running, so a second launch starts nothing.
        QVERIFY(runtime::isRuntimeRunning());
        // A second launch is checked by counting, in the token-filtered table, processes whose
        // command line names the module; exactly one means nothing new started.
        QFile::remove(record);
        runtime::launchRuntimeProcess(QStringLiteral("/usr/bin/python3"));
        int runtimes = 0;
        const auto processes = platform::ProcessTable::system().currentUserProcesses();
        QVERIFY(processes);
        for (const auto &process : *processes)
            runtimes += process.commandLine().contains(QLatin1String("quillmere.core.app")) ? 1 : 0;
        QCOMPARE(runtimes, 1);

        stopLaunched(pid);
        QVERIFY(!runtime::isRuntimeRunning());
    }

    void launchWithoutInterpreterStartsNothing_data()
    {
        QTest::addColumn<QString>("python");
        // An empty path, a missing file and an interpreter that exits at once must each give false
        // and leave nothing running.
        QTest::newRow("empty path") << "";
        QTest::newRow("missing interpreter") << "/nonexistent/bin/python3";
        QTest::newRow("interpreter that exits at once") << "/bin/false";
    }

    void launchWithoutInterpreterStartsNothing()
    {
        QFETCH(QString, python);
        QVERIFY(!runtime::launchRuntimeAndWait(python, 0.3, 20));
        QVERIFY(!runtime::isRuntimeRunning());
    }

    void launchAndWaitOffTheGuiThread()
    {
        QTemporaryDir tmp;
        const QString record = tmp.path() + QStringLiteral("/launch.json");
        testing::ScopedEnvironment scoped;
        scoped.set("QUILLMERE_TEST_LAUNCH_RECORD", record);
        scoped.set("QUILLMERE_SOURCE_ROOT", testing::fixturesDirectory());

        // Context object tying the callback's delivery to an object that lives through the test.
        QObject context;
        std::optional<bool> result;
        QThread *calledOn = nullptr;
        // The callback captures locals by reference; the test waits for it to run before they go
        // out of scope.
        runtime::launchRuntimeAndWaitAsync(QStringLiteral("/usr/bin/python3"), 20.0, &context, [&](bool running) {
            result = running;
            calledOn = QThread::currentThread();
        });
        // QTRY polling also runs the event loop, which is what delivers the result to the main
        // thread.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, true);
        // The callback runs on the application's main thread, not on a worker.
        QCOMPARE(calledOn, QCoreApplication::instance()->thread());
        waitForRecord(record);
        stopLaunched(jsonObjectInFile(record).value(QStringLiteral("pid")).toInteger());
    }

    void resultDroppedWhenTheCallerIsGone()
    {
        bool called = false;
        {
            QObject context;
            // An empty interpreter path makes the launch fail quickly; the context is destroyed
            // when the block ends, before the result can be delivered.
            runtime::launchRuntimeAndWaitAsync(
                QString(), 0.2, &context, [&](bool) { called = true; }, 20);
        }
        // Waits for the thread pool to finish, then flushes posted events, so any queued callback
        // would have run by the check below.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file.
QUILLMERE_TEST_MAIN(TestRuntimeProcess)
#include "tst_runtimeprocess.moc"
