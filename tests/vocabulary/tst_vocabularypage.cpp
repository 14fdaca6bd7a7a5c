#include "TestSupport.h"
#include "VocabularyTestFiles.h"
#include "components/DesignTokens.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"
#include "components/SettingsSwitch.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "vocabulary/VocabularyEditorView.h"
#include "vocabulary/VocabularyEntryListView.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPageView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

using namespace quillmere;

namespace {

QByteArray doc(const char *entriesJson, qint64 schema = 5)
{
    return QStringLiteral(R"({"schema_version": %1, "entries": [%2]})")
        .arg(schema)
        .arg(QString::fromUtf8(entriesJson))
        .toUtf8();
}

const char *kEntries = R"(
    {"id":"A","replacement_word":" Kubectl ","source":"manual","state":"manual","updated_at":"2025-03-01T00:00:00Z"},
    {"id":"B","original_word":" jason ","replacement_word":"JSON","source":"explicit","state":"explicit",
     "app_name":"Slack","updated_at":"2025-02-01T00:00:00Z"},
    {"id":"C","replacement_word":"Terraform","source":"observed","state":"hint","occurrences":1,"use_count":3,
     "app_name":"Terminal","updated_at":"2025-01-01T00:00:00Z"},
    {"id":"D","original_word":"new york","replacement_word":"New York","source":"observed","state":"active",
     "occurrences":4,"updated_at":"2024-12-01T00:00:00Z"},
    {"id":"E","replacement_word":"Pausedword","source":"observed","state":"paused","occurrences":2,
     "updated_at":"2024-11-01T00:00:00Z"})";

void writeVocabulary(const QByteArray &bytes)
{
    QDir().mkpath(paths::userDataDirectory());
    QFile::remove(paths::vocabularyBackupFileURL());
    if (!fileio::writeFileAtomically(paths::vocabularyFileURL(), bytes, mode_t(0600)))
        qFatal("cannot write the vocabulary");
}

QByteArray vocabularyBytes()
{
    return fileio::readFile(paths::vocabularyFileURL()).value_or("<missing>");
}

QString bannerText(QWidget *banner)
{
    const auto labels = banner->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (!label->text().isEmpty())
            return label->text();
    }
    return QString();
}

void render(QWidget *widget, const QString &name, int width = 620)
{
    widget->setPalette(tokens::applicationPalette());
    widget->setAutoFillBackground(true);
    widget->setFixedWidth(width);
    widget->adjustSize();
    if (widget->hasHeightForWidth())
        widget->resize(width, widget->heightForWidth(width));
    const qreal scale = 2.0;
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(tokens::appBackground());
    widget->render(&image);
    QVERIFY(image.save(testing::outputDirectory(QStringLiteral("vocabulary")) + "/" + name + ".png"));
}

// The page over a manager of its own, as the settings window hands one down.
struct PageFixture {
    VocabularyManager manager;
    VocabularyPageView view{&manager};
    PageFixture()
    {
        if (!firstReadIn(manager))
            qFatal("the vocabulary was never read");
    }
};

} // namespace

