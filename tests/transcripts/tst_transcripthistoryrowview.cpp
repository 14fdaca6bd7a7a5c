/*
 * Checks one transcript history row on its own: the rule for when its text can be expanded, the
 * animated height change, the controls each clip state gives, the header's time and window label,
 * and the timed copy badge. Rows are built straight from entries made by entryWithText. The time
 * zone and locale are pinned first, so header times compare as fixed strings. Heights are read
 * through heightForWidth at 420 px, so only the animation and badge checks need a shown window.
 */
#include "RenderSupport.h"
#include "TestSupport.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptHistoryRowView.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QThread>

#include <ctime>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// Fixes the app name and timestamp so that only the text differs between rows; the header checks
// overwrite the timestamp and window title.
TranscriptHistoryEntry entryWithText(const QString &text)
{
    TranscriptHistoryEntry entry = TranscriptHistoryEntry::makeDefault();
    entry.inserted_text = text;
    entry.app_name = QStringLiteral("Notes");
    entry.created_at = QStringLiteral("2026-12-14T19:05:00Z");
    return entry;
}

// Keeps the menu's order, so comparing the list also checks where each item sits.
QStringList menuItems(const TranscriptHistoryRowView &row)
{
    QStringList items;
    for (const QAction *action : row.moreOptionsMenu()->actions())
        items.append(action->text());
    return items;
}

} // namespace

