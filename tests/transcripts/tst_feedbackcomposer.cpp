/*
 * Drives the transcript feedback sheet the way a user would, against a local HTTP server and fake
 * platform services, and checks what it shows, sends, saves and reports. Each test opens a sheet
 * over a fresh page through open(), which records every completion message together with its
 * failure flag. init and cleanup rebuild the server, URL opener and page, and delete the runtime
 * cache and vocabulary folders, so no test sees another test's bundles or learning. Saved bundles
 * are read back from the feedback exports folder through bundles() and bundleFeedback(). The
 * keyboard tests walk the Tab order, check that each focused control is ringed by counting bluish
 * pixels, and compare control positions against reading order.
 */
#include "HeapPeak.h"
#include "LocalHttpServer.h"
#include "PlatformDoubles.h"
#include "RenderSupport.h"
#include "TestSupport.h"
#include "components/ApplicationFilters.h"
#include "components/FocusRing.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"
#include "components/SettingsSwitch.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/FormattingFeedbackTextView.h"
#include "transcripts/TranscriptAudioPlayer.h"
#include "transcripts/TranscriptFeedbackComposerView.h"
#include "transcripts/TranscriptFeedbackReport.h"
#include "vocabulary/VocabularyManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include <memory>
#include <sys/stat.h>

using namespace quillmere;
using namespace std::chrono_literals;

// Registers RevealOutcome with the meta-type system so that a QTest data column can carry it, as
// localCopyMessageFollowsTheReveal_data does.
Q_DECLARE_METATYPE(quillmere::platform::UrlOpener::RevealOutcome)
using testing::LocalHttpServer;

namespace {

// The completion messages the tests expect, compared as whole strings against what the report
// emits. They are built from UTF-8 bytes so the punctuation matches the report's text exactly.
const QString kUploadFailed =
    QString::fromUtf8("Quillmere couldn\xe2\x80\x99t upload that feedback, so it saved a local copy instead.");
// The message for an upload failure when the included clip could not be read, so the local copy
// was saved without it.
const QString kUploadFailedWithoutClip =
    QString::fromUtf8("Quillmere couldn\xe2\x80\x99t upload that feedback, so it saved a local copy instead, without "
                      "the audio clip, which couldn\xe2\x80\x99t be read.");
// The message for when no upload can work on this install at all, as distinct from a single upload
// that failed.
const QString kUploadUnavailable =
    QString::fromUtf8("Quillmere can\xe2\x80\x99t upload feedback on this install, so it saved a local copy instead.");
// Appended to a base message when a report's correction taught the vocabulary something.
// uploadOutcome and cancelDuringUpload expect it right after the base text.
const QString kVocabularyNote = QStringLiteral(" Updated your personal vocabulary for future dictation.");

// A minimal JSON success body for the server to return. The storedAudio flag decides which success
// message the sheet shows: in uploadOutcome, true leads to the message that mentions the matching
// audio clip, and false to the plain one.
QByteArray receipt(bool storedAudio)
{
    return QByteArrayLiteral("{\"report_id\":\"r\",\"received_at\":\"t\",\"stored_audio\":") +
           (storedAudio ? "true" : "false") + '}';
}

// Builds a history entry whose inserted text and raw recognition text are the same, so the sheet's
// corrected text starts as that text. With withClip set, it also writes a small file into the
// transcript audio folder at the entry's relative path.
TranscriptHistoryEntry sampleEntry(bool withClip, qint64 durationMs = 2400)
{
    TranscriptHistoryEntry entry;
    entry.id = QStringLiteral("entry-1");
    entry.created_at = QStringLiteral("2025-03-04T10:20:30Z");
    entry.inserted_text = QStringLiteral("send it to jon smith");
    entry.raw_recognition_text = QStringLiteral("send it to jon smith");
    entry.app_name = QStringLiteral("Messages");
    entry.window_title = QStringLiteral("Chat with Ann");
    entry.audio_duration_ms = durationMs;
    if (withClip) {
        entry.audio_relative_path = QStringLiteral("day/clip.wav");
        // The file must sit under the transcript audio folder, at the same relative path the entry
        // records, for the sheet to find it.
        const QString path = paths::transcriptAudioDirectoryURL() + QStringLiteral("/day/clip.wav");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // The 9 bytes written here are what hostileServerOrClipEndsInLocalCopy compares against
        // clipMaxBytes and then reads back from the saved bundle.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("RIFF clip");
    }
    return entry;
}

// The sheet's Tab stops by name, in the order a reader meets them.
const QStringList kStopsWithClip{QStringLiteral("clipChip"),
                                 QStringLiteral("transcriptText"),
                                 QStringLiteral("format Line break"),
                                 QStringLiteral("format Paragraph"),
                                 QStringLiteral("format Bullets"),
                                 QStringLiteral("format Numbered"),
                                 QStringLiteral("expectedOutput"),
                                 QStringLiteral("notes"),
                                 QStringLiteral("includeContext"),
                                 QStringLiteral("includeAudio"),
                                 QStringLiteral("cancel"),
                                 QStringLiteral("saveLocalCopy"),
                                 QStringLiteral("submit")};

// The ring's blue in the sheet's pixels around `widget`, as the sheet draws it now.
int ringPixels(QWidget *sheet, const QWidget *widget)
{
    // The widget's rectangle in sheet coordinates, widened by 3 px on every side so that a ring
    // drawn just outside the control is captured too.
    const QRect area(widget->mapTo(sheet, QPoint(0, 0)), widget->size());
    const QImage image = sheet->grab(area.adjusted(-3, -3, 3, 3)).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Counts a pixel as ring when it is strongly blue and at least 40 bluer than red. For
            // example, (40, 120, 200) counts, while (180, 180, 200) does not because its blue
            // exceeds its red by only 20. Callers require at least 40 such pixels.
            if (qBlue(pixel) >= 150 && qBlue(pixel) - qRed(pixel) >= 40)
                ++count;
        }
    }
    return count;
}

// Where a control sits on the sheet unscrolled: the form's controls in the form, the
// button bar's below the whole form.
QRect placeOnSheet(QScrollArea *form, QWidget *control)
{
    // A control inside the form is placed by its position in the form's content widget, which does
    // not depend on the current scroll.
    if (form->widget()->isAncestorOf(control))
        return QRect(control->mapTo(form->widget(), QPoint(0, 0)), control->size());
    QWidget *sheet = form->window();
    const QPoint onSheet = control->mapTo(sheet, QPoint(0, 0));
    // A button-bar control lies below the viewport. Shifting it down by the part of the form
    // content hidden below the viewport places it after the form's last control, so reading order
    // puts it after every form field.
    return QRect(onSheet + QPoint(0, form->widget()->height() - form->viewport()->height()), control->size());
}

