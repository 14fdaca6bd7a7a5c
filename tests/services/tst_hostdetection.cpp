/*
 * Table-driven checks for the host helpers. They decide whether the app bundle sits inside another
 * application's bundle, read that host's bundle identifier, and choose the Python interpreter to
 * run. Each row names files and folders under a QTemporaryDir, with "@" for its path. The local
 * writeFile creates files with or without the owner execute bit, so executability can vary per
 * case. Interpreter choice is tested rule by rule, in order: the host interpreter when embedded,
 * the --python-path flag, QUILLMERE_PYTHON, virtual environments for development runs, and finally
 * /usr/bin/python3. A secure-release flag in the app info also removes the current-folder
 * candidate.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/AppInfo.h"
#include "services/HostDetection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quillmere;

namespace {

// "@" in a test row stands for the temporary root.
QString expand(const QString &root, const QString &text)
{
    // Every '@' is replaced, so with root /tmp/x the row text "@/py/bin/python3" becomes
    // "/tmp/x/py/bin/python3".
    QString result = text;
    return result.replace(QLatin1Char('@'), root);
}

QStringList expand(const QString &root, const QStringList &texts)
{
    QStringList result;
    for (const QString &text : texts)
        result.append(expand(root, text));
    return result;
}

void writeFile(const QString &path, const QByteArray &bytes, bool executable)
{
    // setPermissions replaces the whole set, so rewriting a file without the flag removes an
    // execute bit it had before. On failure QVERIFY returns only from this helper, and the calling
    // test carries on with the failure recorded.
    testing::writeFile(path, bytes);
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QVERIFY(QFile::setPermissions(path, permissions));
}

QByteArray infoPlist(const QByteArray &dictBody)
{
    // Wraps the given key/value markup in a minimal property-list dictionary, so rows spell out
    // only the keys that matter.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>\n";
}

} // namespace

class TestHostDetection : public QObject
{
    Q_OBJECT

private slots:
    void hostAppContents_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("contents"); // empty: not embedded

        // A bundle counts as embedded only when its parent folder is exactly Contents/Resources of
        // a ".app" folder; the result is that host's Contents folder.
        QTest::newRow("in the host's resources") << "@/Host.app/Contents/Resources/Quillmere.app"
                                                 << "@/Host.app/Contents";
        QTest::newRow("trailing slash") << "@/Host.app/Contents/Resources/Quillmere.app/"
                                        << "@/Host.app/Contents";
        // Sub/.. cancels out before matching, so the bundle still sits directly in Resources.
        QTest::newRow("dot-dot standardised away") << "@/Host.app/Contents/Resources/Sub/../Quillmere.app"
                                                   << "@/Host.app/Contents";
        QTest::newRow("another folder under Contents") << "@/Host.app/Contents/Helpers/Quillmere.app"
                                                       << "";
        QTest::newRow("host is not a bundle") << "@/Host/Contents/Resources/Quillmere.app"
                                              << "";
        QTest::newRow("no Contents folder") << "@/Host.app/Stuff/Resources/Quillmere.app"
                                            << "";
        QTest::newRow("not a bundle itself") << "@/Host.app/Contents/Resources/Quillmere"
                                             << "";
        // Matching is case-sensitive: "contents/resources" does not count.
        QTest::newRow("letter case counts") << "@/Host.app/contents/resources/Quillmere.app"
                                            << "";
        QTest::newRow("top-level bundle") << "@/Applications/Quillmere.app"
                                          << "";
        QTest::newRow("executable folder") << "@/build/bin"
                                           << "";
    }

    void hostAppContents()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, contents);
        QTemporaryDir tmp;
        // Nothing is created under the temporary folder, so the decision rests on the path text
        // alone and not on what exists on disk.
        const auto result = host::hostAppContentsURL(expand(tmp.path(), bundle));
        QCOMPARE(result.value_or(QString()), expand(tmp.path(), contents));
        // isEmbeddedInHostApp must agree with whether a Contents path was found.
        QCOMPARE(host::isEmbeddedInHostApp(expand(tmp.path(), bundle)), !contents.isEmpty());
    }

    void hostBundleIdentifier_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<bool>("writePlist");
        QTest::addColumn<QByteArray>("plist");
        QTest::addColumn<QString>("identifier"); // empty: absent

        const QString embedded = QStringLiteral("@/Host.app/Contents/Resources/Quillmere.app");
        // Surrounding spaces and newlines are trimmed. An empty value after trimming counts as
        // absent, as do a non-string value, a missing key and an unparsable file.
        QTest::newRow("trimmed") << embedded << true
                                 << infoPlist("<key>CFBundleIdentifier</key><string>\n  com.example.host \n</string>")
                                 << "com.example.host";
        QTest::newRow("missing Info.plist") << embedded << false << QByteArray() << "";
        QTest::newRow("malformed") << embedded << true << QByteArray("<plist><dict><key>CFBundle") << "";
        QTest::newRow("not a dictionary")
            << embedded << true << QByteArray("<plist><array><string>com.x</string></array></plist>") << "";
        QTest::newRow("identifier not a string")
            << embedded << true << infoPlist("<key>CFBundleIdentifier</key><integer>7</integer>") << "";
        QTest::newRow("blank identifier")
            << embedded << true << infoPlist("<key>CFBundleIdentifier</key><string>  </string>") << "";
        QTest::newRow("no identifier") << embedded << true << infoPlist("<key>CFBundleName</key><string>Host</string>")
                                       << "";
        QTest::newRow("not embedded") << "@/Host.app/Contents/Helpers/Quillmere.app" << true
                                      << infoPlist("<key>CFBundleIdentifier</key><string>com.example.host</string>")
                                      << "";
    }

    void hostBundleIdentifier()
    {
        QFETCH(QString, bundle);
        QFETCH(bool, writePlist);
        QFETCH(QByteArray, plist);
        QFETCH(QString, identifier);
        QTemporaryDir tmp;
        const QString bundlePath = expand(tmp.path(), bundle);
        // Creates only the bundle's own folders; the Info.plist read belongs to the host, not to
        // this bundle.
        QDir().mkpath(bundlePath + QStringLiteral("/Contents/MacOS"));
        if (writePlist)
            writeFile(QFileInfo(bundlePath).absolutePath() + QStringLiteral("/../Info.plist"), plist, false);
        QCOMPARE(host::hostBundleIdentifier(bundlePath).value_or(QString()), identifier);
    }

    void resolvePythonExecutable_data()
    {
        QTest::addColumn<QStringList>("executables"); // files laid out with the execute bit
        QTest::addColumn<QStringList>("plainFiles");  // files laid out without it
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("quillmerePython"); // "-": unset
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("currentDirectory");
        // True sets QUILLMERE_ALLOW_DEV_OVERRIDES for the row.
        QTest::addColumn<bool>("devOverrides");
        QTest::addColumn<QString>("expected");

        const QString embedded = QStringLiteral("@/Host.app/Contents/Resources/Quillmere.app");
        const QString hostPython = QStringLiteral("@/Host.app/Contents/MacOS/python");
        const QString exe = QStringLiteral("@/build/bin/quillmere-onboarding");
        const QStringList plainArgs{exe};
        const QString system = QStringLiteral("/usr/bin/python3");

        // Rule 1: inside a host only its interpreter counts.
        QTest::newRow("embedded: host interpreter") << QStringList{hostPython, "@/py/bin/python3"} << QStringList{}
                                                    << QStringList{exe, "--python-path", "@/py/bin/python3"}
                                                    << "@/py/bin/python3" << embedded << "@" << false << hostPython;
        // When embedded without a host interpreter, the flag and environment values are ignored
        // and the result is empty instead of falling through to later rules.
        QTest::newRow("embedded: host interpreter missing")
            << QStringList{"@/py/bin/python3"} << QStringList{} << QStringList{exe, "--python-path", "@/py/bin/python3"}
            << "@/py/bin/python3" << embedded << "@" << false << "";
        QTest::newRow("embedded: host interpreter not executable")
            << QStringList{"@/py/bin/python3"} << QStringList{hostPython} << plainArgs << "@/py/bin/python3" << embedded
            << "@" << false << "";

        // Rule 2: --python-path.
        QTest::newRow("flag: sibling python preferred")
            << QStringList{"@/py/bin/python3", "@/py/bin/python"} << QStringList{}
            << QStringList{exe, "--python-path", "@/py/bin/python3"} << "-"
            << "@/build/bin"
            << "@" << false << "@/py/bin/python";
        QTest::newRow("flag: no sibling") << QStringList{"@/py/bin/python3"} << QStringList{}
                                          << QStringList{exe, "--python-path", "@/py/bin/python3"} << "-"
                                          << "@/build/bin"
                                          << "@" << false << "@/py/bin/python3";
        QTest::newRow("flag: sibling not executable")
            << QStringList{"@/py/bin/python3"} << QStringList{"@/py/bin/python"}
            << QStringList{exe, "--python-path", "@/py/bin/python3"} << "-"
            << "@/build/bin"
            << "@" << false << "@/py/bin/python3";
        // A flag path that does not exist is returned unchanged.
        QTest::newRow("flag: missing path passed on")
            << QStringList{} << QStringList{} << QStringList{exe, "--python-path", "@/nowhere/python3"} << "-"
            << "@/build/bin"
            << "@" << false << "@/nowhere/python3";
        QTest::newRow("flag wins over environment")
            << QStringList{"@/py/bin/python3", "@/env/bin/python3"} << QStringList{}
            << QStringList{exe, "--python-path", "@/py/bin/python3"} << "@/env/bin/python3"
            << "@/build/bin"
            << "@" << false << "@/py/bin/python3";
        // Only the first occurrence's value counts, even though neither path exists.
        QTest::newRow("first flag's value counts")
            << QStringList{} << QStringList{}
            << QStringList{exe, "--python-path", "@/a/python3", "--python-path", "@/b/python3"} << "-"
            << "@/build/bin"
            << "@" << false << "@/a/python3";

        // Rule 3: QUILLMERE_PYTHON.
        QTest::newRow("empty flag falls through to environment")
            << QStringList{"@/env/bin/python3"} << QStringList{} << QStringList{exe, "--python-path", ""}
            << "@/env/bin/python3"
            << "@/build/bin"
            << "@" << false << "@/env/bin/python3";
        // A trailing flag with no value is skipped, and the environment value gets the same
        // python3-to-python swap as the flag.
        QTest::newRow("flag without value falls through")
            << QStringList{"@/env/bin/python3", "@/env/bin/python"} << QStringList{}
            << QStringList{exe, "--python-path"} << "@/env/bin/python3"
            << "@/build/bin"
            << "@" << false << "@/env/bin/python";

        // Rule 4: development runs.
        QTest::newRow("launched by the runtime skips virtual environments")
            << QStringList{"@/cwd/.venv/bin/python3", "@/.venv/bin/python3"} << QStringList{}
            << QStringList{"@/a/b/c/d/exe", "--launched-by-quillmere"} << ""
            << "@/a/b/c/d"
            << "@/cwd" << true << system;
        // Without overrides the current folder's venv is not considered, and no project venv lies
        // four levels up, so the system interpreter results.
        QTest::newRow("current folder ignored without developer overrides")
            << QStringList{"@/cwd/.venv/bin/python3"} << QStringList{} << plainArgs << "-"
            << "@/build/bin"
            << "@/cwd" << false << system;
        // A current-folder candidate is returned as found: python3 stays even though an executable
        // python sits beside it.
        QTest::newRow("current folder with developer overrides, not normalised")
            << QStringList{"@/cwd/.venv/bin/python3", "@/cwd/.venv/bin/python"} << QStringList{} << plainArgs << "-"
            << "@/build/bin"
            << "@/cwd" << true << "@/cwd/.venv/bin/python3";
        // The executable's folder @/R/one/two/three/four climbs four levels (three, two, one, R)
        // to @/R, whose .venv/bin/python3 wins. The empty QUILLMERE_PYTHON acts as unset. The same
        // climb from @/a/b/c/d reaches @, whose venv the launched-by-quillmere row still skips.
        QTest::newRow("project four folders above the executable")
            << QStringList{"@/R/.venv/bin/python3"} << QStringList{} << QStringList{"@/R/one/two/three/four/exe"} << ""
            << "@/R/one/two/three/four"
            << "@/cwd" << false << "@/R/.venv/bin/python3";
        QTest::newRow("current folder first with developer overrides")
            << QStringList{"@/cwd/.venv/bin/python3", "@/R/.venv/bin/python3"} << QStringList{}
            << QStringList{"@/R/one/two/three/four/exe"} << "-"
            << "@/R/one/two/three/four"
            << "@/cwd" << true << "@/cwd/.venv/bin/python3";
        // A venv interpreter without the execute bit is passed over, leaving the system fallback.
        QTest::newRow("candidate not executable")
            << QStringList{} << QStringList{"@/R/.venv/bin/python3"} << QStringList{"@/R/one/two/three/four/exe"} << "-"
            << "@/R/one/two/three/four"
            << "@/cwd" << false << system;
        // With a .app bundle location, the current folder's venv is skipped despite the overrides,
        // and so is @/.venv.
        QTest::newRow("bundled application skips virtual environments")
            << QStringList{"@/cwd/.venv/bin/python3", "@/.venv/bin/python3"} << QStringList{}
            << QStringList{"@/Quillmere.app/Contents/MacOS/Quillmere"} << "-"
            << "@/Quillmere.app"
            << "@/cwd" << true << system;
        // value(0) of an empty argument list gives an empty executable path, and resolution still
        // ends at the system interpreter.
        QTest::newRow("no arguments at all") << QStringList{} << QStringList{} << QStringList{} << "-"
                                             << "@/build/bin"
                                             << "@/cwd" << false << system;
    }

    void resolvePythonExecutable()
    {
        QFETCH(QStringList, executables);
        QFETCH(QStringList, plainFiles);
        QFETCH(QStringList, arguments);
        QFETCH(QString, quillmerePython);
        QFETCH(QString, bundle);
        QFETCH(QString, currentDirectory);
        QFETCH(bool, devOverrides);
        QFETCH(QString, expected);

        QTemporaryDir tmp;
        const QString root = tmp.path();
        // Both sets get the same script content; only the execute bit differs, so executability
        // alone decides each row.
        for (const QString &path : executables)
            writeFile(expand(root, path), "#!/bin/sh\n", true);
        for (const QString &path : plainFiles)
            writeFile(expand(root, path), "#!/bin/sh\n", false);
        QDir().mkpath(expand(root, currentDirectory));

        // The overrides switch is set in the process environment, while PATH and QUILLMERE_PYTHON
        // reach the resolver only through the explicit QProcessEnvironment below.
        testing::ScopedEnvironment scoped;
        if (devOverrides)
            scoped.set("QUILLMERE_ALLOW_DEV_OVERRIDES", QStringLiteral("1"));
        // Starts from an empty environment, so the machine's own variables, such as a real
        // QUILLMERE_PYTHON, cannot leak into a row.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        // "-" leaves the variable out, while "" inserts it empty; the rows expect both to act as
        // unset.
        if (quillmerePython != QLatin1String("-"))
            environment.insert(QStringLiteral("QUILLMERE_PYTHON"), expand(root, quillmerePython));

        // The rows give the executable as the first argument, as a launch by full path does.
        const QStringList expanded = expand(root, arguments);
        const QString result = host::resolvePythonExecutable(expanded, expanded.value(0), environment,
                                                             expand(root, bundle), expand(root, currentDirectory));
        QCOMPARE(result, expand(root, expected));
    }

    // A secure release build never lets the current folder choose the interpreter.
    void secureBuildIgnoresCurrentFolder()
    {
        QTemporaryDir tmp;
        writeFile(tmp.path() + QStringLiteral("/cwd/.venv/bin/python3"), "#!/bin/sh\n", true);
        testing::ScopedEnvironment scoped;
        scoped.set("QUILLMERE_ALLOW_DEV_OVERRIDES", QStringLiteral("1"));
        // Fake app info whose dictionary marks a secure release build.
        auto secure = std::make_unique<testing::ScopedAppInfo>();
        secure->fake.setInfoDictionary({{QStringLiteral("QuillmereSecureReleaseBuild"), true}});
        // Overrides are on and an executable python3 sits in the current folder's .venv, so only
        // the secure flag keeps it from being chosen. The environment is empty and the bundle path
        // has no .app.
        const QString result = host::resolvePythonExecutable(
            {tmp.path() + QStringLiteral("/bin/exe")}, tmp.path() + QStringLiteral("/bin/exe"), {},
            tmp.path() + QStringLiteral("/bin"), tmp.path() + QStringLiteral("/cwd"));
        // The fake is dropped right after the call, so only the resolution runs under the secure
        // flag.
        secure.reset();
        QCOMPARE(result, QStringLiteral("/usr/bin/python3"));
    }

    void normalizePythonExecutable_data()
    {
        QTest::addColumn<QStringList>("executables");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("python itself") << QStringList{"@/v/bin/python", "@/v/bin/python3"} << "@/v/bin/python"
                                       << "@/v/bin/python";
        // python3 becomes python when an executable python exists in the same folder.
        QTest::newRow("python3 to python") << QStringList{"@/v/bin/python", "@/v/bin/python3"} << "@/v/bin/python3"
                                           << "@/v/bin/python";
        // The swap does not need the python3 file itself to exist.
        QTest::newRow("missing python3 with a python beside it") << QStringList{"@/v/bin/python"} << "@/v/bin/python3"
                                                                 << "@/v/bin/python";
        // With no executable sibling, the path is returned as given, whether or not it exists.
        QTest::newRow("nothing executable") << QStringList{} << "@/v/bin/python3"
                                            << "@/v/bin/python3";
        QTest::newRow("python that is not executable, no sibling") << QStringList{} << "@/v/bin/python"
                                                                   << "@/v/bin/python";
    }

    void normalizePythonExecutable()
    {
        QFETCH(QStringList, executables);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        for (const QString &file : executables)
            writeFile(expand(tmp.path(), file), "#!/bin/sh\n", true);
        QCOMPARE(host::normalizePythonExecutable(expand(tmp.path(), path)), expand(tmp.path(), expected));
    }

    void hostPythonPath()
    {
        QTemporaryDir tmp;
        const QString embedded = tmp.path() + QStringLiteral("/Host.app/Contents/Resources/Quillmere.app");
        // Nothing exists on disk yet, so the host interpreter is absent.
        QVERIFY(!host::hostPythonPath(embedded));
        writeFile(tmp.path() + QStringLiteral("/Host.app/Contents/MacOS/python"), "#!/bin/sh\n", false);
        // A python file without the execute bit is still absent.
        QVERIFY(!host::hostPythonPath(embedded));
        // Rewriting sets the permissions anew, this time with the execute bit.
        writeFile(tmp.path() + QStringLiteral("/Host.app/Contents/MacOS/python"), "#!/bin/sh\n", true);
        QCOMPARE(host::hostPythonPath(embedded).value_or(QString()),
                 tmp.path() + QStringLiteral("/Host.app/Contents/MacOS/python"));
        // Host.app itself is not an embedded bundle, so no host interpreter is found even though
        // the file exists.
        QVERIFY(!host::hostPythonPath(tmp.path() + QStringLiteral("/Host.app")));
    }
};

QUILLMERE_TEST_MAIN(TestHostDetection)
#include "tst_hostdetection.moc"
