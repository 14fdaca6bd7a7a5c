/*
 * Checks that a process-table scan gives up after a quit request only while a ScansStopOnQuit
 * scope is alive. Each row sets or leaves the process-wide quit flag and opens no scope, one
 * scope, two nested scopes, or one that ends before the scan. It then scans a fake proc folder
 * holding two processes of the current user; a stopped scan returns no value, and any other
 * returns both processes.
 */
#include "TestSupport.h"
#include "platform/ProcessTable.h"
#include "platform/QuitRequest.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <optional>
#include <unistd.h>

using namespace quillmere::platform;

class TestQuitRequest : public QObject
{
    Q_OBJECT

private slots:
    // A scan made for a refresh stops once a quit is asked for; any other scan (such as
    // the one that stops the runtime's other instances at quit) still reads the table.
    void scanStopsOnlyWhereAsked_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<int>("scopes"); // 0: none, 1: one, 2: nested, -1: one that has ended
        QTest::addColumn<bool>("stopped");

        QTest::newRow("no quit, in scope") << false << 1 << false;
        QTest::newRow("quit, no scope") << true << 0 << false;
        QTest::newRow("quit, in scope") << true << 1 << true;
        QTest::newRow("quit, nested scopes") << true << 2 << true;
        QTest::newRow("quit, after the scope ended") << true << -1 << false;
    }

    void scanStopsOnlyWhereAsked()
    {
        QFETCH(bool, quit);
        QFETCH(int, scopes);
        QFETCH(bool, stopped);

        QTemporaryDir proc;
        for (const char *pid : {"101", "102"}) {
            QVERIFY(QDir().mkpath(proc.filePath(QLatin1String(pid))));
            QFile status(proc.filePath(QLatin1String(pid) + QStringLiteral("/status")));
            QVERIFY(status.open(QIODevice::WriteOnly));
            // The Uid line's first field is this user's id, so a table built for getuid() counts
            // both processes as the current user's.
            status.write("Name:\tx\nUid:\t" + QByteArray::number(::getuid()) + "\t0\t0\t0\n");
            status.close();
            QFile cmdline(proc.filePath(QLatin1String(pid) + QStringLiteral("/cmdline")));
            QVERIFY(cmdline.open(QIODevice::WriteOnly));
            cmdline.write(QByteArray("sleep\0") + pid + '\0');
        }
        const ProcProcessTable table(proc.path(), ::getuid());

        // The quit flag is process-wide, so it is cleared whatever the outcome, or it would leak
        // into the next row.
        const auto clear = qScopeGuard([] { clearQuitRequested(); });
        if (quit)
            setQuitRequested();
        QCOMPARE(quitRequested(), quit);
        std::optional<ScansStopOnQuit> outer, inner;
        if (scopes != 0)
            outer.emplace();
        if (scopes == 2)
            inner.emplace();
        // The -1 row: the scope opened above is closed before the scan, so it no longer stops it.
        if (scopes < 0)
            outer.reset();

        const auto processes = table.currentUserProcesses();
        // A stopped scan returns no value at all rather than an empty list.
        QCOMPARE(!processes, stopped);
        if (!stopped)
            QCOMPARE(processes->size(), 2);
        // Read while the scopes of this row are still alive, so it must agree with what the scan
        // just did.
        QCOMPARE(ScansStopOnQuit::stopsNow(), stopped);
    }
};

QUILLMERE_TEST_MAIN(TestQuitRequest)
#include "tst_quitrequest.moc"
