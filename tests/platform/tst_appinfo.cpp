/*
 * Checks the property-list reader and the bundle rules of AppInfo. parsePropertyList turns plist
 * XML into QVariant values, and it refuses input that is malformed or nested far too deeply.
 * AppInfo::forExecutable reads Contents/Info.plist when the executable sits in
 * X.app/Contents/MacOS; a bare executable gets the compiled-in dictionary instead.
 * bundleMainExecutable and appBundleForExecutable are checked on their own. Each test builds its
 * input in memory or in its own QTemporaryDir, so no test relies on another's state.
 */
#include "TestSupport.h"
#include "platform/AppInfo.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QTemporaryDir>

using namespace quillmere::platform;

class TestAppInfo : public QObject
{
    Q_OBJECT

private slots:
    void propertyListValues()
    {
        // One key for each scalar kind the reader must map: string, true, integer, real, and an
        // array mixing a string with false.
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<plist version=\"1.0\"><dict>\n"
                               "  <key>CFBundleIdentifier</key><string>com.quillmere.app</string>\n"
                               "  <key>QuillmereSecureReleaseBuild</key><true/>\n"
                               "  <key>Count</key><integer>42</integer>\n"
                               "  <key>Ratio</key><real>0.5</real>\n"
                               "  <key>List</key><array><string>a</string><false/></array>\n"
                               "</dict></plist>";
        const auto value = parsePropertyList(xml);
        QVERIFY(value);
        const QVariantMap map = value->toMap();
        QCOMPARE(map.value("CFBundleIdentifier").toString(), QStringLiteral("com.quillmere.app"));
        // The type is checked as well as the value, because a string "true" would also pass
        // toBool(); this proves <true/> becomes a real bool.
        QCOMPARE(map.value("QuillmereSecureReleaseBuild").typeId(), QMetaType::Bool);
        QCOMPARE(map.value("QuillmereSecureReleaseBuild").toBool(), true);
        QCOMPARE(map.value("Count").toLongLong(), 42);
        QCOMPARE(map.value("Ratio").toDouble(), 0.5);
        // The parentheses keep the brace list's comma from splitting the QCOMPARE macro arguments.
        QCOMPARE(map.value("List").toList(), (QVariantList{QStringLiteral("a"), false}));
    }

