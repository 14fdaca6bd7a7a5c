/*
 * Tests the shell geometry preview. This covers the calibration manifest and the zone overrides it
 * builds, and the private fixture folder it prepares under TMPDIR, refused when the path is a link
 * or is owned by another user. It also covers how environment variables choose the page drawn, and
 * that neither the in-process view nor the quillmere-onboarding render executable changes the
 * user's configuration or stores. In-process tests redirect TMPDIR through ScopedEnvironment.
 * Executable tests start a QProcess with an edited environment and inspect the files after it
 * exits.
 */
#include "TestSupport.h"
#include "app/SettingsShellGeometryPreviewView.h"
#include "app/ShellGeometryPreviewFixture.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using testing::jsonObjectInFile;
using testing::ScopedEnvironment;

// Registers the display list type so QTest::addColumn can hold it as a data column.
Q_DECLARE_METATYPE(QList<quillmere::CalibrationConnectedDisplay>)

namespace {

// Every test display sits at the origin at 1920 by 1080 and is named "Screen " plus its id.
CalibrationConnectedDisplay display(const QString &id, bool primary)
{
    return CalibrationConnectedDisplay{id, QStringLiteral("Screen ") + id, 0, 0, 1920, 1080, primary};
}

// lstat reports a symlink's own mode instead of its target's. The 07777 mask keeps the permission
// and special bits and drops the file-type bits. If lstat fails, the zeroed struct gives 0.
mode_t modeOf(const QString &path)
{
    struct stat st {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

class TestShellGeometryPreview : public QObject
{
    Q_OBJECT

private slots:
    // The expected primary is the display flagged primary, else the first one, else an empty
    // string when there are no displays.
    void manifest_data()
    {
        QTest::addColumn<QList<CalibrationConnectedDisplay>>("displays");
        QTest::addColumn<QString>("primary");
        QTest::newRow("second is primary")
            << QList<CalibrationConnectedDisplay>{display("11", false), display("22", true)} << "22";
        QTest::newRow("none primary") << QList<CalibrationConnectedDisplay>{display("11", false), display("22", false)}
                                      << "11";
        QTest::newRow("no display") << QList<CalibrationConnectedDisplay>{} << "";
    }

    void manifest()
    {
        QFETCH(QList<CalibrationConnectedDisplay>, displays);
        QTemporaryDir dir;
        // The timestamp must be UTC to the second with a trailing Z, and the manifest must reuse
        // it for every date field.
        const QString now = preview::previewTimestamp();
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(now).hasMatch());
        preview::writePreviewCalibrationManifest(dir.path(), displays, now);
        const QJsonObject manifest = jsonObjectInFile(dir.filePath(QStringLiteral("manifest.json")));
        // QJsonObject::keys returns keys in sorted order, so this checks the exact key set with no
        // extras.
        QCOMPARE(manifest.keys(),
                 (QStringList{"bridge_pass_required", "camera_name", "created_at", "displays", "per_display_zone_count",
                              "primary_display_id", "session_scope", "updated_at", "version"}));
        QTEST(manifest.value(QStringLiteral("primary_display_id")).toString(), "primary");
        QCOMPARE(manifest.value(QStringLiteral("version")), QJsonValue(2));
        QCOMPARE(manifest.value(QStringLiteral("per_display_zone_count")), QJsonValue(8));
        QCOMPARE(manifest.value(QStringLiteral("camera_name")), QJsonValue(QStringLiteral("Preview Camera")));
        QCOMPARE(manifest.value(QStringLiteral("created_at")).toString(), now);
        QCOMPARE(manifest.value(QStringLiteral("updated_at")).toString(), now);
        const QJsonArray records = manifest.value(QStringLiteral("displays")).toArray();
        QCOMPARE(records.size(), displays.size());
        // Records must follow the input order, so index i matches displays[i].
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QJsonObject record = records[i].toObject();
            QCOMPARE(record.value(QStringLiteral("display_id")).toString(), displays[i].displayID);
            QCOMPARE(record.value(QStringLiteral("calibrated_at")).toString(), now);
            QCOMPARE(record.value(QStringLiteral("width_px")), QJsonValue(1920));
            QCOMPARE(record.value(QStringLiteral("is_primary")), QJsonValue(displays[i].isPrimary));
        }
    }

    void zoneOverrides()
    {
        // A lone display gets no override. With more displays, the first gets 4 and each later one
        // gets 6, whatever its primary flag. In the third case display "1" is not primary and
        // still gets 4.
        QCOMPARE(preview::previewDisplayZoneOverrides({display("1", true)}), (QMap<QString, qint64>{}));
        QCOMPARE(preview::previewDisplayZoneOverrides({display("1", true), display("2", false)}),
                 (QMap<QString, qint64>{{"1", 4}, {"2", 6}}));
        QCOMPARE(preview::previewDisplayZoneOverrides({display("1", false), display("2", true), display("3", false)}),
                 (QMap<QString, qint64>{{"1", 4}, {"2", 6}, {"3", 6}}));
    }

    // Prepares the fixture under TMPDIR/quillmere-preview, where a stale nested file was planted
    // first. The test expects the bundle folder to be reused at its fixed path, emptied of old
    // content, and set to 0700.
    void fixtureFolderIsPrivate()
    {
        QTemporaryDir tmp;
        ScopedEnvironment env;
        env.set("TMPDIR", tmp.path());
        const QString parent = tmp.filePath(QStringLiteral("quillmere-preview"));
        QDir().mkpath(parent + QStringLiteral("/zone_model_bundle/old"));
        QFile leftover(parent + QStringLiteral("/zone_model_bundle/old/stale.json"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        const preview::FixtureFolder folder = preview::preparePreviewFixtureFolder();
        QVERIFY(folder.usable);
        QCOMPARE(folder.path, parent + QStringLiteral("/zone_model_bundle"));
        QVERIFY(!QFile::exists(leftover.fileName()));
        QCOMPARE(modeOf(folder.path), mode_t(0700));
    }

    // Two planted cases must be refused without touching anything: a symlink that puts the bundle
    // inside another folder, and a real folder owned by another user.
    void plantedFolderIsLeftAlone()
    {
        QTemporaryDir tmp;
        ScopedEnvironment env;
        env.set("TMPDIR", tmp.path());
        // A link in place of the folder, pointing at a victim's files.
        const QString victim = tmp.filePath(QStringLiteral("victim"));
        QDir().mkpath(victim + QStringLiteral("/zone_model_bundle"));
        QFile keep(victim + QStringLiteral("/zone_model_bundle/keep.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        // The link replaces quillmere-preview itself, so the bundle path resolves inside the
        // victim folder. Preparing must refuse, and keep.txt must survive.
        QVERIFY(QFile::link(victim, tmp.filePath(QStringLiteral("quillmere-preview"))));
        QVERIFY(!preview::preparePreviewFixtureFolder().usable);
        QVERIFY(QFile::exists(keep.fileName()));

        // A folder of another user.
        if (::getuid() != 0)
            QSKIP("changing a folder's owner needs root");
        // Removes only the link, freeing the name for the foreign-owned folder.
        QVERIFY(QFile::remove(tmp.filePath(QStringLiteral("quillmere-preview"))));
        const QString foreign = tmp.filePath(QStringLiteral("quillmere-preview"));
        QDir().mkpath(foreign + QStringLiteral("/zone_model_bundle"));
        // Only the parent's owner and group are changed, to another id; the refused bundle folder
        // must still exist afterwards.
        QVERIFY(::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0);
        QVERIFY(!preview::preparePreviewFixtureFolder().usable);
        QVERIFY(QFileInfo::exists(foreign + QStringLiteral("/zone_model_bundle")));
    }

    // The preview's pages read the fixture only from a private folder; a refused one is
    // named nowhere and gets no manifest.
    void previewPointsOnlyAtAPrivateFixture_data()
    {
        QTest::addColumn<bool>("planted");
        QTest::newRow("private folder") << false;
        QTest::newRow("planted link") << true;
    }
    // In the planted case the link exists before the view is made, so the view has to detect and
    // refuse it itself.
    void previewPointsOnlyAtAPrivateFixture()
    {
        QFETCH(bool, planted);
        QTemporaryDir tmp;
        ScopedEnvironment env;
        env.set("TMPDIR", tmp.path());
        const QString victim = tmp.filePath(QStringLiteral("victim"));
        if (planted) {
            QVERIFY(QDir().mkpath(victim + QStringLiteral("/zone_model_bundle")));
            QVERIFY(QFile::link(victim, tmp.filePath(QStringLiteral("quillmere-preview"))));
        }
        const auto view = makeShellGeometryPreview();
        const QString fixture = tmp.filePath(QStringLiteral("quillmere-preview/zone_model_bundle"));
        // A refused fixture gives an empty model path, and the config's calibration_path mirrors
        // that same value.
        QCOMPARE(view->previewModelPath(), planted ? QString() : fixture);
        QCOMPARE(view->configManager()->config().calibration_path, view->previewModelPath());
        QCOMPARE(QFile::exists(fixture + QStringLiteral("/manifest.json")), !planted);
        // The victim folder must never gain a manifest through the link.
        QVERIFY(!QFile::exists(victim + QStringLiteral("/zone_model_bundle/manifest.json")));
    }

    // The page names match only exactly in lower case. A wrong-case or unknown name falls back to
    // the home page, as an empty one does. The gaze setup view appears only for "1" on the models
    // page; "true" and "yes" do not count.
    void variablesChooseWhatIsDrawn_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("gaze");
        QTest::addColumn<QString>("className");
        QTest::newRow("unset") << QString() << QString() << "quillmere::HomePageView";
        QTest::newRow("devices") << "devices"
                                 << ""
                                 << "quillmere::DevicesPageView";
        QTest::newRow("about") << "about"
                               << "0"
                               << "quillmere::AboutPageView";
        QTest::newRow("wrong case") << "Home"
                                    << ""
                                    << "quillmere::HomePageView";
        QTest::newRow("unknown") << "settings"
                                 << ""
                                 << "quillmere::HomePageView";
        QTest::newRow("gaze setup") << "models"
                                    << "1"
                                    << "quillmere::GazeSetupView";
        QTest::newRow("gaze true") << "models"
                                   << "true"
                                   << "quillmere::ModelsPageView";
        QTest::newRow("gaze yes") << ""
                                  << "yes"
                                  << "quillmere::HomePageView";
    }

    void variablesChooseWhatIsDrawn()
    {
        QFETCH(QString, page);
        QFETCH(QString, gaze);
        QTemporaryDir tmp;
        ScopedEnvironment env;
        env.set("TMPDIR", tmp.path());
        // A null page unsets the variable, while an empty one sets it to "", so both the unset and
        // empty cases are covered.
        if (page.isNull())
            env.unset("QUILLMERE_PREVIEW_PAGE");
        else
            env.set("QUILLMERE_PREVIEW_PAGE", page);
        // Set even when empty, so an inherited value cannot leak into a row.
        env.set("QUILLMERE_PREVIEW_GAZE_SETUP", gaze);
        const auto view = makeShellGeometryPreview();
        // The content widget's class name shows which page was built; the canvas size must not
        // depend on the page.
        QTEST(QString::fromLatin1(view->content()->metaObject()->className()), "className");
        QCOMPARE(view->size(), SettingsShellGeometryPreviewView::kCanvasSize);
    }

    // The preview configuration stays in memory: the user's file keeps its values,
    // runtime-only keys and mode.
    void userConfigurationIsUntouched()
    {
        // The user's file holds 8 zones and a key the preview does not model. The preview must
        // show its own 4 in memory but leave the file's values, the extra key and the 0600 mode as
        // they were.
        QTemporaryDir tmp;
        ScopedEnvironment env;
        env.set("TMPDIR", tmp.path());
        QDir().mkpath(paths::runtimeCacheDirectory());
        const QByteArray original = R"({"active_zones": 8, "mic_mode": "continuous", "runtime_only_key": [1, 2]})";
        QFile file(paths::configFileURL());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(original);
        file.close();
        // The mode is set to 0600 first, so the later check would catch a rewrite that resets the
        // mode.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        {
            const auto view = makeShellGeometryPreview();
            QCOMPARE(view->configManager()->config().active_zones, qint64(4));
            QCOMPARE(view->configManager()->config().calibration_path, view->previewModelPath());
            // Gives three times the save delay for a delayed save to happen while the view is
            // alive, so the checks below would see it.
            testing::expectNothingWithin(ConfigManager::kSaveDelay * 3);
        }
        // Loading may normalise the file; the preview's values never reach it.
        const QJsonObject saved = jsonObjectInFile(paths::configFileURL());
        QCOMPARE(saved.value(QStringLiteral("active_zones")), QJsonValue(8));
        QCOMPARE(saved.value(QStringLiteral("mic_mode")), QJsonValue(QStringLiteral("continuous")));
        QCOMPARE(saved.value(QStringLiteral("runtime_only_key")), QJsonValue(QJsonArray{1, 2}));
        // The preview's fixture path must not leak into the saved file as calibration_path.
        QCOMPARE(saved.value(QStringLiteral("calibration_path")).toString(), QString());
        QCOMPARE(modeOf(paths::configFileURL()), mode_t(0600));
        QVERIFY(QFile::exists(tmp.filePath(QStringLiteral("quillmere-preview/zone_model_bundle/manifest.json"))));
    }

    void executableWritesThePng()
    {
        QTemporaryDir tmp;
        const QString png = tmp.filePath(QStringLiteral("out/shell.png"));
        QDir().mkpath(tmp.filePath(QStringLiteral("out")));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), tmp.path());
        // The offscreen platform lets the executable render without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QUILLMERE_PREVIEW_PAGE"), QStringLiteral("about"));
        process.setProcessEnvironment(environment);
        // The executable is found relative to the test binary's own folder.
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../quillmere-onboarding"),
                      {QStringLiteral("--render-shell-geometry-preview"), QStringLiteral("--render-preview"), png});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // On failure the message shows the child's standard error.
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QImageReader reader(png);
        // Same image size as renderEachPage expects from the in-process render.
        QCOMPARE(reader.size(), QSize(1520, 1040));
    }

