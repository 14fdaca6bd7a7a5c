/*
 * Checks how the origins functions choose the billing API and site origins from the info
 * dictionary and the environment, and how installID reads, keeps or replaces the install ID file.
 * The origin rows install a fake info dictionary through ScopedAppInfo and set or unset
 * environment variables through ScopedEnvironment. Each row then compares the results with either
 * an expected URL or the built-in default. The install ID rows seed the file with fileio before
 * calling installID, then check both the returned string and what is left on disk. The last case
 * turns the runtime folder into a plain file, so the ID can never be saved.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/AppInfo.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/ServiceOrigins.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace quillmere;
using quillmere::testing::ScopedEnvironment;

namespace {

// Matches only the uppercase, dash-separated UUID form. Every row that expects a freshly generated
// install ID checks the result against this pattern.
const QRegularExpression kUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

} // namespace

class TestServiceOrigins : public QObject
{
    Q_OBJECT

private slots:
    // A null QString column means the variable is unset, which is a different case from a variable
    // set to an empty or blank value. The rows show these rules. A plist value has its surrounding
    // whitespace trimmed. Any value that is not lowercase https (http, no scheme, "HTTPS") falls
    // back to the default unless QUILLMERE_ALLOW_DEV_OVERRIDES is exactly "1". The environment
    // value wins only when overrides are on and the value is not blank. Non-string and unparsable
    // values give the default.
    void originRules_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("allowOverrides"); // null: unset
        QTest::addColumn<QString>("envAPI");         // null: unset
        QTest::addColumn<QString>("expectedAPI");    // empty: the default

        // def is a null, and so empty, string; originRules maps any empty expected value to
        // defaultAPIOrigin().
        const QString def;
        QTest::newRow("nothing configured") << QVariantMap{} << QString() << QString() << def;
        QTest::newRow("https plist value") << QVariantMap{{"QuillmereBillingAPIOrigin", " https://api.example.test \n"}}
                                           << QString() << QString() << "https://api.example.test";
        QTest::newRow("http plist value without overrides")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "http://localhost:8080"}} << QString() << QString() << def;
        QTest::newRow("http plist value with overrides")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "http://localhost:8080"}} << "1" << QString()
            << "http://localhost:8080";
        QTest::newRow("no scheme without overrides")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "api.example.test"}} << QString() << QString() << def;
        QTest::newRow("no scheme with overrides")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "api.example.test"}} << "1" << QString() << "api.example.test";
        QTest::newRow("capitalised scheme without overrides")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "HTTPS://api.example.test"}} << QString() << QString() << def;
        // " 1 " with spaces does not switch overrides on, so the valid https environment value is
        // ignored and, with no plist value, the default is expected.
        QTest::newRow("override value must be exactly 1") << QVariantMap{} << " 1 "
                                                          << "https://env.example.test" << def;
        QTest::newRow("environment wins with overrides")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "https://plist.example.test"}} << "1"
            << "https://env.example.test"
            << "https://env.example.test";
        QTest::newRow("environment ignored without overrides")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "https://plist.example.test"}} << "0"
            << "https://env.example.test"
            << "https://plist.example.test";
        // With overrides on, an environment value of only spaces counts as absent, so resolution
        // falls through to the plist value.
        QTest::newRow("blank environment falls to plist")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "https://plist.example.test"}} << "1"
            << "   "
            << "https://plist.example.test";
        QTest::newRow("plist value not a string")
            << QVariantMap{{"QuillmereBillingAPIOrigin", 42}} << QString() << QString() << def;
        QTest::newRow("unparsable value")
            << QVariantMap{{"QuillmereBillingAPIOrigin", "https://exa mple.test"}} << "1" << QString() << def;
        // A true QuillmereSecureReleaseBuild drops both the plist value and the overridden
        // environment value.
        QTest::newRow("secure build ignores everything")
            << QVariantMap{{"QuillmereSecureReleaseBuild", true},
                           {"QuillmereBillingAPIOrigin", "https://plist.example.test"}}
            << "1"
            << "https://env.example.test" << def;
        // The secure flag counts only as a real Boolean; the string "true" leaves the plist value
        // in effect.
        QTest::newRow("secure flag must be a Boolean")
            << QVariantMap{{"QuillmereSecureReleaseBuild", "true"},
                           {"QuillmereBillingAPIOrigin", "https://plist.example.test"}}
            << QString() << QString() << "https://plist.example.test";
    }

    void originRules()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, allowOverrides);
        QFETCH(QString, envAPI);
        QFETCH(QString, expectedAPI);

        testing::ScopedAppInfo scopedInfo;
        scopedInfo.fake.setInfoDictionary(info);
        ScopedEnvironment env;
        // Unset the variable rather than setting it empty, so that the rows that expect a variable
        // to be absent really test absence.
        allowOverrides.isNull() ? env.unset("QUILLMERE_ALLOW_DEV_OVERRIDES")
                                : env.set("QUILLMERE_ALLOW_DEV_OVERRIDES", allowOverrides);
        envAPI.isNull() ? env.unset("QUILLMERE_BILLING_API") : env.set("QUILLMERE_BILLING_API", envAPI);

        // An empty expected value stands for the built-in default, so these rows keep working if
        // the default URL changes.
        const QUrl expected = expectedAPI.isEmpty() ? origins::defaultAPIOrigin() : QUrl(expectedAPI);
        QCOMPARE(origins::apiOrigin(), expected);
        // The site origin follows the same rules from its own keys, which are unset here
        // except in the secure row.
        QCOMPARE(origins::siteOrigin(), origins::defaultSiteOrigin());
    }

    void defaultsAreHttps()
    {
        // Both built-in defaults must use https, the same scheme that a plist value needs in order
        // to be accepted without overrides.
        QCOMPARE(origins::defaultAPIOrigin().scheme(), QStringLiteral("https"));
        QCOMPARE(origins::defaultSiteOrigin().scheme(), QStringLiteral("https"));
        QVERIFY(origins::defaultAPIOrigin().isValid());
    }

    // The site origin reads QuillmereBillingSiteOrigin and QUILLMERE_BILLING_SITE under the same
    // rules as the API origin, and the two never affect each other.
    void siteOriginReadsItsOwnKeys()
    {
        testing::ScopedAppInfo info;
        info.fake.setInfoDictionary({{"QuillmereBillingSiteOrigin", "https://site.example.test"}});
        ScopedEnvironment env;
        env.set("QUILLMERE_ALLOW_DEV_OVERRIDES", QStringLiteral("1"));
        QCOMPARE(origins::siteOrigin(), QUrl(QStringLiteral("https://site.example.test")));
        // Setting the variable after the first call and seeing the result change shows that
        // siteOrigin() reads its inputs again on every call instead of caching them.
        env.set("QUILLMERE_BILLING_SITE", QStringLiteral("http://127.0.0.1:9000"));
        QCOMPARE(origins::siteOrigin(), QUrl(QStringLiteral("http://127.0.0.1:9000")));
        // Only site keys are set, so the API origin must still be the default.
        QCOMPARE(origins::apiOrigin(), origins::defaultAPIOrigin());
    }

    // A null QByteArray means no file is written, while QByteArray("") writes a zero-length file.
    // The expected column is empty whenever a new UUID should be generated and saved over the
    // file. Surrounding whitespace is trimmed, and tokens made of letters, digits, '_', '.' and
    // '-' are kept. A token with a CR/LF or an inner space is replaced, and so is one longer than
    // 64 characters: 64 'a's are kept, while 65 are replaced.
    void installIDFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("expected");   // empty: a new UUID that replaces the file

        QTest::newRow("missing file") << QByteArray() << QString();
        QTest::newRow("newline trimmed") << QByteArray("ABC-123\n") << "ABC-123";
        QTest::newRow("blank") << QByteArray(" \n\t") << QString();
        QTest::newRow("empty") << QByteArray("") << QString();
        QTest::newRow("foreign token kept") << QByteArray("device_01.a-b") << "device_01.a-b";
        QTest::newRow("header injection replaced") << QByteArray("abc\r\nX-Evil: 1") << QString();
        QTest::newRow("space inside replaced") << QByteArray("two words") << QString();
        QTest::newRow("too long replaced") << QByteArray(65, 'a') << QString();
        QTest::newRow("64 characters kept") << QByteArray(64, 'a') << QString(64, QLatin1Char('a'));
    }

    void installIDFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);

        const QString path = paths::deviceInstallIDFileURL();
        // Remove any file left by an earlier row, so that the "missing file" row really starts
        // without one.
        QFile::remove(path);
        if (!content.isNull()) {
            // The cache folder may not exist yet, and the atomic write needs its parent folder.
            QVERIFY(fileio::ensureDirectory(paths::runtimeCacheDirectory()));
            QVERIFY(fileio::writeFileAtomically(path, content));
        }
        const QString id = origins::installID();
        if (expected.isEmpty()) {
            // A generated ID must be written back and then returned again by the next call, which
            // reads the saved file.
            QVERIFY2(kUuid.match(id).hasMatch(), qPrintable(id));
            QCOMPARE(fileio::readFile(path), std::optional<QByteArray>(id.toUtf8()));
            QCOMPARE(origins::installID(), id);
        } else {
            // A kept ID leaves the file byte-for-byte as it was, so "ABC-123\n" keeps its newline
            // on disk even though the returned ID is trimmed.
            QCOMPARE(id, expected);
            QCOMPARE(fileio::readFile(path), std::optional<QByteArray>(content));
        }
    }

    // When the ID cannot be saved, installID still returns a valid UUID, but a new one on each
    // call, so the two results differ.
    void installIDWithAnUnwritableFolder()
    {
        // Make the shared runtime folder a plain file: nothing can be written below it.
        const QString runtime = paths::runtimeCacheDirectory();
        QDir(runtime).removeRecursively();
        QFile r(runtime);
        QVERIFY(r.open(QIODevice::WriteOnly));
        r.close();
        const QString first = origins::installID();
        const QString second = origins::installID();
        QVERIFY(kUuid.match(first).hasMatch());
        QVERIFY(kUuid.match(second).hasMatch());
        QVERIFY(first != second);
        // Delete the placeholder file so that later tests can create the runtime folder again.
        QFile::remove(runtime);
    }
};

QUILLMERE_TEST_MAIN(TestServiceOrigins)
#include "tst_serviceorigins.moc"