    void malformedPropertyLists_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // A null QByteArray, so the parser gets no bytes at all.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a plist") << QByteArray("<html/>");
        QTest::newRow("truncated") << QByteArray("<plist><dict><key>a</key><string>b");
        // A key with nothing after it must fail the whole parse rather than map to an invalid
        // QVariant.
        QTest::newRow("key without value") << QByteArray("<plist><dict><key>a</key></dict></plist>");
        QTest::newRow("bad integer") << QByteArray("<plist><integer>x</integer></plist>");
    }

    void malformedPropertyLists()
    {
        QFETCH(QByteArray, xml);
        // Every row must give an empty result; no partial value comes back from bad input.
        QVERIFY(!parsePropertyList(xml));
    }

    // Any bundle a process of this user runs from is read (running applications, host
    // detection): absurd nesting is refused, not a stack overflow.
    void nestingDepth_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("deep but sane") << 500 << true;
        // 500 levels parse and 300000 are refused, so the depth limit lies somewhere between the
        // two rows.
        QTest::newRow("hundreds of thousands of levels") << 300000 << false;
    }

    void nestingDepth()
    {
        QFETCH(int, levels);
        QFETCH(bool, parsed);
        for (const char *kind : {"array", "dict"}) {
            // A dict level needs a key before its nested value, so it opens with
            // <dict><key>k</key>, while an array level is just <array>.
            const QByteArray open = kind == QByteArray("array") ? "<array>" : "<dict><key>k</key>";
            const QByteArray close = kind == QByteArray("array") ? "</array>" : "</dict>";
            // With 2 array levels this gives <plist
            // version="1.0"><array><array><true/></array></array></plist>.
            const QByteArray xml =
                "<plist version=\"1.0\">" + open.repeated(levels) + "<true/>" + close.repeated(levels) + "</plist>";
            const auto value = parsePropertyList(xml);
            // Arrays and dicts must both pass or both fail at the same depth.
            QCOMPARE(value.has_value(), parsed);
        }
    }

    void bundledExecutableReadsItsInfoPlist()
    {
        QTemporaryDir tmp;
        const QString app = tmp.path() + QStringLiteral("/Quillmere.app");
        // Only folders are made and no executable file exists, so forExecutable decides from the
        // path and Info.plist alone.
        QDir().mkpath(app + QStringLiteral("/Contents/MacOS"));
        QFile plist(app + QStringLiteral("/Contents/Info.plist"));
        QVERIFY(plist.open(QIODevice::WriteOnly));
        plist.write("<plist><dict><key>CFBundleShortVersionString</key><string>2.3.4</string></dict></plist>");
        plist.close();

        const AppInfo info = AppInfo::forExecutable(app + QStringLiteral("/Contents/MacOS/Quillmere"));
        QVERIFY(info.isAppBundle());
        // The bundle path is the .app folder, three levels above the executable.
        QCOMPARE(info.bundlePath(), app);
        // The resource path is derived from the bundle even though that folder was never created.
        QCOMPARE(info.resourcePath(), app + QStringLiteral("/Contents/Resources"));
        QCOMPARE(info.infoValue(QStringLiteral("CFBundleShortVersionString")).toString(), QStringLiteral("2.3.4"));
        // A key missing from the bundle's own Info.plist reads as invalid; the compiled
        // dictionary, which has this key, is not consulted.
        QVERIFY(!info.infoValue(QStringLiteral("QuillmereSecureReleaseBuild")).isValid());
    }

    void bareExecutableUsesCompiledValues()
    {
        const AppInfo info = AppInfo::forExecutable(QStringLiteral("/opt/x/bin/quillmere-onboarding"));
        QVERIFY(!info.isAppBundle());
        // Outside a bundle, bundlePath is just the executable's folder.
        QCOMPARE(info.bundlePath(), QStringLiteral("/opt/x/bin"));
        QCOMPARE(info.infoDictionary(), AppInfo::compiledInfoDictionary());
        // The compiled dictionary carries the release flag as a bool and a non-empty version
        // string.
        QCOMPARE(info.infoValue(QStringLiteral("QuillmereSecureReleaseBuild")).typeId(), QMetaType::Bool);
        QVERIFY(!info.infoValue(QStringLiteral("CFBundleShortVersionString")).toString().isEmpty());
    }

    void mainExecutableOfABundle_data()
    {
        // A null byte array means no file is written, which is different from an empty file.
        QTest::addColumn<QByteArray>("plist"); // null: no Info.plist
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << QByteArray(
                                      "<plist><dict><key>CFBundleExecutable</key><string>Host</string></dict></plist>")
                               << "Host";
        QTest::newRow("no plist") << QByteArray() << "Quillmere";
        QTest::newRow("no key") << QByteArray("<plist><dict/></plist>") << "Quillmere";
        // A name containing .. that would leave Contents/MacOS is rejected, and the fallback path
        // is used.
        QTest::newRow("name leading out")
            << QByteArray("<plist><dict><key>CFBundleExecutable</key><string>../../evil</string></dict></plist>")
            << "Quillmere";
    }

    void mainExecutableOfABundle()
    {
        QFETCH(QByteArray, plist);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString app = tmp.path() + QStringLiteral("/Quillmere.app");
        QDir().mkpath(app + QStringLiteral("/Contents"));
        // isNull, not isEmpty, is what picks the "no plist" row.
        if (!plist.isNull()) {
            QFile file(app + QStringLiteral("/Contents/Info.plist"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(plist);
        }
        QCOMPARE(bundleMainExecutable(app), app + QStringLiteral("/Contents/MacOS/") + expected);
    }

    void folderRulesForBundles_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("bundle");
        // The executable's folder must be MacOS, inside Contents, inside a folder ending in .app;
        // if any of these fails, the result is an empty string.
        QTest::newRow("bundled") << "/A/Q.app/Contents/MacOS/q"
                                 << "/A/Q.app";
        QTest::newRow("not .app") << "/A/Q/Contents/MacOS/q"
                                  << "";
        QTest::newRow("not Contents") << "/A/Q.app/Other/MacOS/q"
                                      << "";
        QTest::newRow("not MacOS") << "/A/Q.app/Contents/bin/q"
                                   << "";
        // For a bundle nested in another, the innermost .app is the one returned, not the outer
        // H.app.
        QTest::newRow("nested helper") << "/A/H.app/Contents/Resources/S.app/Contents/MacOS/s"
                                       << "/A/H.app/Contents/Resources/S.app";
    }

    void folderRulesForBundles()
    {
        QFETCH(QString, exe);
        QFETCH(QString, bundle);
        QCOMPARE(appBundleForExecutable(exe), bundle);
    }
};

QUILLMERE_TEST_MAIN(TestAppInfo)
#include "tst_appinfo.moc"
