/*
 * Checks the transcripts page against a history file written the way the runtime replaces it. The
 * page reads that file on a worker through its own history manager, sorts entries into day
 * sections and makes rows as they come into view. Copy, delete, report and playback then report
 * back through a banner. Helpers write records, wait for the page to fill, and watch the list's
 * first paint. cleanup removes the history, clips and exports and resets the clip remover hook, so
 * every test starts from an empty folder.
 */
#include "PlatformDoubles.h"
#include "RenderSupport.h"
#include "TestSupport.h"
#include "components/OutlinedButton.h"
#include "platform/ClipPlayback.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptAudioPlayer.h"
#include "transcripts/TranscriptDayListView.h"
#include "transcripts/TranscriptFeedbackComposerView.h"
#include "transcripts/TranscriptFeedbackReport.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptHistoryRowView.h"
#include "transcripts/TranscriptsPageView.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// Banner symbol names compared with banner()->symbol() to tell a success message from a failure.
const QString kSuccessSymbol = QStringLiteral("checkmark.circle.fill");
const QString kFailureSymbol = QStringLiteral("exclamationmark.circle.fill");

QString historyPath()
{
    return paths::transcriptHistoryFileURL();
}

QString clipPath(const QString &name)
{
    return paths::transcriptAudioDirectoryURL() + u'/' + name;
}

// Records as the runtime writes them: "id", then optional fields.
QJsonObject record(const QString &id, const QString &createdAt, const QString &text, const QString &clip = QString())
{
    // Each record carries a 2349 ms duration; an empty clip path means the entry has no audio.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("created_at"), createdAt},
                       {QStringLiteral("inserted_text"), text},
                       {QStringLiteral("app_name"), QStringLiteral("Notes")},
                       {QStringLiteral("window_title"), QStringLiteral("Draft")},
                       {QStringLiteral("audio_relative_path"), clip},
                       {QStringLiteral("audio_duration_ms"), 2349}};
}

void writeHistory(const QJsonArray &records)
{
    // Replaced by rename, as the runtime does, so the watch sees one whole file.
    const QString incoming = historyPath() + QStringLiteral(".incoming");
    QVERIFY(testing::writeFileMakingFolder(incoming, QJsonDocument(records).toJson()));
    // QFile::rename does not replace an existing file, so the old history goes first; the check
    // also passes when no file exists yet.
    QVERIFY(QFile::remove(historyPath()) || !QFile::exists(historyPath()));
    QVERIFY(QFile::rename(incoming, historyPath()));
}

QStringList idsInFile()
{
    QStringList ids;
    // A file that cannot be read yields an empty list through value_or, so callers see "no ids"
    // rather than an error.
    for (const TranscriptHistoryEntry &entry : readTranscriptHistoryFile(historyPath()).value_or(TranscriptHistory{}))
        ids.append(entry.id);
    return ids;
}

QString today(const char *time)
{
    // The date comes from the clock and the Z suffix marks UTC, matching the TZ set in
    // initTestCase, so "today" lands in the Today section.
    return QDate::currentDate().toString(Qt::ISODate) + u'T' + QLatin1String(time) + u'Z';
}

QString daysAgo(int days, const char *time)
{
    return QDate::currentDate().addDays(-days).toString(Qt::ISODate) + u'T' + QLatin1String(time) + u'Z';
}

// A page with a history manager of its own, which goes with it.
TranscriptsPageView *pageWithOwnHistory()
{
    // Reparenting the manager to the page makes deleting the page delete the manager too, so one
    // unique_ptr or scroll area owns both.
    auto *history = new TranscriptHistoryManager;
    auto *page = new TranscriptsPageView(history, nullptr);
    history->setParent(page);
    return page;
}

std::unique_ptr<TranscriptsPageView> showPage()
{
    std::unique_ptr<TranscriptsPageView> page(pageWithOwnHistory());
    page->resize(640, 900);
    page->show();
    // The history is read on a worker; the callers' checks fail if it never arrives.
    const auto shown = [&] {
        const TranscriptHistoryManager *history = page->historyManager();
        return history->isLoaded() && (history->entries().isEmpty() || !page->dayList()->rows().isEmpty());
    };
    // On timeout the page is still returned after a warning, so the caller's own checks report
    // what is missing.
    if (!QTest::qWaitFor(shown, 20000))
        qWarning("the transcript history never arrived");
    return page;
}

