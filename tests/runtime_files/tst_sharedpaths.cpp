/*
 * Checks how the paths functions work out the runtime cache and user data folders from environment
 * variables, and how they find bundled resources from an executable's location. The resolve
 * functions read the environment on each call, so folderRules can set variables per row and
 * compare the results straight away. runtimeCacheDirectory() and the file URLs built on it are
 * fixed the first time they are used, and later environment changes leave them alone. The resource
 * tests build fake application layouts in a QTemporaryDir, then check the search order of
 * resourceBundles() and which file resourceURL() returns first.
 */
#include "TestSupport.h"
#include "platform/AppInfo.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quillmere;
using quillmere::testing::ScopedEnvironment;

class TestSharedPaths : public QObject
{
    Q_OBJECT

private:
    // Expected relative folders in the rows are joined onto this home path.
    QString home() const { return QDir::homePath(); }

    // Creates any missing parent folders, then an empty file. If the open fails, QVERIFY records
    // the failure but returns only from this helper, not from the calling test.
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    // Null QString means "unset"; the expected folders are relative to the home folder
    // unless they start with '/'.
    void folderRules_data()
    {
        // Setting XDG_CACHE_HOME to anything non-empty also moves the user data fallback into the
        // cache folder. Only an unset or empty variable leaves user data in Library/Application
        // Support/Quillmere. XDG_DATA_HOME beats the cache folder for user data, and
        // QUILLMERE_USER_DATA_DIR beats both and is used without a "quillmere" suffix.
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("userData");
        QTest::addColumn<QString>("expectedRuntime");
        QTest::addColumn<QString>("expectedUserData");

        QTest::newRow("none set") << QString() << QString() << QString() << ".cache/quillmere"
                                  << "Library/Application Support/Quillmere";
        // The value is trimmed and "~" expands to home, so "  ~/c  " gives home/c/quillmere for
        // both folders.
        QTest::newRow("tilde cache with spaces") << "  ~/c  " << QString() << QString() << "c/quillmere"
                                                 << "c/quillmere";
        // A value of only spaces is treated as blank, so runtime falls back to .cache/quillmere,
        // yet user data also follows the cache folder there.
        QTest::newRow("blank cache") << "   " << QString() << QString() << ".cache/quillmere"
                                     << ".cache/quillmere";
        // Unlike the blank row, an empty value behaves exactly like an unset one.
        QTest::newRow("empty cache is not set") << "" << QString() << QString() << ".cache/quillmere"
                                                << "Library/Application Support/Quillmere";
        QTest::newRow("user data dir, no quillmere appended") << QString() << QString() << "~/vocab"
                                                              << ".cache/quillmere"
                                                              << "vocab";
        // The blank user data variable is ignored, so user data becomes XDG_DATA_HOME plus
        // "quillmere": /srv/data/quillmere.
        QTest::newRow("data home with blank user data dir") << "/tmp/qc"
                                                            << "/srv/data"
                                                            << "  "
                                                            << "/tmp/qc/quillmere"
                                                            << "/srv/data/quillmere";
        QTest::newRow("user data dir wins over data home") << QString() << "/srv/data"
                                                           << "/srv/mine"
                                                           << ".cache/quillmere"
                                                           << "/srv/mine";
        QTest::newRow("cache newline trimmed") << "/tmp/qc\n"
                                               << QString() << QString() << "/tmp/qc/quillmere"
                                               << "/tmp/qc/quillmere";
    }

    void folderRules()
    {
        QFETCH(QString, cache);
        QFETCH(QString, dataHome);
        QFETCH(QString, userData);
        QFETCH(QString, expectedRuntime);
        QFETCH(QString, expectedUserData);

        ScopedEnvironment env;
        // A null row value unsets the variable, while any other value, even an empty one, is set
        // as given.
        const auto apply = [&env](const char *name, const QString &value) {
            if (value.isNull())
                env.unset(name);
            else
                env.set(name, value);
        };
        apply("XDG_CACHE_HOME", cache);
        apply("XDG_DATA_HOME", dataHome);
        apply("QUILLMERE_USER_DATA_DIR", userData);

        // Absolute expectations are kept as they are, and relative ones are cleaned and placed
        // under home, so ".cache/quillmere" becomes home + "/.cache/quillmere".
        const auto resolve = [this](const QString &p) {
            return p.startsWith(QLatin1Char('/')) ? p : QDir::cleanPath(home() + QLatin1Char('/') + p);
        };
        QCOMPARE(paths::resolveRuntimeCacheDirectory(), resolve(expectedRuntime));
        QCOMPARE(paths::resolveUserDataDirectory(), resolve(expectedUserData));
    }

    // A relative XDG_CACHE_HOME is resolved against the current working folder, not against home.
    void relativeValueIsTakenFromTheCurrentFolder()
    {
        ScopedEnvironment env;
        env.set("XDG_CACHE_HOME", QStringLiteral("rel/cache"));
        QCOMPARE(paths::cacheHomeDirectory(), QDir::current().absoluteFilePath(QStringLiteral("rel/cache")));
    }

