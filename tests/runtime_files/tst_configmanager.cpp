#include "LoadedWait.h"
#include "TestSupport.h"
#include "runtime_files/ConfigDecoding.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/ReadBackSize.h"
#include "runtime_files/SharedPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using testing::fileMode;
using testing::savedConfigObject;
using namespace std::chrono_literals;

namespace {

// Counts replacements of the configuration file (one atomic write is one rename into
// the folder), straight from inotify.
class ReplaceCounter
{
public:
    explicit ReplaceCounter(const QString &folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE);
    }
    ~ReplaceCounter() { ::close(m_fd); }

    int count()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t offset = 0; offset < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                if (event->len > 0 && qstrcmp(event->name, "quillmere_config.json") == 0)
                    ++m_count;
                offset += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return m_count;
    }

private:
    int m_fd = -1;
    int m_count = 0;
};

// What the runtime does: rewrites the whole object, atomically.
void runtimeRewrite(const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject document = savedConfigObject();
    edit(document);
    QVERIFY(fileio::writeFileAtomically(paths::configFileURL(), serializeConfigJSON(document), mode_t(0600)));
}

QProcessEnvironment runtimeEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), testing::fixturesDirectory());
    return environment;
}

// The stand-in runtime, started with `python3 -m quillmere.config_file ARGS`.
std::unique_ptr<QProcess> startRuntime(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(runtimeEnvironment());
    process->start(QStringLiteral("python3"),
                   QStringList{QStringLiteral("-m"), QStringLiteral("quillmere.config_file")} + arguments);
    return process;
}

// Holds the configuration lock from another process until its standard input closes,
// or for `seconds` when given.
std::unique_ptr<QProcess> holdLock(double seconds = -1)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import fcntl, os, sys\n"
                                   "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                   "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                   "print('locked', flush=True)\n"
                                   "import time\n"
                                   "time.sleep(float(sys.argv[2])) if float(sys.argv[2]) >= 0 else sys.stdin.read()\n"),
                    configLockFilePath(paths::configFileURL()), QString::number(seconds)});
    QDeadlineTimer deadline(testing::kLoadedWaitMs);
    while (!process->canReadLine() && process->state() != QProcess::NotRunning && !deadline.hasExpired())
        process->waitForReadyRead(int(deadline.remainingTime()));
    if (!process->canReadLine() || process->readLine().trimmed() != "locked")
        qFatal("the lock holder did not start: %s", process->readAllStandardError().constData());
    return process;
}

constexpr ConfigManager::Timing kFast{50ms, 120ms};

// A value only the runtime knows, nested `depth` lists deep around `count` ones: small
// compact, but every one of them gets a line of its own indented at that depth when
// pretty-printed. Made straight as bytes.
QByteArray deeplyNestedValue(int depth, int count)
{
    QByteArray bytes;
    bytes.reserve(2 * (depth + count));
    bytes += QByteArray(depth, '[');
    for (int i = 0; i < count; ++i)
        bytes += i > 0 ? ",1" : "1";
    bytes += QByteArray(depth, ']');
    return bytes;
}

// `bytes` with `member` ("\"key\":value,") put first into the object that opens at
// `object` ("{" for the document itself).
QByteArray withMember(QByteArray bytes, QByteArrayView object, const QByteArray &member)
{
    const qsizetype at = bytes.indexOf(object);
    Q_ASSERT(at >= 0);
    return bytes.insert(at + object.size(), member);
}

} // namespace

class TestConfigManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(paths::configFileURL());
        QFile::remove(paths::runtimeReadyFileURL());
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
    }

    void constructionCreatesTheDefaultFile()
    {
        QVERIFY(!QFile::exists(paths::configFileURL()));
        ConfigManager manager(kFast);
        QCOMPARE(manager.configURL(), paths::configFileURL());
        QCOMPARE(manager.config(), defaultConfig());
        const QJsonObject document = savedConfigObject();
        for (const QuillmereAppConfig::CodingKeys key : allCodingKeys())
            QVERIFY(document.contains(codingKeyName(key)));
        QCOMPARE(fileMode(paths::configFileURL()), mode_t(0600));
        QCOMPARE(fileMode(configLockFilePath(paths::configFileURL())), mode_t(0600));
        QVERIFY(!manager.isSaving());
        QVERIFY(!manager.whisperRuntimeState().isRuntimeLive);
        QCOMPARE(manager.writingCleanupStatus(), std::nullopt);
    }

    // Another process holding the lock never holds up this one: the manager shows the file
    // as it can be read, takes the lock on its worker, publishes the locked result when
    // it comes, and can be destroyed while it waits.
    void aHeldLockIsNotWaitedFor()
    {
        QJsonObject document = encodePersistableConfig(defaultConfig());
        document.insert(QStringLiteral("camera_name"), QStringLiteral("Before"));
        // An outdated residency version: the locked read rewrites the file.
        document.insert(QStringLiteral("whisper_residency_policy_version"), 2);
        QVERIFY(fileio::ensureDirectory(paths::runtimeCacheDirectory()));
        QVERIFY(fileio::writeFileAtomically(paths::configFileURL(), serializeConfigJSON(document), mode_t(0600)));
        auto holder = holdLock();
        {
            ConfigManager waiting(kFast);
            QVERIFY(waiting.isReadingFromDisk());
        }
        ConfigManager manager(kFast);
        QCOMPARE(manager.config().camera_name, QStringLiteral("Before"));
        QVERIFY(manager.isReadingFromDisk());
        testing::expectNothingWithin(200ms);
        QCOMPARE(savedConfigObject().value(QStringLiteral("whisper_residency_policy_version")).toInt(), 2);

        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
        QTRY_VERIFY(!manager.isReadingFromDisk());
        QCOMPARE(savedConfigObject().value(QStringLiteral("whisper_residency_policy_version")).toInt(), 3);
        QCOMPARE(manager.config().camera_name, QStringLiteral("Before"));
    }

    // A manager that normalises later shows at once what one normalising at construction
    // shows, without taking the lock or writing; once asked, or as it ends, it leaves the
    // file as that one does, byte for byte, and publishes no change meanwhile.
    void normalisingLater_data()
    {
        QTest::addColumn<QByteArray>("original"); // null: no file
        QTest::addColumn<bool>("endsFirst");
        QJsonObject outdated = encodePersistableConfig(defaultConfig());
        outdated.insert(QStringLiteral("camera_name"), QStringLiteral("Before"));
        outdated.insert(QStringLiteral("whisper_residency_policy_version"), 2);
        outdated.insert(QStringLiteral("runtime_only_key"), QJsonArray{1, 2});
        QJsonObject current = encodePersistableConfig(defaultConfig());
        current.insert(QStringLiteral("camera_name"), QStringLiteral("Kept"));
        for (const bool endsFirst : {false, true}) {
            const char *how = endsFirst ? "ends first" : "asked";
            QTest::addRow("no file, %s", how) << QByteArray() << endsFirst;
            QTest::addRow("outdated, %s", how) << serializeConfigJSON(outdated) << endsFirst;
            QTest::addRow("current, %s", how) << serializeConfigJSON(current) << endsFirst;
            QTest::addRow("not JSON, %s", how) << QByteArray("{\"camera_name\": ") << endsFirst;
        }
    }

    void normalisingLater()
    {
        QFETCH(QByteArray, original);
        QFETCH(bool, endsFirst);
        const QString path = paths::configFileURL();
        const QString lock = configLockFilePath(path);
        const auto putOriginal = [&] {
            QFile::remove(lock);
            QFile::remove(path);
            return original.isNull() || fileio::writeFileAtomically(path, original, mode_t(0600));
        };
        QVERIFY(fileio::ensureDirectory(paths::runtimeCacheDirectory()));
        QVERIFY(putOriginal());
        QuillmereAppConfig shown;
        {
            ConfigManager atConstruction(kFast);
            shown = atConstruction.config();
        }
        const MaybeBytes expected = fileio::readFile(path);
        const MaybeBytes before = original.isNull() ? MaybeBytes() : MaybeBytes(original);
        QVERIFY(putOriginal());

        ReplaceCounter replaces(paths::runtimeCacheDirectory());
        auto manager = std::make_unique<ConfigManager>(kFast, ConfigManager::Normalising::later);
        QSignalSpy changed(manager.get(), &ConfigManager::configChanged);
        QCOMPARE(manager->config(), shown);
        QCOMPARE(fileio::readFile(path), before);
        QVERIFY(!QFile::exists(lock));
        QVERIFY(!manager->isReadingFromDisk());

        if (endsFirst) {
            manager.reset();
        } else {
            manager->normaliseFile();
            QVERIFY(manager->isReadingFromDisk());
            QTRY_VERIFY(!manager->isReadingFromDisk());
            QCOMPARE(manager->config(), shown);
            QCOMPARE(changed.count(), 0);
        }
        QCOMPARE(fileio::readFile(path), expected);
        QCOMPARE(replaces.count(), expected == before ? 0 : 1);
        if (expected)
            QCOMPARE(fileMode(path), mode_t(0600));
    }

    void editsNotifyOnlyOnRealChange()
    {
        ConfigManager manager(kFast);
        QSignalSpy changed(&manager, &ConfigManager::configChanged);
        manager.editConfig([](QuillmereAppConfig &c) { c.mic_mode = QStringLiteral("continuous"); });
        manager.editConfig([](QuillmereAppConfig &c) { c.mic_mode = QStringLiteral("continuous"); });
        QCOMPARE(changed.count(), 1);
        QuillmereAppConfig config = manager.config();
        manager.setConfig(config);
        QCOMPARE(changed.count(), 1);
        config.camera_index = 3;
        QVERIFY(manager.setProperty("config", QVariant::fromValue(config)));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(manager.config().camera_index, 3);
    }

    void twoUpdatesFiftyMillisecondsApartMakeOneWrite()
    {
        ConfigManager manager; // the real 0.12 s delay
        ReplaceCounter replaces(paths::runtimeCacheDirectory());
        QSignalSpy updatesStarted(&manager, &ConfigManager::updateStarted);

        manager.editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("First"); });
        manager.updateConfig();
        const quint64 first = manager.saveGeneration();
        QVERIFY(manager.isSaving());
        // Blocks the event loop, so the first save cannot start in between.
        QTest::qSleep(50);
        manager.editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Second"); });
        manager.updateConfig();
        QCOMPARE(manager.saveGeneration(), first + 1);

        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!manager.isSaving());
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QStringLiteral("Second"));
        QCOMPARE(replaces.count(), 1);
        QCOMPARE(updatesStarted.count(), 2);
        // Nothing else is written afterwards.
        testing::expectNothingWithin(300ms);
        QCOMPARE(replaces.count(), 1);
    }

    void identicalRewritePublishesNothing()
    {
        ConfigManager manager(kFast);
        QSignalSpy changed(&manager, &ConfigManager::configChanged);
        const QByteArray bytes = *fileio::readFile(paths::configFileURL());
        QVERIFY(fileio::writeFileAtomically(paths::configFileURL(), bytes, mode_t(0600)));
        testing::expectNothingWithin(300ms); // several polls and the watch event
        QCOMPARE(changed.count(), 0);

        // The same path does publish a real change, once.
        runtimeRewrite([](QJsonObject &d) { d.insert(QStringLiteral("camera_index"), 4); });
        QTRY_COMPARE(manager.config().camera_index, 4);
        testing::expectNothingWithin(200ms);
        QCOMPARE(changed.count(), 1);
    }

    // A screen that opens reads the file as it is at that moment, before the watch has
    // run: a change is taken in at once, a file gone is made again, and an unchanged file
    // publishes nothing.
    void reloadReadsTheFileAsItIsNow()
    {
        ConfigManager manager(kFast);
        QSignalSpy changed(&manager, &ConfigManager::configChanged);
        manager.reload();
        QCOMPARE(changed.count(), 0);

        runtimeRewrite([](QJsonObject &d) { d.insert(QStringLiteral("camera_index"), 4); });
        manager.reload();
        QCOMPARE(manager.config().camera_index, 4);
        QCOMPARE(changed.count(), 1);
        manager.reload();
        QCOMPARE(changed.count(), 1);

        QVERIFY(QFile::remove(paths::configFileURL()));
        manager.reload();
        QCOMPARE(savedConfigObject().size(), QuillmereAppConfig::kCodingKeyCount);
        QCOMPARE(manager.config().camera_index, defaultConfig().camera_index);
    }

    void deletedFileIsRecreatedWithTheDefaults()
    {
        ConfigManager manager(kFast);
        manager.editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Saved"); });
        manager.updateConfig();
        QTRY_VERIFY(!manager.isSaving());
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QStringLiteral("Saved"));

        // An edit not yet saved survives the reset; the saved one does not.
        manager.editConfig([](QuillmereAppConfig &c) { c.microphone_name = QStringLiteral("Unsaved"); });
        QVERIFY(QFile::remove(paths::configFileURL()));
        QTRY_VERIFY(QFile::exists(paths::configFileURL()));
        QTRY_COMPARE(manager.config().camera_name, QString());
        QCOMPARE(manager.config().microphone_name, QStringLiteral("Unsaved"));
        const QJsonObject document = savedConfigObject();
        QCOMPARE(document.size(), QuillmereAppConfig::kCodingKeyCount);
        QCOMPARE(document.value(QStringLiteral("camera_name")).toString(), QString());
        QCOMPARE(fileMode(paths::configFileURL()), mode_t(0600));
    }

    // The shared folder pulled away (`rm -rf`: the file unlinked, the folder removed a
    // moment later) while the manager makes the file again. The values shown before are
    // no edit of the user's: afterwards the runtime's value and the user's next edit both
    // land, in either order, and an edit not yet saved survives.
    void folderRemovedDuringRecreation_data()
    {
        QTest::addColumn<QString>("removal");
        QTest::addColumn<bool>("runtimeFirst");
        QTest::addColumn<bool>("unsavedEdit");

        // "write": the folder goes as the manager writes the new file, which fails.
        // "emptied": the folder is made again, empty, before that write, which lands.
        // "whole": file and folder go before the manager looks; it makes both again.
        for (const char *removal : {"write", "emptied", "whole"}) {
            for (const bool runtimeFirst : {true, false}) {
                QTest::addRow("%s, %s", removal, runtimeFirst ? "runtime then user" : "user then runtime")
                    << removal << runtimeFirst << false;
            }
        }
        QTest::newRow("write, unsaved edit, runtime then user") << "write" << true << true;
        QTest::newRow("write, unsaved edit, user then runtime") << "write" << false << true;
    }

    void folderRemovedDuringRecreation()
    {
        QFETCH(QString, removal);
        QFETCH(bool, runtimeFirst);
        QFETCH(bool, unsavedEdit);
        const QString folder = paths::runtimeCacheDirectory();

        ConfigManager manager(kFast);
        manager.editConfig([](QuillmereAppConfig &c) {
            c.camera_name = QStringLiteral("Old camera");
            c.microphone_name = QStringLiteral("Old microphone");
            c.dwell_seconds = 0.9;
        });
        manager.updateConfig();
        QTRY_VERIFY(!manager.isSaving());
        const QJsonObject saved = savedConfigObject();
        QCOMPARE(saved.value(QStringLiteral("camera_name")).toString(), QStringLiteral("Old camera"));
        QVERIFY(!manager.hasUnsavedEdit());
        if (unsavedEdit)
            manager.editConfig([](QuillmereAppConfig &c) { c.voter_window = 33; });

        // The removal happens inside the manager's own write of the new file.
        std::atomic<bool> removed = false;
        {
            const testing::ScopedAtomicWriteFailure removing([&](const QString &path) {
                if (path == paths::configFileURL() && !removed.exchange(true)) {
                    QDir(folder).removeRecursively();
                    if (removal == QLatin1String("emptied"))
                        QDir().mkpath(folder);
                }
                return false;
            });
            if (removal == QLatin1String("whole")) {
                removed = true;
                QVERIFY(QDir(folder).removeRecursively());
                QTRY_VERIFY(QFile::exists(paths::configFileURL()));
            } else {
                QVERIFY(QFile::remove(paths::configFileURL()));
                // The read that made the file again has been taken in when this holds.
                QTRY_VERIFY(removed);
            }
        }
        QCOMPARE(QFile::exists(paths::configFileURL()), removal != QLatin1String("write"));
        QVERIFY(!manager.isSaving());
        QCOMPARE(manager.hasUnsavedEdit(), unsavedEdit);
        QCOMPARE(manager.config().camera_name, QString());
        QCOMPARE(manager.config().voter_window, unsavedEdit ? 33 : defaultConfig().voter_window);

        // The runtime writes the configuration it holds, with a new camera, into a folder
        // it makes again.
        const auto runtimeWrites = [&] {
            QVERIFY(QDir().mkpath(folder));
            QJsonObject document = QFile::exists(paths::configFileURL()) ? savedConfigObject() : saved;
            document.insert(QStringLiteral("camera_name"), QStringLiteral("Runtime camera"));
            QVERIFY(fileio::writeFileAtomically(paths::configFileURL(), serializeConfigJSON(document), mode_t(0600)));
            QTRY_COMPARE(manager.config().camera_name, QStringLiteral("Runtime camera"));
        };
        // The user picks a microphone on the home page.
        const auto userEdits = [&] {
            manager.editConfig([](QuillmereAppConfig &c) { c.microphone_name = QStringLiteral("User microphone"); });
            manager.updateConfig();
            QTRY_VERIFY(!manager.isSaving());
            QVERIFY(!manager.hasUnsavedEdit());
        };
        if (runtimeFirst) {
            runtimeWrites();
            userEdits();
        } else {
            userEdits();
            runtimeWrites();
        }

        const QJsonObject document = savedConfigObject();
        QCOMPARE(document.value(QStringLiteral("camera_name")).toString(), QStringLiteral("Runtime camera"));
        QCOMPARE(document.value(QStringLiteral("microphone_name")).toString(), QStringLiteral("User microphone"));
        QCOMPARE(manager.config().camera_name, QStringLiteral("Runtime camera"));
        QCOMPARE(manager.config().microphone_name, QStringLiteral("User microphone"));
        if (unsavedEdit)
            QCOMPARE(document.value(QStringLiteral("voter_window")).toInteger(), 33);
        QCOMPARE(manager.config(), decodeAppConfig(*fileio::readFile(paths::configFileURL())).value());
        QVERIFY(!manager.hasUnsavedEdit());
    }

    void runtimeWriteDuringAPendingSaveIsTakenInByTheSave()
    {
        ConfigManager manager(ConfigManager::Timing{30ms, 1500ms});
        manager.editConfig([](QuillmereAppConfig &c) { c.dwell_seconds = 0.7; });
        manager.updateConfig();
        runtimeRewrite([](QJsonObject &d) { d.insert(QStringLiteral("camera_index"), 5); });

        // Polls and the watch leave it alone while the save is pending.
        testing::expectNothingWithin(200ms);
        QVERIFY(manager.isSaving());
        QCOMPARE(manager.config().camera_index, -1);

        QSignalSpy changed(&manager, &ConfigManager::configChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isSaving(), 5000);
        QCOMPARE(manager.config().camera_index, 5);
        QCOMPARE(manager.config().dwell_seconds, 0.7);
        QCOMPARE(changed.count(), 1);
        const QJsonObject document = savedConfigObject();
        QCOMPARE(document.value(QStringLiteral("camera_index")).toInteger(), 5);
        QCOMPARE(document.value(QStringLiteral("dwell_seconds")).toDouble(), 0.7);
    }

    void editsMadeDuringARunningSaveSurviveIt()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        auto holder = holdLock();
        manager.editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Saved"); });
        manager.updateConfig();
        // The save has started and waits for the lock.
        QVERIFY(testing::waitUntilThisProcessOpens(configLockFilePath(paths::configFileURL())));
        manager.editConfig([](QuillmereAppConfig &c) { c.microphone_name = QStringLiteral("Later"); });
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());

        QTRY_VERIFY(!manager.isSaving());
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QStringLiteral("Saved"));
        QCOMPARE(savedConfigObject().value(QStringLiteral("microphone_name")).toString(), QString());
        QCOMPARE(manager.config().camera_name, QStringLiteral("Saved"));
        QCOMPARE(manager.config().microphone_name, QStringLiteral("Later"));
        // The next save carries it.
        manager.updateConfig();
        QTRY_VERIFY(!manager.isSaving());
        QCOMPARE(savedConfigObject().value(QStringLiteral("microphone_name")).toString(), QStringLiteral("Later"));
    }

    // The second edit undoes the first while the first is being written: the undo must
    // reach the file and stay in `config`, though it equals what the first save's base held.
    void anEditUndoneDuringARunningSaveStaysUndone()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        auto holder = holdLock();
        manager.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = true; });
        manager.updateConfig();
        // The save has started and waits for the lock.
        QVERIFY(testing::waitUntilThisProcessOpens(configLockFilePath(paths::configFileURL())));
        // Meanwhile the runtime changed another key; the first save takes it in.
        QJsonObject document = savedConfigObject();
        document.insert(QStringLiteral("camera_index"), 5);
        QVERIFY(fileio::writeFileAtomically(paths::configFileURL(), serializeConfigJSON(document), mode_t(0600)));
        manager.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = false; });
        manager.updateConfig();
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());

        QTRY_VERIFY(!manager.isSaving());
        QCOMPARE(savedConfigObject().value(QStringLiteral("analytics_enabled")), QJsonValue(false));
        QCOMPARE(manager.config().analytics_enabled, false);
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_index")).toInteger(), 5);
        QCOMPARE(manager.config().camera_index, 5);
        testing::expectNothingWithin(200ms); // polls find nothing to undo
        QCOMPARE(manager.config().analytics_enabled, false);
        QCOMPARE(manager.config().camera_index, 5);
    }

    // As above, but the undoing save fails after the first one wrote: the polls that then
    // find the first save's bytes must not bring its value back into `config`.
    void anUndoWhoseSaveFailsAfterTheFirstWroteIsKept()
    {
        ConfigManager manager(ConfigManager::Timing{50ms, 0ms});
        const QString lockPath = configLockFilePath(paths::configFileURL());
        auto holder = holdLock();
        manager.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = true; });
        manager.updateConfig();
        QVERIFY(testing::waitUntilThisProcessOpens(lockPath)); // the first save has opened the lock and waits for it
        manager.editConfig([](QuillmereAppConfig &c) { c.analytics_enabled = false; });
        manager.updateConfig();
        // The second save cannot open the lock: a folder stands at its path.
        QVERIFY(QFile::remove(lockPath));
        QVERIFY(QDir().mkpath(lockPath));
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());

        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(savedConfigObject().value(QStringLiteral("analytics_enabled")), QJsonValue(true));
        testing::expectNothingWithin(300ms); // polls see the first save's bytes
        QCOMPARE(manager.config().analytics_enabled, false);

        QVERIFY(QDir().rmdir(lockPath));
        manager.updateConfig();
        QTRY_VERIFY(!manager.isSaving());
        QCOMPARE(savedConfigObject().value(QStringLiteral("analytics_enabled")), QJsonValue(false));
        QCOMPARE(manager.config().analytics_enabled, false);
    }

    void failedSaveKeepsTheEdit()
    {
        ConfigManager manager(kFast);
        const auto before = fileio::readFile(paths::configFileURL());
        // Tests run as root, so a folder stands in the lock's place to make it unopenable.
        QVERIFY(QFile::remove(configLockFilePath(paths::configFileURL())));
        QVERIFY(QDir().mkpath(configLockFilePath(paths::configFileURL())));

        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        manager.editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Unsaved"); });
        manager.updateConfig();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!manager.isSaving());
        testing::expectNothingWithin(200ms);
        QCOMPARE(manager.config().camera_name, QStringLiteral("Unsaved"));
        QCOMPARE(fileio::readFile(paths::configFileURL()), before);

        QVERIFY(QDir().rmdir(configLockFilePath(paths::configFileURL())));
        manager.updateConfig();
        QTRY_VERIFY(!manager.isSaving());
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QStringLiteral("Unsaved"));
    }

    // A save that fails is tried again, with no second edit, until the cause is gone.
    void failedSaveIsRetriedUntilItLands_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("lock file replaced by a folder") << "lock";
        QTest::newRow("write fails as on a full disk") << "write";
    }

    void failedSaveIsRetriedUntilItLands()
    {
        QFETCH(QString, cause);
        ConfigManager::Timing timing = kFast;
        timing.saveRetryDelay = 50ms;
        ConfigManager manager(timing);
        const QString lockPath = configLockFilePath(paths::configFileURL());
        std::optional<testing::ScopedAtomicWriteFailure> fullDisk;
        if (cause == QLatin1String("lock")) {
            QVERIFY(QFile::remove(lockPath));
            QVERIFY(QDir().mkpath(lockPath));
        } else {
            fullDisk.emplace([](const QString &) { return true; });
        }
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not save .*; trying again$")));
        manager.editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Retried"); });
        manager.updateConfig();
        // Several failed tries, each said through saveFinished(false), logged once.
        QTRY_VERIFY(finished.count() >= 3);
        for (const QList<QVariant> &arguments : std::as_const(finished))
            QCOMPARE(arguments.first().toBool(), false);
        QCOMPARE(manager.config().camera_name, QStringLiteral("Retried"));
        QVERIFY(savedConfigObject().value(QStringLiteral("camera_name")).toString() != QStringLiteral("Retried"));

        if (cause == QLatin1String("lock"))
            QVERIFY(QDir().rmdir(lockPath));
        else
            fullDisk.reset();
        QTRY_COMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QStringLiteral("Retried"));
        QTRY_VERIFY(!finished.isEmpty() && finished.last().first().toBool());
        QVERIFY(!manager.isSaving());
        QCOMPARE(manager.config().camera_name, QStringLiteral("Retried"));
    }

    // What a save writes, the next read takes back: pretty-printed while that fits the
    // reader's cap, compact when only that fits, and nothing beyond (the file left whole,
    // the edit kept and the failure said as every failed save is). A file found over the
    // cap is named in the log with its size.
    void whatASaveWritesIsReadBack_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a large runtime value inside shortcuts") << "deep in shortcuts" << true;
        QTest::newRow("a file just under the cap") << "just under" << true;
        QTest::newRow("too large to read back even compact") << "too large" << false;
        QTest::newRow("over the cap when read") << "over" << false;
    }
    void whatASaveWritesIsReadBack()
    {
        QFETCH(QString, shape);
        QFETCH(bool, saved);
        const qint64 cap = fileio::kConfigurationFile.maxBytes;
        const QString path = paths::configFileURL();
        const QByteArray defaults = *mergeConfigIntoFileJSON(defaultConfig(), std::nullopt);
        const QString name = shape == u"too large" ? QString(64, u'n') : QStringLiteral("Saved");
        QByteArray file;
        QByteArray runtimeValue;
        bool inShortcuts = false;
        if (shape.startsWith(u"deep")) {
            // About 0.7 MB compact, over 70 MB pretty-printed.
            runtimeValue = deeplyNestedValue(50, 340'000);
            inShortcuts = shape.endsWith(u"shortcuts");
            file =
                withMember(defaults, inShortcuts ? "\"shortcuts\": {" : "{", "\"runtime_value\":" + runtimeValue + ',');
            QVERIFY(serializeConfigJSON(*json::parseObject(file)).size() > cap);
        } else if (shape == u"over") {
            file = defaults;
        } else {
            // Compact, as another writer may leave it; the edit adds 5 bytes, or 64.
            const QByteArray compact = fileio::withoutLayout(defaults);
            const qint64 size = shape == u"just under" ? cap - 300 : cap - 16;
            const QByteArray empty = withMember(compact, "{", "\"runtime_value\":\"\",");
            runtimeValue = '"' + QByteArray(size - empty.size(), 'x') + '"';
            file = withMember(compact, "{", "\"runtime_value\":" + runtimeValue + ',');
            QCOMPARE(file.size(), size);
            // Pretty-printed, the application's own keys alone take more than the room left.
            QVERIFY(defaults.size() - compact.size() > cap - size + 64);
        }
        testing::writeFile(path, file);
        if (shape == u"over") {
            // Sparse: as large as the cap refuses, at no cost.
            QVERIFY(QFile::resize(path, cap + 1));
            file = *fileio::readFile(path, fileio::ReadRule{cap + 1, true});
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Could not read %1: it is %2 bytes, over the %3 bytes it is "
                                                           "read with; it is left as it is")
                                                .arg(path)
                                                .arg(cap + 1)
                                                .arg(cap)));
        }
        if (shape == u"over")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not save .*; trying again$")));
        if (shape == u"too large")
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Could not save %1 (%1 would be too large to "
                                                                         "read back: File too large); trying again")
                                                              .arg(path)));

        const ConfigManager::Timing timing{1h, 50ms, true, 1h};
        ConfigManager manager(timing);
        QCOMPARE(manager.config().camera_name, QString());
        QSignalSpy finished(&manager, &ConfigManager::saveFinished);
        manager.editConfig([&](QuillmereAppConfig &c) { c.camera_name = name; });
        manager.updateConfig();
        QVERIFY(finished.wait(testing::kLoadedWaitMs));
        QCOMPARE(finished.first().first().toBool(), saved);
        const std::optional<QByteArray> written = fileio::readFile(path, fileio::ReadRule{2 * cap, true});
        QVERIFY(written);
        if (!saved) {
            QCOMPARE(*written, file);
            QCOMPARE(manager.config().camera_name, name);
            // The manager's last try as it ends then takes no time.
            QVERIFY(QFile::remove(path));
            return;
        }
        QVERIFY(written->size() <= cap);
        // Only the layout is the writer's: the runtime's value is kept.
        QJsonObject document = *json::parseObject(*written);
        if (inShortcuts)
            document = document.value(QStringLiteral("shortcuts")).toObject();
        QVERIFY(jsonValuesEqual(document.value(QStringLiteral("runtime_value")),
                                QJsonDocument::fromJson('[' + runtimeValue + ']').array().at(0)));

        ConfigManager next(timing);
        QCOMPARE(next.config().camera_name, name);
        QCOMPARE(manager.config().camera_name, name);
    }

    void readyFileWithALivePidMakesTheRuntimeLive()
    {
        ConfigManager manager(kFast);
        QSignalSpy changed(&manager, &ConfigManager::whisperRuntimeStateChanged);
        auto runtime = startRuntime({QStringLiteral("ready")});
        QVERIFY(runtime->waitForReadyRead(testing::kLoadedWaitMs));
        QCOMPARE(runtime->readLine().trimmed(), QByteArray("ready"));

        QTRY_VERIFY(manager.whisperRuntimeState().isRuntimeLive);
        QVERIFY(!manager.whisperRuntimeState().isSwitching);
        testing::expectNothingWithin(250ms);
        QCOMPARE(changed.count(), 1);

        runtime->closeWriteChannel();
        QVERIFY(runtime->waitForFinished());
        QTRY_VERIFY(!manager.whisperRuntimeState().isRuntimeLive);
        QCOMPARE(changed.count(), 2);
    }

    void writingStatusFollowsItsFile()
    {
        ConfigManager manager(kFast);
        QSignalSpy changed(&manager, &ConfigManager::writingCleanupStatusChanged);
        const QString path = paths::runtimeCacheDirectory() + QStringLiteral("/quillmere_writing_state.json");
        QVERIFY(
            fileio::writeFileAtomically(path, "{\"pid\":" + QByteArray::number(qint64(::getpid())) +
                                                  ",\"state\":\"downloading\",\"progress\":30,\"model\":\"q7-mini\"}"));
        QTRY_VERIFY(manager.writingCleanupStatus().has_value());
        QCOMPARE(manager.writingCleanupStatus()->progress, 30);
        testing::expectNothingWithin(200ms);
        QCOMPARE(changed.count(), 1);
        QVERIFY(QFile::remove(path));
        QTRY_COMPARE(manager.writingCleanupStatus(), std::nullopt);
    }

    void theWatchPublishesWithoutThePoll()
    {
        // A poll this slow never runs during the test: only the watch can see changes.
        ConfigManager manager(ConfigManager::Timing{1h, 120ms});
        for (int i = 1; i <= 3; ++i) {
            runtimeRewrite([i](QJsonObject &d) { d.insert(QStringLiteral("voter_window"), 100 + i); });
            QTRY_COMPARE(manager.config().voter_window, 100 + i);
        }
        // And after the manager's own save replaced the file.
        manager.editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Own"); });
        manager.updateConfig();
        QTRY_VERIFY(!manager.isSaving());
        runtimeRewrite([](QJsonObject &d) { d.insert(QStringLiteral("voter_window"), 7); });
        QTRY_COMPARE(manager.config().voter_window, 7);
        QCOMPARE(manager.config().camera_name, QStringLiteral("Own"));
    }

    // The runtime's state files read with the configuration are watched too: created,
    // replaced and deleted, each seen without the poll.
    void theWatchPublishesStateFilesWithoutThePoll()
    {
        ConfigManager manager(ConfigManager::Timing{1h, 120ms});
        const QString path = paths::writingStateFileURL();
        for (const int progress : {30, 60}) {
            QVERIFY(fileio::writeFileAtomically(path, "{\"pid\":" + QByteArray::number(qint64(::getpid())) +
                                                          ",\"state\":\"downloading\",\"progress\":" +
                                                          QByteArray::number(progress) + ",\"model\":\"q7-mini\"}"));
            QTRY_VERIFY(manager.writingCleanupStatus().has_value() &&
                        manager.writingCleanupStatus()->progress == progress);
        }
        QVERIFY(QFile::remove(path));
        QTRY_COMPARE(manager.writingCleanupStatus(), std::nullopt);
    }

    void destroyedWithASavePendingOrRunning()
    {
        {
            auto manager = std::make_unique<ConfigManager>(ConfigManager::Timing{50ms, 10s});
            manager->editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Pending"); });
            manager->updateConfig();
        }
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QStringLiteral("Pending"));

        auto manager = std::make_unique<ConfigManager>(ConfigManager::Timing{50ms, 0ms});
        QCOMPARE(manager->config().camera_name, QStringLiteral("Pending"));
        auto holder = holdLock(0.5);
        manager->editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Running"); });
        manager->updateConfig();
        QVERIFY(testing::waitUntilThisProcessOpens(
            configLockFilePath(paths::configFileURL()))); // the save waits for the lock
        manager.reset();                                  // waits for the save, whose result is then dropped
        holder->waitForFinished();
        QCOMPARE(holder->state(), QProcess::NotRunning);
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString(), QStringLiteral("Running"));
    }

    // An edit whose save still waits for another process's lock as the manager ends (the
    // quit): the save waits on past its own lock wait until the quit's bound, and lands
    // when the lock comes within it; when it does not, the log names what was not saved.
    void aSaveAtTheEndWaitsForTheLockUntilTheBound_data()
    {
        QTest::addColumn<double>("heldPastTheEnd");
        QTest::addColumn<bool>("saved");
        QTest::newRow("held 2.5 s past the end") << 2.5 << true;
        QTest::newRow("held past the bound") << -1.0 << false;
    }
    void aSaveAtTheEndWaitsForTheLockUntilTheBound()
    {
        QFETCH(double, heldPastTheEnd);
        QFETCH(bool, saved);
        auto manager = std::make_unique<ConfigManager>(kFast);
        // Held until told, then `heldPastTheEnd` seconds more; or until its input closes.
        QProcess holder;
        holder.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import fcntl, os, sys, time\n"
                                     "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                     "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                     "print('locked', flush=True)\n"
                                     "if sys.stdin.readline():\n"
                                     "    time.sleep(float(sys.argv[2]))\n"),
                      configLockFilePath(paths::configFileURL()), QString::number(std::max(heldPastTheEnd, 0.0))});
        QVERIFY(holder.waitForReadyRead(testing::kLoadedWaitMs));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        manager->editConfig([](QuillmereAppConfig &c) { c.camera_name = QStringLiteral("Edited"); });
        manager->updateConfig();
        QVERIFY(testing::waitUntilThisProcessOpens(configLockFilePath(paths::configFileURL())));
        if (heldPastTheEnd >= 0) {
            holder.write("go\n");
            QVERIFY(holder.waitForBytesWritten());
        } else {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Quillmere quit before it could save .*; not "
                                                                   "saved: camera_name$")));
        }
        manager.reset();
        if (!saved)
            QCOMPARE(holder.state(), QProcess::Running);
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(testing::kLoadedWaitMs));
        QCOMPARE(savedConfigObject().value(QStringLiteral("camera_name")).toString() == QStringLiteral("Edited"),
                 saved);
    }

    void twoManagersAndTheRuntimeEditAtOnce()
    {
        ConfigManager a(ConfigManager::Timing{50ms, 20ms});
        ConfigManager b(ConfigManager::Timing{50ms, 20ms});
        const QString log = testing::isolatedRoot() + QStringLiteral("/bad-reads.log");
        constexpr int kRuntimeWrites = 150;
        auto runtime = startRuntime({QStringLiteral("rewrite"), QString::number(kRuntimeWrites), log});
        QVERIFY(runtime->waitForStarted());

        // Reads the file all along: it must parse every time.
        int reads = 0;
        int badReads = 0;
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&] {
            const auto bytes = fileio::readFile(paths::configFileURL());
            ++reads;
            if (!bytes || !json::parseObject(*bytes))
                ++badReads;
        });
        reader.start(2);

        constexpr int kEdits = 25;
        for (int i = 0; i < kEdits; ++i) {
            a.editConfig([i](QuillmereAppConfig &c) { c.active_display_ids.append(QStringLiteral("a-%1").arg(i)); });
            a.updateConfig();
            b.editConfig(
                [i](QuillmereAppConfig &c) { c.display_zone_overrides.insert(QStringLiteral("b-%1").arg(i), 6); });
            b.updateConfig();
            QTest::qWait(15);
        }
        QVERIFY(runtime->waitForFinished(60000));
        QCOMPARE(runtime->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!a.isSaving() && !b.isSaving(), testing::kLoadedWaitMs);
        reader.stop();

        const QJsonObject document = savedConfigObject();
        const QStringList ids = a.config().active_display_ids;
        QCOMPARE(ids.size(), kEdits);
        for (int i = 0; i < kEdits; ++i) {
            QCOMPARE(ids.at(i), QStringLiteral("a-%1").arg(i));
            QVERIFY(document.value(QStringLiteral("display_zone_overrides"))
                        .toObject()
                        .contains(QStringLiteral("b-%1").arg(i)));
        }
        QCOMPARE(document.value(QStringLiteral("active_display_ids")).toArray().size(), kEdits);
        for (int i = 0; i < kRuntimeWrites; ++i)
            QVERIFY2(document.contains(QStringLiteral("runtime_edit_%1").arg(i)), qPrintable(QString::number(i)));
        QCOMPARE(document.value(QStringLiteral("camera_index")).toInteger(), kRuntimeWrites - 1);
        QCOMPARE(fileMode(paths::configFileURL()), mode_t(0600));
        QVERIFY(reads > 0);
        QCOMPARE(badReads, 0);
        QCOMPARE(fileio::readFile(log), std::optional<QByteArray>(QByteArray()));
        // Both managers end up showing everything.
        QTRY_COMPARE(b.config().active_display_ids, ids);
        QTRY_COMPARE(a.config().display_zone_overrides.size(), kEdits);
        QTRY_COMPARE(a.config().camera_index, kRuntimeWrites - 1);
    }
};

QUILLMERE_TEST_MAIN(TestConfigManager)
#include "tst_configmanager.moc"
