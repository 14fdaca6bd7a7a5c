/*
 * Checks how login items are written. desktopEntryExecValue quotes arguments into a desktop-entry
 * Exec value, and autostartDesktopEntry and launchAgentPropertyList build the two file formats.
 * serializePropertyList must write property-list XML that parsePropertyList reads back unchanged,
 * or else refuse the value. loginItemFolder and loginItemPath place the files using HOME and
 * XDG_CONFIG_HOME. The Exec cases trace two layers: each argument is quoted first, then
 * backslashes in that quoted text are doubled under the string value rules.
 */
#include "TestSupport.h"
#include "platform/LoginItem.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

using namespace quillmere::platform;
using quillmere::testing::ScopedEnvironment;

class TestLoginItem : public QObject
{
    Q_OBJECT

private slots:
    void execValueQuotesEachArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("exec");
        // Plain arguments stay unquoted.
        QTest::newRow("plain") << QStringList{"/usr/bin/open", "/Applications/Quillmere.app"}
                               << "/usr/bin/open /Applications/Quillmere.app";
        // A space forces quotes around that argument only.
        QTest::newRow("space") << QStringList{"/usr/bin/open", "/home/a b/Quillmere.app"}
                               << "/usr/bin/open \"/home/a b/Quillmere.app\"";
        // The escapes of the quoting are backslashes, so the string value rules double them.
        QTest::newRow("double quote, dollar, backquote") << QStringList{"/x/a\"b$c`d"} << "\"/x/a\\\\\"b\\\\$c\\\\`d\"";
        // A backslash is escaped by the quoting and again by the string value rules.
        QTest::newRow("backslash") << QStringList{"/x/a\\b"} << "\"/x/a\\\\\\\\b\"";
        // A percent sign is always doubled, so "/x/100%" becomes "/x/100%%" and a launcher never
        // takes it for a field code.
        QTest::newRow("percent is never a field code") << QStringList{"/x/100%"} << "/x/100%%";
        // The percent sign is doubled inside quotes too.
        QTest::newRow("percent inside quotes") << QStringList{"/x/a b%f"} << "\"/x/a b%%f\"";
        // Each of these characters makes its own argument quoted.
        QTest::newRow("reserved characters")
            << QStringList{"/x/a;b", "c(d)", "e~f", "g#h"} << "\"/x/a;b\" \"c(d)\" \"e~f\" \"g#h\"";
        // A single quote only needs double quotes around it, with no escape.
        QTest::newRow("single quote") << QStringList{"/x/it's"} << "\"/x/it's\"";
        // A newline becomes backslash and n inside quotes, which is the string value escape for
        // it.
        QTest::newRow("newline") << QStringList{"/x/a\nb"} << "\"/x/a\\nb\"";
        // An empty argument is kept as "" so it does not vanish.
        QTest::newRow("empty argument") << QStringList{"/usr/bin/open", ""} << "/usr/bin/open \"\"";
        // Non-ASCII letters need no quoting.
        QTest::newRow("non-ASCII") << QStringList{"/Users/zoë/Quillmere.app"} << "/Users/zoë/Quillmere.app";
    }

    void execValueQuotesEachArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, exec);
        QCOMPARE(desktopEntryExecValue(arguments), exec);
    }

    // Undo the two layers the way a desktop reads them and get the arguments back.
    void execValueRoundTripsThroughAShell()
    {
        // One argument for each kind of shell-special character; none contains a newline, since
        // the output is split on newlines.
        const QStringList arguments{"/tmp/a b", "q\"u`o$t\\e", "it's", "x;y|z&w", "(p)", "~", "*?", "#h", "<>"};
        QString value = desktopEntryExecValue(arguments);
        // The string value rules: "\\" is one backslash (nothing else here is escaped).
        value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        // Within double quotes a POSIX shell undoes exactly the escapes the Exec quoting adds.
        QProcess sh;
        // printf prints each argument the shell parsed on a line of its own, so the output lines
        // give back the argument list.
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' ") + value});
        QVERIFY(sh.waitForFinished());
        // SkipEmptyParts drops the empty piece after the final newline.
        QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), arguments);
    }

    void autostartEntryContent()
    {
        // The exact bytes: key order, the label used as Name, and a closing newline.
        QCOMPARE(autostartDesktopEntry(QStringLiteral("com.quillmere.app.open-at-login"),
                                       {QStringLiteral("/usr/bin/open"), QStringLiteral("/opt/My Apps/Quillmere.app")}),
                 QByteArray("[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=com.quillmere.app.open-at-login\n"
                            "Exec=/usr/bin/open \"/opt/My Apps/Quillmere.app\"\n"));
    }

    void launchAgentContent()
    {
        const auto bytes = launchAgentPropertyList(QStringLiteral("com.quillmere.app.open-at-login"),
                                                   {QStringLiteral("/usr/bin/open"), QStringLiteral("/A & B/Q.app")});
        QVERIFY(bytes);
        QVERIFY(bytes->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist"));
        // The ampersand is escaped as &amp; in the XML.
        QVERIFY(bytes->contains("<string>/A &amp; B/Q.app</string>"));
        const auto parsed = parsePropertyList(*bytes);
        QVERIFY(parsed);
        // Besides the label and arguments, the agent runs at load, is not kept alive, and is
        // limited to Aqua sessions.
        QCOMPARE(parsed->toMap(), (QVariantMap{{"Label", QStringLiteral("com.quillmere.app.open-at-login")},
                                               {"ProgramArguments", QVariantList{QStringLiteral("/usr/bin/open"),
                                                                                 QStringLiteral("/A & B/Q.app")}},
                                               {"RunAtLoad", true},
                                               {"KeepAlive", false},
                                               {"LimitLoadToSessionType", QVariantList{QStringLiteral("Aqua")}}}));
    }

    void propertyListWriterRoundTrips()
    {
        // Covers XML-special text, a 40-bit integer, a UTC date, raw bytes including 0x00 and
        // 0xff, and empty containers nested inside others.
        const QVariantMap value{
            {"string", QStringLiteral("<tag> & \"quotes\" ü")},
            {"integer", qlonglong(-42)},
            {"big", qlonglong(1) << 40},
            {"real", 0.25},
            {"true", true},
            {"false", false},
            {"date", QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC)},
            {"data", QByteArray("\x00\x01\xff", 3)},
            {"nested", QVariantList{QVariantMap{{"k", QVariantList{}}}, QStringLiteral("")}},
            {"empty dict", QVariantMap{}},
        };
        const auto bytes = serializePropertyList(value);
        QVERIFY(bytes);
        const auto parsed = parsePropertyList(*bytes);
        QVERIFY(parsed);
        // Comparing the whole map checks types too, for example that the bytes come back as
        // QByteArray and not as a string.
        QCOMPARE(parsed->toMap(), value);
    }

    void propertyListWriterRefusesOtherTypes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("invalid") << QVariant();
        // An unsupported value nested anywhere refuses the whole property list.
        QTest::newRow("point inside a dict") << QVariant(QVariantMap{{"p", QPoint(1, 2)}});
        // Infinity has no real value in a property list.
        QTest::newRow("infinite real") << QVariant(QVariantList{qInf()});
        QTest::newRow("invalid date") << QVariant(QDateTime());
    }

    void propertyListWriterRefusesOtherTypes()
    {
        QFETCH(QVariant, value);
        QVERIFY(!serializePropertyList(value));
    }

    void foldersFollowTheEnvironment_data()
    {
        QTest::addColumn<QString>("xdgConfigHome");
        QTest::addColumn<QString>("autostart");
        QTest::newRow("set") << "/cfg"
                             << "/cfg/autostart";
        QTest::newRow("unset") << QString() << "/h/.config/autostart";
        // A relative XDG_CONFIG_HOME is ignored and HOME/.config is used instead.
        QTest::newRow("relative is ignored") << "cfg"
                                             << "/h/.config/autostart";
    }

    void foldersFollowTheEnvironment()
    {
        QFETCH(QString, xdgConfigHome);
        QFETCH(QString, autostart);
        // Restores the changed variables when the test ends.
        ScopedEnvironment env;
        env.set("HOME", QStringLiteral("/h"));
        if (xdgConfigHome.isNull())
            env.unset("XDG_CONFIG_HOME");
        else
            env.set("XDG_CONFIG_HOME", xdgConfigHome);
        QCOMPARE(loginItemFolder(LoginItemFormat::xdgAutostart), autostart);
        QCOMPARE(loginItemPath(LoginItemFormat::xdgAutostart, QStringLiteral("x.y")), autostart + "/x.y.desktop");
        // The launch-agent folder comes from HOME alone, whatever XDG_CONFIG_HOME says.
        QCOMPARE(loginItemPath(LoginItemFormat::launchAgent, QStringLiteral("x.y")),
                 QStringLiteral("/h/Library/LaunchAgents/x.y.plist"));
    }
};

QUILLMERE_TEST_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