    // A render run keeps its stores, and the application's, in a folder of its own, gone
    // when it ends: a configuration is neither made nor rewritten, nor any store's file.
    void aRenderLeavesTheUsersFilesAlone_data()
    {
        // Rows cover a missing configuration on two pages and an existing one. The rows with no
        // configuration check that the render does not create one.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("page");
        QTest::newRow("no configuration") << QByteArray() << "home";
        QTest::newRow("no configuration, vocabulary") << QByteArray() << "vocabulary";
        QTest::newRow("a configuration") << QByteArray(R"({"active_zones": 8, "runtime_only_key": [1, 2]})")
                                         << "transcripts";
    }
    void aRenderLeavesTheUsersFilesAlone()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, page);
        QTemporaryDir tmp;
        // These are where the test expects the application's runtime and data folders under the
        // redirected XDG cache and data homes below.
        const QString runtime = tmp.filePath(QStringLiteral("cache/quillmere"));
        const QString data = tmp.filePath(QStringLiteral("data/quillmere"));
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("home"))));
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("temporary"))));
        if (!config.isEmpty()) {
            QVERIFY(testing::writeFileMakingFolder(runtime + QStringLiteral("/quillmere_config.json"), config));
            QVERIFY(QFile::setPermissions(runtime + QStringLiteral("/quillmere_config.json"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        // Snapshots every entry under a folder, recursively and including hidden ones. It maps
        // each path to its content, and entries QFile cannot open are recorded with a fixed marker
        // instead. A missing folder gives an empty map.
        const auto filesIn = [](const QString &folder) {
            QMap<QString, QByteArray> files;
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(folder)"));
            }
            return files;
        };
        const auto before = filesIn(runtime);
        QCOMPARE(before.size(), config.isEmpty() ? 0 : 1);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME, the XDG homes and TMPDIR all point inside the temporary folder, and the data
        // override is removed. That keeps every path the child derives inside the temporary
        // folder.
        environment.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), tmp.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
        environment.remove(QStringLiteral("QUILLMERE_USER_DATA_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), tmp.filePath(QStringLiteral("temporary")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QUILLMERE_PREVIEW_PAGE"), page);
        process.setProcessEnvironment(environment);
        const QString png = tmp.filePath(QStringLiteral("shell.png"));
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../quillmere-onboarding"),
                      {QStringLiteral("--render-shell-geometry-preview"), QStringLiteral("--render-preview"), png});
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QVERIFY(QFile::exists(png));

        // The contents must be byte for byte identical, and the runtime folder must exist only
        // when the test made it.
        QCOMPARE(filesIn(runtime), before);
        QCOMPARE(QFileInfo::exists(runtime), !config.isEmpty());
        // The render must not create the data folder at all.
        QVERIFY(!QFileInfo::exists(data));
        if (!config.isEmpty())
            QCOMPARE(modeOf(runtime + QStringLiteral("/quillmere_config.json")), mode_t(0600));
        // The run's own folder goes with it.
        QCOMPARE(QDir(tmp.filePath(QStringLiteral("temporary")))
                     .entryList({QStringLiteral("quillmere-render-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // Renders to look at, not to compare.
    void renderEachPage()
    {
        QTemporaryDir tmp;
        ScopedEnvironment env;
        env.set("TMPDIR", tmp.path());
        // The PNGs are written for a person to inspect; their content is not checked, only their
        // size and that saving succeeds.
        const QString folder = testing::outputDirectory(QStringLiteral("shell_geometry_preview"));
        QStringList names;
        // Renders every settings page by its raw name, plus "gaze-setup", for which the gaze flag
        // is "1"; all other names get "0".
        for (const SettingsPage page : allSettingsPages())
            names << settingsPageRawValue(page);
        names << QStringLiteral("gaze-setup");
        for (const QString &name : names) {
            env.set("QUILLMERE_PREVIEW_PAGE", name);
            env.set("QUILLMERE_PREVIEW_GAZE_SETUP", name == QLatin1String("gaze-setup") ? "1" : "0");
            // A falsy result means the render failed, which fails the test before the size is
            // checked.
            const auto image = renderShellGeometryPreview();
            QVERIFY(image);
            QCOMPARE(image->size(), QSize(1520, 1040));
            QVERIFY(image->save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        }
    }
};

QUILLMERE_TEST_MAIN(TestShellGeometryPreview)
#include "tst_shellgeometrypreview.moc"
