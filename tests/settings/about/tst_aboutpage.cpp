/*
 * Tests the About settings page against the real services it is built from: configuration,
 * telemetry, crash reporting, the updater manager and launch at login. init recreates those
 * services before each test and cleanup resets them in reverse order. setApp supplies the
 * application's info dictionary and release manifest from a temporary bundle folder, and makePage
 * builds a fresh page over whatever services exist at that moment. Tests drive the page by clicks
 * or direct calls, then check labels, switches, files written to the shared runtime paths, and
 * URLs caught by UrlCatcher. renderStates only saves images for people to look at.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "UrlCatcher.h"
#include "components/FittedLabel.h"
#include "components/SettingsSwitch.h"
#include "platform/AppInfo.h"
#include "platform/CrashReportingClient.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedPaths.h"
#include "services/CrashReporter.h"
#include "services/DesktopTelemetry.h"
#include "services/LaunchAtLoginManager.h"
#include "services/UpdaterManager.h"
#include "settings/about/AboutPageTexts.h"
#include "settings/about/AboutPageView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quillmere;
using testing::jsonObjectInFile;
using testing::ScopedEnvironment;
using testing::UrlCatcher;
using testing::writeFile;

namespace {

// Builds one manifest entry as JSON text. notes is spliced in raw, so callers pass a JSON array:
// release("1.4.0", "2026-03-05", "[]") gives an entry with no notes. The other fields are fixed.
QByteArray release(const QByteArray &version, const QByteArray &date, const QByteArray &notes)
{
    return R"({"version": ")" + version + R"(", "date": ")" + date +
           R"(", "channel": "beta", "download_url": "u", "minimum_macos": "13.0", "notes": )" + notes + "}";
}

// Collects each label's text in order, for any label type with text().
template<typename Label>
QStringList texts(const QList<Label *> &labels)
{
    QStringList list;
    for (const Label *label : labels)
        list << label->text();
    return list;
}

} // namespace

class TestAboutPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bundle;
    // Holds the faked application info. linkImagesAndFallbacks resets it so the page sees the
    // bundle beside the test.
    std::unique_ptr<testing::ScopedAppInfo> m_app;
    // Checked directly for started or stopped. It is a plain member that outlives every
    // CrashReporter made over it.
    platform::LocalCrashReportingClient m_crashClient;
    // The application's one configuration manager: the page edits it and crash
    // reporting follows it.
    std::unique_ptr<ConfigManager> m_config;
    // init creates these in dependency order and cleanup resets them in reverse, so the crash
    // reporter goes before the configuration it was given by reference.
    std::unique_ptr<DesktopTelemetry> m_telemetry;
    std::unique_ptr<CrashReporter> m_crashReporter;
    std::unique_ptr<UpdaterManager> m_updater;
    std::unique_ptr<LaunchAtLoginManager> m_login;

    // The application's bundle is a temporary folder: its info and its manifest are the
    // test's to choose.
    void setApp(const QVariantMap &info, const QByteArray &manifest = {})
    {
        // Deleted first so that a call without a manifest leaves none from an earlier call. A null
        // manifest writes no file, while an empty one would write an empty file.
        QFile::remove(m_bundle.filePath(QStringLiteral("release-manifest.json")));
        if (!manifest.isNull())
            writeFile(m_bundle.filePath(QStringLiteral("release-manifest.json")), manifest);
        m_app = std::make_unique<testing::ScopedAppInfo>();
        // An executable name inside the bundle folder, so the manifest and images are looked for
        // in that folder.
        m_app->fake = platform::AppInfo::forExecutable(m_bundle.filePath(QStringLiteral("quillmere-onboarding")));
        m_app->fake.setInfoDictionary(info);
    }

    // The page gets non-owning pointers to the current services, so it must be gone before cleanup
    // resets them; each test keeps it in a local that is destroyed first.
    std::unique_ptr<AboutPageView> makePage()
    {
        auto page = std::make_unique<AboutPageView>(AppContext{.configManager = m_config.get(),
                                                               .launchAtLoginManager = m_login.get(),
                                                               .updaterManager = m_updater.get(),
                                                               .telemetry = m_telemetry.get()});
        page->resize(520, 900);
        return page;
    }

    void writeUpdateState(const QByteArray &bytes) { writeFile(paths::updateStateFileURL(), bytes); }

private slots:
    void init()
    {
        setApp({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")}});
        // The state, request and config files live at shared runtime paths rather than in a
        // temporary folder. They are deleted before the services that read them are built.
        QFile::remove(paths::updateStateFileURL());
        QFile::remove(paths::updateRequestFileURL());
        QFile::remove(paths::configFileURL());
        m_config = std::make_unique<ConfigManager>();
        m_telemetry = std::make_unique<DesktopTelemetry>(QUrl(QStringLiteral("http://127.0.0.1:9/events")));
        m_crashReporter = std::make_unique<CrashReporter>(*m_config, m_crashClient);
        m_updater = std::make_unique<UpdaterManager>(paths::updateStateFileURL(), paths::updateRequestFileURL());
        m_login = std::make_unique<LaunchAtLoginManager>();
    }

    // Each test's page is already destroyed by now; the services then go in the reverse of init's
    // order.
    void cleanup()
    {
        m_login.reset();
        m_updater.reset();
        m_crashReporter.reset();
        m_telemetry.reset();
        m_config.reset();
        m_app.reset();
    }

    // The QVariant columns let a row leave a key out, as an invalid variant, or give a non-string.
    // The title keeps a leading V as written, but the subject always adds v, giving vV2.0. DEV,
    // blanks and non-text fall back to this build, and the subject then uses build plus the
    // trimmed build number, or dev when there is none.
    void versionTextsAndMail_data()
    {
        QTest::addColumn<QVariant>("shortVersion");
        QTest::addColumn<QVariant>("build");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subject");

        QTest::newRow("version") << QVariant("1.4.0") << QVariant("812") << "Included in v1.4.0"
                                 << "Quillmere%20Feedback%20(v1.4.0)";
        QTest::newRow("padded version") << QVariant(" 1.4.0\n") << QVariant() << "Included in v1.4.0"
                                        << "Quillmere%20Feedback%20(v1.4.0)";
        QTest::newRow("capital V") << QVariant("V2.0") << QVariant() << "Included in V2.0"
                                   << "Quillmere%20Feedback%20(vV2.0)";
        QTest::newRow("dev with a build") << QVariant("DEV") << QVariant(" 812 ") << "Included in this build"
                                          << "Quillmere%20Feedback%20(vbuild%20812)";
        QTest::newRow("neither") << QVariant() << QVariant() << "Included in this build"
                                 << "Quillmere%20Feedback%20(vdev)";
        QTest::newRow("blanks") << QVariant("  ") << QVariant("\n") << "Included in this build"
                                << "Quillmere%20Feedback%20(vdev)";
        QTest::newRow("not text") << QVariant(14) << QVariant(812) << "Included in this build"
                                  << "Quillmere%20Feedback%20(vdev)";
    }

    // Both mail actions pass through the catcher in call order. Feedback carries the version
    // subject and support a fixed one, and both share the same greeting body with %0A line breaks.
    void versionTextsAndMail()
    {
        QFETCH(QVariant, shortVersion);
        QFETCH(QVariant, build);
        QFETCH(QString, subject);
        QVariantMap info;
        if (shortVersion.isValid())
            info.insert(QStringLiteral("CFBundleShortVersionString"), shortVersion);
        if (build.isValid())
            info.insert(QStringLiteral("CFBundleVersion"), build);
        setApp(info);
        auto page = makePage();
        QTEST(page->releaseNotesTitleLabel()->text(), "title");

        UrlCatcher catcher({QStringLiteral("mailto")});
        page->sendFeedbackMail();
        page->contactSupport();
        QCOMPARE(catcher.opened.size(), 2);
        const QString body = QStringLiteral("&body=Hi%20Quillmere%20team,%0A%0A");
        QCOMPARE(QString::fromUtf8(catcher.opened[0].toEncoded()),
                 "mailto:" + about::feedbackMailAddress() + "?subject=" + subject + body);
        QCOMPARE(QString::fromUtf8(catcher.opened[1].toEncoded()),
                 "mailto:" + about::supportMailAddress() + "?subject=Quillmere%20Support" + body);
    }

    void displayVersionAndEncoding()
    {
        // displayVersion trims and adds v only when it is missing; a blank string comes back
        // untouched.
        QCOMPARE(about::displayVersion(QStringLiteral("1.4.0")), QStringLiteral("v1.4.0"));
        QCOMPARE(about::displayVersion(QStringLiteral(" v1.4 ")), QStringLiteral("v1.4"));
        QCOMPARE(about::displayVersion(QStringLiteral("  ")), QStringLiteral("  "));
        // Unreserved and sub-delimiter characters are kept. Space, #, %, quote, angle and square
        // brackets are encoded, and é becomes its two UTF-8 bytes.
        QCOMPARE(about::percentEncodeMailComponent(QStringLiteral("a-Z_0.~!$&'()*+,/:;=?@ #%\"<>[]\u00e9")),
                 QStringLiteral("a-Z_0.~!$&'()*+,/:;=?@%20%23%25%22%3C%3E%5B%5D%C3%A9"));
        // A blank address, empty text, text without a scheme or a URL with a space in its host
        // gives no URL.
        QVERIFY(!about::composeMailURL(QStringLiteral("  "), QStringLiteral("x")));
        QVERIFY(!about::linkURL(QString()));
        QVERIFY(!about::linkURL(QStringLiteral("no scheme here")));
        QVERIFY(!about::linkURL(QStringLiteral("https://exa mple.com/")));
    }

    void analyticsOffStopsEverythingAtOnce()
    {
        testing::ScopedEnvironment environment;
        // A crash-reporting DSN is set so that refreshCrashReporting has something to start with.
        environment.set(CrashReporter::kDSNEnvironmentVariable, QStringLiteral("https://key@reports.quillmere.test/1"));
        // A second setting is turned on alongside analytics so the later save can be checked to
        // keep it.
        m_config->editConfig([](QuillmereAppConfig &c) {
            c.analytics_enabled = true;
            c.mic_mode = QStringLiteral("continuous");
        });
        m_config->updateConfig();
        // The spy is made after updateConfig; the save finishes asynchronously, so the wait still
        // catches it.
        QSignalSpy saved(m_config.get(), &ConfigManager::saveFinished);
        QVERIFY(saved.wait(5000));
        m_crashReporter->refreshCrashReporting();
        QVERIFY(m_crashClient.isStarted());
        // Events queued before any choice was made.
        writeFile(m_telemetry->pendingEventsURL(), "{\"events\":[]}\n");

        auto page = makePage();
        QVERIFY(page->analyticsSwitch()->isOn());
        QTest::mouseClick(page->analyticsSwitch(), Qt::LeftButton);
        // At once, before the save has reached anything.
        QVERIFY(!m_crashClient.isStarted());
        QCOMPARE(m_telemetry->consentOverride(), std::optional<bool>(false));
        // Once telemetry's file work is done, turning consent off has deleted the pending events
        // file.
        QVERIFY(m_telemetry->waitForQueuedWrites());
        QVERIFY(!QFile::exists(m_telemetry->pendingEventsURL()));
        QVERIFY(!page->analyticsSwitch()->isOn());
        QVERIFY(saved.wait(5000));
        const QJsonObject written = jsonObjectInFile(paths::configFileURL());
        QCOMPARE(written.value(QStringLiteral("analytics_enabled")), QJsonValue(false));
        QCOMPARE(written.value(QStringLiteral("mic_mode")), QJsonValue(QStringLiteral("continuous")));
        // The saved config must be readable and writable by its owner only.
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(paths::configFileURL()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // On again: crash reporting starts at once; nothing queued is touched.
        writeFile(m_telemetry->pendingEventsURL(), "{\"events\":[]}\n");
        QTest::mouseClick(page->analyticsSwitch(), Qt::LeftButton);
        QVERIFY(m_crashClient.isStarted());
        QCOMPARE(m_telemetry->consentOverride(), std::optional<bool>(true));
        QVERIFY(m_telemetry->waitForQueuedWrites());
        QVERIFY(QFile::exists(m_telemetry->pendingEventsURL()));
    }

    void loginItemAvailability()
    {
        auto page = makePage();
        // No host application and no login item.
        QVERIFY(!page->loginSwitch()->isEnabled());
        QVERIFY(!page->loginSwitch()->isOn());
        QCOMPARE(page->loginDetailLabel()->text(), QStringLiteral("Available when Quillmere is installed"));

        // A login item already there: enabled, so that it can be turned off.
        writeFile(m_login->loginItemFileURL(), "[Desktop Entry]\nType=Application\n");
        // The page already built follows the manager's refresh without being rebuilt.
        m_login->refreshLaunchAtLogin();
        QVERIFY(page->loginSwitch()->isEnabled());
        QVERIFY(page->loginSwitch()->isOn());
        QCOMPARE(page->loginDetailLabel()->text(), QStringLiteral("Start Quillmere when your computer logs in"));
        QTest::mouseClick(page->loginSwitch(), Qt::LeftButton);
        // Clicking the switch while it is on deletes the item file itself.
        QVERIFY(!QFile::exists(m_login->loginItemFileURL()));
        QVERIFY(!page->loginSwitch()->isOn());

        // Turning it on without a host application fails and snaps back.
        page->setLaunchAtLogin(true);
        QVERIFY(!page->loginSwitch()->isOn());
    }

    void automaticUpdatesSwitch()
    {
        writeUpdateState(R"({"automatic_updates_enabled": true, "automatic_updates_available": true})");
        // The manager is shared, so it rereads the new file before the page is built over it.
        m_updater->reloadUpdateState();
        auto page = makePage();
        QVERIFY(page->automaticUpdatesSwitch()->isEnabled());
        // The click writes a set_automatic_updates request with enabled false and turns the switch
        // off before the runtime has answered.
        QTest::mouseClick(page->automaticUpdatesSwitch(), Qt::LeftButton);
        const QJsonObject request = jsonObjectInFile(paths::updateRequestFileURL());
        QCOMPARE(request.value(QStringLiteral("action")).toString(), QStringLiteral("set_automatic_updates"));
        QCOMPARE(request.value(QStringLiteral("enabled")), QJsonValue(false));
        QVERIFY(!page->automaticUpdatesSwitch()->isOn());
        QCOMPARE(page->automaticUpdatesDetailLabel()->text(),
                 QStringLiteral("Notify you before downloading and installing an update."));
        // The runtime has not taken it: the next reload puts the file's value back.
        m_updater->reloadUpdateState();
        QVERIFY(page->automaticUpdatesSwitch()->isOn());

        writeUpdateState(R"({"automatic_updates_enabled": false, "automatic_updates_available": false,
                             "status": "available", "available_version": "2.0"})");
        m_updater->reloadUpdateState();
        // automatic_updates_available false disables the switch, and the detail then reads the
        // same as the off position.
        QVERIFY(!page->automaticUpdatesSwitch()->isEnabled());
        QCOMPARE(page->automaticUpdatesDetailLabel()->text(),
                 QStringLiteral("Notify you before downloading and installing an update."));
        QCOMPARE(page->updateStatusTitleLabel()->text(), QStringLiteral("Update available"));
        QCOMPARE(page->updateStatusDetailLabel()->text(), QStringLiteral("Version 2.0 is ready to install."));
        auto *button = static_cast<QAbstractButton *>(page->updateActionButton());
        QCOMPARE(button->text(), QStringLiteral("Update"));
        QVERIFY(button->isEnabled());
        // The old request is deleted so the file read next can only come from this click.
        QFile::remove(paths::updateRequestFileURL());
        QTest::mouseClick(button, Qt::LeftButton);
        // Without a cta_kind, even the Update button of the available state sends check.
        QCOMPARE(jsonObjectInFile(paths::updateRequestFileURL()).value(QStringLiteral("action")).toString(),
                 QStringLiteral("check"));

        // installing turns the same button into the disabled Updating… action without a new page.
        writeUpdateState(R"({"status": "installing"})");
        m_updater->reloadUpdateState();
        QCOMPARE(button->text(), QStringLiteral("Updating\u2026"));
        QVERIFY(!button->isEnabled());
    }

    void pageShownRereadsTheState()
    {
        // The state is written after the page is built and nothing reloads the manager, so the new
        // title can only come from showing the page.
        auto page = makePage();
        writeUpdateState(R"({"status": "up_to_date"})");
        page->show();
        QTRY_COMPARE(page->updateStatusTitleLabel()->text(), QStringLiteral("You're up to date"));
    }

    // Rows are manifests, with the notes and date chip the page should show for app version 1.4.0.
    // The page takes the entry whose version matches and shows at most three of its notes, with
    // Mac words replaced. It formats the entry's date as month, day and two-digit year. No match,
    // no manifest or one that fails to decode shows the built-in notes without a chip, while a
    // match with no notes still gives its own date.
    void releaseNotes_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("chip");

        // The built-in lines as shown here: nothing in them is untrue on this platform.
        const QStringList builtIn{
            QStringLiteral("Quillmere is available on Linux with local gaze-to-text and calibration."),
            QStringLiteral("Calibration, settings, and window targeting have been refined for daily use.")};
        QTest::newRow("a manifest's Mac words read as here")
            << "[" + release("1.4.0", "2026-03-05", R"(["Faster on this Mac", "Reveal in Finder"])") + "]"
            << QStringList{"Faster on this computer", "Reveal in the file manager"} << "Mar 5 '26";
        QTest::newRow("five notes show three")
            << "[" + release("1.4.0", "2026-03-05", R"(["a", "b", "c", "d", "e"])") + "]" << QStringList{"a", "b", "c"}
            << "Mar 5 '26";
        QTest::newRow("missing version: built-in notes, no date")
            << "[" + release("1.5.0", "2026-12-31", R"(["new"])") + "," + release("1.3.0", "2026-01-02", "[]") + "]"
            << builtIn << QString();
        QTest::newRow("listed with no notes: built-in notes, its own date")
            << "[" + release("1.5.0", "2026-12-31", R"(["new"])") + "," + release("1.4.0", "2026-01-02", "[]") + "]"
            << builtIn << "Jan 2 '26";
        QTest::newRow("no manifest") << QByteArray() << builtIn << QString();
        QTest::newRow("undecodable manifest") << QByteArray("[{\"version\": 1}]") << builtIn << QString();
    }

    void releaseNotes()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, chip);
        setApp({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")}}, manifest);
        auto page = makePage();
        QTEST(texts(page->releaseNoteLabels()), "notes");
        // An empty chip text means the page has no date chip at all.
        QCOMPARE(page->releaseDateChip() ? page->releaseDateChip()->text() : QString(), chip);
    }

    // A note longer than two lines at the page's width keeps two, the second cut with
    // an ellipsis.
    void longReleaseNoteKeepsTwoLines()
    {
        // Forty repeats of one word make a single note far too long for two lines at this width.
        const QByteArray note = QByteArray("Calibration ").repeated(40).trimmed();
        setApp({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")}},
               "[" + release("1.4.0", "2026-03-05", "[\"" + note + "\"]") + "]");
        auto page = makePage();
        page->resize(560, page->height());
        page->show();
        FittedLabel *label = page->releaseNoteLabels().value(0);
        QVERIFY(label);
        // Waits for the layout after show: the label must have a width and sit inside the page.
        QTRY_VERIFY(label->width() > 0 && label->width() < 560);
        const QStringList lines = label->displayedLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
        // The label's height equals heightForWidth at its final width, so the two lines are
        // neither clipped nor padded.
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
    }

    void linksOpenTheirAddresses()
    {
        UrlCatcher catcher({QStringLiteral("https")});
        auto page = makePage();
        page->openHelpArticles();
        // The Discord, X and Website buttons are found by object name.
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("Discord")), Qt::LeftButton);
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("X")), Qt::LeftButton);
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("Website")), Qt::LeftButton);
        page->openChangelog();
        // Invalid text opens nothing, so the catcher holds five URLs in call order, the
        // changelog's taken from the updater manager.
        page->openCommunityLink(QStringLiteral("not a url"));
        QCOMPARE(catcher.opened, (QList<QUrl>{QUrl(about::helpArticlesAddress()), QUrl(about::communityChatAddress()),
                                              QUrl(about::socialPageAddress()), QUrl(about::websiteAddress()),
                                              m_updater->changelogURL()}));
        QVERIFY(about::helpArticlesAddress().endsWith(QLatin1String("/docs")));
    }

    // The changelog link's ring, a 2-pixel band along the button's edge, stands clear of
    // its text: the first glyph and the trailing arrow lie inside the band with room.
    void changelogRingClearsItsText()
    {
        auto page = makePage();
        page->show();
        // The button is found by accessible name and its text label by its contents, not by object
        // names.
        QAbstractButton *link = nullptr;
        for (auto *button : page->findChildren<QAbstractButton *>()) {
            if (button->accessibleName() == QLatin1String("View full changelog"))
                link = button;
        }
        QVERIFY(link);
        QLabel *text = nullptr;
        for (auto *label : link->findChildren<QLabel *>()) {
            if (label->text() == QLatin1String("View full changelog"))
                text = label;
        }
        QVERIFY(text);
        constexpr int kRingBand = 2;
        // inside is the button's rect shrunk by the ring band on every side.
        const QRect inside = link->rect().adjusted(kRingBand, kRingBand, -kRingBand, -kRingBand);
        const QFontMetrics metrics(text->font());
        const QPoint textOrigin = text->mapTo(link, text->contentsRect().topLeft());
        // The left bearing moves the check to where the ink starts rather than to the label's
        // edge.
        const int firstGlyphLeft = textOrigin.x() + metrics.leftBearing(QLatin1Char('V'));
        QVERIFY2(firstGlyphLeft > inside.left(),
                 qPrintable(QStringLiteral("glyph at %1, ring to %2").arg(firstGlyphLeft).arg(inside.left())));
        QVERIFY2(textOrigin.y() > inside.top(), qPrintable(QString::number(textOrigin.y())));
        QRect content;
        // content is the union of all child widget rects in button coordinates. Widened by one
        // pixel it must still fit inside: for a 200-pixel-wide button, inside spans x 2 to 197, so
        // the content may only span 3 to 196.
        for (auto *child : link->findChildren<QWidget *>())
            content |= QRect(child->mapTo(link, QPoint(0, 0)), child->size());
        QVERIFY2(inside.contains(content.adjusted(-1, -1, 1, 1)),
                 qPrintable(QStringLiteral("content %1,%2 %3x%4 in %5x%6")
                                .arg(content.x())
                                .arg(content.y())
                                .arg(content.width())
                                .arg(content.height())
                                .arg(link->width())
                                .arg(link->height())));
    }

    // Each help row opens what its own action opens, and is named by its title to a
    // screen reader.
    void helpRowsOpenTheirLinks()
    {
        UrlCatcher catcher({QStringLiteral("https"), QStringLiteral("mailto")});
        auto page = makePage();
        page->sendFeedbackMail();
        page->openHelpArticles();
        page->contactSupport();
        // The direct calls give the expected URLs; the row clicks must produce the same three in
        // the same order.
        const QList<QUrl> expected = catcher.opened;
        catcher.opened.clear();
        // A row is the first button that holds a label with exactly that text.
        const auto rowTitled = [&page](const QString &title) -> QAbstractButton * {
            for (auto *button : page->findChildren<QAbstractButton *>()) {
                for (const auto *label : button->findChildren<QLabel *>())
                    if (label->text() == title)
                        return button;
            }
            return nullptr;
        };
        page->show();
        for (const char *title : {"Send feedback", "Help articles", "Get support"}) {
            QAbstractButton *row = rowTitled(QString::fromLatin1(title));
            QVERIFY2(row, title);
            // A screen reader must hear the visible title as the row's name.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(title));
            QTest::mouseClick(row, Qt::LeftButton);
        }
        QCOMPARE(expected.size(), 3);
        QCOMPARE(catcher.opened, expected);
    }

    // The bundle beside this test carries the images; a bundle without them draws the
    // fallbacks.
    void linkImagesAndFallbacks()
    {
        m_app.reset();
        auto shipped = makePage();
        QVERIFY(shipped->findChild<QWidget *>(QStringLiteral("discord-image")));
        QVERIFY(shipped->findChild<QWidget *>(QStringLiteral("x-image")));

        // An empty info dictionary and a bundle holding only an unreadable x.png: the Discord
        // image is absent and the X image fails to load, so both fall back.
        setApp({});
        writeFile(m_bundle.filePath(QStringLiteral("x.png")), "not a png");
        auto bare = makePage();
        QVERIFY(bare->findChild<QWidget *>(QStringLiteral("discord-fallback")));
        QVERIFY(bare->findChild<QWidget *>(QStringLiteral("x-fallback")));
        // Removed so later tests that reuse the bundle folder don't find it.
        QFile::remove(m_bundle.filePath(QStringLiteral("x.png")));
    }

    // Renders to look at, not to compare.
    void renderStates()
    {
        const QString folder = testing::outputDirectory(QStringLiteral("about_page"));
        // Four update states, each rendered with and without a manifest entry.
        const QList<QPair<QString, QByteArray>> states{
            {"idle", R"({})"},
            {"available",
             R"({"status": "available", "available_version": "1.5.0", "automatic_updates_available": true})"},
            {"installing", R"({"status": "installing", "automatic_updates_enabled": false})"},
            {"error", R"({"status": "error", "error_message": "The update server could not be reached."})"}};
        for (const bool chip : {true, false}) {
            // The chip pass has four notes, one of them long, so the renders show the three-note
            // limit and line wrapping.
            setApp(
                {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")}},
                chip
                    ? "[" +
                          release(
                              "1.4.0", "2026-03-05",
                              R"(["Faster calibration.", "Steadier typing in long documents that span more than one line of text here.", "A new sidebar.", "Hidden."])") +
                          "]"
                    : QByteArray());
            for (const auto &[name, state] : states) {
                writeUpdateState(state);
                m_updater->reloadUpdateState();
                auto page = makePage();
                // The height comes from sizeHint so the whole page fits in the image.
                page->resize(516, page->sizeHint().height());
                page->show();
                // Twice the page's size at a device pixel ratio of 2 renders as on a high-density
                // screen. The fill matters because a new QImage starts with uninitialised pixels.
                QImage image(page->size() * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(QColor(0x1c, 0x1c, 0x1e));
                page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                QVERIFY(image.save(folder + QLatin1Char('/') + name + (chip ? "-chip" : "-nochip") + ".png"));
            }
        }
    }
};

// The class is declared in a .cpp file, so its moc output is included right after.
QUILLMERE_TEST_MAIN(TestAboutPage)
#include "tst_aboutpage.moc"
