#include "TestSupport.h"
#include "VocabularyTestFiles.h"
#include "components/ApplicationFilters.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"
#include "components/SettingsSwitch.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "vocabulary/VocabularyEditorView.h"
#include "vocabulary/VocabularyEntryListView.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPageView.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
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

// `count` manual entries, "word0" first.
QByteArray manualEntries(int count)
{
    QByteArray entries;
    for (int i = 0; i < count; ++i) {
        entries += QStringLiteral(R"(%1{"id":"id%2","replacement_word":"word%2","source":"manual","state":"manual"})")
                       .arg(i ? "," : "")
                       .arg(i)
                       .toUtf8();
    }
    return doc(entries.constData());
}

// The page in a scroll area of the settings window's size, in the active window, as a
// keyboard user has it.
struct ScrolledPage {
    VocabularyManager manager;
    QScrollArea scroll;
    VocabularyPageView *page = nullptr;
    VocabularyEntryListView *list = nullptr;

    ScrolledPage()
    {
        if (!firstReadIn(manager))
            qFatal("the vocabulary was never read");
        scroll.setWidgetResizable(true);
        scroll.setFocusPolicy(Qt::NoFocus);
        page = new VocabularyPageView(&manager);
        list = page->entryList();
        scroll.setWidget(page);
        scroll.resize(560, 520);
        scroll.show();
        activate();
    }
    void activate()
    {
        QApplication::setActiveWindow(&scroll);
        if (!QTest::qWaitForWindowActive(&scroll))
            qFatal("the window never became active");
    }
    // Where the user sees `rect` of `widget`, in the viewport.
    QRect shown(const QWidget *widget, const QRect &rect) const
    {
        return QRect(widget->mapTo(scroll.viewport(), rect.topLeft()), rect.size());
    }
    bool inView(const QWidget *widget, const QRect &rect) const
    {
        return scroll.viewport()->rect().contains(shown(widget, rect));
    }
    // The list's current row is in view.
    bool currentRowInView() const { return inView(list, list->rowRect(list->currentRow())); }
    // Tab from the add field; the list takes the focus with its ring.
    bool tabToList()
    {
        page->addField()->setFocus(Qt::OtherFocusReason);
        for (int stop = 0; stop < 3 && !list->hasFocus(); ++stop)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return list->hasFocus() && focusring::isVisible(list);
    }
    QString currentWord() const { return list->entries().at(list->currentRow()).replacementWord; }
};

} // namespace

class TestVocabularyPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { quillmere::applicationfilters::install(); }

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

    // A word that would take the vocabulary past what its reader takes is refused in the
    // page's words, which say what makes room; the word stays in the field, a correction
    // that grows the file is refused alike, and the files stay as they were. Removing
    // entries then makes room for the word.
    void fullVocabularySaysSoAndKeepsItsFiles()
    {
        const auto entries = decodeVocabularyDocument(doc(kEntries));
        QVERIFY(entries);
        writeVocabulary(filledToTheCap(*entries, 8));
        PageFixture fixture;
        VocabularyPageView &page = fixture.view;
        page.show();
        const QByteArray before = vocabularyBytes();
        const QString full = QStringLiteral("The vocabulary is full. Remove entries to make room.");
        page.addField()->setText("Typedword");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too large to read back"));
        QTest::keyClick(page.addField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager.pendingEdits(), 0, kVocabularyWaitMs);
        QCOMPARE(bannerText(page.errorBanner()), full);
        QVERIFY(page.errorBanner()->isVisible());
        QCOMPARE(page.pendingWords(), "Typedword");

        VocabularyEntryListView *list = page.entryList();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->editButtonRect(0).center());
        QVERIFY(page.editor());
        page.editor()->heardField()->setText("kube control");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too large to read back"));
        page.editor()->saveIfValid();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager.pendingEdits(), 0, kVocabularyWaitMs);
        QCOMPARE(bannerText(page.errorBanner()), full);
        QVERIFY(page.editor() && page.editor()->isVisible());
        QTest::mouseClick(page.editor()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page.editor());
        render(&page, "page-full");
        QCOMPARE(vocabularyBytes(), before);
        QCOMPARE(page.entryList()->entries().size(), 5);

        // One entry frees less than a typed word's entry takes (its id alone has 32
        // characters); two make room.
        for (const int row : {4, 3}) {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->removeButtonRect(row).center());
            QTRY_COMPARE_WITH_TIMEOUT(page.entryList()->entries().size(), row, kVocabularyWaitMs);
        }
        page.addPendingWords();
        QTRY_COMPARE_WITH_TIMEOUT(bannerText(page.successBanner()), "Added \u201CTypedword\u201D to your vocabulary.",
                                  kVocabularyWaitMs);
        QVERIFY(!page.errorBanner()->isVisible());
        QVERIFY(vocabularyBytes().size() <= kVocabularyMaxBytes);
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

    // Tab and Shift+Tab bring the focus to each field, which draws the ring along its
    // rounded edge as it is shown; the other field keeps its grey edge. (The selected text
    // is blue too, but it keeps the field's text margins clear of the edge.)
    void editorFieldsAreRingedWhenTabReachesThem()
    {
        VocabularyEditorView editor(defaultVocabularyEntry());
        editor.preferredField()->setText("Kubectl");
        editor.heardField()->setText("cube control");
        editor.show();
        QApplication::setActiveWindow(&editor);
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // Blue on the field's left and right edges, as the sheet shows it.
        const auto edgeBlue = [&editor](QLineEdit *field) {
            const QImage shown = editor.grab(QRect(field->mapTo(&editor, QPoint(0, 0)), field->size())).toImage();
            int count = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (const int x : {0, 1, 2, int(shown.width()) - 3, int(shown.width()) - 2, int(shown.width()) - 1}) {
                    const QRgb pixel = shown.pixel(x, y);
                    count += qBlue(pixel) >= 150 && qBlue(pixel) - qRed(pixel) >= 40 ? 1 : 0;
                }
            }
            return count;
        };
        QLineEdit *preferred = editor.preferredField();
        QLineEdit *heard = editor.heardField();
        preferred->setFocus(Qt::OtherFocusReason);
        QCOMPARE(edgeBlue(preferred), 0);
        const QList<std::pair<Qt::Key, QLineEdit *>> steps{{Qt::Key_Tab, heard}, {Qt::Key_Backtab, preferred}};
        for (const auto &[key, reached] : steps) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QVERIFY(reached->hasFocus());
            QVERIFY(focusring::isVisible(reached));
            QVERIFY2(edgeBlue(reached) >= 40, qPrintable(QString::number(edgeBlue(reached))));
            QCOMPARE(edgeBlue(reached == heard ? preferred : heard), 0);
        }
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

    // The list is the Tab stop after the add bar: straight after the field while the add
    // button is disabled, after the button once there is a word to add. Backtab goes back.
    void tabReachesTheListAfterTheAddBar_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("tabs");
        QTest::newRow("empty field") << QString() << 1;
        QTest::newRow("a word typed") << QStringLiteral("Kubectl2") << 2;
    }

    void tabReachesTheListAfterTheAddBar()
    {
        QFETCH(QString, typed);
        QFETCH(int, tabs);
        writeVocabulary(doc(kEntries));
        ScrolledPage fixture;
        VocabularyEntryListView *list = fixture.list;
        QLineEdit *field = fixture.page->addField();
        field->setText(typed);
        field->setFocus(Qt::OtherFocusReason);
        const QImage plain = fixture.scroll.viewport()->grab().toImage();
        for (int i = 0; i < tabs; ++i) {
            QVERIFY(!list->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY(list->hasFocus());
        QVERIFY(focusring::isVisible(list));
        QCOMPARE(list->currentRow(), 0);
        // The first row shows it is the current one.
        const QRect first = fixture.shown(list, list->rowRect(0));
        QVERIFY(fixture.scroll.viewport()->grab(first).toImage() != plain.copy(first));
        QTest::keyClick(list, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(),
                 tabs == 1 ? static_cast<QWidget *>(field) : static_cast<QWidget *>(fixture.page->addButton()));
    }

    // The arrows, Home, End and the page keys move the current row, which stays in view
    // with its ring; the list keeps the keys at its ends.
    void keysMoveTheCurrentRow_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("expected");   // -1: a page down from the first row; -2: a page up from the last
        QTest::addColumn<bool>("pageStays"); // the row was in view: nothing scrolls
        QTest::newRow("down") << QList<int>{Qt::Key_Down} << 1 << true;
        QTest::newRow("down, down, up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1 << true;
        QTest::newRow("up at the first row") << QList<int>{Qt::Key_Up} << 0 << true;
        QTest::newRow("end") << QList<int>{Qt::Key_End} << 39 << false;
        QTest::newRow("down at the last row") << QList<int>{Qt::Key_End, Qt::Key_Down} << 39 << false;
        QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << false;
        QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << -1 << false;
        QTest::newRow("page down, page up") << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << 0 << false;
        QTest::newRow("end, page up") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << -2 << false;
    }

    void keysMoveTheCurrentRow()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, expected);
        QFETCH(bool, pageStays);
        writeVocabulary(manualEntries(40));
        ScrolledPage fixture;
        VocabularyEntryListView *list = fixture.list;
        QVERIFY(fixture.tabToList());
        // Rows of one line each: a page holds as many as fit in the viewport.
        const int rowHeight = list->rowRect(0).height();
        QCOMPARE(list->rowRect(39).height(), rowHeight);
        const int perPage = fixture.scroll.viewport()->height() / rowHeight;
        if (expected == -1)
            expected = perPage;
        else if (expected == -2)
            expected = 39 - perPage;
        const int scrolledBefore = fixture.scroll.verticalScrollBar()->value();
        for (const int key : keys)
            QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(list->currentRow(), expected);
        QVERIFY(fixture.currentRowInView());
        QVERIFY(list->hasFocus());
        QVERIFY(focusring::isVisible(list));
        if (pageStays)
            QCOMPARE(fixture.scroll.verticalScrollBar()->value(), scrolledBefore);
    }

    // The same edit and removal by the row's buttons and by the keyboard (Return edits
    // the current row, Delete removes it) change the file alike. The sheet hands the focus
    // back to the list, on the edited entry.
    void keyboardEditsAndRemovesAsTheButtonsDo_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("buttons") << false;
        QTest::newRow("keyboard") << true;
    }

    void keyboardEditsAndRemovesAsTheButtonsDo()
    {
        QFETCH(bool, byKeyboard);
        writeVocabulary(doc(kEntries));
        ScrolledPage fixture;
        VocabularyPageView *page = fixture.page;
        VocabularyEntryListView *list = fixture.list;
        // Row 1 is "JSON", heard as " jason ".
        if (byKeyboard) {
            QVERIFY(fixture.tabToList());
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->editButtonRect(1).center());
        }
        VocabularyEditorView *editor = page->editor();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->preferredField()->text(), "JSON");
        editor->preferredField()->setText("Json");
        editor->heardField()->setText("jay son");
        if (byKeyboard)
            QTest::keyClick(editor->saveButton(), Qt::Key_Space);
        else
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->editor());
        QCOMPARE(bannerText(page->successBanner()), "Updated \u201CJson\u201D.");
        QVERIFY(vocabularyBytes().contains("\"jay son\""));
        QVERIFY(!vocabularyBytes().contains("\"JSON\""));
        if (byKeyboard) {
            fixture.activate();
            QTRY_VERIFY(list->hasFocus());
            QTRY_COMPARE(fixture.currentWord(), "Json");
            QVERIFY(fixture.currentRowInView());
        }

        qsizetype row = 0;
        while (list->entries().at(row).replacementWord != "Json")
            ++row;
        if (byKeyboard) {
            QCOMPARE(list->currentRow(), row);
            QTest::keyClick(list, Qt::Key_Delete);
        } else {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->removeButtonRect(row).center());
        }
        QTRY_COMPARE(bannerText(page->successBanner()), "Removed \u201CJson\u201D from your vocabulary.");
        QCOMPARE(list->entries().size(), 4);
        QVERIFY(!vocabularyBytes().contains("\"Json\""));
        QVERIFY(vocabularyBytes().contains("\"Terraform\""));
        QVERIFY(!page->editor());
    }

    // Escape closes the sheet opened from the keyboard: the list has the focus again, on
    // the same row, with its ring.
    void cancelledSheetGivesTheRowItsRingBack()
    {
        writeVocabulary(doc(kEntries));
        ScrolledPage fixture;
        VocabularyEntryListView *list = fixture.list;
        QVERIFY(fixture.tabToList());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        VocabularyEditorView *editor = fixture.page->editor();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isActiveWindow());
        QVERIFY(!focusring::isVisible(list));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!fixture.page->editor());
        fixture.activate();
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), 2);
        QVERIFY(focusring::isVisible(list));
        QCOMPARE(vocabularyBytes(), doc(kEntries));
    }

    // A row removed from the keyboard hands the current row and the ring to the row that
    // takes its place, or to the one before when it was the last; the list keeps the focus.
    void keyboardRemovalLeavesTheNextRowCurrent_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("next");
        QTest::newRow("first") << 0 << "JSON";
        QTest::newRow("middle") << 2 << "New York";
        QTest::newRow("last") << 4 << "New York";
    }

    void keyboardRemovalLeavesTheNextRowCurrent()
    {
        QFETCH(int, row);
        QFETCH(QString, next);
        writeVocabulary(doc(kEntries));
        ScrolledPage fixture;
        VocabularyEntryListView *list = fixture.list;
        QVERIFY(fixture.tabToList());
        for (int i = 0; i < row; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        const QString removed = fixture.currentWord().trimmed();
        QTest::keyClick(list, Qt::Key_Backspace);
        QTRY_COMPARE(list->entries().size(), 4);
        QVERIFY(!vocabularyBytes().contains(("\"" + removed + "\"").toUtf8()));
        QCOMPARE(fixture.currentWord(), next);
        QCOMPARE(list->currentRow(), std::min(row, 3));
        QVERIFY(list->hasFocus());
        QVERIFY(focusring::isVisible(list));
        QVERIFY(fixture.currentRowInView());
    }

    // The "Removed" banner shows above the page. A removal from the keyboard with the page
    // scrolled brings it into view with the current row; deep in the list, where both do
    // not fit, the row stays in view.
    void keyboardRemovalBringsTheBannerIntoView_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("bannerInView");
        QTest::newRow("top row") << 0 << true;
        QTest::newRow("deep in the list") << 30 << false;
    }

    void keyboardRemovalBringsTheBannerIntoView()
    {
        QFETCH(int, row);
        QFETCH(bool, bannerInView);
        writeVocabulary(manualEntries(40));
        ScrolledPage fixture;
        VocabularyEntryListView *list = fixture.list;
        QWidget *banner = fixture.page->successBanner();
        QVERIFY(fixture.tabToList());
        for (int i = 0; i < row; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        // Scrolled until the current row is at the top of the view.
        QScrollBar *bar = fixture.scroll.verticalScrollBar();
        bar->setValue(bar->value() + fixture.shown(list, list->rowRect(row)).top() - 4);
        QVERIFY(bar->value() > 0);
        QVERIFY(fixture.currentRowInView());
        QTest::keyClick(list, Qt::Key_Delete);
        QTRY_COMPARE(list->entries().size(), 39);
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(bannerText(banner), QStringLiteral("Removed \u201Cword%1\u201D from your vocabulary.").arg(row));
        QCOMPARE(fixture.currentWord(), QStringLiteral("word%1").arg(row + 1));
        QTRY_VERIFY(fixture.currentRowInView());
        QCOMPARE(fixture.inView(banner, banner->rect()), bannerInView);
        QVERIFY(focusring::isVisible(list));
    }

    // Screen readers read the painted rows as the items of a list: the word, the badge
    // and detail line, the row's two buttons as actions, and the current row as focused.
    void rowsReadAsListItems()
    {
        writeVocabulary(doc(kEntries));
        ScrolledPage fixture;
        VocabularyEntryListView *list = fixture.list;
        QAccessibleInterface *owner = QAccessible::queryAccessibleInterface(list);
        QVERIFY(owner);
        QCOMPARE(owner->role(), QAccessible::List);
        QCOMPARE(owner->text(QAccessible::Name), "Vocabulary");
        QCOMPARE(owner->childCount(), 5);
        const QStringList names{"Kubectl", "JSON", "Terraform", "New York", "Pausedword"};
        for (int i = 0; i < names.size(); ++i) {
            QAccessibleInterface *item = owner->child(i);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(item->text(QAccessible::Name), names[i]);
            QCOMPARE(owner->indexOfChild(item), i);
            QCOMPARE(item->parent(), owner);
        }
        QAccessibleInterface *json = owner->child(1);
        QCOMPARE(json->text(QAccessible::Description), "Reviewed \u00B7 Use instead of \u201Cjason\u201D \u00B7 Slack");
        QCOMPARE(owner->childAt(json->rect().center().x(), json->rect().center().y()), json);
        QAccessibleActionInterface *actions = json->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), (QStringList{"Edit vocabulary", "Remove vocabulary"}));
        QCOMPARE(actions->keyBindingsForAction("Remove vocabulary"), QStringList{"Delete"});

        // The current row is the focused item.
        QVERIFY(!owner->focusChild());
        QVERIFY(fixture.tabToList());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(owner->focusChild(), json);
        QVERIFY(json->state().focused && json->state().selected);
        QVERIFY(!owner->child(0)->state().focused);

        actions->doAction("Edit vocabulary");
        QVERIFY(fixture.page->editor());
        QCOMPARE(fixture.page->editor()->preferredField()->text(), "JSON");
        fixture.page->editor()->reject();
        QTRY_VERIFY(!fixture.page->editor());

        // Removing through the action reaches the file; the list is read again.
        owner->child(2)->actionInterface()->doAction("Remove vocabulary");
        QTRY_COMPARE(owner->childCount(), 4);
        QVERIFY(!vocabularyBytes().contains("\"Terraform\""));
        QCOMPARE(owner->child(2)->text(QAccessible::Name), "New York");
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

    // The rows are drawn in the token fonts completed by the list's own font: after a
    // change of its font, set on the list or on the page around it, the list measures its
    // rows again, as a list made in that font does.
    void listMeasuresAgainAfterAFontChange_data()
    {
        QTest::addColumn<bool>("onParent");
        QTest::newRow("list font") << false;
        QTest::newRow("page font") << true;
    }

    void listMeasuresAgainAfterAFontChange()
    {
        QFETCH(bool, onParent);
        QList<VocabularyEntry> entries;
        for (int i = 0; i < 12; ++i) {
            VocabularyEntry entry = defaultVocabularyEntry();
            entry.id = QStringLiteral("id%1").arg(i);
            entry.replacementWord = QStringLiteral("Word%1").arg(i);
            entry.originalWord = QStringLiteral("heard ").repeated(i + 1).trimmed();
            entry.state = "manual";
            entries.append(entry);
        }
        const auto heights = [](const VocabularyEntryListView &list) {
            QList<int> heights;
            for (const int width : {200, 260, 300, 360, 440, 520})
                heights.append(list.heightForWidth(width));
            return heights;
        };
        QFont spaced = QApplication::font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);

        QWidget page;
        auto *list = new VocabularyEntryListView(&page);
        list->setEntries(entries);
        const QList<int> before = heights(*list);
        if (onParent)
            page.setFont(spaced);
        else
            list->setFont(spaced);
        QCOMPARE(list->font().letterSpacing(), 1.5);
        const QList<int> after = heights(*list);
        VocabularyEntryListView fresh;
        fresh.setFont(spaced);
        fresh.setEntries(entries);
        QCOMPARE(after, heights(fresh));
        QVERIFY(after != before);
    }
};

QUILLMERE_TEST_MAIN(TestVocabularyPage)
#include "tst_vocabularypage.moc"
