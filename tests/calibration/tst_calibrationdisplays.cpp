/*
 * Tests the helpers around a calibration run. These are the FNV-1a hash, the conversion of Qt
 * screen descriptions into display records, and the preview-layout override read from the
 * environment. They also cover session-scope parsing, duration estimates and their text, finding
 * the runtime executable beside a bundled interpreter, and writing the onboarding marker file.
 * Most cases are data-driven, so each row is one input with its expected result. The display cases
 * check the pure conversion and also the same result coming through the platform layer.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationHelpers.h"
#include "calibration/CalibrationSessionScope.h"
#include "platform/Screens.h"
#include "runtime_files/SharedPaths.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quillmere;
using platform::ScreenDescription;

using DisplayList = QList<CalibrationConnectedDisplay>;
using ScreenList = QList<ScreenDescription>;
using OptionalScope = std::optional<CalibrationSessionScope>;
// Registered so these types can be used as QTest data columns.
Q_DECLARE_METATYPE(ScreenDescription)
Q_DECLARE_METATYPE(OptionalScope)

namespace {

ScreenDescription screen(const QString &name, const QString &shown, QRectF geometry, bool primary)
{
    return ScreenDescription{name, shown, geometry, primary};
}

CalibrationConnectedDisplay display(const QString &id, const QString &name, int x, int y, int w, int h, bool primary)
{
    return CalibrationConnectedDisplay{id, name, x, y, w, h, primary};
}

// Builds an expected display id: the decimal text of the FNV-1a hash of a screen name. The
// displaysFromScreens rows use it for every screen except in the one-screen row.
QString id(const char *screenName)
{
    return QString::number(fnv1a32(QString::fromUtf8(screenName)));
}

// The fixed layouts the preview override must return. Their ids are plain text, not hashes.
const DisplayList kSideBySide{
    display(QStringLiteral("preview-main"), QStringLiteral("Built-in Retina Display"), 0, 0, 1470, 956, true),
    display(QStringLiteral("preview-external"), QStringLiteral("LG UltraFine"), 1470, 84, 2560, 1440, false),
};
const DisplayList kStacked{
    display(QStringLiteral("preview-main"), QStringLiteral("Built-in Retina Display"), 0, 0, 1470, 956, true),
    display(QStringLiteral("preview-external"), QStringLiteral("Studio Display"), -220, 956, 2560, 1440, false),
};

// What a packagedRuntime row places at the runtime path: nothing, an executable file, a file
// without the execute bit, or a folder.
enum class RuntimeFile { none, executable, plain, folder };

} // namespace

Q_DECLARE_METATYPE(RuntimeFile)

class TestCalibrationDisplays : public QObject
{
    Q_OBJECT

private slots:
    void fnvHash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("hash");
        // No bytes are mixed in for the empty string, so the hash is the 32-bit FNV offset basis.
        QTest::newRow("empty") << QString() << quint32(2166136261u);
        QTest::newRow("a") << QStringLiteral("a") << quint32(3826002220u);
        QTest::newRow("foobar") << QStringLiteral("foobar") << quint32(3214735720u);
        // The text is hashed as UTF-8 bytes, so É contributes two bytes.
        QTest::newRow("utf-8 bytes") << QStringLiteral("Écran") << quint32(1102866411u);
        QTest::newRow("output name") << QStringLiteral("DP-1") << quint32(498784119u);
    }
    void fnvHash()
    {
        QFETCH(QString, text);
        QFETCH(quint32, hash);
        QCOMPARE(fnv1a32(text), hash);
    }

    void displaysFromScreens_data()
    {
        QTest::addColumn<ScreenList>("screens");
        QTest::addColumn<DisplayList>("expected");

        const QRectF builtIn(0, 0, 1470, 956);
        QTest::newRow("no screen") << ScreenList{} << DisplayList{};
        QTest::newRow("one screen") << ScreenList{screen("eDP-1", "Built-in", builtIn, true)}
                                    << DisplayList{
                                           display(QStringLiteral("3327778526"), "Built-in", 0, 0, 1470, 956, true)};
        // Qt's y grows downward: a screen above the primary's top edge has a negative y.
        QTest::newRow("side by side") << ScreenList{screen("eDP-1", "Built-in", builtIn, true),
                                                    screen("DP-1", "LG UltraFine", QRectF(1470, -568, 2560, 1440),
                                                           false)}
                                      << DisplayList{display(id("eDP-1"), "Built-in", 0, 0, 1470, 956, true),
                                                     display(id("DP-1"), "LG UltraFine", 1470, 84, 2560, 1440, false)};
        // Displays are placed relative to the primary screen, with y counted upward from its
        // bottom edge. In side by side, the primary bottom is 956 and DP-1's bottom is -568 + 1440
        // = 872, so y = 956 - 872 = 84. Here DP-1's bottom is 0, giving y = 956.
        QTest::newRow("stacked above")
            << ScreenList{screen("eDP-1", "Built-in", builtIn, true),
                          screen("DP-1", "Studio Display", QRectF(-220, -1440, 2560, 1440), false)}
            << DisplayList{display(id("eDP-1"), "Built-in", 0, 0, 1470, 956, true),
                           display(id("DP-1"), "Studio Display", -220, 956, 2560, 1440, false)};
        // HDMI-1's bottom is 956 + 1080 = 2036, so y = 956 - 2036 = -1080.
        QTest::newRow("stacked below") << ScreenList{screen("eDP-1", "Built-in", builtIn, true),
                                                     screen("HDMI-1", "TV", QRectF(0, 956, 1920, 1080), false)}
                                       << DisplayList{display(id("eDP-1"), "Built-in", 0, 0, 1470, 956, true),
                                                      display(id("HDMI-1"), "TV", 0, -1080, 1920, 1080, false)};
        // The order of the list is kept; coordinates are taken from the primary screen,
        // wherever it sits in Qt's desktop.
        QTest::newRow("primary listed second, not at the desktop origin")
            << ScreenList{screen("HDMI-1", "Left", QRectF(0, 0, 1920, 1080), false),
                          screen("DP-1", "Main", QRectF(1920, 0, 2560, 1440), true)}
            << DisplayList{display(id("HDMI-1"), "Left", -1920, 360, 1920, 1080, false),
                           display(id("DP-1"), "Main", 0, 0, 2560, 1440, true)};
        // Edges round outward. Left 1470.5 becomes 1470 and right 2750 stays 2750, giving width
        // 1280. Top 100.25 becomes 100 and bottom 819.75 becomes 820, giving height 720 and y =
        // 956 - 820 = 136.
        QTest::newRow("fractional frame is made integral outward")
            << ScreenList{screen("eDP-1", "Built-in", builtIn, true),
                          screen("DP-2", "Scaled", QRectF(1470.5, 100.25, 1279.5, 719.5), false)}
            << DisplayList{display(id("eDP-1"), "Built-in", 0, 0, 1470, 956, true),
                           display(id("DP-2"), "Scaled", 1470, 136, 1280, 720, false)};
        // Empty names are replaced by the screen's index in the list, so the ids hash "0" and "1".
        QTest::newRow("unnamed screens are numbered by position")
            << ScreenList{screen("", "A", builtIn, true), screen("", "B", QRectF(1470, 0, 1470, 956), false)}
            << DisplayList{display(id("0"), "A", 0, 0, 1470, 956, true),
                           display(id("1"), "B", 1470, 0, 1470, 956, false)};
        // With no primary, the first screen becomes the origin. DP-1 maps to (0, 0) and DP-2 to x
        // = 1100 - 100 = 1000, and both keep primary false.
        QTest::newRow("no screen marked primary") << ScreenList{screen("DP-1", "A", QRectF(100, 50, 1000, 800), false),
                                                                screen("DP-2", "B", QRectF(1100, 50, 1000, 800), false)}
                                                  << DisplayList{display(id("DP-1"), "A", 0, 0, 1000, 800, false),
                                                                 display(id("DP-2"), "B", 1000, 0, 1000, 800, false)};
    }
    void displaysFromScreens()
    {
        QFETCH(ScreenList, screens);
        QFETCH(DisplayList, expected);
        QCOMPARE(calibrationDisplaysFromScreens(screens), expected);

        // The same list comes through the platform layer when no fake layout is set.
        testing::ScopedScreens source(screens);
        // ScopedScreens feeds the list to the platform layer for this scope; no preview layout is
        // set here.
        QCOMPARE(connectedCalibrationDisplays(), expected);
    }

    // Only the two exact lower-case layout names select a fixed layout. An unset or empty
    // variable, a different case, a trailing space or an unknown name gives no override.
    void previewLayout_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isFake");
        QTest::addColumn<DisplayList>("expected");

        QTest::newRow("unset") << false << QString() << false << DisplayList{};
        QTest::newRow("empty") << true << QString() << false << DisplayList{};
        QTest::newRow("two-side-by-side") << true << QStringLiteral("two-side-by-side") << true << kSideBySide;
        QTest::newRow("two-stacked") << true << QStringLiteral("two-stacked") << true << kStacked;
        QTest::newRow("upper case") << true << QStringLiteral("TWO-STACKED") << false << DisplayList{};
        QTest::newRow("trailing space") << true << QStringLiteral("two-stacked ") << false << DisplayList{};
        QTest::newRow("unknown") << true << QStringLiteral("three-in-a-row") << false << DisplayList{};
    }
    void previewLayout()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(bool, isFake);
        QFETCH(DisplayList, expected);

        const ScreenList real{screen("eDP-1", "Real", QRectF(0, 0, 800, 600), true)};
        testing::ScopedScreens source(real);
        // Restores the environment when the row ends, so the layout variable does not leak into
        // other cases.
        testing::ScopedEnvironment env;
        if (set)
            env.set("QUILLMERE_PREVIEW_LAYOUT", value);
        else
            env.unset("QUILLMERE_PREVIEW_LAYOUT");

        const auto fake = previewLayoutOverride();
        QCOMPARE(fake.has_value(), isFake);
        if (isFake) {
            QCOMPARE(*fake, expected);
            QCOMPARE(connectedCalibrationDisplays(), expected); // the real screens are ignored
        } else {
            // With no override, the real screens are converted as usual.
            QCOMPARE(connectedCalibrationDisplays(), calibrationDisplaysFromScreens(real));
        }
    }

    // Parsing accepts only the exact raw strings. Padding, a different case or the enumerator's
    // own name give no scope.
    void sessionScope_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalScope>("scope");
        QTest::newRow("full") << QStringLiteral("full_multi_display")
                              << OptionalScope(CalibrationSessionScope::fullMultiDisplay);
        QTest::newRow("targeted") << QStringLiteral("targeted_update")
                                  << OptionalScope(CalibrationSessionScope::targetedUpdate);
        QTest::newRow("quality") << QStringLiteral("quality_refinement")
                                 << OptionalScope(CalibrationSessionScope::qualityRefinement);
        QTest::newRow("screen") << QStringLiteral("screen_refinement")
                                << OptionalScope(CalibrationSessionScope::screenRefinement);
        QTest::newRow("empty") << QString() << OptionalScope();
        QTest::newRow("trailing spaces") << QStringLiteral("targeted_update  ") << OptionalScope();
        QTest::newRow("other case") << QStringLiteral("Targeted_Update") << OptionalScope();
        QTest::newRow("case name") << QStringLiteral("targetedUpdate") << OptionalScope();
    }
    void sessionScope()
    {
        QFETCH(QString, text);
        QFETCH(OptionalScope, scope);
        QCOMPARE(parseSessionScope(text), scope);
        // For every accepted text, rawValue() must return the same text, so parsing and writing
        // round-trip.
        if (scope)
            QCOMPARE(rawValue(*scope), text);
    }

    // Expected text rounds the estimate to the nearest half minute. For example, 2 displays take
    // 96 s, which is 3.2 half minutes and shows as "about 1.5 min". Counts of 1 or fewer show
    // "under 1 min".
    void durationText_data()
    {
        QTest::addColumn<int>("displays");
        QTest::addColumn<QString>("text");
        QTest::newRow("-1") << -1 << QStringLiteral("under 1 min");
        QTest::newRow("0") << 0 << QStringLiteral("under 1 min");
        QTest::newRow("1") << 1 << QStringLiteral("under 1 min");
        QTest::newRow("2") << 2 << QStringLiteral("about 1.5 min");
        QTest::newRow("3") << 3 << QStringLiteral("about 2.5 min");
        QTest::newRow("4") << 4 << QStringLiteral("about 3 min");
        QTest::newRow("5") << 5 << QStringLiteral("about 4 min");
        QTest::newRow("6") << 6 << QStringLiteral("about 4.5 min");
        QTest::newRow("7") << 7 << QStringLiteral("about 5.5 min");   // 316 s: 10.53 half minutes
        QTest::newRow("8") << 8 << QStringLiteral("about 6 min");     // 360 s: exactly 12
        QTest::newRow("10") << 10 << QStringLiteral("about 7.5 min"); // 448 s: 14.9 half minutes
    }
    void durationText()
    {
        QFETCH(int, displays);
        QFETCH(QString, text);
        QCOMPARE(estimatedCalibrationDurationText(displays), text);
    }

    // Zero and one display both give 42 s. From two on, each added display adds 44 s.
    void durationEstimate()
    {
        QCOMPARE(calibrationDurationEstimate(0), 42.0);
        QCOMPARE(calibrationDurationEstimate(1), 42.0);
        QCOMPARE(calibrationDurationEstimate(2), 96.0);
        QCOMPARE(calibrationDurationEstimate(3), 140.0);
        QCOMPARE(calibrationDurationEstimate(4), 184.0);
    }

    // The runtime is found only as an executable file named Quillmere directly beside the
    // interpreter inside Quillmere.app/Contents/MacOS. A virtual environment, a deeper folder or a
    // different case in .app or Contents does not count.
    void packagedRuntime_data()
    {
        QTest::addColumn<QString>("interpreter");
        QTest::addColumn<QString>("runtimeFile");
        QTest::addColumn<RuntimeFile>("kind");
        QTest::addColumn<bool>("found");

        const QString bundled = QStringLiteral("Quillmere.app/Contents/MacOS/python3");
        const QString beside = QStringLiteral("Quillmere.app/Contents/MacOS/Quillmere");
        QTest::newRow("bundle with runtime") << bundled << beside << RuntimeFile::executable << true;
        QTest::newRow("bundle without runtime") << bundled << QString() << RuntimeFile::none << false;
        QTest::newRow("runtime not executable") << bundled << beside << RuntimeFile::plain << false;
        QTest::newRow("runtime is a folder") << bundled << beside << RuntimeFile::folder << false;
        QTest::newRow("virtual environment")
            << QStringLiteral("venv/bin/python3") << QStringLiteral("venv/bin/Quillmere") << RuntimeFile::executable
            << false;
        QTest::newRow("one folder deeper")
            << QStringLiteral("Quillmere.app/Contents/MacOS/py/python3")
            << QStringLiteral("Quillmere.app/Contents/MacOS/py/Quillmere") << RuntimeFile::executable << false;
        QTest::newRow("extension in upper case")
            << QStringLiteral("Quillmere.APP/Contents/MacOS/python3")
            << QStringLiteral("Quillmere.APP/Contents/MacOS/Quillmere") << RuntimeFile::executable << false;
        QTest::newRow("contents in lower case")
            << QStringLiteral("Quillmere.app/contents/MacOS/python3")
            << QStringLiteral("Quillmere.app/contents/MacOS/Quillmere") << RuntimeFile::executable << false;
    }
    void packagedRuntime()
    {
        QFETCH(QString, interpreter);
        QFETCH(QString, runtimeFile);
        QFETCH(RuntimeFile, kind);
        QFETCH(bool, found);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString python = root.filePath(interpreter);
        // Creates the interpreter's parent folders inside the temporary root before the file is
        // written.
        QVERIFY(QDir().mkpath(QFileInfo(python).path()));
        QVERIFY(writeFile(python, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // Rows without a runtime file leave the path empty; the none case writes nothing there.
        const QString runtime = runtimeFile.isEmpty() ? QString() : root.filePath(runtimeFile);
        switch (kind) {
        case RuntimeFile::none:
            break;
        case RuntimeFile::executable:
            QVERIFY(writeFile(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            break;
        case RuntimeFile::plain:
            QVERIFY(writeFile(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            break;
        case RuntimeFile::folder:
            QVERIFY(QDir().mkpath(runtime));
            break;
        }

        const std::optional<QString> executable = runtimeAppExecutable(python);
        QCOMPARE(executable.has_value(), found);
        if (found)
            QCOMPARE(QFileInfo(*executable).canonicalFilePath(), QFileInfo(runtime).canonicalFilePath());
    }

    void onboardingMarker()
    {
        const QString folder = paths::runtimeCacheDirectory();
        const QString marker = QDir(folder).filePath(QStringLiteral("onboarding_complete"));
        // Removes the folder first, so the call must create it as well as the marker.
        QDir(folder).removeRecursively();

        markOnboardingComplete();
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QFileInfo(marker).isFile());
        // The marker is an empty file.
        QCOMPARE(QFileInfo(marker).size(), 0);

        QFile stale(marker);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left over");
        stale.close();
        // Calling again over a marker that has content truncates it back to zero bytes.
        markOnboardingComplete();
        QCOMPARE(QFileInfo(marker).size(), 0);
    }

    void onboardingMarkerWithBlockedFolder()
    {
        // A file where the runtime folder belongs: nothing is written and nothing breaks.
        const QString folder = paths::runtimeCacheDirectory();
        QDir(folder).removeRecursively();
        // A regular file now sits at the runtime folder's path, so the marker's folder cannot be
        // created.
        QVERIFY(writeFile(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner, "not a folder"));
        markOnboardingComplete();
        QVERIFY(QFileInfo(folder).isFile());
        QFile file(folder);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The blocking file keeps its bytes: the call neither replaced nor wrote into it.
        QCOMPARE(file.readAll(), QByteArray("not a folder"));
        file.close();
        // Removed so the file does not block later cases that use the runtime folder.
        QVERIFY(QFile::remove(folder));
    }

private:
    // Writes bytes (by default a shell interpreter line) and sets the permissions. It returns
    // false if the write already failed the test or the permissions could not be set, so callers
    // can wrap it in QVERIFY.
    static bool writeFile(const QString &path, QFileDevice::Permissions permissions,
                          const QByteArray &bytes = "#!/bin/sh\n")
    {
        testing::writeFile(path, bytes);
        return !QTest::currentTestFailed() && QFile::setPermissions(path, permissions);
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationDisplays)
#include "tst_calibrationdisplays.moc"
