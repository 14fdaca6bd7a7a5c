#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/ClipPlayback.h"
#include "platform/HttpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quillmere;
using testing::mappedFiles;

namespace {

QString builtHttpModule()
{
    return QCoreApplication::applicationDirPath() + u'/' + platform::HttpModuleLoader::moduleFileName();
}

} // namespace

class TestModuleLoading : public QObject
{
    Q_OBJECT

private slots:
    // The HTTP module as a damaged install leaves it: the dynamic loader never sees a file
    // whose bytes are not the ones built with this executable, so nothing faults in it;
    // nothing can be sent, and the log says why. A plain copy elsewhere loads.
    void damagedHttpModuleIsNeverLoaded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString otherBytes =
            QStringLiteral("its bytes differ from the build's: a module stripped or rewritten after the "
                           "build (its RPATH, its debug symbols split off) is not loaded");
        QTest::newRow("zeroed after 4 KiB") << "zeroed after 4 KiB" << otherBytes;
        QTest::newRow("truncated") << "truncated" << otherBytes;
        QTest::newRow("another library") << "another library" << otherBytes;
        QTest::newRow("stripped after the build") << "stripped" << otherBytes;
        QTest::newRow("not a library") << "not a library" << otherBytes;
        QTest::newRow("fifo") << "fifo" << QStringLiteral("not a regular file");
        QTest::newRow("intact copy") << "intact" << QString();
    }

    void damagedHttpModuleIsNeverLoaded()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = testing::isolatedRoot() + u'/' + QString(kind).replace(u' ', u'-') + u'/' +
                             platform::HttpModuleLoader::moduleFileName();
        QVERIFY(testing::makeDamagedModule(kind, platform::HttpModuleLoader::moduleFileName(),
                                           platform::ModuleClipPlayback::moduleFileName(), path));
        const QString canonical = QFileInfo(path).canonicalFilePath();
        testing::ScopedHttpModuleLoader loader(path);
        if (!reason.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP: cannot load %1 \\(%2\\)")
                                                                      .arg(QRegularExpression::escape(path),
                                                                           QRegularExpression::escape(reason))));
        platform::HttpClient client;
        platform::HttpReply *reply = client.post({});
        QSignalSpy finished(reply, &platform::HttpReply::finished);
        QTRY_COMPARE(loader.fake.state() == platform::HttpModuleLoader::State::loading, false);
        QCOMPARE(mappedFiles().contains(canonical), reason.isEmpty());
        if (!reason.isEmpty()) {
            QCOMPARE(loader.fake.state(), platform::HttpModuleLoader::State::failed);
            QTRY_COMPARE(finished.count(), 1);
            QVERIFY(reply->moduleUnavailable());
            QCOMPARE(reply->error(), platform::http_module::kUnknownNetworkError);
        } else {
            QCOMPARE(loader.fake.state(), platform::HttpModuleLoader::State::loaded);
            QVERIFY(loader.fake.makeSession());
        }
    }

    // A load held up in the dynamic loader (a dependency on a stalled disk, here a library
    // whose constructor waits for the test) holds up no one on the GUI thread: a request
    // and a clip are made at once, events keep coming, and the loader's owner goes without
    // waiting for it.
    void stuckLoadNeverHoldsTheGuiThread()
    {
        const QString fifo = testing::isolatedRoot() + QStringLiteral("/stuck.fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        qputenv("QUILLMERE_TEST_STUCK_FIFO", QFile::encodeName(fifo));
        std::thread stuck([] { ::dlopen(QUILLMERE_STUCK_LOAD_MODULE, RTLD_NOW | RTLD_LOCAL); });
        int release = -1;
        const auto unstick = qScopeGuard([&] {
            if (release < 0)
                release = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
            if (release >= 0) {
                const char byte = 1;
                while (::write(release, &byte, 1) < 0 && errno == EINTR) { }
                ::close(release);
            }
            stuck.join();
        });
        // A writer can open the FIFO once the constructor waits in it, the loader held.
        QTRY_VERIFY((release = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0);

        const QString clip = testing::isolatedRoot() + QStringLiteral("/clip.wav");
        QVERIFY(testing::writeFileMakingFolder(clip, "not audio"));
        auto loader = std::make_unique<testing::ScopedHttpModuleLoader>(builtHttpModule());
        platform::HttpClient client;
        platform::HttpReply *reply = client.post({});
        platform::ModuleClipPlayback playback(QCoreApplication::applicationDirPath() + u'/' +
                                              platform::ModuleClipPlayback::moduleFileName());
        const std::unique_ptr<platform::ClipPlayer> player = playback.open(clip);
        QVERIFY(player);
        player->play();

        bool answered = false;
        QTimer::singleShot(0, this, [&answered] { answered = true; });
        QTRY_VERIFY(answered);
        QCOMPARE(loader->fake.state(), platform::HttpModuleLoader::State::loading);
        QVERIFY(reply->isOpen());
        // The loader goes while its load is stuck: nothing waits for the load.
        loader.reset();
        answered = false;
        QTimer::singleShot(0, this, [&answered] { answered = true; });
        QTRY_VERIFY(answered);
    }
};

QUILLMERE_TEST_MAIN(TestModuleLoading)
#include "tst_moduleloading.moc"