class TestVocabularyPage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(paths::userDataDirectory()).removeRecursively();
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
    }

    void addsWordsThroughTheField()
    {
        PageFixture fixture;
        VocabularyPageView &page = fixture.view;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.emptyState()->isVisible());
        QVERIFY(!page.successBanner()->isVisible());
        QVERIFY(!page.addButton()->isEnabled());

        QTest::keyClicks(page.addField(), " , ;");
        QTest::keyClick(page.addField(), Qt::Key_Return);
        QCOMPARE(bannerText(page.errorBanner()), "Enter individual words separated by spaces or commas.");
        QCOMPARE(page.pendingWords(), " , ;");

        page.addField()->clear();
        QTest::keyClicks(page.addField(), "alpha, Beta;alpha");
        QCOMPARE(page.addButton()->label(), "Add 3");
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
        QTRY_COMPARE(bannerText(page.successBanner()), "Added 2 words to your vocabulary.");
        QCOMPARE(page.pendingWords(), QString());
        QVERIFY(!page.errorBanner()->isVisible());
        QTRY_VERIFY(page.addField()->hasFocus());
        QVERIFY(page.entryCard()->isVisible());
        QCOMPARE(page.entryList()->entries().size(), 2);

        // Return runs the add whatever the button shows; one word has its own banner.
        QTest::keyClicks(page.addField(), "Kubernetes");
        QTest::keyClick(page.addField(), Qt::Key_Return);
        QTRY_COMPARE(bannerText(page.successBanner()), "Added \u201CKubernetes\u201D to your vocabulary.");
        QVERIFY(vocabularyBytes().contains("\"Kubernetes\""));
    }

    // The manager reads the file on its worker. Until the read is in, the page shows no
    // list, no empty state and no learning switch (the file may turn learning off); then
    // what the file holds, with the controls in the places they had.
    void showsTheVocabularyOnlyOnceItIsRead()
    {
        writeVocabulary(R"({"schema_version": 5, "automatic_learning_enabled": false, "entries": [)" +
                        QByteArray(kEntries) + "]}");
        VocabularyManager manager;
        VocabularyPageView page(&manager);
        page.resize(620, 800);
        page.show();
        QVERIFY(!manager.isLoaded());
        const QRect switchPlace = page.learningSwitch()->geometry();
        for (QWidget *part : {page.entryCard(), page.emptyState(), static_cast<QWidget *>(page.learningSwitch())})
            QVERIFY(!part->isVisibleTo(&page));
        QVERIFY(manager.entries().isEmpty());

        QVERIFY(firstReadIn(manager));
        QVERIFY(page.entryCard()->isVisible());
        QVERIFY(!page.emptyState()->isVisible());
        QCOMPARE(page.entryList()->entries().size(), 5);
        QVERIFY(page.learningSwitch()->isVisible());
        QVERIFY(!page.learningSwitch()->isOn());
        QCOMPARE(page.learningSwitch()->geometry(), switchPlace);
        // Showing the read value is no edit.
        QCOMPARE(manager.pendingEdits(), 0);
    }

    void switchesLearningBothWays()
    {
        PageFixture fixture;
        VocabularyPageView &page = fixture.view;
        page.show();
        QVERIFY(page.learningSwitch()->isOn());
        QTest::mouseClick(page.learningSwitch(), Qt::LeftButton);
        QTRY_COMPARE(bannerText(page.successBanner()), "Automatic vocabulary learning is off.");
        QVERIFY(!page.manager()->automaticLearningEnabled());
        QVERIFY(vocabularyBytes().contains("\"automatic_learning_enabled\": false"));
        QTest::mouseClick(page.learningSwitch(), Qt::LeftButton);
        QTRY_COMPARE(bannerText(page.successBanner()), "Quillmere will learn word corrections from its inserted text.");
        QVERIFY(page.learningSwitch()->isOn());
    }

    void editsAndRemovesRows()
    {
        writeVocabulary(doc(kEntries));
        PageFixture fixture;
        VocabularyPageView &page = fixture.view;
        page.resize(620, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        VocabularyEntryListView *list = page.entryList();
        QCOMPARE(list->entries().size(), 5);
        QCOMPARE(list->toolTipAt(list->editButtonRect(1).center()), "Edit vocabulary");
        QCOMPARE(list->toolTipAt(list->removeButtonRect(1).center()), "Remove vocabulary");

        // Row 1 is "JSON", heard as " jason ".
        QTest::mouseClick(list, Qt::LeftButton, {}, list->editButtonRect(1).center());
        VocabularyEditorView *editor = page.editor();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->preferredField()->text(), "JSON");
        QCOMPARE(editor->heardField()->text(), "jason");
        editor->preferredField()->setText("  Json ");
        editor->heardField()->setText(" jay son  ");
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page.editor());
        QVERIFY(!page.editorRequest());
        QCOMPARE(bannerText(page.successBanner()), "Updated \u201CJson\u201D.");
        QVERIFY(vocabularyBytes().contains("\"jay son\""));

        // The edited entry is now the latest; remove row 1 without confirmation.
        const QString removed = list->entries().at(1).replacementWord.trimmed();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->removeButtonRect(1).center());
        QTRY_COMPARE(bannerText(page.successBanner()), "Removed \u201C" + removed + "\u201D from your vocabulary.");
        QCOMPARE(list->entries().size(), 4);
    }

    // A report teaches a two-word name through another manager on the same files: the
    // page lists every entry learned, and removing the phrase reaches the file.
    void learnedPhraseCanBeSeenAndRemoved()
    {
        PageFixture fixture;
        VocabularyPageView &page = fixture.view;
        page.resize(620, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        VocabularyManager reporter;
        QVERIFY(firstReadIn(reporter));
        const auto learned = awaited::learn(reporter, "send it to jon smith", "Send it to John Smith",
                                            "Messages John Smith", "Messages");
        QVERIFY(learned);
        QCOMPARE(learned.value(), (QStringList{"Smith", "John Smith"}));

        VocabularyEntryListView *list = page.entryList();
        QTRY_COMPARE(list->entries().size(), 2);
        QStringList shown;
        for (const VocabularyEntry &entry : list->entries())
            shown << entry.replacementWord;
        QCOMPARE(shown, (QStringList{"Smith", "John Smith"}));

        QTest::mouseClick(list, Qt::LeftButton, {}, list->removeButtonRect(1).center());
        QTRY_COMPARE(bannerText(page.successBanner()), "Removed \u201CJohn Smith\u201D from your vocabulary.");
        QVERIFY(!vocabularyBytes().contains("\"John Smith\""));
        QVERIFY(vocabularyBytes().contains("\"Smith\""));
        QTRY_COMPARE(reporter.entries().size(), 1);
    }

    void newerSchemaShowsEachActionsMessage()
    {
        PageFixture fixture;
        VocabularyPageView &page = fixture.view;
        page.show();
        page.addField()->setText("first");
        page.addPendingWords();
        QTRY_VERIFY(page.successBanner()->isVisible());
        writeVocabulary(doc(kEntries, 6));
        QTRY_COMPARE(page.entryList()->entries().size(), 5); // published by the watch or the poll
        const QByteArray before = vocabularyBytes();

        page.addField()->setText("second");
        page.addPendingWords();
        QTRY_COMPARE(bannerText(page.errorBanner()), "This vocabulary was created by a newer version of Quillmere.");
        QCOMPARE(bannerText(page.successBanner()), "Added \u201Cfirst\u201D to your vocabulary.");
        QCOMPARE(page.pendingWords(), "second");

        QTest::mouseClick(page.learningSwitch(), Qt::LeftButton);
        QTRY_COMPARE(bannerText(page.errorBanner()), "Quillmere couldn\u2019t update vocabulary learning.");
        QVERIFY(page.learningSwitch()->isOn());

        VocabularyEntryListView *list = page.entryList();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->removeButtonRect(0).center());
        QTRY_COMPARE(bannerText(page.errorBanner()), "Quillmere couldn\u2019t remove that vocabulary entry.");

        QTest::mouseClick(list, Qt::LeftButton, {}, list->editButtonRect(0).center());
        QVERIFY(page.editor());
        page.editor()->saveIfValid();
        QTRY_COMPARE(bannerText(page.errorBanner()), "This vocabulary was created by a newer version of Quillmere.");
        QVERIFY(page.editor() && page.editor()->isVisible());

        render(&page, "page-both-banners");
        QCOMPARE(vocabularyBytes(), before);
        QCOMPARE(page.entryList()->entries().size(), 5);
    }

    // Another process holds the lock: the window keeps answering (a timer on this thread
    // keeps ticking) while the add waits on the manager's worker, and the add lands, with
    // its banner, once the lock is free.
    void addWaitsForAnotherProcessWithoutFreezing()
    {
        writeVocabulary(doc(kEntries));
        PageFixture fixture;
        VocabularyPageView &page = fixture.view;
        page.show();
        RuntimeStandIn holder({"hold", paths::vocabularyLockFileURL(), paths::vocabularyFileURL()});
        QCOMPARE(holder.readLine(), QByteArray("locked"));
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticker.start();

        QSignalSpy waiting(&fixture.manager, &VocabularyManager::waitingForLockChanged);
        page.addField()->setText("Held");
        page.addPendingWords();
        // A whole bounded wait went by on the worker, and the edit waits on.
        QVERIFY(waiting.wait(30000));
        QVERIFY(fixture.manager.isWaitingForLock());
        QVERIFY(page.waitingBanner()->isVisible());
        render(&page, "page-waiting");
        QTRY_VERIFY(longestGap > 0);
        QVERIFY2(longestGap < 1500, qPrintable(QString::number(longestGap)));
        QVERIFY(!page.successBanner()->isVisible());
        QCOMPARE(page.pendingWords(), "Held");
        QVERIFY(!vocabularyBytes().contains("Held"));

        holder.release();
        QTRY_COMPARE_WITH_TIMEOUT(bannerText(page.successBanner()), "Added \u201CHeld\u201D to your vocabulary.",
                                  15000);
        QVERIFY(vocabularyBytes().contains("\"Held\""));
        QCOMPARE(page.entryList()->entries().first().replacementWord, "Held");
        QVERIFY(!fixture.manager.isWaitingForLock());
        QVERIFY(!page.waitingBanner()->isVisible());
        QVERIFY(holder.finish());
    }

    void editorValidates_data()
    {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("message");
        QTest::newRow("valid, empty heard-as") << " Kubectl "
                                               << "  " << QString();
        QTest::newRow("valid, four words") << "Kubectl"
                                           << "cube cuddle control x" << QString();
        QTest::newRow("inner space") << "two words"
                                     << ""
                                     << "Enter one preferred word without spaces.";
        QTest::newRow("empty preferred") << " "
                                         << "x"
                                         << "Enter one preferred word without spaces.";
        QTest::newRow("five heard words") << "Kubectl"
                                          << "a b c d e"
                                          << "\u2018Heard as\u2019 must be four words or fewer.";
        QTest::newRow("heard word without letters") << "Kubectl"
                                                    << "cube --"
                                                    << "\u2018Heard as\u2019 must be four words or fewer.";
    }
    void editorValidates()
    {
        QFETCH(QString, preferred);
        QFETCH(QString, heard);
        QFETCH(QString, message);
        QStringList saved;
        VocabularyEntry entry = defaultVocabularyEntry();
        entry.replacementWord = "  Old ";
        entry.originalWord = " old one ";
        VocabularyEditorView editor(entry);
        connect(&editor, &VocabularyEditorView::saveRequested, this, [&](const QString &p, const QString &h) {
            saved = {p, h};
        });
        QCOMPARE(editor.preferredField()->text(), "Old");
        QCOMPARE(editor.heardField()->text(), "old one");
        editor.preferredField()->setText(preferred);
        editor.heardField()->setText(heard);
        QCOMPARE(editor.saveButton()->isEnabled(), message.isEmpty());
        QCOMPARE(editor.canSave(), message.isEmpty());
        editor.saveIfValid();
        QCOMPARE(editor.validationLabel()->isVisibleTo(&editor), !message.isEmpty());
        QCOMPARE(editor.validationLabel()->text(), message);
        const QStringList expected =
            message.isEmpty() ? QStringList{preferred.trimmed(), heard.trimmed()} : QStringList();
        QCOMPARE(saved, expected);
    }

    void editorCancelNeverSaves()
    {
        bool saved = false;
        VocabularyEditorView editor(defaultVocabularyEntry());
        connect(&editor, &VocabularyEditorView::saveRequested, this, [&] { saved = true; });
        editor.show();
        editor.preferredField()->setText("Valid");
        QTest::keyClick(editor.preferredField(), Qt::Key_Return); // presses no button
        QVERIFY(!saved);
        QVERIFY(editor.isVisible());
        QTest::mouseClick(editor.cancelButton(), Qt::LeftButton);
        QVERIFY(!saved);
        QVERIFY(!editor.isVisible());
    }

    void rendersForReview()
    {
        {
            PageFixture empty;
            render(&empty.view, "page-empty");
        }
        writeVocabulary(doc(kEntries));
        PageFixture fixture;
        VocabularyPageView &page = fixture.view;
        page.addField()->setText("alpha, beta");
        render(&page, "page-entries");
        VocabularyEntry entry = page.entryList()->entries().at(1);
        VocabularyEditorView editor(entry);
        render(&editor, "editor", VocabularyEditorView::kWidth);
        editor.preferredField()->setText("two words");
        editor.saveIfValid();
        render(&editor, "editor-message", VocabularyEditorView::kWidth);
    }

    // The first removal brings the banner in above the list: the list stays where it was
    // in the window, so the next row slides under the pointer and a second click there
    // removes that row.
    void removalKeepsTheNextRowUnderThePointer()
    {
        QByteArray entries;
        for (int i = 0; i < 40; ++i) {
            entries +=
                QStringLiteral(R"(%1{"id":"id%2","replacement_word":"word%2","source":"manual","state":"manual"})")
                    .arg(i ? "," : "")
                    .arg(i)
                    .toUtf8();
        }
        writeVocabulary(doc(entries.constData()));
        VocabularyManager manager;
        QVERIFY(firstReadIn(manager));
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto *page = new VocabularyPageView(&manager);
        scroll.setWidget(page);
        scroll.resize(560, 520);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        VocabularyEntryListView *list = page->entryList();
        QCOMPARE(list->entries().size(), 40);
        QVERIFY(!page->successBanner()->isVisible());

        const int row = 2;
        const QPoint pointer = list->mapTo(scroll.viewport(), list->removeButtonRect(row).center());
        const int rowTop = list->mapTo(scroll.viewport(), list->rowRect(row).topLeft()).y();
        const QString next = list->entries().at(row + 1).replacementWord;
        QTest::mouseClick(list, Qt::LeftButton, {}, list->removeButtonRect(row).center());
        QTRY_VERIFY(page->successBanner()->isVisible());
        QCOMPARE(list->entries().size(), 39);
        QCOMPARE(list->mapTo(scroll.viewport(), list->rowRect(row).topLeft()).y(), rowTop);
        const QPoint underPointer = list->mapFrom(scroll.viewport(), pointer);
        QCOMPARE(list->entries().at(list->rowAt(underPointer.y())).replacementWord, next);

        QTest::mouseClick(list, Qt::LeftButton, {}, underPointer);
        QTRY_COMPARE(list->entries().size(), 38);
        QCOMPARE(bannerText(page->successBanner()), "Removed \u201C" + next + "\u201D from your vocabulary.");
    }

    void manyEntriesLayOutWithoutBuildingRows()
    {
        QByteArray entries;
        for (int i = 0; i < 10'000; ++i) {
            entries += QStringLiteral(R"(%1{"id":"id%2","replacement_word":"%3","original_word":"%4"})")
                           .arg(i ? "," : "")
                           .arg(i)
                           .arg(QString(64, QChar('a' + i % 26)))
                           .arg(i % 2 ? QString("heard as a rather long phrase %1").arg(i) : QString())
                           .toUtf8();
        }
        writeVocabulary(doc(entries.constData()));
        // In a scroll area, as the settings window shows its pages.
        VocabularyManager manager;
        QVERIFY(firstReadIn(manager));
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto *page = new VocabularyPageView(&manager);
        scroll.setWidget(page);
        scroll.resize(560, 600);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        VocabularyEntryListView *list = page->entryList();
        QCOMPARE(list->entries().size(), 10'000);
        QVERIFY(list->children().isEmpty());
        // The buttons stay inside the card however long the word.
        QVERIFY(list->rect().contains(list->removeButtonRect(9'999)));
        QVERIFY(list->editButtonRect(0).right() < list->removeButtonRect(0).left());
        QCOMPARE(list->rowAt(list->rowRect(5000).center().y()), 5000);
    }

    // Heights kept from earlier layouts give way to new entries: a list laid out at two
    // widths and then given other details lays its rows out as a new list would, at
    // either width.
    void rowHeightsFollowNewEntries()
    {
        const auto entriesWith = [](const QString &heardAs) {
            QList<VocabularyEntry> entries;
            for (int i = 0; i < 6; ++i) {
                VocabularyEntry entry = defaultVocabularyEntry();
                entry.id = QStringLiteral("id%1").arg(i);
                entry.replacementWord = QStringLiteral("Word%1").arg(i);
                entry.originalWord = i % 2 ? heardAs : QString();
                entry.state = "manual";
                entries.append(entry);
            }
            return entries;
        };
        VocabularyEntryListView list;
        list.setEntries(entriesWith(QStringLiteral("short")));
        for (const int width : {300, 520})
            list.resize(width, list.heightForWidth(width));
        const int shortHeight = list.heightForWidth(300);
        const QList<VocabularyEntry> longer = entriesWith(QStringLiteral("a heard-as phrase ").repeated(6));
        list.setEntries(longer);
        VocabularyEntryListView fresh;
        fresh.setEntries(longer);
        QVERIFY(list.heightForWidth(300) > shortHeight);
        for (const int width : {300, 520}) {
            list.resize(width, list.heightForWidth(width));
            fresh.resize(width, fresh.heightForWidth(width));
            QCOMPARE(list.heightForWidth(width), fresh.heightForWidth(width));
            for (qsizetype row = 0; row < longer.size(); ++row)
                QCOMPARE(list.rowRect(row), fresh.rowRect(row));
        }
    }

    // A word of megabytes that is still one character (marks piled on a letter), heard as
    // a text of megabytes (which the runtime may write): the row is laid out like one with
    // an ordinary long heard-as text, two detail lines, and draws.
    void megabyteEntryIsLaidOutLikeALongOne()
    {
        VocabularyEntry huge = defaultVocabularyEntry();
        huge.id = "huge";
        huge.replacementWord = QStringLiteral("a") + QString(2'500'000, QChar(0x0301));
        huge.originalWord = QStringLiteral("heard ").repeated(350'000);
        huge.state = "manual";
        VocabularyEntry longOne = huge;
        longOne.id = "long";
        longOne.replacementWord = "Word";
        longOne.originalWord = QStringLiteral("heard ").repeated(200);
        VocabularyEntryListView list;
        list.setEntries({huge, longOne});
        render(&list, "list-megabyte", 520);
        QCOMPARE(list.rowRect(0).height(), list.rowRect(1).height());
    }
};

QUILLMERE_TEST_MAIN(TestVocabularyPage)
#include "tst_vocabularypage.moc"
