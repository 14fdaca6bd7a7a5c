/*
 * Tests DesktopUrlOpener::revealFiles against a private session bus started from dbus-daemon in
 * initTestCase. FileUrlRecorder captures the file URLs that QDesktopServices would pass to the
 * desktop. When nobody owns org.freedesktop.FileManager1, the opener opens the first file's folder
 * and reports folderOpened. When FileManagerService is registered, the opener calls its ShowItems
 * and reports revealed. The tests share the bus and the recorder, so the second one clears the
 * recorder first and unregisters its service at the end.
 */
#include "TestSupport.h"
#include "platform/UrlOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// Stands in for the desktop's file manager on a private session bus.
class FileManagerService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Each ShowItems call appends its URI list, so a test can check both that a call came and what
    // it carried.
    QList<QStringList> shown;

public slots:
    // The unnamed second parameter is the startup id of the FileManager1 interface, and it is
    // ignored here.
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }
};

// Receives what QDesktopServices would hand to the desktop for file URLs.
class FileUrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // Found by the name "open" that initTestCase passes to setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestFileReveal : public QObject
{
    Q_OBJECT

    QProcess m_bus;
    // Holds the bus socket and is removed together with the test object.
    QTemporaryDir m_folder;
    FileUrlRecorder m_recorder;

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed; the file manager's bus call cannot be tried here");
        // The socket lives in the temporary folder, so the test talks only to its own bus and
        // never to the user's session bus.
        const QString address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("bus"));
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
        // --print-address=1 makes the daemon write its address to stdout once it listens, and that
        // output shows the socket is ready before the test connects.
        QVERIFY(m_bus.waitForReadyRead(10000));
        // Set before sessionBus() is first used, so Qt connects to the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // File URLs go to the recorder, so no real folder window opens.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "open");
    }
    void cleanupTestCase()
    {
        // The handler is removed before the recorder it points to is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Nobody owns the file manager's name: the folder holding the first file opens.
    void withoutFileManagerOpensTheFolder()
    {
        platform::DesktopUrlOpener opener;
        std::optional<platform::UrlOpener::RevealOutcome> outcome;
        opener.revealFiles({QUrl::fromLocalFile(QStringLiteral("/tmp/reports/one/feedback.md"))},
                           [&](platform::UrlOpener::RevealOutcome said) { outcome = said; });
        // The folder holding the first file, /tmp/reports/one, is what must open.
        QVERIFY(QTest::qWaitFor([&] { return !m_recorder.opened.isEmpty(); }, 10000));
        QCOMPARE(m_recorder.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/reports/one"))});
        // Only the folder opened: the caller is told so, not that the file was shown.
        QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        QCOMPARE(*outcome, platform::UrlOpener::RevealOutcome::folderOpened);
    }

    void fileManagerShowsTheItems()
    {
        m_recorder.opened.clear();
        FileManagerService service;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        platform::DesktopUrlOpener opener;
        std::optional<platform::UrlOpener::RevealOutcome> outcome;
        // The https URL is not a local file, and the check below shows only the file URL reaches
        // ShowItems.
        opener.revealFiles({QUrl::fromLocalFile(QStringLiteral("/tmp/a b/report")), QUrl(QStringLiteral("https://x"))},
                           [&](platform::UrlOpener::RevealOutcome said) { outcome = said; });
        QVERIFY(QTest::qWaitFor([&] { return !service.shown.isEmpty(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        QCOMPARE(*outcome, platform::UrlOpener::RevealOutcome::revealed);
        // The space arrives percent-encoded in the URI.
        QCOMPARE(service.shown.first(), QStringList{QStringLiteral("file:///tmp/a%20b/report")});
        // Waits a little longer to show that no folder open follows the successful reveal.
        testing::expectNothingWithin(100ms);
        QVERIFY(m_recorder.opened.isEmpty());
        // The name and object are dropped so they do not outlive this test on the shared bus.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
};

QUILLMERE_TEST_MAIN(TestFileReveal)
#include "tst_filereveal.moc"