    void constantsAreFixedOnFirstUse()
    {
        const QString runtime = paths::runtimeCacheDirectory();
        // The runtime folder comes from the test harness's isolated root, which is read the first
        // time the folder is used. Every file URL except the vocabulary lock sits directly in it,
        // and the lock sits in the user data folder.
        QCOMPARE(runtime, QDir::cleanPath(quillmere::testing::isolatedRoot() + QStringLiteral("/cache/quillmere")));
        QCOMPARE(paths::configFileURL(), runtime + QStringLiteral("/quillmere_config.json"));
        QCOMPARE(paths::transcriptAudioDirectoryURL(), runtime + QStringLiteral("/quillmere_transcript_audio"));
        QCOMPARE(paths::vocabularyLockFileURL(),
                 paths::userDataDirectory() + QStringLiteral("/quillmere_vocabulary.lock"));
        QCOMPARE(paths::whisperProvenanceFileURL(), runtime + QStringLiteral("/whisper-runtime-provenance.json"));

        // The variable changes after the first read, so equal results show that the constants were
        // captured once and never recomputed.
        ScopedEnvironment env;
        env.set("XDG_CACHE_HOME", QStringLiteral("/somewhere/else"));
        QCOMPARE(paths::runtimeCacheDirectory(), runtime);
        QCOMPARE(paths::configFileURL(), runtime + QStringLiteral("/quillmere_config.json"));
    }

    // For an executable inside Contents/MacOS of an .app, the search order is the .app folder,
    // then Contents/Resources/<bundle>, then Contents/MacOS/<bundle>. resourceURL() returns the
    // first bundle that holds name.ext. So releases.json, which exists in both resource bundles,
    // resolves to the Resources copy, and only-beside.png falls through to the copy beside the
    // executable.
    void resourceLookupInAnAppBundle()
    {
        QTemporaryDir tmp;
        const QString app = tmp.path() + QStringLiteral("/Quillmere Settings.app");
        const QString exe = app + QStringLiteral("/Contents/MacOS/quillmere-onboarding");
        touch(exe);
        const QString bundleName = QString::fromLatin1(paths::kResourceBundleName);
        const QString inResources = app + QStringLiteral("/Contents/Resources/") + bundleName;
        const QString besideExe = app + QStringLiteral("/Contents/MacOS/") + bundleName;
        touch(inResources + QStringLiteral("/releases.json"));
        touch(besideExe + QStringLiteral("/releases.json"));
        touch(besideExe + QStringLiteral("/only-beside.png"));

        // The bundle layout is worked out from the executable path alone.
        const auto info = platform::AppInfo::forExecutable(exe);
        QCOMPARE(paths::resourceBundles(info), (QStringList{app, inResources, besideExe}));
        QCOMPARE(paths::resourceURL(QStringLiteral("releases"), QStringLiteral("json"), info),
                 std::optional<QString>(inResources + QStringLiteral("/releases.json")));
        QCOMPARE(paths::resourceURL(QStringLiteral("only-beside"), QStringLiteral("png"), info),
                 std::optional<QString>(besideExe + QStringLiteral("/only-beside.png")));
        QCOMPARE(paths::resourceURL(QStringLiteral("missing"), QStringLiteral("png"), info), std::nullopt);

        // The main bundle comes first, so its own copy shadows the resource bundle's.
        touch(app + QStringLiteral("/Contents/Resources/releases.json"));
        QCOMPARE(paths::resourceURL(QStringLiteral("releases"), QStringLiteral("json"), info),
                 std::optional<QString>(app + QStringLiteral("/Contents/Resources/releases.json")));
    }

    // For a bare executable, the search order is the executable's folder, then <bundle> beside it,
    // then Resources/<bundle> under it. A candidate bundle folder appears in the list only while
    // it exists.
    void resourceLookupBesideABareExecutable()
    {
        QTemporaryDir tmp;
        const QString exe = tmp.path() + QStringLiteral("/bin/quillmere-onboarding");
        touch(exe);
        const QString bundleName = QString::fromLatin1(paths::kResourceBundleName);
        const QString beside = tmp.path() + QStringLiteral("/bin/") + bundleName;
        const QString underResources = tmp.path() + QStringLiteral("/bin/Resources/") + bundleName;
        touch(underResources + QStringLiteral("/logo.png"));

        const auto info = platform::AppInfo::forExecutable(exe);
        // The beside bundle does not exist yet, so the list holds only the executable's folder and
        // the Resources bundle.
        QCOMPARE(paths::resourceBundles(info), (QStringList{tmp.path() + QStringLiteral("/bin"), underResources}));
        touch(beside + QStringLiteral("/logo.png"));
        // resourceBundles() checks the disk again on each call, so the newly created beside bundle
        // now appears ahead of the Resources one and shadows its logo.png.
        QCOMPARE(paths::resourceBundles(info),
                 (QStringList{tmp.path() + QStringLiteral("/bin"), beside, underResources}));
        QCOMPARE(paths::resourceURL(QStringLiteral("logo"), QStringLiteral("png"), info),
                 std::optional<QString>(beside + QStringLiteral("/logo.png")));
    }
};

QUILLMERE_TEST_MAIN(TestSharedPaths)
#include "tst_sharedpaths.moc"