// A reader meets `b` after `a`: further down, or on the same line further right.
bool readsAfter(const QRect &a, const QRect &b)
{
    // Two rectangles share a line when their vertical spans overlap. On a shared line, order
    // follows the horizontal edges; otherwise it compares b's top with a's bottom. For example,
    // with a spanning y 0 to 20, b spanning y 10 to 30 is on the same line, while b starting at y
    // 25 reads after a because 25 is at least 20.
    const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
    return sameLine ? b.left() >= a.right() : b.top() >= a.bottom();
}

QStringList bundles()
{
    // The names of the bundle folders now in the exports folder. Every successful local copy adds
    // one, so the count shows how many copies were saved.
    return QDir(paths::feedbackExportsDirectoryURL()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

QJsonObject bundleFeedback(const QString &bundle)
{
    // The feedback object inside a bundle's feedback.json. It is empty when the file or the object
    // is missing.
    return testing::jsonObjectInFile(paths::feedbackExportsDirectoryURL() + u'/' + bundle +
                                     QStringLiteral("/feedback.json"))
        .value(u"feedback")
        .toObject();
}

} // namespace

// The per-test state below is rebuilt by init and released by cleanup, so data rows never share a
// server, a page or recorded messages.
class TestFeedbackComposer : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::ScopedUrlOpener> m_urls;
    // Created lazily by open()'s factory only when a report first learns, so a null pointer shows
    // that nothing has been learned yet; uploadOutcome checks exactly that.
    std::unique_ptr<VocabularyManager> m_vocabulary;
    // The upload endpoint every sheet targets unless a test passes another origin.
    std::unique_ptr<LocalHttpServer> m_server;
    // Per-test overrides, such as the transfer timeout and the clip bound, copied into each sheet
    // that is opened. init resets them to the defaults.
    TranscriptFeedbackUploadSettings m_uploadSettings;
    // The parent of every sheet and the context of the completion connection. Destroying it cuts
    // that connection, which cancelDuringUpload relies on to simulate a page that has closed.
    std::unique_ptr<QWidget> m_page;
    // A guarded pointer, because sheets delete themselves when closed; tests wait for it to become
    // null to know a sheet has finished.
    QPointer<TranscriptFeedbackComposerView> m_sheet;
    // Completion messages in the order they were emitted. m_failures runs parallel to this list,
    // one entry per message.
    QStringList m_messages;
    // Whether each message came as a failure's, to carry the failure symbol.
    QList<bool> m_failures;

    // Opens a sheet for the entry over the test page, points its uploads at the local server
    // unless an origin is given, and records every completion. Each call replaces m_sheet, so the
    // previous sheet must already be gone or no longer needed.
    TranscriptFeedbackComposerView *open(const TranscriptHistoryEntry &entry, const QUrl &origin = QUrl(),
                                         TranscriptAudioPlayer *player = nullptr)
    {
        TranscriptFeedbackUploadSettings settings = m_uploadSettings;
        // An empty origin means the local server's root URL.
        settings.apiOrigin = origin.isEmpty() ? m_server->url(QStringLiteral("/")) : origin;
        // The vocabulary is made when a report first learns, as the application makes it.
        const auto vocabulary = [this] {
            if (!m_vocabulary)
                m_vocabulary = std::make_unique<VocabularyManager>(
                    VocabularyPaths::shared(), VocabularyManager::Timing{std::chrono::seconds(60), false});
            return m_vocabulary.get();
        };
        // The sheet receives the factory rather than a vocabulary, so nothing is built until the
        // report actually calls it.
        m_sheet = new TranscriptFeedbackComposerView(entry, player, vocabulary, m_page.get(), settings);
        // The connection's context is the page, so once the page is destroyed, later completions
        // are no longer recorded.
        connect(m_sheet->report(), &TranscriptFeedbackReport::completed, m_page.get(),
                [this](const QString &message, bool failure) {
                    m_messages.append(message);
                    m_failures.append(failure);
                });
        // Closing deletes the sheet, which clears m_sheet; tests wait on that to see that the
        // sheet has finished.
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_sheet->show();
        return m_sheet;
    }
    // Finds a named child of the current sheet. It returns null when the sheet has no such part,
    // such as the clip chip for an entry without a clip.
    template<typename T>
    T *part(const char *name)
    {
        return m_sheet->findChild<T *>(QLatin1String(name));
    }
    // Replaces the whole expected output by inserting over a full selection. For an empty text it
    // presses Delete on that selection instead.
    void typeExpected(const QString &text)
    {
        auto *editor = part<FormattingFeedbackTextView>("expectedOutput");
        editor->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Delete);
        else
            editor->insertPlainText(text);
    }
    void blockExportsFolder()
    {
        // A file where the exports folder should be: no bundle can be made.
        QDir().mkpath(paths::runtimeCacheDirectory());
        // Creating the exports path as an ordinary file means the bundle folder cannot be made
        // there. The file is closed again when blocker goes out of scope.
        QFile blocker(paths::feedbackExportsDirectoryURL());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    // The sheet as the keyboard user meets it: focus on the form, no control ringed yet.
    void activate()
    {
        // Makes the sheet the active window, waits until it is, and then requires focus to rest on
        // the form's content widget rather than on any control, so the first Tab starts from a
        // known place.
        QApplication::setActiveWindow(m_sheet);
        QVERIFY(QTest::qWaitForWindowActive(m_sheet));
        QCOMPARE(QApplication::focusWidget(), part<QScrollArea>("composerForm")->widget());
    }

private slots:
    // Return acts as Space on buttons through the filter main installs.
    void initTestCase() { quillmere::applicationfilters::install(); }
    // Each test gets a fresh fake URL opener, a listening server and a new page. Messages and
    // upload settings are cleared so that data rows do not leak into one another.
    void init()
    {
        m_urls = std::make_unique<testing::ScopedUrlOpener>();
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->listen());
        m_page = std::make_unique<QWidget>();
        m_messages.clear();
        m_failures.clear();
        m_uploadSettings = {};
    }
    void cleanup()
    {
        // The page goes first, so sheets and their reports are destroyed before the services they
        // use. The zero wait lets queued work run before the server is destroyed.
        m_page.reset();
        QTest::qWait(0);
        m_server.reset();
        m_vocabulary.reset();
        m_urls.reset();
        // Removing the runtime cache drops bundles, clips and any blocker file. The vocabulary
        // folder is removed too, so learning starts empty in the next test.
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
        QDir(QFileInfo(VocabularyPaths::shared().vocabulary).absolutePath()).removeRecursively();
    }

    void initialState_data()
    {
        QTest::addColumn<bool>("withClip");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<QString>("chip");
        // A 2400 ms clip is shown as 2.4s. A clip with zero duration is shown as 0.1s rather than
        // zero.
        QTest::newRow("clip of 2.4 s") << true << qint64(2400) << "2.4s";
        QTest::newRow("clip of no length") << true << qint64(0) << "0.1s";
        QTest::newRow("no clip") << false << qint64(2400) << QString();
    }
    // Checks the sheet's defaults with and without a clip, then writes a PNG render for a person
    // to inspect.
    void initialState()
    {
        QFETCH(bool, withClip);
        QFETCH(qint64, durationMs);
        QFETCH(QString, chip);
        open(sampleEntry(withClip, durationMs));
        auto *chipButton = part<QAbstractButton>("clipChip");
        // The chip exists only when the entry has a clip.
        QCOMPARE(chipButton != nullptr, withClip);
        if (chipButton)
            QCOMPARE(chipButton->text(), chip);
        auto *audio = part<SettingsSwitch>("includeAudio");
        QCOMPARE(audio->isChecked(), withClip);
        QCOMPARE(audio->isEnabled(), withClip);
        QCOMPARE(part<QLabel>("audioDetail")->text(),
                 withClip ? QStringLiteral("Attaches the matching local WAV clip to the feedback.")
                          : QStringLiteral("No saved clip is available for this transcript."));
        QVERIFY(part<SettingsSwitch>("includeContext")->isChecked());
        // The corrected text starts as the entry's inserted text. That is why the expected-output
        // placeholder is hidden while the notes placeholder shows.
        QCOMPARE(m_sheet->correctedText(), QStringLiteral("send it to jon smith"));
        QVERIFY(part<QLabel>("expectedOutputPlaceholder")->isHidden());
        QVERIFY(!part<QLabel>("notesPlaceholder")->isHidden());
        QVERIFY(part<QLabel>("errorMessage")->isHidden());
        QCOMPARE(part<QLabel>("subtitle")->text(),
                 QStringLiteral("Review the transcript and send the exact output Quillmere should have produced."));
        QVERIFY(part<PrimaryButton>("submit")->isEnabled());
        QCOMPARE(m_sheet->size(), TranscriptFeedbackComposerView::kSheetSize);
        // Lets posted layout and paint work run first, so the render matches what a user would
        // see.
        QTest::qWait(0);
        QVERIFY(!testing::renderToPng(m_sheet, QStringLiteral("composer"),
                                      withClip ? QStringLiteral("with-clip") : QStringLiteral("without-clip"))
                     .isEmpty());
    }

    // A clip that fails the clip check at opening counts as none: the audio option starts
    // off and says so, and the report is sent and saved without it.
    void clipThatFailsTheCheck_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("missing") << "missing";
        QTest::newRow("linked out of the audio folder") << "link out";
        QTest::newRow("a FIFO") << "fifo";
    }
    // Builds one of three kinds of bad clip at the entry's path: no file at all, a symlink to a
    // file outside the audio folder, or a FIFO.
    void clipThatFailsTheCheck()
    {
        QFETCH(QString, clip);
        // sampleEntry(false) writes no file, so the "missing" row needs nothing more than the
        // recorded path.
        TranscriptHistoryEntry entry = sampleEntry(false);
        entry.audio_relative_path = QStringLiteral("day/gone.wav");
        const QString path = paths::transcriptAudioDirectoryURL() + QStringLiteral("/day/gone.wav");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (clip == QLatin1String("link out")) {
            const QString outside = testing::isolatedRoot() + QStringLiteral("/outside.wav");
            QVERIFY(testing::writeFileMakingFolder(outside, "RIFF clip"));
            QVERIFY(QFile::link(outside, path));
        } else if (clip == QLatin1String("fifo")) {
            // Creates the FIFO with owner-only read and write permission; mkfifo returns 0 on
            // success.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        // receipt(false), so the expected success message is the plain one with no mention of the
        // clip.
        m_server->setReplyBody(receipt(false));

        open(entry);
        QVERIFY(!part<QAbstractButton>("clipChip"));
        auto *audio = part<SettingsSwitch>("includeAudio");
        QVERIFY(!audio->isChecked());
        QVERIFY(!audio->isEnabled());
        QCOMPARE(part<QLabel>("audioDetail")->text(),
                 QStringLiteral("No saved clip is available for this transcript."));
        // The upload still goes through, as a single request whose JSON body carries no
        // audio_attachment.
        part<PrimaryButton>("submit")->click();
        QVERIFY(QTest::qWaitFor([&] { return !m_messages.isEmpty(); }, 15000));
        QCOMPARE(m_messages, QStringList{QStringLiteral("Submitted feedback to Quillmere.")});
        QCOMPARE(m_failures, QList<bool>{false});
        QCOMPARE(m_server->requests().size(), 1);
        QVERIFY(!QJsonDocument::fromJson(m_server->requests().first().body).object().contains(u"audio_attachment"));
        QVERIFY(QTest::qWaitFor([&] { return m_sheet.isNull(); }));

        // A second sheet for the same entry exercises the local-copy path; the bundle must hold
        // only the two feedback files and no clip.
        open(entry);
        part<OutlinedButton>("saveLocalCopy")->click();
        // Saving finishes within the click, so the message can be checked immediately without
        // waiting.
        QCOMPARE(m_messages.last(), QStringLiteral("Saved a local feedback copy and revealed it in the file manager."));
        QCOMPARE(bundles().size(), 1);
        QCOMPARE(QDir(paths::feedbackExportsDirectoryURL() + u'/' + bundles().first()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("feedback.json"), QStringLiteral("feedback.md")}));
    }

    void clipChipTogglesPlayback()
    {
        // A scoped fake clip backend, so that playback is observable through playback.fake.
        testing::ScopedClipPlayback playback;
        TranscriptAudioPlayer player;
        const TranscriptHistoryEntry entry = sampleEntry(true);
        open(entry, QUrl(), &player);
        auto *chip = part<QAbstractButton>("clipChip");
        chip->click();
        QVERIFY(player.isPlaying(entry.id));
        QCOMPARE(playback.fake.playingClips(), QStringList{QStringLiteral("clip.wav")});
        QCOMPARE(chip->text(), QStringLiteral("Playing"));
        chip->click();
        QVERIFY(!player.playingEntryID());
        QCOMPARE(chip->text(), QStringLiteral("2.4s"));
        // The clip's end, reported by the player, shows on the chip too.
        chip->click();
        // finish(true) simulates the player reaching the clip's end on its own rather than
        // stopping because of a click.
        playback.fake.playerOf(QStringLiteral("clip.wav"))->finish(true);
        QVERIFY(QTest::qWaitFor([&] { return chip->text() == QStringLiteral("2.4s"); }));
    }

    // Output made only of whitespace disables Submit, but Save local copy still keeps that text
    // exactly as typed.
    void blankOutputCannotBeSubmittedButSaves()
    {
        open(sampleEntry(false));
        // Whitespace counts as blank, so the placeholder shows even though the text is not empty.
        typeExpected(QStringLiteral("  \n "));
        QCOMPARE(m_sheet->correctedText(), QStringLiteral("  \n "));
        QVERIFY(!part<QLabel>("expectedOutputPlaceholder")->isHidden());
        auto *submit = part<PrimaryButton>("submit");
        QVERIFY(!submit->isEnabled());
        // Clicking a disabled button does nothing. The wait gives any stray upload time to connect
        // before the connection count is checked.
        submit->click();
        testing::expectNothingWithin(50ms);
        QCOMPARE(m_server->acceptedConnections(), 0);

        part<OutlinedButton>("saveLocalCopy")->click();
        QCOMPARE(m_messages,
                 QStringList{QStringLiteral("Saved a local feedback copy and revealed it in the file manager.")});
        QCOMPARE(bundles().size(), 1);
        QCOMPARE(bundleFeedback(bundles().first()).value(u"corrected_text").toString(), QStringLiteral("  \n "));
        // Exactly one reveal call, naming the new bundle folder.
        QCOMPARE(m_urls->fake.revealed.size(), 1);
        QCOMPARE(m_urls->fake.revealed.first(),
                 QList<QUrl>{QUrl::fromLocalFile(paths::feedbackExportsDirectoryURL() + u'/' + bundles().first())});
        QVERIFY(QTest::qWaitFor([&] { return m_sheet.isNull(); }));
    }

    // The local copy's message says only what happened: shown in the file manager, its
    // folder opened, or nothing opened at all.
    void localCopyMessageFollowsTheReveal_data()
    {
        QTest::addColumn<platform::UrlOpener::RevealOutcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("revealed") << platform::UrlOpener::RevealOutcome::revealed
                                  << QStringLiteral("Saved a local feedback copy and revealed it in the file manager.");
        QTest::newRow("folder opened") << platform::UrlOpener::RevealOutcome::folderOpened
                                       << QStringLiteral("Saved a local feedback copy and opened its folder.");
        QTest::newRow("nothing opened") << platform::UrlOpener::RevealOutcome::nothingOpened
                                        << QStringLiteral("Saved a local feedback copy.");
    }

    // The fake opener returns the outcome from the data row. Only the message changes; a bundle is
    // saved in every row.
    void localCopyMessageFollowsTheReveal()
    {
        QFETCH(platform::UrlOpener::RevealOutcome, outcome);
        QFETCH(QString, message);
        m_urls->fake.revealOutcome = outcome;
        open(sampleEntry(false));
        typeExpected(QStringLiteral("Fixed words"));
        part<OutlinedButton>("saveLocalCopy")->click();
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(bundles().size(), 1);
    }

    // A delayed upload: the sheet while it runs, then the message the reply leads to.
    void uploadOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("bundleCount");
        QTest::newRow("stored audio, nothing learned")
            << 200 << receipt(true) << "send it to jon smith"
            << "Submitted feedback to Quillmere with the matching audio clip." << 0;
        QTest::newRow("audio not stored, words learned")
            << 200 << receipt(false) << "Send it to John Smith"
            << QStringLiteral("Submitted feedback to Quillmere.") + kVocabularyNote << 0;
        QTest::newRow("server error, saved locally")
            << 500 << QByteArray("{\"error\":{\"code\":\"x\",\"message\":\"Secret server text\"}}")
            << "send it to jon smith" << kUploadFailed << 1;
    }
    // setAnswering(false) holds the reply until answerWaiting() is called, so the test can inspect
    // the sheet while it is submitting.
    void uploadOutcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, corrected);
        QFETCH(QString, message);
        QFETCH(int, bundleCount);
        m_server->setStatus(status);
        m_server->setReplyBody(reply);
        m_server->setAnswering(false);
        open(sampleEntry(true));
        typeExpected(corrected);
        auto *submit = part<PrimaryButton>("submit");
        submit->click();
        QVERIFY(m_sheet->isSubmitting());
        // Nothing learns before the upload's outcome: the vocabulary is not made yet.
        QVERIFY(!m_vocabulary);
        // While the upload runs, Submit and Save local copy are disabled and only Cancel stays
        // usable.
        QCOMPARE(submit->label(), QStringLiteral("Submitting..."));
        QVERIFY(!submit->isEnabled());
        QVERIFY(!part<OutlinedButton>("saveLocalCopy")->isEnabled());
        QVERIFY(part<OutlinedButton>("cancel")->isEnabled());
        // Edits while the upload runs reach a local copy made after it fails.
        part<QPlainTextEdit>("notes")->setPlainText(QStringLiteral("typed while sending"));
        QTest::qWait(0);
        QVERIFY(!testing::renderToPng(m_sheet, QStringLiteral("composer"), QStringLiteral("submitting")).isEmpty());

        // The reply is released only once the request has reached the server.
        QVERIFY(QTest::qWaitFor([&] { return m_server->requests().size() == 1; }, 15000));
        m_server->answerWaiting();
        QVERIFY(QTest::qWaitFor([&] { return !m_messages.isEmpty(); }, 15000));
        QCOMPARE(m_messages, QStringList{message});
        // A failed upload saves and reveals one bundle; a successful one saves none.
        QCOMPARE(bundles().size(), bundleCount);
        QCOMPARE(m_urls->fake.revealed.size(), bundleCount);
        // The notes edited during the upload must reach the copy that is saved after the upload
        // fails.
        if (bundleCount)
            QCOMPARE(bundleFeedback(bundles().first()).value(u"notes").toString(),
                     QStringLiteral("typed while sending"));
        QVERIFY(QTest::qWaitFor([&] { return m_sheet.isNull(); }));
    }

    void exportFailures_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("clipDeleted");
        QTest::addColumn<QString>("error");
        const QString submitFailed =
            QString::fromUtf8("Quillmere couldn\xe2\x80\x99t submit that feedback. Please try again.");
        QTest::newRow("upload and export fail") << true << false << submitFailed;
        QTest::newRow("save local copy fails")
            << false << false
            << QString::fromUtf8("Quillmere couldn\xe2\x80\x99t prepare the report bundle. Please try again.");
    }
    // The sheet must stay open with its error shown and its text unchanged when neither the upload
    // nor the local copy can finish.
    void exportFailures()
    {
        QFETCH(bool, upload);
        QFETCH(bool, clipDeleted);
        QFETCH(QString, error);
        m_server->setReplyBody(receipt(true));
        open(sampleEntry(clipDeleted));
        if (clipDeleted) {
            // Neither the upload nor the local copy can read the included clip.
            QVERIFY(QFile::remove(paths::transcriptAudioDirectoryURL() + QStringLiteral("/day/clip.wav")));
        } else {
            // A file at the exports path, together with a 503 status, makes both the upload and
            // its local fallback fail.
            blockExportsFolder();
            m_server->setStatus(503);
        }
        if (upload) {
            part<PrimaryButton>("submit")->click();
            QVERIFY(QTest::qWaitFor([&] { return !m_sheet->isSubmitting(); }, 15000));
        } else {
            part<OutlinedButton>("saveLocalCopy")->click();
        }
        // The sheet stays visible with the error shown and Submit enabled again, while nothing is
        // reported and nothing is revealed.
        QVERIFY(m_sheet && m_sheet->isVisible());
        QCOMPARE(m_sheet->errorMessage().value_or(QString()), error);
        QCOMPARE(part<QLabel>("errorMessage")->text(), error);
        QVERIFY(!part<QLabel>("errorMessage")->isHidden());
        QVERIFY(part<PrimaryButton>("submit")->isEnabled());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(m_urls->fake.revealed.isEmpty());
        QCOMPARE(m_sheet->correctedText(), QStringLiteral("send it to jon smith"));
        // Only the submit path reaches the server, and it does so once.
        QCOMPARE(m_server->acceptedConnections(), upload && !clipDeleted ? 1 : 0);
        if (upload && !clipDeleted) {
            QTest::qWait(0); // the form takes its new size from a posted layout request
            QScrollBar *bar = part<QScrollArea>("composerForm")->verticalScrollBar();
            // Scrolls to the bottom so that the error label appears in the render.
            bar->setValue(bar->maximum());
            QVERIFY(!testing::renderToPng(m_sheet, QStringLiteral("composer"), QStringLiteral("error")).isEmpty());
        }
    }

    // Whatever the service answers, and whatever became of the clip, the report ends in a
    // local copy in good time, and nothing reaches a host other than the configured one.
    void hostileServerOrClipEndsInLocalCopy_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("clipMaxBytes");
        QTest::addColumn<bool>("clipDeleted");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QString>("message");
        // Most rows use the real bound. The 4-byte bound is smaller than the 9-byte sample clip,
        // so that row's clip is too large to send.
        const qint64 bound = kFeedbackClipMaxBytes;
        QTest::newRow("307 to another host") << "307" << bound << false << true << kUploadFailed;
        QTest::newRow("308 to another host") << "308" << bound << false << true << kUploadFailed;
        QTest::newRow("endless reply") << "endless" << bound << false << true << kUploadFailed;
        QTest::newRow("reply trickling a byte at a time") << "trickle" << bound << false << true << kUploadFailed;
        QTest::newRow("clip over the upload's bound") << "receipt" << qint64(4) << false << true << kUploadFailed;
        QTest::newRow("clip deleted, upload") << "receipt" << bound << true << true << kUploadFailedWithoutClip;
        QTest::newRow("clip deleted, save local copy")
            << "receipt" << bound << true << false
            << QString::fromUtf8("Saved a local feedback copy without the audio clip, which couldn\xe2\x80\x99t be "
                                 "read, and revealed it in the file manager.");
    }
    // A second server stands in for another host. The redirects point to it, and it must never
    // accept a connection.
    void hostileServerOrClipEndsInLocalCopy()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, clipMaxBytes);
        QFETCH(bool, clipDeleted);
        QFETCH(bool, upload);
        QFETCH(QString, message);
        LocalHttpServer other;
        QVERIFY(other.listen());
        other.setReplyBody(receipt(true));
        m_server->setReplyBody(receipt(true));
        if (answer == u"307" || answer == u"308") {
            m_server->setStatus(answer.toInt());
            // A Location header naming the other server, so that following the redirect would show
            // up as a connection there.
            m_server->setExtraHeaders("Location: " + other.url(QStringLiteral("/v1/transcript-feedback")).toEncoded() +
                                      "\r\n");
        } else if (answer == u"endless") {
            // The endless flow floods the reply body; the trickle flow, given 100, sends it
            // slowly.
            m_server->setFlow(LocalHttpServer::Flow::endless);
        } else if (answer == u"trickle") {
            m_server->setFlow(LocalHttpServer::Flow::trickle, 100);
        }
        // A 2 s transfer timeout cuts off a stalled or flooding reply. The elapsed-time check
        // below allows 15 s on top of it for a loaded machine.
        constexpr int kDeadlineMs = 2000;
        m_uploadSettings.transferTimeoutMs = kDeadlineMs;
        m_uploadSettings.clipMaxBytes = clipMaxBytes;
        open(sampleEntry(true));
        const QString clip = paths::transcriptAudioDirectoryURL() + QStringLiteral("/day/clip.wav");
        // The clip is deleted after open(), so the sheet still offers it and the failure only
        // appears when sending or saving.
        if (clipDeleted)
            QVERIFY(QFile::remove(clip));

        QElapsedTimer elapsed;
        elapsed.start();
        if (upload)
            part<PrimaryButton>("submit")->click();
        else
            part<OutlinedButton>("saveLocalCopy")->click();
        QVERIFY(QTest::qWaitFor([&] { return !m_messages.isEmpty(); }, 30000));
        // Within the deadline, give or take a loaded machine.
        QVERIFY(elapsed.elapsed() < kDeadlineMs + 15000);
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(other.acceptedConnections(), 0);
        // A clip that cannot be sent or read stops the upload before any request.
        const bool sendable = !clipDeleted && clipMaxBytes >= 9;
        QCOMPARE(m_server->acceptedConnections(), upload && sendable ? 1 : 0);
        if (answer == u"endless")
            QVERIFY(m_server->floodedBytes() > kFeedbackReplyMaxBytes);

        QCOMPARE(bundles().size(), 1);
        const QString bundle = paths::feedbackExportsDirectoryURL() + u'/' + bundles().first();
        // The bundle carries a byte-for-byte copy of the clip whenever it could still be read.
        QCOMPARE(QFile::exists(bundle + QStringLiteral("/clip.wav")), !clipDeleted);
        if (!clipDeleted) {
            QFile copy(bundle + QStringLiteral("/clip.wav"));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), QByteArray("RIFF clip"));
        }
        QVERIFY(!bundleFeedback(bundles().first()).isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return m_sheet.isNull(); }));
    }

    // Without the HTTP module no upload can ever work on this install: the report is saved
    // locally, the message says so (not that this upload failed), and the log says why.
    void withoutTheHttpModuleTheReportIsKeptLocally()
    {
        // Points the HTTP module loader at a path where no library exists, so loading it fails
        // with a warning.
        testing::ScopedHttpModuleLoader missing(testing::isolatedRoot() + QStringLiteral("/none/libquillmere-http.so"));
        m_server->setReplyBody(receipt(true));
        open(sampleEntry(true));
        // The expected warning is registered before the click that triggers the load.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP: cannot load .*/none/")));
        part<PrimaryButton>("submit")->click();
        QVERIFY(QTest::qWaitFor([&] { return !m_messages.isEmpty(); }, 15000));
        QCOMPARE(m_messages, QStringList{kUploadUnavailable});
        // "Unavailable" still counts as a failure for the purpose of the message's symbol.
        QCOMPARE(m_failures, QList<bool>{true});
        QCOMPARE(m_server->acceptedConnections(), 0);
        QCOMPARE(bundles().size(), 1);
        QCOMPARE(m_urls->fake.revealed.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return m_sheet.isNull(); }));
    }

    // A service flooding its reply faster than this process reads it (a server on a thread
    // of its own) fails the upload without the network stack buffering the flood ahead.
    void endlessReplyIsNotBufferedAhead()
    {
        // Allocated on the heap and moved to a thread of its own, so it keeps flooding
        // independently of this thread's event loop.
        auto *server = new LocalHttpServer;
        server->setFlow(LocalHttpServer::Flow::endless);
        QThread serverThread;
        server->moveToThread(&serverThread);
        serverThread.start();
        // Runs work on the server's thread and blocks until it returns, so the server's members
        // are only ever touched from that thread.
        const auto onServerThread = [&](auto work) {
            QMetaObject::invokeMethod(server, work, Qt::BlockingQueuedConnection);
        };
        // Runs on every exit, including the early return of a failed check, so the thread is
        // stopped and joined before serverThread is destroyed.
        auto stopServer = qScopeGuard([&] {
            server->deleteLater(); // as the thread finishes
            serverThread.quit();
            serverThread.wait();
        });
        bool listening = false;
        onServerThread([&] { listening = server->listen(); });
        QVERIFY(listening);
        // A long timeout, so the timer does not end the upload before the reply handling does.
        m_uploadSettings.transferTimeoutMs = 60000;
        open(sampleEntry(false), server->url(QStringLiteral("/")));

        // Heap growth is measured from this point until the upload's message arrives.
        testing::HeapPeak peak;
        part<PrimaryButton>("submit")->click();
        QVERIFY(QTest::qWaitFor([&] { return !m_messages.isEmpty(); }, 60000));
        const qint64 growth = peak.growth();
        qint64 flooded = 0;
        onServerThread([&] { flooded = server->floodedBytes(); });
        // Printed for a person reading the log; the assertions below do the actual checking.
        qInfo("heap growth %.1f MB while the service sent %.1f MB", double(growth) / 1e6, double(flooded) / 1e6);
        QCOMPARE(m_messages, QStringList{kUploadFailed});
        QCOMPARE(m_failures, QList<bool>{true});
        QVERIFY(flooded > kFeedbackReplyMaxBytes);
        // The reply's 1 MB, the server's own megabyte queued and Qt's buffers; buffered
        // ahead, the flood took from 18 MB to over 100 MB here.
        QVERIFY2(growth < 12 * 1024 * 1024, qPrintable(QString::number(growth)));
    }

    // Learning that fails leaves the message as it is; nothing is said about the failure.
    void failingVocabularyLockKeepsTheBaseMessage()
    {
        // A folder where the lock file belongs: the lock cannot be taken.
        QFile::remove(VocabularyPaths::shared().lock);
        QVERIFY(QDir().mkpath(VocabularyPaths::shared().lock));
        open(sampleEntry(false));
        typeExpected(QStringLiteral("Send it to John Smith"));
        part<OutlinedButton>("saveLocalCopy")->click();
        // QTRY is used because learning may finish after the click. The message must stay the base
        // one, without the vocabulary note.
        QTRY_COMPARE(m_messages,
                     QStringList{QStringLiteral("Saved a local feedback copy and revealed it in the file manager.")});
        QCOMPARE(bundles().size(), 1);
    }

    void originWithoutHttpSavesLocally()
    {
        // A file: origin is not HTTP, so the sheet offers only the local copy, and its subtitle
        // says so.
        open(sampleEntry(false), QUrl(QStringLiteral("file:///srv/api")));
        QCOMPARE(part<QLabel>("subtitle")->text(),
                 QStringLiteral("Review the transcript and save a local feedback copy."));
        part<PrimaryButton>("submit")->click();
        // Done within the click: there is no submitting state on this road.
        QCOMPARE(m_messages,
                 QStringList{QStringLiteral("Saved a local feedback copy and revealed it in the file manager.")});
        QCOMPARE(bundles().size(), 1);
        QCOMPARE(m_server->acceptedConnections(), 0);
    }

    // Cancel closes the sheet; the answer that comes later is still handled, also when
    // the page is gone by then (AddressSanitizer watches for freed objects touched).
    void cancelDuringUpload_data()
    {
        QTest::addColumn<bool>("pageGone");
        QTest::addColumn<int>("status");
        QTest::newRow("page still open, upload succeeds") << false << 200;
        QTest::newRow("page still open, upload fails") << false << 500;
        QTest::newRow("page gone, upload succeeds") << true << 200;
        QTest::newRow("page gone, upload fails") << true << 500;
    }
    // The reply is held back until Cancel has closed the sheet. The report still finishes, learns,
    // and saves a bundle when the upload fails.
    void cancelDuringUpload()
    {
        QFETCH(bool, pageGone);
        QFETCH(int, status);
        m_server->setStatus(status);
        // A body that is not JSON, used for the failure rows.
        m_server->setReplyBody(status == 200 ? receipt(true) : QByteArray("<html>"));
        m_server->setAnswering(false);
        open(sampleEntry(true));
        typeExpected(QStringLiteral("Send it to John Smith"));
        part<PrimaryButton>("submit")->click();
        QVERIFY(QTest::qWaitFor([&] { return m_server->requests().size() == 1; }, 15000));
        part<OutlinedButton>("cancel")->click();
        QVERIFY(QTest::qWaitFor([&] { return m_sheet.isNull(); }));
        QVERIFY(m_messages.isEmpty());
        // Destroying the page cuts the completion connection, so no message may be recorded after
        // this.
        if (pageGone)
            m_page.reset();
        m_server->answerWaiting();

        // The learning shows in the vocabulary file, whether or not the page is there.
        const QString vocabularyFile = VocabularyPaths::shared().vocabulary;
        // Polls the vocabulary file until it contains the corrected words, showing that learning
        // ran after the sheet was gone.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile file(vocabularyFile);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains("John Smith");
            },
            15000));
        // Gives any late completion time to arrive before the bundles and messages are counted.
        testing::expectNothingWithin(50ms);
        QCOMPARE(bundles().size(), status == 200 ? 0 : 1);
        if (pageGone) {
            QVERIFY(m_messages.isEmpty());
        } else {
            // With the page kept, the message after Cancel is the usual base message followed by
            // the vocabulary note.
            const QString base = status == 200
                                     ? QStringLiteral("Submitted feedback to Quillmere with the matching audio clip.")
                                     : kUploadFailed;
            QCOMPARE(m_messages, QStringList{base + kVocabularyNote});
        }
    }

    void tabWalkFollowsTheSheet_data()
    {
        QTest::addColumn<bool>("withClip");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("stops");
        // Returns a copy of stops with the given names removed.
        const auto without = [](QStringList stops, const QStringList &gone) {
            for (const QString &name : gone)
                stops.removeAll(name);
            return stops;
        };
        QTest::newRow("clip") << true << QStringLiteral("send it to jon smith") << kStopsWithClip;
        // No chip, and the audio switch is off and disabled.
        QTest::newRow("no clip") << false << QStringLiteral("send it to jon smith")
                                 << without(kStopsWithClip,
                                            {QStringLiteral("clipChip"), QStringLiteral("includeAudio")});
        // Submit is disabled while the expected output is blank.
        QTest::newRow("blank output") << true << QString() << without(kStopsWithClip, {QStringLiteral("submit")});
        // A text longer than the form: each control is scrolled into view as Tab reaches it.
        QTest::newRow("long output") << true << QStringLiteral("A line of the expected output\n").repeated(40)
                                     << kStopsWithClip;
    }

    // Tab goes round every control of the sheet once, in the order the sheet shows them,
    // each one in view and ringed; Shift+Tab goes round the other way. The text boxes
    // pass Tab on and keep their texts.
    void tabWalkFollowsTheSheet()
    {
        QFETCH(bool, withClip);
        QFETCH(QString, expected);
        QFETCH(QStringList, stops);
        open(sampleEntry(withClip));
        typeExpected(expected);
        activate();
        auto *form = part<QScrollArea>("composerForm");
        QWidget *sheet = m_sheet;
        QStringList faults;
        // `presses` Tabs (Shift+Tab when `back`); the names of the controls they reach. The
        // first press from a control leaves it for the far end of the sheet: no order there.
        const auto walk = [&](int presses, bool back) {
            QStringList names;
            QWidget *previous = QApplication::focusWidget();
            for (int press = 0; press < presses; ++press) {
                // Each press goes to whichever widget has focus now, as a real keyboard would.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
                QWidget *focused = QApplication::focusWidget();
                // Focus leaving the sheet ends the walk and is recorded as a fault.
                if (!focused || !sheet->isAncestorOf(focused)) {
                    faults << QStringLiteral("Tab left the sheet");
                    break;
                }
                const QString name = focused->objectName();
                names << name;
                // A ring must be both flagged as visible and actually drawn, meaning at least 40
                // bluish pixels around the control.
                if (!focusring::isVisible(focused) || ringPixels(sheet, focused) < 40)
                    faults << name + QStringLiteral(" shows no ring");
                // In view: whole, or its caret when it is taller than the view.
                if (form->widget()->isAncestorOf(focused)) {
                    QRect inView(focused->mapTo(form->viewport(), QPoint(0, 0)), focused->size());
                    // A control taller than the viewport, such as the 40-line expected output,
                    // passes when its caret rectangle is in view.
                    if (inView.height() > form->viewport()->height()) {
                        const QRect caret = focused->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                        inView = QRect(focused->mapTo(form->viewport(), caret.topLeft()), caret.size());
                    }
                    if (!form->viewport()->rect().contains(inView))
                        faults << name + QStringLiteral(" is out of view");
                }
                // The press that wraps from one end to the other is exempt from the order check:
                // going forward it is the last press, going backward the first.
                const bool wraps = back ? press == 0 : press == presses - 1;
                // The first press is also exempt, because the widget focused before the walk is
                // not one of the stops.
                if (press > 0 && !wraps) {
                    const QRect before = placeOnSheet(form, previous);
                    const QRect now = placeOnSheet(form, focused);
                    if (!(back ? readsAfter(now, before) : readsAfter(before, now)))
                        faults << name + QStringLiteral(" is out of the reading order");
                }
                previous = focused;
            }
            return names;
        };

        // Once round and back to the first control, then the other way round.
        QCOMPARE(walk(stops.size() + 1, false), stops + QStringList{stops.constFirst()});
        // After the forward walk, focus is back on the first stop, so Shift+Tab visits the stops
        // in reverse, beginning with the last one.
        QStringList backwards;
        for (auto name = stops.crbegin(); name != stops.crend(); ++name)
            backwards << *name;
        QCOMPARE(walk(stops.size(), true), backwards);
        // Faults are collected rather than failing at once, so a single run reports every
        // misplaced or unringed control.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        // Tab must never have typed into the text boxes.
        QCOMPARE(m_sheet->correctedText(), expected);
        QCOMPARE(part<QPlainTextEdit>("notes")->toPlainText(), QString());
        QCOMPARE(part<QPlainTextEdit>("transcriptText")->toPlainText(), QStringLiteral("send it to jon smith"));
    }

    void formatButtonsAnswerTheKeyboard_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Qt::Key>("key");
        // Eight rows: each of the four format buttons, once with Space and once with Return.
        for (const char *button : {"Line break", "Paragraph", "Bullets", "Numbered"}) {
            for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
                QTest::addRow("%s, %s", button, key == Qt::Key_Space ? "Space" : "Return")
                    << QString::fromLatin1(button) << key;
            }
        }
    }

    // Space or Return on a format button, reached from the editor with Shift+Tab, makes
    // the change a click makes on the same text and selection; the button keeps the
    // focus and its ring, and the next Tab goes back to the editor.
    void formatButtonsAnswerTheKeyboard()
    {
        QFETCH(QString, button);
        QFETCH(Qt::Key, key);
        const QString name = QStringLiteral("format ") + button;
        // Types three lines and selects offset 6 with length 6, which is the word on the second
        // line, since the first line and its newline take 6 characters.
        const auto selectSecondLine = [this] {
            typeExpected(QStringLiteral("first\nsecond\nthird"));
            auto *editor = part<FormattingFeedbackTextView>("expectedOutput");
            editor->setSelectedRange(TextRange{6, 6});
            return editor;
        };

        open(sampleEntry(false));
        selectSecondLine();
        // The first pass clicks the button to get the reference result, then closes that sheet and
        // waits until it is deleted.
        part<QAbstractButton>(qPrintable(name))->click();
        const QString clicked = m_sheet->correctedText();
        const TextRange clickedSelection = m_sheet->correctedSelection();
        QVERIFY(clicked != QStringLiteral("first\nsecond\nthird"));
        m_sheet->close();
        QTRY_VERIFY(!m_sheet);

        open(sampleEntry(false));
        activate();
        FormattingFeedbackTextView *editor = selectSecondLine();
        auto *target = part<QAbstractButton>(qPrintable(name));
        // Tabs forward to the editor, then presses Shift+Tab at most four times to move back
        // through the format buttons before it.
        while (QApplication::focusWidget() != editor)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (int press = 0; press < 4 && !target->hasFocus(); ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(target->hasFocus());
        QTest::keyClick(target, key);
        // QTRY is used because the change may be applied after the key event returns.
        QTRY_COMPARE(m_sheet->correctedText(), clicked);
        QCOMPARE(m_sheet->correctedSelection(), clickedSelection);
        QCOMPARE(editor->editorString(), clicked);
        QCOMPARE(editor->editorSelection(), clickedSelection);
        QVERIFY(target->hasFocus());
        QVERIFY(focusring::isVisible(target));
        QVERIFY(ringPixels(m_sheet, target) >= 40);
        // Tab leaves the run of format buttons within at most four presses and must land back on
        // the editor.
        for (int press = 0;
             press < 4 && QApplication::focusWidget()->objectName().startsWith(QStringLiteral("format ")); ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editor);
    }

    void longAppNameGivesWay_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::newRow("short") << QStringLiteral("Messages");
        QTest::newRow("40 characters") << QStringLiteral("Quillmere Companion for Long App Names");
        QTest::newRow("80 characters") << QStringLiteral(
            "An Application With A Name Much Longer Than Its Row Has Room For At All Today");
        QTest::newRow("300 characters") << QStringLiteral("Word ").repeated(60).trimmed();
        // One unbroken word of 400 characters cannot wrap, so only cutting the name keeps the time
        // and the chip whole.
        QTest::newRow("one word of 400") << QStringLiteral("W").repeated(400);
    }

    // However long the app's name, the capture time and the clip chip stay whole inside
    // the sheet, the chip is the first Tab stop, and the format hint is not cut; the name
    // gives way, cut at its end.
    void longAppNameGivesWay()
    {
        QFETCH(QString, appName);
        TranscriptHistoryEntry entry = sampleEntry(true);
        entry.app_name = appName;
        open(entry);
        activate();
        auto *form = part<QScrollArea>("composerForm");
        const QRect view(QPoint(0, 0), form->viewport()->size());
        const auto inView = [&](const QWidget *widget) {
            return QRect(widget->mapTo(form->viewport(), QPoint(0, 0)), widget->size());
        };
        // There is no horizontal scrolling: the content is exactly as wide as the viewport.
        QCOMPARE(form->widget()->width(), view.width());
        auto *name = part<QLabel>("appName");
        auto *time = part<QLabel>("capturedAt");
        auto *chip = part<QAbstractButton>("clipChip");
        QVERIFY(name && time && chip);
        QLabel *hint = nullptr;
        // The format hint is found by the start of its text.
        for (QLabel *label : m_sheet->findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("Place the cursor")))
                hint = label;
        }
        QVERIFY(hint);
        QCOMPARE(name->text(), appName);
        for (const QWidget *whole : {static_cast<const QWidget *>(time), static_cast<const QWidget *>(chip),
                                     static_cast<const QWidget *>(hint)}) {
            QVERIFY2(view.contains(inView(whole)), whole->metaObject()->className());
            // Each of these widgets must get at least its preferred width, so that its text is not
            // cut.
            QVERIFY2(whole->width() >= whole->sizeHint().width(), whole->metaObject()->className());
        }
        // The name, the time and the chip stay in left-to-right order without overlapping.
        QVERIFY(inView(name).right() < inView(time).left());
        QVERIFY(inView(time).right() < inView(chip).left());
        // The name fits when its full text advance fits the label's width. Only then is the
        // tooltip empty; otherwise the tooltip carries the full name. Names of 40 characters or
        // fewer must fit.
        const bool fits = QFontMetrics(name->font()).horizontalAdvance(appName) <= name->width();
        QCOMPARE(name->toolTip(), fits ? QString() : appName);
        if (appName.size() <= 40)
            QVERIFY(fits);
        // From the form, the first Tab reaches the chip.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chip);
    }

    // Bullets on "abc" with the caret at the end adds the bullet marker and a space, giving 5
    // characters with the whole line selected as (0, 5). A line break at the end then leaves the
    // caret after it at (6, 0).
    void formatBarWithCaretAtEnd()
    {
        open(sampleEntry(false));
        auto *editor = part<FormattingFeedbackTextView>("expectedOutput");
        typeExpected(QStringLiteral("abc"));
        editor->moveCursor(QTextCursor::End);
        part<QAbstractButton>("format Bullets")->click();
        QCOMPARE(m_sheet->correctedText(), QString::fromUtf8("\xe2\x80\xa2 abc"));
        QCOMPARE(editor->editorString(), m_sheet->correctedText());
        QCOMPARE(m_sheet->correctedSelection(), (TextRange{0, 5}));
        editor->moveCursor(QTextCursor::End);
        part<QAbstractButton>("format Line break")->click();
        QCOMPARE(editor->editorString(), QString::fromUtf8("\xe2\x80\xa2 abc\n"));
        QCOMPARE(m_sheet->correctedSelection(), (TextRange{6, 0}));
        QCOMPARE(editor->editorSelection(), (TextRange{6, 0}));
    }

    void editorGrowsAndTheFormScrolls()
    {
        // editorHeight depends only on the text: empty and single-line texts get the minimum
        // height, while 60 lines are taller than the whole sheet.
        QCOMPARE(TranscriptFeedbackComposerView::editorHeight(QString()),
                 TranscriptFeedbackComposerView::kMinimumEditorHeight);
        QCOMPARE(TranscriptFeedbackComposerView::editorHeight(QStringLiteral("one line")),
                 TranscriptFeedbackComposerView::kMinimumEditorHeight);
        QString longText;
        for (int i = 0; i < 60; ++i)
            longText += QStringLiteral("Line %1 of the expected output\n").arg(i);
        const int tall = TranscriptFeedbackComposerView::editorHeight(longText);
        QVERIFY(tall > TranscriptFeedbackComposerView::kSheetSize.height());
        // Wrapping counts: one long line is taller than a short one.
        QVERIFY(TranscriptFeedbackComposerView::editorHeight(QStringLiteral("word ").repeated(400)) >
                TranscriptFeedbackComposerView::kMinimumEditorHeight);

        open(sampleEntry(true));
        typeExpected(longText);
        auto *editorBox = part<FormattingFeedbackTextView>("expectedOutput")->parentWidget();
        // The editor's box takes exactly the computed height.
        QCOMPARE(editorBox->height(), tall);
        auto *form = part<QScrollArea>("composerForm");
        // The scroll range is updated by a posted layout, so the test lets one turn of the event
        // loop pass first.
        QTest::qWait(0);
        QVERIFY(form->verticalScrollBar()->maximum() > 0);
        // The form follows the caret: at the end of the text, then back at its start.
        auto *editor = part<FormattingFeedbackTextView>("expectedOutput");
        editor->moveCursor(QTextCursor::End);
        QVERIFY(QTest::qWaitFor([&] { return form->verticalScrollBar()->value() > 0; }));
        editor->moveCursor(QTextCursor::Start);
        // Back at the start of the text, the form scrolls up to less than half the editor's
        // height.
        QVERIFY(QTest::qWaitFor([&] { return form->verticalScrollBar()->value() < tall / 2; }));
        // A half-way scroll for the render.
        form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum() / 2);
        QVERIFY(!testing::renderToPng(m_sheet, QStringLiteral("composer"), QStringLiteral("long-scrolled")).isEmpty());
    }
};

// Isolates HOME and the data folders before the application object is built, so every path these
// tests touch lies under a temporary root.
QUILLMERE_TEST_MAIN(TestFeedbackComposer)
#include "tst_feedbackcomposer.moc"