QAction *menuAction(TranscriptHistoryRowView *row, const QString &text)
{
    for (QAction *action : row->moreOptionsMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    // nullptr lets callers assert that an item is absent, as for "Play audio" on a clip that fails
    // the check.
    return nullptr;
}

void click(QWidget *button)
{
    QTest::mouseClick(static_cast<QAbstractButton *>(button), Qt::LeftButton);
}

// At the list's first paint with entries: the entries in view that had no row yet.
class FirstPaintCheck : public QObject
{
public:
    // Watches the list from before it is shown, so the first paint is seen.
    FirstPaintCheck(TranscriptDayListView *list, std::function<int()> shownHeight)
        : m_list(list)
        , m_shownHeight(std::move(shownHeight))
    {
        list->installEventFilter(this);
    }
    bool painted = false;
    QStringList missing;

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only the first paint that has sections counts; earlier empty paints and later ones are
        // let through untouched.
        if (event->type() != QEvent::Paint || painted || m_list->sections().isEmpty())
            return false;
        painted = true;
        // The visible band is read at paint time through the callback, because the viewport's
        // height is only settled once the scroll area is shown.
        const QRect shown(0, 0, m_list->width(), m_shownHeight());
        for (const TranscriptDaySection &section : m_list->sections()) {
            for (qsizetype i = 0; i < section.size(); ++i) {
                const QString &id = section.entry(i).id;
                if (m_list->rowGeometry(id).intersects(shown) && !m_list->rowFor(id))
                    missing.append(id);
            }
        }
        // Always lets the paint proceed: the filter only observes.
        return false;
    }

private:
    TranscriptDayListView *m_list;
    std::function<int()> m_shownHeight;
};

} // namespace

class TestTranscriptsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cleanup()
    {
        // Drops the remover set by deleteEntry so later tests remove clips the normal way.
        TranscriptHistoryManager::setClipRemoverForTesting(nullptr);
        QDir(paths::feedbackExportsDirectoryURL()).removeRecursively();
        // No FIFO is left where a later test writes a clip.
        QDir(paths::transcriptAudioDirectoryURL()).removeRecursively();
        QFile::remove(historyPath());
    }

    void emptyState_data()
    {
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<QStringList>("exports");
        QTest::addColumn<bool>("button");

        // No history file and no exports folder give the empty state with no reports button.
        QTest::newRow("no history, no exports folder") << QByteArray() << QStringList() << false;
        // An empty name makes the folder with nothing in it.
        QTest::newRow("empty exports folder") << QByteArray("[]") << QStringList{""} << false;
        // Dot-files alone do not count as saved reports.
        QTest::newRow("hidden files only") << QByteArray("[]") << QStringList{".DS_Store", ".partial"} << false;
        QTest::newRow("one bundle") << QByteArray("[]") << QStringList{"report-1/feedback.json"} << true;
        // A history that fails to parse still shows the empty state, and an existing bundle still
        // shows the button.
        QTest::newRow("unreadable history")
            << QByteArray("[{\"id\": 1}, 7") << QStringList{"report-1/feedback.json"} << true;
    }

    void emptyState()
    {
        QFETCH(QByteArray, history);
        QFETCH(QStringList, exports);
        QFETCH(bool, button);
        // A null byte array means no history file is written at all.
        if (!history.isNull())
            QVERIFY(testing::writeFileMakingFolder(historyPath(), history));
        for (const QString &name : exports) {
            QVERIFY(QDir().mkpath(paths::feedbackExportsDirectoryURL()));
            if (!name.isEmpty())
                QVERIFY(testing::writeFileMakingFolder(paths::feedbackExportsDirectoryURL() + u'/' + name, "{}"));
        }
        auto page = showPage();
        QVERIFY(page->emptyState()->isVisible());
        QVERIFY(!page->dayList()->isVisible());
        QCOMPARE(page->openReportsButton()->isVisible(), button);
        // Building the page never makes the folder.
        QCOMPARE(QFileInfo::exists(paths::feedbackExportsDirectoryURL()), !exports.isEmpty());
        if (button) {
            // The scoped opener refuses every URL at first, so the first click shows the failure
            // banner. Once it accepts the folder's file URL, the same click reports success and
            // the banner is visible.
            testing::ScopedUrlOpener opener;
            click(page->openReportsButton());
            QCOMPARE(page->bannerMessage(),
                     std::optional<QString>(QStringLiteral("Quillmere couldn\u2019t open the report folder.")));
            opener.fake.opens = {QUrl::fromLocalFile(paths::feedbackExportsDirectoryURL()).toString()};
            click(page->openReportsButton());
            QCOMPARE(page->bannerMessage(),
                     std::optional<QString>(QStringLiteral("Opened your saved local feedback copies.")));
            QVERIFY(page->banner()->isVisible());
        }
        if (QTest::currentDataTag() == QByteArray("no history, no exports folder"))
            QVERIFY(!testing::renderToPng(page.get(), QStringLiteral("transcripts"), QStringLiteral("page-empty"))
                         .isEmpty());
    }

    void daysAndCopy()
    {
        QJsonObject formatted = record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("raw words"));
        // A formatting output with surrounding whitespace, so the copy shows which text wins and
        // that it is trimmed.
        formatted.insert(QStringLiteral("formatting_output_text"), QStringLiteral("  Formatted words.\n"));
        writeHistory({formatted, record(QStringLiteral("B"), daysAgo(1, "10:00:00"), QStringLiteral("Yesterday's")),
                      record(QStringLiteral("C"), today("11:00:00"), QStringLiteral("Later today")),
                      record(QStringLiteral("D"), QStringLiteral("not a date"), QStringLiteral("Undated"))});
        auto page = showPage();
        QStringList titles;
        for (const TranscriptDaySection &section : page->dayList()->sections())
            titles.append(section.title);
        // A and C share Today, B is Yesterday, and the undated D forms a third section whose title
        // is not checked.
        QCOMPARE(titles.size(), 3);
        QCOMPARE(titles.mid(0, 2), (QStringList{"Today", "Yesterday"}));
        // Within Today, A at 09:00 is placed above C at 11:00.
        QVERIFY(page->dayList()->rowGeometry(QStringLiteral("A")).bottom() <
                page->dayList()->rowGeometry(QStringLiteral("C")).top());

        TranscriptHistoryRowView *row = page->rowFor(QStringLiteral("A"));
        QVERIFY(row);
        click(row->copyButton());
        // The copy takes the formatting output over inserted text and drops its spaces and
        // trailing line feed.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Formatted words."));
        QVERIFY(row->showsCopyConfirmation());
    }

    // A file may hold one id twice: each record still gets a row of its own.
    void duplicateIdsEachGetARow()
    {
        writeHistory({record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("first")),
                      record(QStringLiteral("A"), today("10:00:00"), QStringLiteral("again"))});
        auto page = showPage();
        QTRY_COMPARE(page->dayList()->rows().size(), 2);
        QStringList texts;
        for (const TranscriptHistoryRowView *row : page->dayList()->rows())
            texts.append(row->entry().inserted_text);
        // Sorted because the row order is not what is checked, only that both records have rows.
        texts.sort();
        QCOMPARE(texts, (QStringList{"again", "first"}));
    }

    void deleteEntry_data()
    {
        QTest::addColumn<bool>("withClip");
        QTest::addColumn<bool>("clipRemovalFails");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("symbol");

        const QString removed = QStringLiteral("Removed the transcript and its saved audio clip.");
        QTest::newRow("with its clip") << true << false << removed << kSuccessSymbol;
        QTest::newRow("clip left behind")
            << true << true
            << QStringLiteral("Removed the transcript, but Quillmere couldn\u2019t delete its saved audio clip.")
            << kFailureSymbol;
        // Without a clip no removal is tried, so even a failing remover leaves the success
        // message.
        QTest::newRow("without a clip") << false << true << removed << kSuccessSymbol;
    }

    void deleteEntry()
    {
        QFETCH(bool, withClip);
        QFETCH(bool, clipRemovalFails);
        QFETCH(QString, banner);
        QFETCH(QString, symbol);
        // The clip file exists in every case; when the entry does not name it, it must still be
        // there afterwards.
        QVERIFY(testing::writeFileMakingFolder(clipPath(QStringLiteral("a.wav")), "stand-in clip"));
        writeHistory({record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("first"),
                             withClip ? QStringLiteral("a.wav") : QString()),
                      record(QStringLiteral("B"), today("10:00:00"), QStringLiteral("second"))});
        testing::ScopedClipPlayback playback;
        bool playingAtRemoval = false;
        // The remover records whether a.wav still had a player when removal began. It then fails
        // on purpose or deletes the file, and its result picks the banner.
        TranscriptHistoryManager::setClipRemoverForTesting([&](const QString &path) {
            playingAtRemoval = playback.fake.playerOf(QStringLiteral("a.wav")) != nullptr;
            return !clipRemovalFails && QFile::remove(path);
        });
        auto page = showPage();
        TranscriptHistoryRowView *row = page->rowFor(QStringLiteral("A"));
        QVERIFY(row);
        if (withClip) {
            click(row->audioButton());
            QVERIFY(row->isPlaying());
            QCOMPARE(playback.fake.playingClips(), QStringList{"a.wav"});
        }
        menuAction(row, QStringLiteral("Delete"))->trigger();

        // Playback stops as soon as Delete fires, before the banner arrives.
        QVERIFY(!page->audioPlayer()->playingEntryID());
        QTRY_COMPARE(page->bannerMessage(), std::optional<QString>(banner));
        QCOMPARE(page->banner()->symbol(), symbol);
        // The clip was no longer playing when its removal ran, so a playing file is never removed.
        QVERIFY(!playingAtRemoval);
        QCOMPARE(idsInFile(), QStringList{"B"});
        // The file remains exactly when the entry had no clip or the remover failed.
        QCOMPARE(QFileInfo::exists(clipPath(QStringLiteral("a.wav"))), !withClip || clipRemovalFails);
        QTRY_VERIFY(!page->rowFor(QStringLiteral("A")));
        QVERIFY(page->rowFor(QStringLiteral("B")));
    }

    void failedDeletionKeepsTheRow()
    {
        writeHistory({record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("first"))});
        auto page = showPage();
        // Every atomic write to the history path fails while this is in scope, so the deletion
        // cannot be saved.
        const testing::ScopedAtomicWriteFailure rewriteFails([](const QString &path) { return path == historyPath(); });
        TranscriptHistoryRowView *row = page->rowFor(QStringLiteral("A"));
        menuAction(row, QStringLiteral("Delete"))->trigger();
        QTRY_COMPARE(page->bannerMessage(),
                     std::optional<QString>(QStringLiteral("Quillmere couldn\u2019t remove that transcript.")));
        QCOMPARE(idsInFile(), QStringList{"A"});
        // After 20 ms with nothing expected, the row is still the very same object, neither
        // dropped nor rebuilt.
        testing::expectNothingWithin(20ms);
        QCOMPARE(page->rowFor(QStringLiteral("A")), row);
    }

    // Megabytes in a record's texts are cut before they are laid out: the page shows in a
    // moment (it took tens of seconds) and the row's labels stay one line long.
    void oversizedRuntimeTextsShowAtOnce_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("length");
        QTest::newRow("app name and window title, 5 MB") << QStringList{"app_name", "window_title"} << 5'000'000;
        QTest::newRow("target label, 5 MB") << QStringList{"target_label"} << 5'000'000;
        QTest::newRow("heard-as text, 2 MB") << QStringList{"recognized_text"} << 2'000'000;
        QTest::newRow("inserted text, 2 MB") << QStringList{"inserted_text"} << 2'000'000;
        QTest::newRow("formatted output, 2 MB") << QStringList{"formatting_output_text"} << 2'000'000;
    }
    void oversizedRuntimeTextsShowAtOnce()
    {
        QFETCH(QStringList, fields);
        QFETCH(int, length);
        // When the huge field is the recognized text, the record gets an empty inserted text, so
        // the heard-as text is the only transcript text it holds.
        const bool heardOnly = fields.contains(QStringLiteral("recognized_text"));
        QJsonObject huge =
            record(QStringLiteral("A"), today("09:00:00"), heardOnly ? QString() : QStringLiteral("words"));
        huge.insert(QStringLiteral("app_name"), QString());
        for (const QString &field : fields)
            huge.insert(field, QStringLiteral("Long words ").repeated(length / 11) + field);
        writeHistory({huge, record(QStringLiteral("B"), today("10:00:00"), QStringLiteral("short"))});

        QElapsedTimer shown;
        shown.start();
        auto page = showPage();
        QTRY_VERIFY(page->rowFor(QStringLiteral("A")));
        TranscriptHistoryRowView *row = page->rowFor(QStringLiteral("A"));
        // Expanding makes the row lay out more of the text; the wait lasts until the animated
        // height reaches the row's final one.
        if (row->expandButton()->isVisibleTo(row)) {
            click(row->expandButton());
            QTRY_VERIFY(row->height() == row->heightForWidth(row->width()));
        }
        QVERIFY(!page->grab().isNull());
        // A wide margin: only the uncut texts come near it.
        QVERIFY2(shown.elapsed() < 15000, qPrintable(QString::number(shown.elapsed())));
        // The window label is cut to kEntryLabelMaxLength however long the title fields are, and
        // the short record B still gets its row.
        QVERIFY(row->windowLabelText().size() <= kEntryLabelMaxLength);
        QVERIFY(page->rowFor(QStringLiteral("B")));
    }

    void reportOpensTheComposerForThatEntry()
    {
        writeHistory({record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("first")),
                      record(QStringLiteral("B"), today("10:00:00"), QStringLiteral("second"))});
        testing::ScopedUrlOpener opener;
        auto page = showPage();
        page->setBannerMessage(QStringLiteral("An earlier message."));
        click(page->rowFor(QStringLiteral("B"))->reportButton());
        // The report button opens a composer for that entry and selects it, with the corrected
        // text starting as the inserted text.
        QVERIFY(page->composer());
        QVERIFY(page->selectedEntry());
        QCOMPARE(page->selectedEntry()->id, QStringLiteral("B"));
        QCOMPARE(page->composer()->correctedText(), QStringLiteral("second"));

        // The composer's message replaces the banner, and the sheet closes.
        OutlinedButton *save = nullptr;
        // The save button is found by its label, since the composer is reached only through its
        // children.
        for (OutlinedButton *button : page->composer()->findChildren<OutlinedButton *>()) {
            if (button->label() == QStringLiteral("Save Local Copy"))
                save = button;
        }
        QVERIFY(save);
        click(save);
        QCOMPARE(page->bannerMessage(), std::optional<QString>(TranscriptFeedbackReport::kLocalCopySaved));
        // The composer goes away after the events that follow the save, so the wait is a retry,
        // and the selection clears with it.
        QTRY_VERIFY(!page->composer());
        QVERIFY(!page->selectedEntry());

        // Closing a sheet without a report leaves the banner alone.
        click(page->rowFor(QStringLiteral("A"))->reportButton());
        QVERIFY(page->composer());
        // Rejecting closes the sheet without a report, and the earlier banner stays.
        page->composer()->reject();
        QTRY_VERIFY(!page->composer());
        QVERIFY(!page->selectedEntry());
        QCOMPARE(page->bannerMessage(), std::optional<QString>(TranscriptFeedbackReport::kLocalCopySaved));
    }

    // One clip check for the row and the composer: a clip that fails it has no play
    // button, the report starts without audio and still saves. A clip written after its
    // entry is found when the history is read again.
    void clipThatFailsTheCheck_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("missing") << "missing";
        QTest::newRow("linked out of the audio folder") << "link out";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("written after its entry") << "written after";
    }
    void clipThatFailsTheCheck()
    {
        QFETCH(QString, clip);
        QVERIFY(QDir().mkpath(paths::transcriptAudioDirectoryURL()));
        const QString path = clipPath(QStringLiteral("a.wav"));
        // A symlink in the audio folder pointing at a file outside it, created under the isolated
        // root.
        if (clip == QLatin1String("link out")) {
            const QString outside = testing::isolatedRoot() + QStringLiteral("/outside.wav");
            QVERIFY(testing::writeFileMakingFolder(outside, "stand-in clip"));
            QVERIFY(QFile::link(outside, path));
        } else if (clip == QLatin1String("fifo")) {
            // A FIFO with 0600 permissions; cleanup removes the folder so no later clip write
            // meets it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        QJsonArray records{record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("first"), "a.wav")};
        writeHistory(records);
        testing::ScopedClipPlayback playback;
        testing::ScopedUrlOpener opener;
        auto page = showPage();
        TranscriptHistoryRowView *row = page->rowFor(QStringLiteral("A"));
        QVERIFY(row);
        QVERIFY(!row->hasClip());
        QVERIFY(row->audioButton()->isHidden());
        QVERIFY(!menuAction(row, QStringLiteral("Play audio")));

        click(row->reportButton());
        QVERIFY(page->composer());
        // The composer's audio option is unchecked and disabled, and no clip chip is made, so the
        // report starts without audio.
        auto *audio = page->composer()->findChild<QAbstractButton *>(QStringLiteral("includeAudio"));
        QVERIFY(!audio->isChecked());
        QVERIFY(!audio->isEnabled());
        QVERIFY(!page->composer()->findChild<QAbstractButton *>(QStringLiteral("clipChip")));
        click(page->composer()->findChild<QWidget *>(QStringLiteral("saveLocalCopy")));
        QCOMPARE(page->bannerMessage(), std::optional<QString>(TranscriptFeedbackReport::kLocalCopySaved));
        QTRY_VERIFY(!page->composer());

        if (clip != QLatin1String("written after"))
            return;
        // The clip now exists, but only a reread of the history finds it; adding B and replacing
        // the file triggers that reread.
        QVERIFY(testing::writeFileMakingFolder(path, "stand-in clip"));
        records.append(record(QStringLiteral("B"), today("10:00:00"), QStringLiteral("second")));
        writeHistory(records);
        QTRY_VERIFY(page->rowFor(QStringLiteral("B")));
        // The reread keeps row A as the same object and only updates its clip state, so it plays
        // now.
        QCOMPARE(page->rowFor(QStringLiteral("A")), row);
        QVERIFY(row->hasClip());
        QVERIFY(!row->audioButton()->isHidden());
        click(row->audioButton());
        QVERIFY(row->isPlaying());
        QCOMPARE(playback.fake.playingClips(), QStringList{"a.wav"});
    }

    // A clip gone since its row was drawn, and one that turns out not to play, are both
    // told in the banner.
    void failedPlaybackShowsInTheBanner()
    {
        const QString unavailable = QStringLiteral("No saved clip is available for this transcript.");
        QVERIFY(testing::writeFileMakingFolder(clipPath(QStringLiteral("a.wav")), "stand-in clip"));
        QVERIFY(testing::writeFileMakingFolder(clipPath(QStringLiteral("b.wav")), "stand-in clip"));
        writeHistory({record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("first"), "a.wav"),
                      record(QStringLiteral("B"), today("10:00:00"), QStringLiteral("second"), "b.wav")});
        testing::ScopedClipPlayback playback;
        auto page = showPage();
        TranscriptHistoryRowView *a = page->rowFor(QStringLiteral("A"));
        TranscriptHistoryRowView *b = page->rowFor(QStringLiteral("B"));
        QVERIFY(a && b && a->hasClip());

        // The clip vanishes after the row was drawn with it, so the click finds nothing to play.
        QVERIFY(QFile::remove(clipPath(QStringLiteral("a.wav"))));
        click(a->audioButton());
        QVERIFY(!a->isPlaying());
        QCOMPARE(page->bannerMessage(), std::optional<QString>(unavailable));
        QCOMPARE(page->banner()->symbol(), kFailureSymbol);
        // A missing clip also drops the row's clip state and hides its audio button.
        QVERIFY(!a->hasClip());
        QVERIFY(a->audioButton()->isHidden());

        // The banner is set to something else first, so the wait below sees the message arrive
        // again.
        page->setBannerMessage(QStringLiteral("An earlier message."));
        click(b->audioButton());
        QVERIFY(b->isPlaying());
        // The player ends without success, so the clip turned out not to play; unlike a missing
        // file, the row keeps its clip.
        playback.fake.playerOf(QStringLiteral("b.wav"))->finish(false);
        QTRY_COMPARE(page->bannerMessage(), std::optional<QString>(unavailable));
        QVERIFY(!b->isPlaying());
        // Still there: it may play another time.
        QVERIFY(b->hasClip());
    }

    // A damaged install neither crashes nor hangs at play: the banner says clips cannot be
    // played here (not that the clip is missing), and the clip keeps its button.
    void damagedPlaybackModuleIsToldInTheBanner_data()
    {
        QTest::addColumn<QString>("module");
        for (const char *kind :
             {"truncated", "zeroed after 4 KiB", "another library", "fifo", "missing", "not a library"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void damagedPlaybackModuleIsToldInTheBanner()
    {
        QFETCH(QString, module);
        QTemporaryDir install;
        // Each data row names a way makeDamagedClipPlaybackModule spoils the module file at the
        // module's own file name inside a temporary install.
        const QString modulePath = install.filePath(platform::ModuleClipPlayback::moduleFileName());
        QVERIFY(testing::makeDamagedClipPlaybackModule(module, modulePath));
        // The page's playback goes through a module-backed ClipPlayback loaded from that path for
        // this scope.
        testing::ScopedPlatformDouble<platform::ClipPlayback, platform::ModuleClipPlayback> playback(modulePath);
        QVERIFY(testing::writeFileMakingFolder(clipPath(QStringLiteral("a.wav")), "stand-in clip"));
        writeHistory({record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("first"), "a.wav")});
        auto page = showPage();
        TranscriptHistoryRowView *row = page->rowFor(QStringLiteral("A"));
        QVERIFY(row && row->hasClip());

        const std::optional<QString> cannotPlay(
            QString::fromUtf8("Quillmere can\xe2\x80\x99t play saved audio clips on this computer."));
        // The load warning is expected once; QTest fails the test if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Clip playback: cannot load")));
        click(row->audioButton());
        // The module loads off the GUI thread; the row plays nothing once it has failed.
        QTRY_COMPARE(page->bannerMessage(), cannotPlay);
        QVERIFY(!row->isPlaying());
        QCOMPARE(page->banner()->symbol(), kFailureSymbol);
        QVERIFY(row->hasClip());
        QVERIFY(!row->audioButton()->isHidden());
        // Asked again, the same answer, without loading again.
        page->setBannerMessage(QStringLiteral("An earlier message."));
        // The second answer is checked without waiting: the remembered failure is reported at
        // once.
        click(row->audioButton());
        QVERIFY(!row->isPlaying());
        QCOMPARE(page->bannerMessage(), cannotPlay);
    }

    // The runtime appends while the user has a row expanded and a copy badge showing.
    void runtimeAppendKeepsRowState()
    {
        QJsonArray records{
            record(QStringLiteral("A"), today("09:00:00"), QStringLiteral("one\ntwo\nthree\nfour\nfive")),
            record(QStringLiteral("B"), today("09:30:00"), QStringLiteral("short"))};
        writeHistory(records);
        auto page = showPage();
        TranscriptHistoryRowView *row = page->rowFor(QStringLiteral("A"));
        click(row->expandButton());
        QVERIFY(row->isExpanded());

        records.append(record(QStringLiteral("C"), today("10:00:00"), QStringLiteral("appended")));
        // The spy is made before the file is replaced, so the change signal cannot be missed; wait
        // allows up to 10 s for the watch.
        QSignalSpy changed(page->historyManager(), &TranscriptHistoryManager::entriesChanged);
        writeHistory(records);
        QVERIFY(changed.wait(10000));
        QTRY_VERIFY(page->rowFor(QStringLiteral("C")));
        QCOMPARE(page->rowFor(QStringLiteral("A")), row);
        QVERIFY(row->isExpanded());
        // Rows below the expanded one moved down to make room for it.
        QVERIFY(page->dayList()->rowGeometry(QStringLiteral("B")).top() >= row->geometry().bottom());
    }

    // Rows are made as they come into view, in the settings window's scroll area.
    void rowsAreMadeWhenTheyComeIntoView()
    {
        QJsonArray records;
        // 300 one-line entries, far more than the 500 px view can hold.
        for (int i = 0; i < 300; ++i)
            records.append(record(QStringLiteral("E%1").arg(i), today("09:00:00"), QStringLiteral("entry %1").arg(i)));
        writeHistory(records);
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto *page = pageWithOwnHistory();
        scroll.setWidget(page);
        scroll.resize(640, 500);
        scroll.show();
        QTRY_VERIFY(page->rowFor(QStringLiteral("E0")));
        // Fewer than 30 rows exist at first, so rows beyond the view and its margin are not made
        // up front.
        QVERIFY(page->dayList()->rows().size() < 30);
        QVERIFY(!page->rowFor(QStringLiteral("E299")));
        page->rowFor(QStringLiteral("E0"))->setExpanded(true);

        // The first rows are made as the entries arrive; the list's new height reaches the
        // scroll range only once the layouts have gone round, which a loaded machine may
        // leave for later turns. The bottom is where the range ends after that.
        TranscriptDayListView *list = page->dayList();
        QScrollBar *bar = scroll.verticalScrollBar();
        // Settled when the list has its computed height and the scroll range matches the page
        // height minus the viewport; scrolling before then would not reach the true bottom.
        const auto laidOut = [&] {
            return list->height() == list->heightForWidth(list->width()) &&
                   bar->maximum() == page->height() - scroll.viewport()->height();
        };
        QTRY_VERIFY(laidOut());
        bar->setValue(bar->maximum());
        QTRY_VERIFY(page->rowFor(QStringLiteral("E299")));
        // At the bottom still fewer than 40 rows exist, so scrolling makes new ones and lets old
        // ones go.
        QVERIFY(list->rows().size() < 40);
        // Far out of view, a row in its first state is let go; an expanded one is kept.
        QTRY_VERIFY(!page->rowFor(QStringLiteral("E1")));
        QVERIFY(page->rowFor(QStringLiteral("E0")) && page->rowFor(QStringLiteral("E0"))->isExpanded());
        QTRY_VERIFY(laidOut());
        // QRect::bottom is top + height - 1, so the last row ends exactly at the list's bottom
        // edge.
        QCOMPARE(list->rowGeometry(QStringLiteral("E299")).bottom() + 1, list->height());
    }

    // Rows below the visible area are made after the first paint, one turn of the event
    // loop at a time here. A reload or a deletion in between neither loses nor doubles a
    // row, and rows already made keep their state.
    void changesWhileTheMarginIsMade_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a made row deleted") << "delete made";
        QTest::newRow("a row still to make deleted") << "delete waiting";
        QTest::newRow("an entry added on top") << "add";
        QTest::newRow("a reload down to two entries") << "keep two";
    }
    void changesWhileTheMarginIsMade()
    {
        QFETCH(QString, change);
        QJsonArray records;
        // Every third entry, E0 among them, has three lines, so rows differ in height and geometry
        // errors show up.
        for (int i = 0; i < 40; ++i) {
            const QString text =
                i % 3 ? QStringLiteral("entry %1").arg(i) : QStringLiteral("entry %1\nsecond line\nthird line").arg(i);
            records.append(record(QStringLiteral("E%1").arg(i), today("09:00:00"), text));
        }
        writeHistory(records);
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto *page = pageWithOwnHistory();
        TranscriptDayListView *list = page->dayList();
        // With no time budget, rows below the view are made across many event-loop turns, leaving
        // room to change the sections in between.
        list->setMarginBudgetForTesting(std::chrono::milliseconds(0));
        // Installed before the page is shown, and given the viewport's height, so the first paint
        // is checked against what is on screen.
        FirstPaintCheck firstPaint(list, [&] { return scroll.viewport()->height(); });
        scroll.setWidget(page);
        scroll.resize(640, 400);
        scroll.show();

        const int shown = scroll.viewport()->height();
        const auto madeBelow = [&] {
            for (const TranscriptHistoryRowView *row : list->rows()) {
                if (row->geometry().top() >= shown)
                    return row;
            }
            return static_cast<const TranscriptHistoryRowView *>(nullptr);
        };
        QElapsedTimer waited;
        waited.start();
        // Events are handled one dispatch at a time, so the wait can stop while rows below the
        // view are still pending; it gives up after 20 s.
        while (!(madeBelow() && list->hasPendingRows()) && waited.elapsed() < 20000) {
            // processEvents returns false when nothing ran; sleeping 1 ms then keeps the loop from
            // spinning.
            if (!QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
                QThread::msleep(1);
        }
        QVERIFY(firstPaint.painted);
        QCOMPARE(firstPaint.missing, QStringList());
        QVERIFY(madeBelow());
        QVERIFY(list->hasPendingRows());
        TranscriptHistoryRowView *firstRow = list->rowFor(QStringLiteral("E0"));
        QVERIFY(firstRow);
        firstRow->setExpanded(true);

        // A copy of the manager's entries; the changed list goes to the day list directly, not
        // through the file.
        TranscriptHistory entries = page->historyManager()->entries();
        QString gone;
        if (change == QLatin1String("delete made")) {
            gone = madeBelow()->entry().id;
        } else if (change == QLatin1String("delete waiting")) {
            for (const TranscriptHistoryEntry &entry : std::as_const(entries)) {
                if (!list->rowFor(entry.id) && list->rowGeometry(entry.id).top() >= shown) {
                    gone = entry.id;
                    break;
                }
            }
            // A waiting row is an entry below the view that has no row yet.
            QVERIFY(!gone.isEmpty());
        } else if (change == QLatin1String("keep two")) {
            // Keeps the first two entries, which must include E0, since its row is checked to
            // survive.
            entries.resize(2);
        } else {
            // A copy of the first entry with a new id and text goes on top, moving every row below
            // it down.
            TranscriptHistoryEntry added = entries.first();
            added.id = QStringLiteral("N");
            added.inserted_text = QStringLiteral("new on top");
            entries.prepend(added);
        }
        // Ids here are never empty, so with no deletion this removes nothing.
        entries.removeIf([&](const TranscriptHistoryEntry &entry) { return entry.id == gone; });
        list->setSections(daySections(entries));

        QTRY_VERIFY(!list->hasPendingRows());
        // A row dropped by a deferred delete stays a child until posted deletes run; flushing them
        // makes the child count equal the live rows, so no row is doubled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(list->findChildren<TranscriptHistoryRowView *>(Qt::FindDirectChildrenOnly).size(),
                 list->rows().size());
        // The list must have rows for everything in the viewport and kRealizeMargin below it.
        const QRect wanted(0, 0, list->width(), shown + TranscriptDayListView::kRealizeMargin);
        int inView = 0;
        for (const TranscriptHistoryEntry &entry : std::as_const(entries)) {
            const QRect at = list->rowGeometry(entry.id);
            if (!at.intersects(wanted))
                continue;
            ++inView;
            const TranscriptHistoryRowView *row = list->rowFor(entry.id);
            QVERIFY2(row, qPrintable(entry.id));
            QCOMPARE(row->geometry(), at);
            QCOMPARE(row->entry().inserted_text, entry.inserted_text);
        }
        // At least five rows are in that band, or every entry when fewer remain, as after keeping
        // two.
        QVERIFY(inView >= std::min<qsizetype>(5, entries.size()));
        if (!gone.isEmpty())
            QVERIFY(!list->rowFor(gone));
        QCOMPARE(list->rowFor(QStringLiteral("E0")), firstRow);
        QVERIFY(firstRow->isExpanded());
        // Drawn again only where something changed, the window still shows what a whole
        // new drawing of it shows.
        QCoreApplication::processEvents();
        const QImage onScreen =
            scroll.screen()->grabWindow(scroll.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = scroll.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(onScreen.size(), fresh.size());
        // The pixels on screen, left by partial repaints, must equal a fresh render of the whole
        // window, so no stale row remains where rows moved or went.
        QVERIFY(onScreen == fresh);
    }

    void reviewRenders()
    {
        QVERIFY(testing::writeFileMakingFolder(clipPath(QStringLiteral("a.wav")), "stand-in clip"));
        // 30 copies of a 17-character sentence give 510 characters plus a last line, enough to be
        // expandable.
        QJsonObject longOne = record(QStringLiteral("L"), today("08:15:00"),
                                     QStringLiteral("Quarterly notes. ").repeated(30) + QStringLiteral("\nEnd."));
        writeHistory(
            {record(QStringLiteral("A"), today("09:41:00"), QStringLiteral("Send the draft to Maya before lunch."),
                    QStringLiteral("a.wav")),
             longOne,
             record(QStringLiteral("B"), daysAgo(1, "17:02:00"), QStringLiteral("Remind me to book the train.")),
             record(QStringLiteral("C"), daysAgo(4, "12:30:00"), QStringLiteral("Lunch at the usual place?"))});
        testing::ScopedClipPlayback playback;
        auto page = showPage();
        // A banner set by hand, so the first render shows the page with a message.
        page->setBannerMessage(QStringLiteral("Removed the transcript and its saved audio clip."));
        QVERIFY(!testing::renderToPng(page.get(), QStringLiteral("transcripts"), QStringLiteral("page-days-banner"))
                     .isEmpty());
        click(page->rowFor(QStringLiteral("A"))->audioButton());
        QVERIFY(page->rowFor(QStringLiteral("A"))->isPlaying());
        TranscriptHistoryRowView *expanded = page->rowFor(QStringLiteral("L"));
        click(expanded->expandButton());
        // The row, then the list, then the page take the new height.
        QTRY_VERIFY(expanded->height() == expanded->heightForWidth(expanded->width()) &&
                    page->dayList()->height() == page->dayList()->sizeHint().height());
        QVERIFY(
            !testing::renderToPng(page.get(), QStringLiteral("transcripts"), QStringLiteral("page-playing-expanded"))
                 .isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestTranscriptsPage)
#include "tst_transcriptspage.moc"
