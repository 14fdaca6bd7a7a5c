/*
 * Checks how release notes are found and read: which bundle or development copy supplies the
 * manifest, how per-version lookups fall back, how the development search walks up from the build,
 * and that the shipped manifest lists this build's version. Bundles are written into a temporary
 * folder as small files and passed to loadReleaseManifest. Lookup rows pair one manifest with a
 * version and expect an entry, notes and a date. The search rows build a checkout that holds
 * releases/releases.json and point the search fields inside or outside it.
 */
#include "TestSupport.h"
#include "platform/AppInfo.h"
#include "runtime_files/SharedPaths.h"
#include "settings/about/ReleaseNotes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quillmere;
using testing::writeFile;

// Registers ReleaseEntry with Qt's meta-type system so values built from it can sit in QVariant,
// which QTest data columns use.
Q_DECLARE_METATYPE(quillmere::ReleaseEntry)

namespace {

// Builds one release object as raw JSON bytes, so rows can corrupt it textually; notes is spliced
// in unquoted, so a caller can pass an array holding a number. release("first") gives {"version":
// "first", "date": "2026-03-05", ... "notes": ["One."]}.
QByteArray release(const char *version, const char *date = "2026-03-05", const char *notes = R"(["One."])")
{
    return QByteArray(R"({"version": ")") + version + R"(", "date": ")" + date +
           R"(", "channel": "beta", "download_url": "https://example.test/d", "minimum_macos": "13.0", "notes": )" +
           notes + "}";
}

// Joins the raw entries with commas inside brackets, so an empty list yields "[]".
QByteArray manifestOf(std::initializer_list<QByteArray> entries)
{
    QByteArrayList list(entries);
    return "[" + list.join(",") + "]";
}

// Builds the in-memory twin of release(), with the same fixed channel, link and minimum fields;
// arguments must follow ReleaseEntry's member order.
ReleaseEntry entry(const QString &version, const QString &date, const QStringList &notes)
{
    return ReleaseEntry{
        version, date, QStringLiteral("beta"), QStringLiteral("https://example.test/d"), QStringLiteral("13.0"), notes};
}

} // namespace

