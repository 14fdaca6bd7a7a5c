/*
 * Checks that the accessibility tree a screen reader walks reads in words, for seven settings
 * pages and three other screens. Each data row picks a screen. readInWords builds and shows it,
 * flattens its QAccessibleInterface tree into Element records through treeOf and walk, and tests
 * each record with the small predicates below. It then looks up the SettingsIconView and
 * SymbolLabel widgets under the top widget on their own. Last, it checks that the walk met the
 * fields, switches or icons that each screen is expected to have. init resets the configuration
 * file and writes one transcript before every row, so the transcripts page has a row to show.
 */
#include "TestAppContext.h"
#include "TestSupport.h"
#include "calibration/CalibrationRunner.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSidebarRowView.h"
#include "components/SettingsSwitch.h"
#include "components/SymbolLabel.h"
#include "onboarding/AnalyticsOptInPromptView.h"
#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"
#include "services/DesktopTelemetry.h"
#include "services/SettingsPages.h"
#include "settings/shell/SettingsShellView.h"
#include "transcripts/TranscriptFeedbackComposerView.h"
#include "transcripts/TranscriptHistoryRowView.h"
#include "transcripts/TranscriptsPageView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace quillmere;

namespace {

// Which top widget readInWords checks: the shell on a page, the shell with its sidebar made
// compact, the feedback composer opened from a transcript row, or a standalone analytics opt-in
// prompt.
enum class Screen { page, compactSidebar, composer, analyticsPrompt };

// What a screen reader is told about one element of the tree.
struct Element {
    QAccessible::Role role;
    QAccessible::State state;
    QString name;
    QString description;
    QString path; // the class names down to it, to say where a fault is
};

// Appends face before its children, depth first, so a parent always precedes its descendants in
// into. Each path extends the parent's with the class name of the element's QObject, or "item"
// when the interface has no object. Null or invalid interfaces end a branch, and the depth cap of
// 60 stops a tree whose children lead back up from recursing without end.
void walk(QAccessibleInterface *face, const QString &path, QList<Element> &into, int depth = 0)
{
    if (!face || !face->isValid() || depth > 60)
        return;
    const QObject *object = face->object();
    const QString here = path + QStringLiteral(" > ") +
                         (object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"));
    into.append(
        {face->role(), face->state(), face->text(QAccessible::Name), face->text(QAccessible::Description), here});
    for (int i = 0; i < face->childCount(); ++i)
        walk(face->child(i), here, into, depth + 1);
}

// Starts with an empty path, so every path begins with " > " and the top widget's class, e.g. " >
// SettingsShellView > QLabel"; that is why the fault texts below write "at%1" with no space.
QList<Element> treeOf(QWidget *top)
{
    QList<Element> elements;
    walk(QAccessible::queryAccessibleInterface(top), QString(), elements);
    return elements;
}

// A platform symbol's name ("display.2", "bolt.fill"), never a word a reader says.
bool isSymbolName(const QString &text)
{
    // Whole trimmed string of lower-case letters and digits in two or more dot-joined parts:
    // "bolt.fill" and "display.2" match, but "Bolt.fill", "bolt" and "bolt fill" do not. Being
    // static, the pattern is compiled once for all calls.
    static const QRegularExpression symbol(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)+$"));
    return symbol.match(text.trimmed()).hasMatch();
}

bool isWords(const QString &text)
{
    // \p{L} matches any Unicode letter, so an empty name, digits or punctuation alone, and a
    // symbol name all fail, while "Share analytics" passes.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    return text.contains(letter) && !isSymbolName(text);
}

bool isField(const Element &element)
{
    // Either the role or the editable state bit makes an element a field, so an editable element
    // with another role is counted and checked too.
    return element.role == QAccessible::EditableText || element.state.editable;
}

bool isSwitch(const Element &element)
{
    // Checkable buttons count as switches here, and readInWords tests isSwitch first, so such a
    // button is never also checked as a plain button.
    return element.role == QAccessible::CheckBox || (element.role == QAccessible::Button && element.state.checkable);
}

// A control pressed for an action or a page, such as an icon button.
bool isButton(const Element &element)
{
    return element.role == QAccessible::Button || element.role == QAccessible::ButtonMenu ||
           element.role == QAccessible::Link;
}

// created_at is today's ISO date followed by a fixed T09:00:00Z time, so the entry's date follows
// the day the test runs.
QJsonObject transcript(const QString &id, const QString &text)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("created_at"), QDate::currentDate().toString(Qt::ISODate) + "T09:00:00Z"},
                       {QStringLiteral("inserted_text"), text},
                       {QStringLiteral("app_name"), QStringLiteral("Notes")},
                       {QStringLiteral("window_title"), QStringLiteral("Draft")}};
}

} // namespace

// Registered so these enums can be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(quillmere::SettingsPage)

