#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <sys/types.h>

namespace quillmere::testing {

// Points HOME, the XDG folders and QUILLMERE_USER_DATA_DIR at a fresh temporary folder
// and clears the variables that would change behaviour, before any path is first used.
// Called by QUILLMERE_TEST_MAIN; the folder is removed when the process exits.
void isolateEnvironment();

// The temporary root that isolateEnvironment() made.
QString isolatedRoot();
// tests/fixtures in the source tree.
QString fixturesDirectory();
// A folder under the build tree for files a person looks at (PNG renders).
QString outputDirectory(const QString &subfolder = QString());

// Writes `bytes` as the whole file, making its folder first; false on any failure.
bool writeFileMakingFolder(const QString &path, const QByteArray &bytes);
// Writes `bytes` to the file (at its end with QIODevice::Append), making its folder
// first; a failure fails the running test.
void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::Truncate);
// The permission bits of the file at `path`; 0 when there is none.
mode_t fileMode(const QString &path);

// For a test that shows something does not happen: runs the event loop for `span`, time
// for anything due by then (a timer, a poll, a queued call, a deferred delete) to run, so
// that the checks after it would see it.
void expectNothingWithin(std::chrono::milliseconds span);

// Waits until a file descriptor of this process is open on `path` (another thread has
// reached its open of it, as a save that then waits for a lock held elsewhere); false
// when none is by the loaded-machine limit. Linux only: reads /proc/self/fd.
bool waitUntilThisProcessOpens(const QString &path);

// The files mapped into this process whose names contain `name`, all of them for an
// empty name. Linux only: reads /proc/self/maps.
QStringList mappedFiles(const QString &name = QString());

// Waits until no animation owned by `root` or its descendants runs; false when one still
// runs at the loaded-machine limit.
bool waitUntilAnimationsEnd(const QObject *root);

// The top-level object of the JSON file at `path`; empty when there is none or the file
// holds no object.
QJsonObject jsonObjectInFile(const QString &path);
// The top-level object of the configuration file as saved now; empty when there is none.
QJsonObject savedConfigObject();

// An argument list as the application receives it: the executable, then `arguments`.
QStringList commandLine(std::initializer_list<const char *> arguments);

// Sets or unsets environment variables for one scope, then puts them back.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment();
    void set(const char *name, const QString &value);
    void unset(const char *name);

private:
    struct Saved {
        QByteArray name;
        bool wasSet;
        QByteArray value;
    };
    void remember(const char *name);
    QList<Saved> m_saved;
};

// Makes the atomic writes whose path `fails` accepts fail as a full disk would, for one
// scope; then the predicate before it is back.
class ScopedAtomicWriteFailure
{
public:
    explicit ScopedAtomicWriteFailure(std::function<bool(const QString &path)> fails);
    ~ScopedAtomicWriteFailure();
    ScopedAtomicWriteFailure(const ScopedAtomicWriteFailure &) = delete;
    ScopedAtomicWriteFailure &operator=(const ScopedAtomicWriteFailure &) = delete;

private:
    std::function<bool(const QString &path)> m_previous;
};

} // namespace quillmere::testing

// QTEST_MAIN with an isolated environment, set before the application object exists.
#define QUILLMERE_TEST_MAIN(TestObject)                                                                                \
    QTEST_MAIN_WRAPPER(TestObject, quillmere::testing::isolateEnvironment(); QTEST_MAIN_SETUP())