class TestReleaseNotes : public QObject
{
    Q_OBJECT

private slots:
    // Files per bundle are "name=content" pairs; "first" and "second" mark which bundle
    // the loaded manifest came from.
    void loadTakesTheFirstUsableBundle_data()
    {
        // Each entry is split at its first '=' into a file name and its content.
        QTest::addColumn<QByteArrayList>("firstBundle");
        QTest::addColumn<QByteArrayList>("secondBundle");
        // An empty string here means no manifest is expected at all.
        QTest::addColumn<QString>("loaded");

        // The two good manifests differ only in version, so the loaded version shows which bundle
        // won.
        const QByteArray goodFirst = "release-manifest.json=" + manifestOf({release("first")});
        const QByteArray goodSecond = "release-manifest.json=" + manifestOf({release("second")});

        QTest::newRow("good first") << QByteArrayList{goodFirst} << QByteArrayList{goodSecond} << "first";
        // A manifest wrapped in an object is rejected even though its array is valid, so loading
        // falls through to the second bundle.
        QTest::newRow("top-level object")
            << QByteArrayList{"release-manifest.json={\"releases\": " + manifestOf({release("first")}) + "}"}
            << QByteArrayList{goodSecond} << "second";
        // The second entry lacks minimum_macos, and this one bad entry makes the whole file
        // unusable despite a valid first entry.
        QTest::newRow("missing key") << QByteArrayList{"release-manifest.json=" +
                                                       manifestOf(
                                                           {release("first"), R"({"version": "x", "date": "2026-01-01",
                                 "channel": "b", "download_url": "u", "notes": []})"})}
                                     << QByteArrayList{goodSecond} << "second";
        // The replace turns the quoted "first" into the bare number 1.
        QTest::newRow("number as version")
            << QByteArrayList{"release-manifest.json=" +
                              manifestOf({QByteArray(release("first")).replace("\"first\"", "1")})}
            << QByteArrayList{goodSecond} << "second";
        QTest::newRow("number inside notes")
            << QByteArrayList{"release-manifest.json=" + manifestOf({release("first", "2026-03-05", "[\"a\", 1]")})}
            << QByteArrayList{goodSecond} << "second";
        // An empty array counts as unusable rather than as an empty result.
        QTest::newRow("empty array, then a good one")
            << QByteArrayList{"release-manifest.json=[]"} << QByteArrayList{goodSecond} << "second";
        // A broken release-manifest.json makes the first bundle fail even though its releases.json
        // is valid, while the next row shows a releases.json alone is accepted.
        QTest::newRow("bad manifest beside good releases")
            << QByteArrayList{"release-manifest.json={", "releases.json=" + manifestOf({release("first")})}
            << QByteArrayList{goodSecond} << "second";
        QTest::newRow("releases alone") << QByteArrayList{"releases.json=" + manifestOf({release("first")})}
                                        << QByteArrayList{} << "first";
        // The release object holds exactly one '{', so the replace adds a single unknown key at
        // its start.
        QTest::newRow("extra keys ignored")
            << QByteArrayList{"release-manifest.json=" +
                              manifestOf({QByteArray(release("first")).replace("{", "{\"size\": 3, ")})}
            << QByteArrayList{} << "first";
        // chopped(3) drops the trailing "]}]", leaving invalid JSON; with an empty second bundle
        // nothing loads.
        QTest::newRow("truncated, nothing else")
            << QByteArrayList{"release-manifest.json=" + manifestOf({release("first")}).chopped(3)} << QByteArrayList{}
            << "";
        QTest::newRow("no manifest anywhere") << QByteArrayList{} << QByteArrayList{} << "";
    }

    void loadTakesTheFirstUsableBundle()
    {
        QFETCH(QByteArrayList, firstBundle);
        QFETCH(QByteArrayList, secondBundle);
        QFETCH(QString, loaded);
        // The temporary folder and all bundles in it are removed when dir leaves scope.
        QTemporaryDir dir;
        const QStringList bundles{dir.filePath(QStringLiteral("one.bundle")),
                                  dir.filePath(QStringLiteral("two.bundle"))};
        const QList<QByteArrayList> files{firstBundle, secondBundle};
        for (int i = 0; i < 2; ++i) {
            // The bundle folder is created even when its file list is empty, so an empty bundle
            // still exists on disk.
            QDir().mkpath(bundles[i]);
            for (const QByteArray &file : files[i]) {
                const qsizetype split = file.indexOf('=');
                writeFile(bundles[i] + QLatin1Char('/') + QString::fromUtf8(file.left(split)), file.mid(split + 1));
            }
        }
        // No development copy is given, so only the two bundles can supply a manifest.
        const ReleaseManifest manifest = loadReleaseManifest(bundles, std::nullopt);
        // An empty manifest maps to a null string, which QString comparison treats as equal to the
        // empty expected value.
        QCOMPARE(manifest.isEmpty() ? QString() : manifest.first().version, loaded);
    }

    void developmentCopyComesLast()
    {
        QTemporaryDir dir;
        const QString development = dir.filePath(QStringLiteral("releases/releases.json"));
        writeFile(development, manifestOf({release("dev")}));
        // value(0) gives a default entry on an empty manifest, so a failed load fails the
        // comparison instead of crashing.
        QCOMPARE(loadReleaseManifest({}, development).value(0).version, QStringLiteral("dev"));

        const QString bundle = dir.filePath(QStringLiteral("one.bundle"));
        writeFile(bundle + QStringLiteral("/release-manifest.json"), manifestOf({release("bundled")}));
        // With a usable bundle present, the development copy is ignored.
        QCOMPARE(loadReleaseManifest({bundle}, development).value(0).version, QStringLiteral("bundled"));
        // A missing development file yields an empty manifest rather than an error.
        QCOMPARE(loadReleaseManifest({}, dir.filePath(QStringLiteral("missing.json"))), ReleaseManifest{});
    }

    void lookups_data()
    {
        QTest::addColumn<ReleaseManifest>("manifest");
        QTest::addColumn<QString>("version"); // a null string stands for none
        QTest::addColumn<QString>("entryVersion");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("date");

        const ReleaseManifest two{entry("1.5.0", "2026-03-05", {"Five.", "Six."}),
                                  entry("1.4.0", "2026-12-31", {"Four."})};
        const QStringList builtIn = defaultReleaseNotes();

        // Dates in year-month-day form come back as "Mar 5 '26", with a short month, unpadded day
        // and two-digit year.
        QTest::newRow("newest") << two << "1.5.0"
                                << "1.5.0" << QStringList{"Five.", "Six."} << "Mar 5 '26";
        QTest::newRow("older") << two << "1.4.0"
                               << "1.4.0" << QStringList{"Four."} << "Dec 31 '26";
        // A build the manifest does not list shows the built-in notes and no date.
        QTest::newRow("missing version") << two << "1.3.0"
                                         << "1.5.0" << builtIn << QString();
        // Matching is exact, so a leading "v" does not find 1.4.0.
        QTest::newRow("leading v") << two << "v1.4.0"
                                   << "1.5.0" << builtIn << QString();
        QTest::newRow("no version") << two << QString() << "1.5.0" << builtIn << QString();
        QTest::newRow("empty version") << two << ""
                                       << "1.5.0" << builtIn << QString();
        // An entry with no notes yields the built-in notes but still supplies its date.
        QTest::newRow("empty notes") << ReleaseManifest{entry("2.0", "2026-01-02", {})} << "2.0"
                                     << "2.0" << builtIn << "Jan 2 '26";
        // A date that does not parse is returned as written.
        QTest::newRow("unparsed date") << ReleaseManifest{entry("2.0", "March 5", {"A."})} << "2.0"
                                       << "2.0" << QStringList{"A."} << "March 5";
        QTest::newRow("no manifest") << ReleaseManifest{} << "1.5.0" << QString() << builtIn << QString();
    }

    void lookups()
    {
        QFETCH(ReleaseManifest, manifest);
        QFETCH(QString, version);
        QFETCH(QString, entryVersion);
        QFETCH(QString, date);
        // A null column value becomes no version, while the "empty version" row passes an empty
        // string.
        const std::optional<QString> asked = version.isNull() ? std::nullopt : std::optional<QString>(version);
        const auto found = releaseEntryForVersion(asked, manifest);
        QCOMPARE(found ? found->version : QString(), entryVersion);
        QTEST(releaseNotesForVersion(asked, manifest), "notes");
        const auto formatted = formattedReleaseDate(asked, manifest);
        // Presence is checked on its own because value_or cannot tell a missing date from an empty
        // one.
        QCOMPARE(formatted.has_value(), !date.isNull());
        QCOMPARE(formatted.value_or(QString()), date);
    }

    void developmentSearch_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QString>("firstArgument");
        QTest::addColumn<bool>("overrides");
        QTest::addColumn<bool>("found");

        // "@" is the checkout that holds releases/releases.json; "~" a folder outside it.
        QTest::newRow("working folder two levels down") << "~"
                                                        << ""
                                                        << "@/build/bin"
                                                        << "" << true << true;
        QTest::newRow("executable two levels down") << "@/build/bin"
                                                    << "@/build/bin/quillmere-onboarding"
                                                    << "~"
                                                    << "" << true << true;
        // A relative first argument is resolved against the working folder @.
        QTest::newRow("relative first argument") << "~"
                                                 << ""
                                                 << "@"
                                                 << "build/bin/quillmere-onboarding" << true << true;
        // The same location as the first row finds nothing when overrides are off.
        QTest::newRow("without overrides") << "~"
                                           << ""
                                           << "@/build/bin"
                                           << "" << false << false;
        // The working folder matches the first row, yet a main bundle path inside an app bundle
        // yields no result.
        QTest::newRow("from an app bundle") << "@/build/Quillmere.app"
                                            << "@/build/Quillmere.app/Contents/MacOS/Quillmere"
                                            << "@/build/bin"
                                            << "" << true << false;
        // Nothing under "~" holds a manifest, and "~/x" does not exist.
        QTest::newRow("nowhere below") << "~"
                                       << "~/x"
                                       << "~"
                                       << "~/x" << true << false;
    }