class TestAccessibleNames : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<CalibrationRunner> m_runner;
    std::unique_ptr<testing::TestManagers> m_managers;
    // init gives m_managers a pointer to this member, and cleanup releases m_managers before the
    // test object and this member are destroyed.
    DesktopTelemetry m_telemetry{QUrl(QStringLiteral("http://127.0.0.1:9/events")), [] { return false; }};

    // Builds a shell over this row's managers, state and runner, selects the page before showing
    // it, then waits for the window to be exposed. A window that never appears only warns, so the
    // row goes on and fails at its own checks.
    std::unique_ptr<SettingsShellView> showShell(SettingsPage page)
    {
        auto shell = std::make_unique<SettingsShellView>(m_managers->context(m_appState.get(), m_runner.get()),
                                                         testing::launchValues(QStringLiteral("/usr/bin/python3")));
        // A fixed size gives every run the same layout, and so the same set of shown buttons.
        shell->resize(760, 520);
        shell->selectSettingsPage(page);
        shell->show();
        if (!QTest::qWaitForWindowExposed(shell.get()))
            qWarning("the settings window was never shown");
        return shell;
    }

private slots:
    void init()
    {
        // Removing the file makes every row start from the default configuration.
        QFile::remove(paths::configFileURL());
        m_appState = std::make_unique<AppState>(false, true, false, std::nullopt, std::nullopt, false);
        // Replaced with one that does nothing.
        m_appState->setApplicationActivator([] {});
        m_runner = std::make_unique<CalibrationRunner>();
        m_managers = std::make_unique<testing::TestManagers>();
        m_managers->telemetry = &m_telemetry;
        // A transcript, so the transcripts page shows a row with its buttons.
        const QByteArray history =
            QJsonDocument(QJsonArray{transcript(QStringLiteral("A"), QStringLiteral("first words"))}).toJson();
        // A failed write fails the current row here, before any screen is built.
        QVERIFY(testing::writeFileMakingFolder(paths::transcriptHistoryFileURL(), history));
    }

    void cleanup()
    {
        // Released in the reverse of the order init created them.
        m_managers.reset();
        m_runner.reset();
        m_appState.reset();
    }

    // Seven rows show the shell on a page. For the other three, the page is only where the shell
    // starts, and the analytics prompt does not use it.
    void readInWords_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<SettingsPage>("page");
        QTest::newRow("home") << Screen::page << SettingsPage::home;
        QTest::newRow("devices") << Screen::page << SettingsPage::devices;
        QTest::newRow("transcripts") << Screen::page << SettingsPage::transcripts;
        QTest::newRow("vocabulary") << Screen::page << SettingsPage::vocabulary;
        QTest::newRow("shortcuts") << Screen::page << SettingsPage::shortcuts;
        QTest::newRow("models") << Screen::page << SettingsPage::models;
        QTest::newRow("about") << Screen::page << SettingsPage::about;
        QTest::newRow("compact sidebar") << Screen::compactSidebar << SettingsPage::home;
        QTest::newRow("feedback composer") << Screen::composer << SettingsPage::transcripts;
        QTest::newRow("analytics prompt") << Screen::analyticsPrompt << SettingsPage::home;
    }

    // Walking the accessible tree as a screen reader does: every field, switch and shown
    // button has a name in words, no element reads a symbol's internal name, and the
    // icons beside a text are left out (no name, not shown to the reader).
    void readInWords()
    {
        QFETCH(Screen, screen);
        QFETCH(SettingsPage, page);
        std::unique_ptr<SettingsShellView> shell;
        std::unique_ptr<QWidget> prompt;
        QWidget *top = nullptr;
        switch (screen) {
        case Screen::page:
            shell = showShell(page);
            top = shell.get();
            // Row A from init appears only after a wait, so the walk waits up to 20 seconds for
            // it; otherwise the row's buttons would be missing from the tree.
            if (page == SettingsPage::transcripts) {
                auto *transcripts = qobject_cast<TranscriptsPageView *>(shell->currentPageView());
                QVERIFY(transcripts);
                QTRY_VERIFY_WITH_TIMEOUT(transcripts->rowFor(QStringLiteral("A")), 20000);
            }
            break;
        case Screen::compactSidebar:
            shell = showShell(page);
            // One toggle from the default layout must make the sidebar compact; QTRY waits for the
            // change to take effect.
            shell->toggleSettingsSidebar();
            QTRY_VERIFY(shell->isSidebarCompact());
            top = shell.get();
            break;
        case Screen::composer: {
            shell = showShell(page);
            auto *transcripts = qobject_cast<TranscriptsPageView *>(shell->currentPageView());
            QVERIFY(transcripts);
            QTRY_VERIFY_WITH_TIMEOUT(transcripts->rowFor(QStringLiteral("A")), 20000);
            // Row A's report button opens the composer as a child of the transcripts page. The
            // walk then starts from the composer alone, not from the whole shell.
            QTest::mouseClick(transcripts->rowFor(QStringLiteral("A"))->reportButton(), Qt::LeftButton);
            QTRY_VERIFY(transcripts->findChild<TranscriptFeedbackComposerView *>());
            top = transcripts->findChild<TranscriptFeedbackComposerView *>();
            break;
        }
        case Screen::analyticsPrompt:
            prompt = std::make_unique<AnalyticsOptInPromptView>(BoolBinding{[] { return false; }, [](bool) {}},
                                                                BoolBinding{[] { return true; }, [](bool) {}}, true);
            prompt->show();
            QVERIFY(QTest::qWaitForWindowExposed(prompt.get()));
            top = prompt.get();
            break;
        }

        // The flat list is checked element by element; one element may add several faults.
        const QList<Element> tree = treeOf(top);
        QStringList faults;
        int fields = 0;
        int switches = 0;
        for (const Element &element : tree) {
            if (isSymbolName(element.name) || isSymbolName(element.description))
                faults << QStringLiteral("symbol name \"%1\" at%2").arg(element.name, element.path);
            if (isField(element)) {
                ++fields;
                if (!isWords(element.name))
                    faults << QStringLiteral("field without a name at%1").arg(element.path);
            }
            if (isSwitch(element)) {
                ++switches;
                if (!isWords(element.name))
                    faults << QStringLiteral("switch without a name at%1").arg(element.path);
            } else if (isButton(element) && !element.state.invisible && !isWords(element.name)) {
                faults << QStringLiteral("button read as \"%1\" at%2").arg(element.name, element.path);
            }
        }
        // The decorative icons: none is read, named or said to be on screen.
        const QList<QWidget *> icons = [top] {
            QList<QWidget *> found;
            for (QWidget *widget : top->findChildren<QWidget *>()) {
                if (dynamic_cast<SettingsIconView *>(widget) || dynamic_cast<SymbolLabel *>(widget))
                    found << widget;
            }
            return found;
        }();
        for (QWidget *icon : icons) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(icon);
            QVERIFY(face);
            // Any one of three things makes an icon a fault: a non-empty name, a state not flagged
            // invisible, or children of its own.
            if (!face->text(QAccessible::Name).isEmpty() || !face->state().invisible || face->childCount() != 0)
                faults << QStringLiteral("icon read as \"%1\" in %2")
                              .arg(face->text(QAccessible::Name),
                                   QString::fromLatin1(icon->parentWidget()->metaObject()->className()));
        }
        // Every fault is printed on its own line before the single check, so one failing row
        // reports all its faults at once, e.g. "2 faults:" followed by both.
        for (const QString &fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));

        // The walk reached what it checks: the screens' fields and switches, the icons.
        switch (screen) {
        // These checks guard against a row that passes only because the walk reached nothing:
        // vocabulary needs a field, models and about need a switch, and every page needs icons.
        case Screen::page:
            if (page == SettingsPage::vocabulary)
                QVERIFY(fields >= 1);
            if (page == SettingsPage::about || page == SettingsPage::models)
                QVERIFY(switches >= 1);
            QVERIFY(!icons.isEmpty());
            break;
        case Screen::compactSidebar:
            // Only the icons show: each row reads its page's title.
            for (SettingsSidebarRowView *row : top->findChildren<SettingsSidebarRowView *>()) {
                // Each compact row must have a name equal to one page's title, compared with
                // settingsPageInfo for every page.
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
                QVERIFY(face->text(QAccessible::Name).size() > 0);
                bool known = false;
                for (SettingsPage each : allSettingsPages())
                    known = known || face->text(QAccessible::Name) == settingsPageInfo(each).title;
                QVERIFY2(known, qPrintable(face->text(QAccessible::Name)));
            }
            // One row per page, so no page is missing from the compact sidebar and none appears
            // twice.
            QCOMPARE(top->findChildren<SettingsSidebarRowView *>().size(), allSettingsPages().size());
            break;
        case Screen::composer:
            // The composer must expose at least three editable fields; the count found is printed
            // on failure.
            QVERIFY2(fields >= 3, qPrintable(QString::number(fields)));
            break;
        case Screen::analyticsPrompt: {
            // Exactly two switches, then each is found through its accessor and compared with its
            // expected name.
            QCOMPARE(switches, 2);
            // In this case top was set to the prompt built above, so the cast matches its real
            // type.
            auto *view = static_cast<AnalyticsOptInPromptView *>(top);
            QCOMPARE(QAccessible::queryAccessibleInterface(view->loginSwitch())->text(QAccessible::Name),
                     QStringLiteral("Open at login"));
            QCOMPARE(QAccessible::queryAccessibleInterface(view->analyticsSwitch())->text(QAccessible::Name),
                     QStringLiteral("Share analytics"));
            break;
        }
        }
    }
};

QUILLMERE_TEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
