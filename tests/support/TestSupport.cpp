/*
 * Gives each test process a private temporary root, points HOME, the XDG cache and config folders
 * and the user-data folder into it, and clears variables that would change the code's behaviour.
 * ScopedEnvironment and ScopedAtomicWriteFailure change process-wide settings and put back what
 * was there when they go. The remaining helpers write and read files, list mapped or open files
 * through /proc/self, and poll with the event loop running until a condition holds or
 * kLoadedWaitMs runs out.
 */
#include "TestSupport.h"

#include "LoadedWait.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::testing {
namespace {

// Removed with everything in it when the process exits normally.
std::unique_ptr<QTemporaryDir> g_root;

} // namespace

void isolateEnvironment()
{
    // Later calls keep the first root and leave the environment alone, so changes a test made
    // after the first call survive.
    if (g_root)
        return;
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmere-test-XXXXXX"));
    const QString root = g_root->path();
    for (const char *sub : {"home", "cache", "data", "config"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("QUILLMERE_USER_DATA_DIR", QFile::encodeName(root + QStringLiteral("/data")));
    // These are removed rather than redirected, so every test starts without them whatever the
    // launching shell had set.
    for (const char *name :
         {"XDG_DATA_HOME", "QUILLMERE_ALLOW_DEV_OVERRIDES", "QUILLMERE_BILLING_API", "QUILLMERE_BILLING_SITE",
          "QUILLMERE_PYTHON", "QUILLMERE_RELEASE_CHANNEL", "QUILLMERE_SOURCE_ROOT", "QUILLMERE_PREVIEW_LAYOUT",
          "QUILLMERE_PREVIEW_PAGE", "QUILLMERE_PREVIEW_GAZE_SETUP", "QUILLMERE_ANALYTICS_PROMPT_PREVIEW"})
        qunsetenv(name);
}

QString isolatedRoot()
{
    // Empty until isolateEnvironment has run.
    return g_root ? g_root->path() : QString();
}

QString fixturesDirectory()
{
    return qEnvironmentVariable("QUILLMERE_TEST_FIXTURES");
}

QString outputDirectory(const QString &subfolder)
{
    QString dir = qEnvironmentVariable("QUILLMERE_TEST_OUTPUT");
    // With no QUILLMERE_TEST_OUTPUT and subfolder "views", this gives <working
    // dir>/test-output/views.
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-output");
    if (!subfolder.isEmpty())
        dir += QLatin1Char('/') + subfolder;
    // The result of mkpath is ignored: the path comes back even if the folder could not be made.
    QDir().mkpath(dir);
    return dir;
}

QStringList commandLine(std::initializer_list<const char *> arguments)
{
    // The first entry stands in the program's place, as argv[0] does; the arguments follow, read
    // as UTF-8.
    QStringList list{QStringLiteral("/opt/quillmere/bin/quillmere-onboarding")};
    for (const char *argument : arguments)
        list.append(QString::fromUtf8(argument));
    return list;
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Restoring newest first leaves a name changed twice with its value from before the first
    // change: A was "x", unset, then set to "y"; going backwards unsets it, then puts back "x".
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
}

void ScopedEnvironment::remember(const char *name)
{
    // Whether the name was set is kept apart from its value, so a variable that held an empty
    // string is restored as set.
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name), qgetenv(name)});
}

void ScopedEnvironment::set(const char *name, const QString &value)
{
    remember(name);
    qputenv(name, value.toUtf8());
}

void ScopedEnvironment::unset(const char *name)
{
    remember(name);
    qunsetenv(name);
}

QStringList mappedFiles(const QString &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // A line names a file from its first slash on; anonymous mappings have none and are
        // skipped. A library mapped several times is listed once.
        const int slash = line.indexOf('/');
        const QString file = slash < 0 ? QString() : QString::fromLocal8Bit(line.mid(slash));
        if (!file.isEmpty() && QFileInfo(file).fileName().contains(name) && !files.contains(file))
            files.append(file);
    }
    return files;
}

QJsonObject jsonObjectInFile(const QString &path)
{
    const auto bytes = fileio::readFile(path);
    // A missing file and one that is not a JSON object both give an empty object.
    return json::parseObject(bytes.value_or(QByteArray())).value_or(QJsonObject());
}

QJsonObject savedConfigObject()
{
    return jsonObjectInFile(paths::configFileURL());
}

ScopedAtomicWriteFailure::ScopedAtomicWriteFailure(std::function<bool(const QString &path)> fails)
    : m_previous(fileio::setAtomicWriteFailureForTesting(std::move(fails)))
{
}

ScopedAtomicWriteFailure::~ScopedAtomicWriteFailure()
{
    // Putting back the predicate this one replaced lets nested scopes unwind in order.
    fileio::setAtomicWriteFailureForTesting(std::move(m_previous));
}

bool writeFileMakingFolder(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure these return from this function only: the test is marked failed, but the caller
    // goes on.
    QVERIFY2(file.open(QIODevice::WriteOnly | mode), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

void expectNothingWithin(std::chrono::milliseconds span)
{
    // The event loop runs for the whole span, so queued work gets its chance to happen before the
    // test checks.
    QTest::qWait(int(span.count()));
}

bool waitUntilThisProcessOpens(const QString &path)
{
    const QFileInfo info(path);
    // A file that exists is compared by its canonical path, as readlink on /proc/self/fd reports
    // it with symlinks resolved.
    const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray wanted = QFile::encodeName(target);
    const auto isOpen = [&] {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char link[4096];
            // readlink adds no terminator, so only `size` bytes are compared; a target of 4096
            // bytes or more is cut off and never matches.
            const ssize_t size = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof link);
            if (size > 0 && QByteArray(link, size) == wanted)
                return true;
        }
        return false;
    };
    return QTest::qWaitFor(isOpen, kLoadedWaitMs);
}

bool waitUntilAnimationsEnd(const QObject *root)
{
    const auto idle = [root] {
        // Only the root's descendants are checked; animations parented elsewhere are not seen.
        const auto animations = root->findChildren<QAbstractAnimation *>();
        return std::none_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation *animation) {
            return animation->state() == QAbstractAnimation::Running;
        });
    };
    return QTest::qWaitFor(idle, kLoadedWaitMs);
}

mode_t fileMode(const QString &path)
{
    struct stat st {
    };
    // stat follows symlinks; 0 comes back when stat fails, as for a missing file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Keeps the permission bits together with setuid, setgid and sticky, dropping the file-type
    // bits: a regular file made 0644 reads 0644.
    return st.st_mode & 07777;
}

} // namespace quillmere::testing