    void developmentSearch()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, executable);
        QFETCH(QString, workingFolder);
        QFETCH(QString, firstArgument);
        QFETCH(bool, overrides);
        QTemporaryDir dir;
        const QString checkout = dir.filePath(QStringLiteral("checkout"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        writeFile(checkout + QStringLiteral("/releases/releases.json"), manifestOf({release("dev")}));
        QDir().mkpath(checkout + QStringLiteral("/build/bin"));
        QDir().mkpath(outside);
        // text is taken by value, so replace edits a copy and the fetched column stays untouched.
        const auto expand = [&](QString text) {
            return text.replace(QLatin1Char('@'), checkout).replace(QLatin1Char('~'), outside);
        };
        ReleaseManifestSearch search;
        search.mainBundlePath = expand(bundle);
        search.executablePath = expand(executable);
        search.currentDirectory = expand(workingFolder);
        search.firstArgument = expand(firstArgument);
        search.allowsDevOverrides = overrides;
        const auto location = findDevelopmentReleaseManifest(search);
        QTEST(location.has_value(), "found");
        if (location)
            QCOMPARE(QFileInfo(*location).canonicalFilePath(),
                     QFileInfo(checkout + QStringLiteral("/releases/releases.json")).canonicalFilePath());
    }

    // The shipped manifest (the copy in the resource bundle beside this test) decodes
    // strictly and names the version this build carries.
    void shippedManifestNamesThisVersion()
    {
        const auto path = paths::resourceURL(QStringLiteral("release-manifest"), QStringLiteral("json"));
        QVERIFY(path);
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Decoding here is the same strict check the loader applies, so a bad shipped file fails
        // the test.
        const auto manifest = decodeReleaseManifest(file.readAll());
        QVERIFY(manifest && !manifest->isEmpty());
        // The expected version is the CFBundleShortVersionString compiled into this build.
        const QString version =
            platform::AppInfo::compiledInfoDictionary().value(QStringLiteral("CFBundleShortVersionString")).toString();
        const auto found = std::find_if(manifest->begin(), manifest->end(),
                                        [&](const ReleaseEntry &e) { return e.version == version; });
        QVERIFY2(found != manifest->end(), qPrintable(version));
        // An unparsed date comes back as written, so a shipped date that equals the formatted one
        // means it did not parse.
        QVERIFY(formattedReleaseDate(version, *manifest) != found->date);
        // Notes for this version must match the entry's own notes, which fails when an empty list
        // would let the built-in notes stand in.
        QCOMPARE(releaseNotesForVersion(version, *manifest), found->notes);
    }
};

QUILLMERE_TEST_MAIN(TestReleaseNotes)
#include "tst_releasenotes.moc"