class TestTranscriptHistoryRowView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Pins UTC and US English so 19:05Z formats as "7:05 PM" on any machine; tzset makes the C
        // library read TZ again after the change.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Rows whose entry names "clip.wav" get an audio button only when that file exists in the
        // audio folder, so it is written once before any row is built.
        QVERIFY(testing::writeFileMakingFolder(paths::transcriptAudioDirectoryURL() + QStringLiteral("/clip.wav"),
                                               "stand-in clip"));
    }

    void expandRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expandable");

        // Three non-BMP code points joined by two U+200D give eight UTF-16 units that show as one
        // character. 220 copies are 1760 units yet stay collapsed, so the 220 limit counts whole
        // characters, not code units.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // 218 letters plus two inserted line feeds make exactly 220 characters in 3 pieces, the
        // most that stays collapsed; one more character or piece tips it over.
        QTest::newRow("220 characters in 3 lines") << QString(218, u'x').insert(70, u'\n').insert(140, u'\n') << false;
        QTest::newRow("221 characters") << QString(221, u'x') << true;
        QTest::newRow("3 pieces") << "one\ntwo\nthree" << false;
        QTest::newRow("4 pieces") << "one\ntwo\nthree\nfour" << true;
        // A trailing line feed leaves an empty fourth piece, and empty pieces count, so "\n\n\n"
        // is four pieces too.
        QTest::newRow("final line feed adds a piece") << "one\ntwo\nthree\n" << true;
        QTest::newRow("empty pieces count") << "\n\n\n" << true;
        // Only a bare line feed splits. "\r\n" counts as one character that is no break: four
        // words joined by it form one piece, and 218 letters plus "\r\n" plus one letter count as
        // 220.
        QTest::newRow("\\r\\n does not split") << "one\r\ntwo\r\nthree\r\nfour" << false;
        QTest::newRow("\\r\\n is one character") << QString(218, u'x') + QStringLiteral("\r\n") + u'y' << false;
        QTest::newRow("220 emoji families") << family.repeated(220) << false;
        QTest::newRow("221 emoji families") << family.repeated(221) << true;
    }

    void expandRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, expandable);
        // The display text is trimmed: keep what the rule sees inside.
        TranscriptHistoryRowView row(entryWithText(u'.' + text + u'.'));
        // The row gets the dotted text, so its button is compared with the rule on that same text;
        // the two dots push the 220-character rows over the limit.
        QCOMPARE(TranscriptHistoryRowView::isExpandableText(text), expandable);
        QCOMPARE(row.expandButton()->isVisibleTo(&row), TranscriptHistoryRowView::isExpandableText(u'.' + text + u'.'));
    }

    void expandingShowsTheWholeText()
    {
        TranscriptHistoryRowView row(entryWithText(QStringLiteral("one\ntwo\nthree\nfour\nfive")));
        row.resize(420, row.heightForWidth(420));
        const int collapsed = row.heightForWidth(420);
        QTest::mouseClick(static_cast<QAbstractButton *>(row.expandButton()), Qt::LeftButton);
        QVERIFY(row.isExpanded());
        // Unlike the shown row in the next check, this row never shows, and it reports the larger
        // height right after the click.
        QVERIFY(row.heightForWidth(420) > collapsed);
        QCOMPARE(static_cast<QAbstractButton *>(row.expandButton())->accessibleName(), QStringLiteral("Show less"));
    }

    // The state flips at the click; the height follows over 0.16 s and ends where a row
    // in that state stands, also when the move is turned back halfway.
    void expandAnimatesTheHeight()
    {
        TranscriptHistoryRowView row(entryWithText(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix")));
        const int collapsed = row.heightForWidth(420);
        row.resize(420, collapsed);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        auto *button = static_cast<QAbstractButton *>(row.expandButton());

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(row.isExpanded());
        // At the click the state is already expanded and an animation runs, yet the height is
        // still the collapsed one: the move starts where the row stood.
        QVERIFY(row.animatedTextHeight());
        QCOMPARE(row.heightForWidth(420), collapsed);
        // A frame taller than collapsed while still animating shows the height grows in steps
        // rather than jumping.
        QTRY_VERIFY(row.heightForWidth(420) > collapsed && row.animatedTextHeight());
        QTRY_VERIFY(!row.animatedTextHeight());
        const int expanded = row.heightForWidth(420);
        QVERIFY(expanded > collapsed);

        // Collapse, and expand again before the move ends: it starts from where it stood.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!row.isExpanded());
        // Waits for a frame partway down, then reverses. At that click the height is unchanged, so
        // the new move starts from the in-between value, not from either end.
        QTRY_VERIFY(row.heightForWidth(420) < expanded);
        const int between = row.heightForWidth(420);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(row.heightForWidth(420), between);
        QTRY_VERIFY(!row.animatedTextHeight());
        QCOMPARE(row.heightForWidth(420), expanded);

        // A restored state is set at once.
        row.setExpanded(false);
        QVERIFY(!row.animatedTextHeight());
        QCOMPARE(row.heightForWidth(420), collapsed);
    }

    // A megabyte-long transcript lays out only what three lines can show.
    void megabyteTextStaysCollapsed()
    {
        TranscriptHistoryRowView shortRow(entryWithText(QStringLiteral("one\ntwo\nthree")));
        TranscriptHistoryRowView longRow(entryWithText(QStringLiteral("word ").repeated(200000)));
        QVERIFY(longRow.expandButton()->isVisibleTo(&longRow));
        const int expandButtonHeight = longRow.expandButton()->sizeHint().height() + 5;
        // The collapsed long row is the three-line row's height plus the expand button's hint
        // height plus 5 px, so its body stops at three lines however long the text.
        QCOMPARE(longRow.heightForWidth(420) - expandButtonHeight, shortRow.heightForWidth(420));
        longRow.resize(420, longRow.heightForWidth(420));
        QVERIFY(
            !testing::renderToPng(&longRow, QStringLiteral("transcripts"), QStringLiteral("row-megabyte")).isEmpty());
    }

    void actions_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("audioToolTip");
        QTest::addColumn<QStringList>("menu");

        const QStringList deleteOnly{QStringLiteral("Delete")};
        QTest::newRow("no clip") << "" << qint64(2349) << false << "" << deleteOnly;
        // 2349 ms shows as "2.3s", with one decimal.
        QTest::newRow("clip") << "clip.wav" << qint64(2349) << false << "Play audio, 2.3s"
                              << QStringList{"Play audio", "Delete"};
        QTest::newRow("clip playing") << "clip.wav" << qint64(2349) << true << "Stop audio"
                                      << QStringList{"Stop audio", "Delete"};
        // Zero and negative durations both read "0.1s", so the tooltip never shows less than a
        // tenth of a second.
        QTest::newRow("zero length") << "clip.wav" << qint64(0) << false << "Play audio, 0.1s"
                                     << QStringList{"Play audio", "Delete"};
        QTest::newRow("negative length") << "clip.wav" << qint64(-40) << false << "Play audio, 0.1s"
                                         << QStringList{"Play audio", "Delete"};
        // The history's clip check refuses these: no audio button, no menu item.
        QTest::newRow("missing clip") << "gone.wav" << qint64(2349) << false << "" << deleteOnly;
        QTest::newRow("path leaving the folder") << "../clip.wav" << qint64(2349) << false << "" << deleteOnly;
    }

    void actions()
    {
        QFETCH(QString, clip);
        QFETCH(qint64, durationMs);
        QFETCH(bool, playing);
        QFETCH(QString, audioToolTip);
        QFETCH(QStringList, menu);

        TranscriptHistoryEntry entry = entryWithText(QStringLiteral("hello"));
        entry.audio_relative_path = clip;
        entry.audio_duration_ms = durationMs;
        TranscriptHistoryRowView row(entry, playing);
        // An empty expected tooltip stands for a hidden audio button, so visibility and tooltip
        // are checked together.
        QCOMPARE(row.audioButton()->isVisibleTo(&row), !audioToolTip.isEmpty());
        if (!audioToolTip.isEmpty())
            QCOMPARE(row.audioButton()->toolTip(), audioToolTip);
        QCOMPARE(row.copyButton()->toolTip(), QStringLiteral("Copy transcript"));
        QCOMPARE(row.reportButton()->toolTip(), QStringLiteral("Report transcript"));
        QCOMPARE(row.moreOptionsButton()->toolTip(), QStringLiteral("More options"));
        QCOMPARE(menuItems(row), menu);

        // Each item and button reaches its own action.
        QStringList calls;
        connect(&row, &TranscriptHistoryRowView::playbackToggleRequested, this,
                [&] { calls << QStringLiteral("toggle"); });
        connect(&row, &TranscriptHistoryRowView::deleteRequested, this, [&] { calls << QStringLiteral("delete"); });
        connect(&row, &TranscriptHistoryRowView::reportRequested, this, [&] { calls << QStringLiteral("report"); });
        // Every menu item fires in menu order before the report click, so the recorded calls show
        // each control emits only its own signal.
        for (QAction *action : row.moreOptionsMenu()->actions())
            action->trigger();
        QTest::mouseClick(static_cast<QAbstractButton *>(row.reportButton()), Qt::LeftButton);
        // A two-item menu has the play or stop item first, emitting playbackToggleRequested; a
        // one-item menu holds Delete alone.
        QStringList expected = menu.size() == 2 ? QStringList{"toggle", "delete"} : QStringList{"delete"};
        QCOMPARE(calls, expected << QStringLiteral("report"));
    }

    void header_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("windowTitle");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("windowLabel");
        QTest::newRow("dated, with a window") << "2026-12-14T19:05:00Z"
                                              << "Draft"
                                              << "7:05 PM"
                                              << "Draft";
        QTest::newRow("undated") << "yesterday"
                                 << "Draft"
                                 << "--:--"
                                 << "Draft";
        // A window title equal to the app name "Notes" gives an empty window label, so the name is
        // not shown twice.
        QTest::newRow("window named like the app") << "2026-12-14T08:00:00Z"
                                                   << "Notes"
                                                   << "8:00 AM"
                                                   << "";
    }

    void header()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, windowTitle);
        QFETCH(QString, time);
        QFETCH(QString, windowLabel);
        TranscriptHistoryEntry entry = entryWithText(QStringLiteral("hello"));
        entry.created_at = createdAt;
        entry.window_title = windowTitle;
        TranscriptHistoryRowView row(entry);
        QCOMPARE(row.timeText(), time);
        QCOMPARE(row.windowLabelText(), windowLabel);
    }

    // The first copy's delayed hide finds a later copy and leaves the badge to it.
    void secondCopyKeepsTheBadgeUntilItsOwnDelayEnds()
    {
        constexpr auto delay = 600ms;
        QWidget host;
        host.resize(480, 200);
        // The badge is placed on the row's parent, so the row sits in a shown host where the badge
        // can become visible.
        auto *row = new TranscriptHistoryRowView(entryWithText(QStringLiteral("hello")), false, &host, delay);
        row->setGeometry(0, 60, 480, row->heightForWidth(480));
        host.show();
        int copies = 0;
        connect(row, &TranscriptHistoryRowView::copyRequested, this, [&] { ++copies; });

        QTest::mouseClick(static_cast<QAbstractButton *>(row->copyButton()), Qt::LeftButton);
        QVERIFY(row->showsCopyConfirmation());
        QCOMPARE(row->copyButton()->toolTip(), QStringLiteral("Copied"));
        QTRY_VERIFY(row->copiedBadge() && row->copiedBadge()->isVisible());
        // The badge sits above the copy button, on the row's parent, centred on it.
        const QRect button(row->copyButton()->mapTo(&host, QPoint()), row->copyButton()->size());
        const QPointF badgeCentre = QRectF(row->copiedBadge()->geometry()).center();
        QVERIFY(qAbs(badgeCentre.x() - QRectF(button).center().x()) <= 1);
        // The badge centre must match the button's centre horizontally and sit 27 px above its top
        // edge, each within 1 px.
        QVERIFY(qAbs(badgeCentre.y() - (button.top() - 27)) <= 1);
        QVERIFY(testing::waitUntilAnimationsEnd(row->copiedBadge())); // the fade in, for the render only
        QVERIFY(!testing::renderToPng(&host, QStringLiteral("transcripts"), QStringLiteral("row-copied")).isEmpty());

        // The first hide falls due while nothing runs; a second copy comes before it runs.
        QThread::msleep(delay.count() + 50);
        row->copy();
        testing::expectNothingWithin(50ms);
        // After 50 ms in which the overdue hide may run, the confirmation still shows: a hide for
        // a stale generation leaves the badge alone.
        QVERIFY(row->showsCopyConfirmation());
        QCOMPARE(row->copyFeedbackGeneration(), 2);
        // Only the second copy's own delay ends it. copies counts both the click and the direct
        // copy() call.
        QTRY_VERIFY(!row->showsCopyConfirmation());
        QCOMPARE(row->copyButton()->toolTip(), QStringLiteral("Copy transcript"));
        QTRY_VERIFY(!row->copiedBadge()->isVisible());
        QCOMPARE(copies, 2);
    }

    // The hide belongs to the row: destroying it with a hide pending is safe.
    void destroyingTheRowCancelsTheHide()
    {
        QWidget host;
        auto *row = new TranscriptHistoryRowView(entryWithText(QStringLiteral("hello")), false, &host, 20ms);
        row->copy();
        // With the hide still pending, deleting the row must leave host without any widget child
        // after three times the delay, so the badge on host goes with the row.
        delete row;
        testing::expectNothingWithin(60ms);
        QVERIFY(host.findChildren<QWidget *>().isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestTranscriptHistoryRowView)
#include "tst_transcripthistoryrowview.moc"
